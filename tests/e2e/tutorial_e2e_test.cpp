// The tutorial and the reminders in the real game: which levels show a tutorial step, where its
// hand points, and a desktop without a user service manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "e2e/game_runner.h"

namespace Tessary::Testing {
namespace {

const std::string kToLevel = kStart + "await catalogue\npress playButton\nawait board\n";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class TutorialE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(TutorialE2E, StepsShowOnLevelsOneTwoThreeSixAndEightOnly) {
    GameRunner runner;
    std::string script = kToLevel;
    // The player reads each step and puts it away, so a level without one shows none.
    const std::set<int> withStep{1, 2, 3, 6, 8};
    for (int level = 1; level <= 8; ++level) {
        script += "wait 0.3\nstate\n";
        if (withStep.count(level)) script += "press TutorialOk\n";
        script += "solve\nwait 2.5\n";
        // The rate prompt stands over the level-complete card after level 6.
        if (level == 6) script += "press Close\nwait 1.6\n";
        if (level < 8) script += "press NextLevelButton\nawait level " + std::to_string(level + 1) + "\nawait board\n";
    }
    const GameRun run = runner.Run(script + "quit\n", {"--lang", GetParam()});
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    std::map<int, int> shown;  // level -> step
    for (const auto& line : run.lines)
        if (line["state"].IsObject() && line["state"]["level"].IsNumber())
            shown[line["state"]["level"].AsInt()] = line["state"]["tutorial"].AsInt(-9);
    const std::map<int, int> expected{{1, 0}, {2, 1}, {3, 2}, {4, -1}, {5, -1}, {6, 3}, {7, -1}, {8, 4}};
    EXPECT_EQ(shown, expected) << run.stdoutText;
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, TutorialE2E, ::testing::Values("fa", "ar"));

// Canvas rectangle [left, top, right, bottom], widened by `margin` on every side, holds the point.
bool Inside(const JsonValue& rect, double x, double y, double margin = 0) {
    return x >= rect[0].AsDouble() - margin && x <= rect[2].AsDouble() + margin && y >= rect[1].AsDouble() - margin &&
           y <= rect[3].AsDouble() + margin;
}

TEST(TutorialHandE2E, DragHandSlidesOverTheBoardsTilesAndGoesWithItsButton) {
    GameRunner runner;
    std::string script = kToLevel;
    for (int i = 0; i < 12; ++i) script += "frames 11\nstate\n";
    script += "press TutorialOk\nwait 0.2\nstate\nquit\n";
    const GameRun run = runner.Run(script, {"--lang", "fa"});
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    std::set<std::pair<int, int>> tilesUnderHand;
    int samples = 0;
    for (const auto& line : run.lines) {
        const JsonValue& s = line["state"];
        if (!s.IsObject() || s["tutorial"].AsInt() != 0 || s["tutorial_hand"].IsNull()) continue;
        ++samples;
        const double x = s["tutorial_hand"][0].AsDouble(), y = s["tutorial_hand"][1].AsDouble();
        bool onTile = false;
        // Between two tiles of the word the hand crosses the narrow gap that parts them.
        for (const auto& tile : s["layout"]["tiles"].Items())
            if (Inside(tile["rect"], x, y, 8)) {
                onTile = true;
                tilesUnderHand.insert({tile["row"].AsInt(), tile["col"].AsInt()});
            }
        EXPECT_TRUE(onTile) << x << "," << y;
    }
    EXPECT_GE(samples, 6);
    // It moves along a word: several tiles of one row or one column.
    EXPECT_GE(tilesUnderHand.size(), 2u);
    std::set<int> rows, cols;
    for (const auto& [r, c] : tilesUnderHand) rows.insert(r), cols.insert(c);
    EXPECT_TRUE(rows.size() == 1 || cols.size() == 1);
    EXPECT_EQ(run.LastState()["tutorial"].AsInt(), -1);
}

TEST(TutorialHandE2E, HintHandPointsAtTheLetterHintButton) {
    GameRunner runner;
    std::string script = kToLevel + "solve\nwait 2.5\npress NextLevelButton\nawait level 2\nawait board\n";
    for (int i = 0; i < 8; ++i) script += "frames 9\nstate\n";
    const GameRun run = runner.Run(script + "quit\n", {"--lang", "ar"});
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    // The letter hint stands at the right of the hint bar (centre x 940, y 1785 on the canvas);
    // the finger presses its upper half.
    bool pressing = false;
    for (const auto& line : run.lines) {
        const JsonValue& s = line["state"];
        if (!s.IsObject() || s["tutorial_hand"].IsNull()) continue;
        EXPECT_EQ(s["tutorial"].AsInt(), 1);
        const double x = s["tutorial_hand"][0].AsDouble(), y = s["tutorial_hand"][1].AsDouble();
        EXPECT_GT(x, 860);
        EXPECT_GT(y, 1640);
        pressing = pressing || (std::abs(x - 940) < 40 && std::abs(y - 1755) < 40);
    }
    EXPECT_TRUE(pressing);
}

TEST(RemindersE2E, WithoutAUserServiceManagerOneLineSaysSoAndTheGamePlaysOn) {
    GameRunner runner;
    // A start, then a language switch that schedules again, then the new scene's own start.
    const GameRun run = runner.Run(kStart + "wait 1.5\npress LanguageButton\nwait 1\npress arabicButton\nwait 3\n"
                                            "state\nquit\n");
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    EXPECT_EQ(run.LastState()["language"].AsString(), "ar");
    const std::string log = ReadFile(run.logFile);
    EXPECT_EQ(Occurrences(log, "[Notifications] No user service manager: reminders are off"), 1) << log;
}

}  // namespace
}  // namespace Tessary::Testing
