// The grid and controller: the selectable-word scan of a big board, and a whole level played by
// synthetic drags with every animation run to its end.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>

#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/engine/time.h"
#include "puzzle/board_creator.h"
#include "puzzle/game_controller.h"
#include "puzzle/grid_handler.h"
#include "state/level_data.h"
#include "puzzle/puzzle_prefabs.h"
#include "puzzle/selected_word_handler.h"

namespace {

using namespace Tessary;
using namespace Tessary::Glyphfall;

// Runs of the alphabet, each starting where the last one stopped and wrapping after Z. The first
// has 12 letters, so it just fits one side of a 12 x 12 board; together they fill 85 of its 144
// cells.
const std::vector<std::u16string> kWords = {u"ABCDEFGHIJKL", u"MNOPQRSTUV", u"WXYZABCD", u"EFGHIJ", u"KLMNOPQ",
                                            u"RSTUVW",       u"XYZAB",      u"CDEFGHI",  u"JKLMN",  u"OPQRST",
                                            u"UVWXY",        u"ZABCDEFG"};

// Holds raw pointers to the grid and controller, which live in the engine's object tree, but owns
// the level and save data that the controller is pointed at.
struct Scene {
    GridHandler* grid = nullptr;
    GameController* controller = nullptr;
    std::unique_ptr<LevelData> level;
    LevelSaveData save;

    Scene() {
        // The engine's state is global, so whatever an earlier benchmark left there goes before
        // new objects are created.
        Engine::Shutdown();
        Object& canvas = Object::Create("canvas");
        canvas.transform().sizeDelta = {Canvas::kReferenceWidth, Canvas::kReferenceHeight};
        Object& gridObject = canvas.CreateChild("grid");
        gridObject.transform().sizeDelta = {984, 660};
        gridObject.transform().anchoredPosition = {0, -370};
        grid = &gridObject.AddComponent<GridHandler>();
        grid->letterTileTemplate = PuzzlePrefabs::LetterTilePrefab();
        Object& picture = canvas.CreateChild("level_picture");
        controller = &canvas.CreateChild("game_controller").AddComponent<GameController>();
        controller->gridHandler = grid;
        controller->boardContainer = &canvas;
        controller->LevelPicture = &picture;
        controller->AnswerWord = PuzzlePrefabs::AnswerWordPrefab();
        controller->AnswerParticle = PuzzlePrefabs::AnswerParticlePrefab();
        // Comes after the grid, containers and prefabs are assigned, so the controller is fully
        // wired when it initializes.
        controller->Initialize();
        level = std::make_unique<LevelData>(21);
        for (size_t i = 0; i < kWords.size(); ++i) {
            level->words.push_back(kWords[i]);
            // One location per word, at the same index: "100-0", "100-80", up to "100-880" for the
            // twelfth.
            level->locations.push_back("100-" + std::to_string(i * 80));
        }
    }
    // The body runs before the members are destroyed, so level and save still exist while the
    // engine shuts down.
    ~Scene() { Engine::Shutdown(); }

    Vec2 ScreenOf(int row, int col) {
        // A cell's position is local to the grid container, so it goes to world space first and
        // then to the screen coordinates that pointer input takes.
        return Canvas::WorldToScreen(grid->gridContainer->transform().TransformPoint(grid->Cell(row, col)->position));
    }
};

BoardData TwelveByTwelve() {
    auto board = BoardCreator::Create(kWords, 12, 12, 7);
    // Create can come back without a board; the fallback may differ in size, which is why the scan
    // benchmark reports the rows and cols it really used.
    return board ? *board : GameController::FallbackBoard(kWords);
}

void BM_UpdateSelectableWords12x12(benchmark::State& state) {
    Log::SetQuiet(true);
    Scene scene;
    scene.save.boardData = TwelveByTwelve();
    // Sets the active level and save directly instead of calling SetupGame, so just the scan is
    // exercised and no frame is stepped.
    scene.controller->activeLevelData = scene.level.get();
    scene.controller->activeLevelSaveData = &scene.save;
    for (auto _ : state) {
        scene.controller->UpdateSelectableWords();
        benchmark::DoNotOptimize(scene.controller->selectableWords.data());
    }
    state.counters["rows"] = scene.save.boardData->rows;
    state.counters["cols"] = scene.save.boardData->cols;
    state.counters["selectable"] = static_cast<double>(scene.controller->selectableWords.size());
}
BENCHMARK(BM_UpdateSelectableWords12x12);

void BM_FullLevelByDrags(benchmark::State& state) {
    Log::SetQuiet(true);
    // Built once and copied into each scene's save, so every iteration starts from the same board.
    const BoardData board = TwelveByTwelve();
    long frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        scene.save.boardData = board;
        scene.controller->SetupGame(*scene.level, scene.save);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const long before = Time::frameCount;
        int guard = 0;
        // At most 200 drags for 12 words, so a drag that selects nothing cannot loop forever.
        while (!scene.controller->activeLevelComplete && guard++ < 200) {
            Engine::StepUntil([&] { return !scene.grid->IsBusy() && !scene.controller->IsWaitingForBoard(); }, 6000);
            if (scene.controller->selectableWords.empty()) break;
            // A copy, because the steps below may change the list it came from.
            const SelectableWord w = scene.controller->selectableWords.front();
            const int len = static_cast<int>(w.word.size());
            std::array<int, 2> a{w.startRow, w.startCol};
            // The word's last cell: a vertical word of 5 from row 2, column 3 ends at row 6,
            // column 3. A reversed word is dragged from that end back to the start.
            std::array<int, 2> b = w.isVertical ? std::array<int, 2>{w.startRow + len - 1, w.startCol}
                                                : std::array<int, 2>{w.startRow, w.startCol + len - 1};
            if (w.isReversed) std::swap(a, b);
            // Press, move and release each get their own step, so the game sees them in separate
            // frames.
            Input::QueuePointerDown(scene.ScreenOf(a[0], a[1]));
            Engine::Step(Engine::kHeadlessStep);
            Input::QueuePointerMove(scene.ScreenOf(b[0], b[1]));
            Engine::Step(Engine::kHeadlessStep);
            Input::QueuePointerUp(scene.ScreenOf(b[0], b[1]));
            Engine::Step(Engine::kHeadlessStep);
        }
        Engine::StepSeconds(1.0f);  // the last fades and bursts
        frames += Time::frameCount - before;
        // Read before the scene is destroyed, so fps leaves out the teardown.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!scene.controller->activeLevelComplete) state.SkipWithError("the level did not complete");
    }
    // Averaged over iterations: 900 frames in 3 runs shows as 300. The fps below is already a
    // ratio of totals and needs no averaging.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    state.counters["fps"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
}
BENCHMARK(BM_FullLevelByDrags)->Unit(benchmark::kMillisecond);

}  // namespace
