// The save file of a player with 500 level records, each with found words, extra words, hints
// and a 7 x 7 board of bare letters with blanks: building and writing the document, replacing
// the file on disk (flushed), and reading it back at start-up through the game manager.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "lang/language_manager.h"
#include "platform/device/application.h"
#include "platform/engine/engine.h"
#include "platform/storage/key_value_store.h"
#include "platform/base/log.h"
#include "platform/storage/preferences.h"
#include "state/game_manager.h"
#include "state/save_manager.h"

namespace {

namespace fs = std::filesystem;
using namespace Tessary;
using namespace Tessary::Glyphfall;

constexpr int kRecords = 500;
constexpr int kBoardSize = 7;

std::u16string Word(std::mt19937& rng) {
    static const std::u16string letters = u"ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهی";
    std::u16string word;
    const int length = 3 + static_cast<int>(rng() % 5);
    for (int i = 0; i < length; ++i) word += letters[rng() % letters.size()];
    return word;
}

LevelSaveData Record(std::mt19937& rng) {
    LevelSaveData data;
    for (int i = 0; i < 4; ++i) data.foundLevelWords.insert(Word(rng));
    for (int i = 0; i < 2; ++i) data.foundExtraWords.insert(Word(rng));
    data.WordHint[Word(rng)] = static_cast<int>(rng() % 1000);
    for (int i = 0; i < 2; ++i) data.tileHints[Word(rng)] = static_cast<int>(rng() % 6);
    BoardData board{kBoardSize, kBoardSize, {}};
    for (int r = 0; r < kBoardSize; ++r) {
        auto& row = board.board.emplace_back();
        for (int c = 0; c < kBoardSize; ++c) row.push_back(rng() % 4 == 0 ? BoardData::kEmpty : Word(rng)[0]);
    }
    data.boardData = std::move(board);
    return data;
}

// A data folder with its stores and the two managers, removed at the end.
class Game {
public:
    Game() {
        Log::SetQuiet(true);
        std::string pattern = (fs::temp_directory_path() / "glyphfall-save-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder = pattern;
        Application::SetPersistentDataPath(folder);
        KeyValueStore::OpenDefault(folder / "keyvalue.db");
        Preferences::OpenDefault(folder / "preferences.db");
        LanguageManager::CurrentLanguage = GameLanguage::Persian;
    }
    ~Game() {
        Engine::Shutdown();
        KeyValueStore::CloseDefault();
        Preferences::CloseDefault();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // A fresh scene; the game manager loads whatever the save file holds when it is activated.
    GameManager& Scene(Object*& holder) {
        Engine::Shutdown();
        saves = &Object::Create("SaveManager").AddComponent<SaveManager>();
        holder = &Object::Create("GameManager");
        holder->SetActive(false);
        return holder->AddComponent<GameManager>();
    }
    GameManager& FilledScene() {
        Object* holder = nullptr;
        GameManager& game = Scene(holder);
        holder->SetActive(true);
        std::mt19937 rng(7);
        for (int n = 1; n <= kRecords; ++n) game.faLevelSaveDatas[n] = Record(rng);
        game.SetLastCompletedLevel(kRecords);
        return game;
    }

    fs::path folder;
    SaveManager* saves = nullptr;
};

void BM_SaveDocumentText(benchmark::State& state) {
    Game env;
    GameManager& game = env.FilledScene();
    size_t bytes = 0;
    for (auto _ : state) {
        JsonValue document = JsonValue::Object();
        document.Set(game.SaveId(), game.Save());
        std::string text = SaveManager::ConvertToJsonString(document);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveDocumentText)->Unit(benchmark::kMillisecond);

// Includes the flush to disk and the rename, so it is bound by the device.
void BM_SaveAllToDisk(benchmark::State& state) {
    Game env;
    env.FilledScene();
    for (auto _ : state) env.saves->SaveAll();
    const auto bytes = fs::file_size(env.saves->SaveFilePath());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveAllToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up: read the file, parse it, and rebuild every level record with its board.
void BM_LoadAtStartUp(benchmark::State& state) {
    Game env;
    env.FilledScene();
    env.saves->SaveAll();
    const auto bytes = fs::file_size(env.saves->SaveFilePath());
    const std::string saved = [&] {
        std::ifstream in(env.saves->SaveFilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    size_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Object* holder = nullptr;
        GameManager& game = env.Scene(holder);
        // The scene just torn down saved once more; put the benchmark's document back.
        { std::ofstream(env.saves->SaveFilePath(), std::ios::binary | std::ios::trunc) << saved; }
        state.ResumeTiming();
        holder->SetActive(true);
        loaded = game.faLevelSaveDatas.size();
    }
    if (loaded != kRecords) state.SkipWithError("the records did not load");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LoadAtStartUp)->Unit(benchmark::kMillisecond);

}  // namespace
