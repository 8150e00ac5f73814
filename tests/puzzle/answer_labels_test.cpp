// The answer and letter-hint labels of every shipped level, made by the game controller in the
// level's language, read back as the renderer draws them.

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lang/language_manager.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/ttf_font_metrics.h"
#include "platform/utf.h"
#include "puzzle/answer_label.h"
#include "puzzle/game_controller.h"
#include "puzzle/hint_text.h"
#include "puzzle/level_data.h"
#include "puzzle/level_file_reader.h"
#include "puzzle/puzzle_prefabs.h"
#include "state/level_downloads.h"
#include "state/level_save_data.h"
#include "support/engine_fixture.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;
using Glyphfall::GameLanguage;
using Glyphfall::LanguageManager;

// Arabic presentation forms B (U+FE80 on): the letters U+0621..U+064A that have forms, in order,
// with how many forms each has: 1 does not join, 2 joins on its right only (isolated, final),
// 4 joins on both sides (isolated, final, initial, medial).
struct FormRun {
    char32_t letter;
    int forms;
};
constexpr FormRun kFormsB[] = {
    {0x0621, 1}, {0x0622, 2}, {0x0623, 2}, {0x0624, 2}, {0x0625, 2}, {0x0626, 4}, {0x0627, 2}, {0x0628, 4},
    {0x0629, 2}, {0x062A, 4}, {0x062B, 4}, {0x062C, 4}, {0x062D, 4}, {0x062E, 4}, {0x062F, 2}, {0x0630, 2},
    {0x0631, 2}, {0x0632, 2}, {0x0633, 4}, {0x0634, 4}, {0x0635, 4}, {0x0636, 4}, {0x0637, 4}, {0x0638, 4},
    {0x0639, 4}, {0x063A, 4}, {0x0641, 4}, {0x0642, 4}, {0x0643, 4}, {0x0644, 4}, {0x0645, 4}, {0x0646, 4},
    {0x0647, 4}, {0x0648, 2}, {0x0649, 2}, {0x064A, 4},
};
// The Persian letters, in presentation forms A.
constexpr std::pair<char32_t, char32_t> kFormsA[] = {
    {0x067E, 0xFB56}, {0x0686, 0xFB7A}, {0x0698, 0xFB8A}, {0x06A9, 0xFB8E}, {0x06AF, 0xFB92}, {0x06CC, 0xFBFC},
};

enum Form { Isolated = 0, Final = 1, Initial = 2, Medial = 3 };

struct Letter {
    char32_t base;
    int forms;  // 1, 2 or 4
};

struct Shaped {
    char32_t base;
    Form form;
};

// Presentation form -> letter and form; ligatures of lam and alef are handled apart.
const std::map<char32_t, Shaped>& PresentationForms() {
    static const std::map<char32_t, Shaped> table = [] {
        std::map<char32_t, Shaped> t;
        char32_t at = 0xFE80;
        for (const auto& run : kFormsB)
            for (int f = 0; f < run.forms; ++f) t[at++] = {run.letter, static_cast<Form>(f)};
        for (const auto& [letter, first] : kFormsA)
            for (int f = 0; f < (letter == 0x0698 ? 2 : 4); ++f) t[first + f] = {letter, static_cast<Form>(f)};
        return t;
    }();
    return table;
}

std::map<char32_t, Letter> Letters() {
    std::map<char32_t, Letter> letters;
    for (const auto& run : kFormsB) letters[run.letter] = {run.letter, run.forms};
    for (const auto& [letter, first] : kFormsA) letters[letter] = {letter, letter == 0x0698 ? 2 : 4};
    return letters;
}

std::u32string Decode(const std::string& utf8) {
    const std::u16string units = ToUtf16(utf8);
    return std::u32string(units.begin(), units.end());  // the labels hold BMP text only
}

std::string Show(const std::u32string& text) {
    std::ostringstream out;
    out << std::hex;
    for (char32_t c : text) out << "U+" << static_cast<unsigned>(c) << ' ';
    return out.str();
}

// Checks one label: `logical` as typed, `drawn` as the renderer gets it. Drawn left to right,
// each letter must stand in the form its neighbours ask for, and undoing the shaping and the
// reordering must give back the typed text.
void ExpectShapedInLogicalOrder(const std::u32string& logical, const std::u32string& drawn, const std::string& where) {
    static const auto letters = Letters();
    static const auto& forms = PresentationForms();
    // Expected form of each logical character (0 for characters that are not letters).
    std::vector<int> expected(logical.size(), -1);
    auto joinsBoth = [&](size_t i) {
        auto it = letters.find(logical[i]);
        return it != letters.end() && it->second.forms == 4;
    };
    auto joins = [&](size_t i) {
        auto it = letters.find(logical[i]);
        return it != letters.end() && it->second.forms >= 2;
    };
    for (size_t i = 0; i < logical.size(); ++i) {
        if (!letters.contains(logical[i])) continue;
        const bool fromRight = i > 0 && joinsBoth(i - 1) && joins(i);
        const bool toLeft = joinsBoth(i) && i + 1 < logical.size() && joins(i + 1);
        expected[i] = fromRight ? (toLeft ? Medial : Final) : (toLeft ? Initial : Isolated);
    }

    // Undo: read the drawn text right to left, expanding lam-alef ligatures.
    std::u32string unshaped;
    std::vector<int> form;
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        const char32_t c = *it;
        if (c >= 0xFEF5 && c <= 0xFEFC) {
            static constexpr char32_t kAlefs[] = {0x0622, 0x0623, 0x0625, 0x0627};
            const bool final = (c - 0xFEF5) % 2 == 1;
            unshaped += {0x0644, kAlefs[(c - 0xFEF5) / 2]};
            form.push_back(final ? Medial : Initial);  // the lam joins the alef on its left
            form.push_back(Final);
            continue;
        }
        if (auto f = forms.find(c); f != forms.end()) {
            unshaped.push_back(f->second.base);
            form.push_back(f->second.form);
            continue;
        }
        unshaped.push_back(c);
        // A letter that never joins may stay as it is; any other bare letter was not shaped.
        const auto letter = letters.find(c);
        form.push_back(letter == letters.end() ? -1 : letter->second.forms == 1 ? Isolated : -2);
    }
    ASSERT_EQ(unshaped, logical) << where << ": drawn " << Show(drawn) << " does not read back as " << Show(logical);
    for (size_t i = 0; i < logical.size(); ++i)
        EXPECT_EQ(form[i], expected[i]) << where << ": character " << i << " of " << Show(logical) << " drawn as "
                                        << Show(drawn);
}

struct ShippedFolder {
    const char* folder;  // under the source tree
    GameLanguage language;
    bool wordsFiles;     // content-host N.png words files rather than built-in N.txt level files
};

std::unique_ptr<Glyphfall::LevelData> ReadLevel(const fs::path& path, int number, bool wordsFile) {
    if (!wordsFile) {
        auto level = std::make_unique<Glyphfall::LevelData>(Glyphfall::LevelFile::FromPath(path), number, nullptr);
        level->Words();
        return level;
    }
    // As the download does: the words file read, then appended to the level.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto read = Glyphfall::LevelDownloads::ReadWords(ToUtf16(bytes.str()));
    auto level = std::make_unique<Glyphfall::LevelData>(number);
    auto& words = level->Words();
    words.insert(words.end(), read.words.begin(), read.words.end());
    auto& locations = level->Locations();
    locations.insert(locations.end(), read.locations.begin(), read.locations.end());
    level->setWordshavespace(std::move(read.spaced));
    return level;
}

class ShippedLabels : public EngineTest {
protected:
    static void SetUpTestSuite() { sdl_ = std::make_unique<SdlSystem>(true); }
    static void TearDownTestSuite() { sdl_.reset(); }
    void TearDown() override {
        FontMetrics::Install(nullptr);
        LanguageManager::CurrentLanguage = GameLanguage::None;
        EngineTest::TearDown();
    }
    static inline std::unique_ptr<SdlSystem> sdl_;
};

TEST_F(ShippedLabels, EveryLabelIsDrawnJoinedInLogicalOrderWithGlyphsOfTheFont) {
    ASSERT_TRUE(sdl_->fontsReady());
    const fs::path source = GLYPHFALL_SOURCE_DIR;
    TtfFontMetrics fonts(source / "assets" / "fonts");
    FontMetrics::Install(&fonts);
    const ShippedFolder folders[] = {
        {"assets/levels/fa", GameLanguage::Persian, false},
        {"assets/levels/ar", GameLanguage::Arabic, false},
        {"content/arpic", GameLanguage::Persian, true},
        {"content/ar/arpic", GameLanguage::Arabic, true},
    };
    int levels = 0;
    for (const ShippedFolder& shipped : folders) {
        LanguageManager::CurrentLanguage = shipped.language;
        const bool persian = shipped.language == GameLanguage::Persian;
        for (const auto& entry : fs::directory_iterator(source / shipped.folder)) {
            const fs::path& path = entry.path();
            if (path.extension() != (shipped.wordsFiles ? ".png" : ".txt")) continue;
            const int number = std::stoi(path.stem().string());
            const std::string where = path.string() + (persian ? " (fa)" : " (ar)");
            auto level = ReadLevel(path, number, shipped.wordsFiles);
            ASSERT_FALSE(level->Words().empty()) << where;
            ++levels;

            Object& scene = Object::Create("scene");
            Object& picture = scene.CreateChild("LevelPicture");
            auto& controller = scene.CreateChild("controller").AddComponent<Glyphfall::GameController>();
            controller.LevelPicture = &picture;
            controller.AnswerWord = Glyphfall::PuzzlePrefabs::AnswerWordPrefab();
            Glyphfall::LevelSaveData save;
            controller.activeLevelData = level.get();
            controller.activeLevelSaveData = &save;

            const std::vector<std::u16string> words = level->Words();  // each read makes a new list
            for (const std::u16string& word : words) {
                auto spaced = level->wordshavespace().find(word);
                const std::u16string written = spaced == level->wordshavespace().end() ? word : spaced->second;
                controller.ShowHintOnLevelPicture(word);
                controller.SetAnswerToLevelPicture(word);
                Object* hint = controller.AnswersWithHint.back().get();
                Object* answer = controller.AnswerWordsAdded.back().get();
                ASSERT_TRUE(hint && answer) << where;
                const std::pair<Object*, std::u16string> labels[] = {
                    {hint, Glyphfall::GameController::HintLabelText(word)}, {answer, written}};
                for (const auto& [label, typed] : labels) {
                    auto* text = label->GetComponentInChildren<Glyphfall::HintText>(true);
                    ASSERT_NE(text, nullptr);
                    const std::u32string drawn = Decode(text->DisplayText());
                    // In Persian the Arabic yeh and kaf of the shared levels are drawn as Persian letters.
                    std::u32string logical = Decode(ToUtf8(typed));
                    if (persian)
                        for (char32_t& c : logical) c = c == 0x064A ? 0x06CC : c == 0x0643 ? 0x06A9 : c;
                    ExpectShapedInLogicalOrder(logical, drawn, where + " " + ToUtf8(typed));
                    // The box the content check measures is the box the game shows.
                    EXPECT_EQ(label->transform().sizeDelta, Glyphfall::AnswerLabel::BoxFor(typed)) << where;
                    for (char32_t c : drawn)
                        EXPECT_TRUE(TTF_GlyphIsProvided32(fonts.Font(text->font, text->fontSize), c))
                            << where << ": no glyph for U+" << std::hex << static_cast<unsigned>(c);
                }
            }
            scene.Destroy();
            Engine::StepFrames(1);
        }
    }
    EXPECT_GE(levels, 2 * 20 + 2 * 100) << "every shipped level is read";
}

}  // namespace
}  // namespace Tessary::Testing
