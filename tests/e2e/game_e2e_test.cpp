/*
 * Plays the real game through scripts and checks the JSON it prints: solved levels, reward coins,
 * popups, and progress that outlives a restart. Each test extends kStart or kToLevel, passes the
 * script to GameRunner::Run and reads the resulting GameRun by line index or through LastState.
 * Indexes count printed JSON lines from zero, so a line added to kStart or kToLevel shifts them.
 * Restart tests call Run again on the same GameRunner, because its data folder carries the save
 * from one run to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/game_runner.h"

namespace Tessary::Testing {
namespace {

// The game opens on its 3-second loading screen; once the catalogue is built (the level-count
// request has failed or answered) the main screen's play button; the board comes from a worker
// thread.
const std::string kToLevel = kStart + "await catalogue\npress playButton\nawait board\n";

// The next level's board after the level-complete overlay's button.
std::string ToNextLevel(int next) { return "press NextLevelButton\nawait level " + std::to_string(next) + "\nawait board\n"; }

std::vector<std::string> Strings(const JsonValue& list) {
    std::vector<std::string> out;
    for (const auto& v : list.Items()) out.push_back(v.AsString());
    return out;
}

// An await line must also report met, which is checked apart from ok. The false fallbacks make a
// line without its flag fail.
void ExpectAllOk(const GameRun& run) {
    for (const auto& line : run.lines) {
        EXPECT_TRUE(line["ok"].AsBool(false)) << run.stdoutText;
        if (line["command"].AsString() == "await") {
            EXPECT_TRUE(line["met"].AsBool(false)) << run.stdoutText;
        }
    }
}

class LanguageE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(LanguageE2E, SolvesLevelOneByScript) {
    GameRunner runner;
    const GameRun run = runner.Run(kToLevel + "state\nsolve\nwait 2\nstate\nquit\n", {"--lang", GetParam()});
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    ExpectAllOk(run);
    // kToLevel fills indexes 0 to 5 (three lines from kStart, then await, press, await), so the
    // first state is index 6.
    const JsonValue& before = run.lines[6]["state"];
    EXPECT_EQ(before["language"].AsString(), GetParam());
    EXPECT_EQ(before["screen"].AsString(), "game");
    EXPECT_EQ(before["level"].AsInt(), 1);
    EXPECT_GE(before["level_words"].Size(), 2u);
    EXPECT_EQ(run.LastState()["last_completed"].AsInt(), 1);
}

// One run covers all twenty levels. The state is printed after each solve, before a popup is
// closed or the next level opened, so the nth state belongs to level n.
TEST_P(LanguageE2E, EveryBuiltInLevelPlaysToTheEnd) {
    GameRunner runner;
    std::string script = kToLevel;
    for (int level = 1; level <= 20; ++level) {
        script += "solve\nwait 2.5\nstate\n";
        // The rate prompt (after 6 and 17) and the follow popup (after 10) stand over the overlay.
        if (level == 6 || level == 10 || level == 17) script += "press Close\nwait 1.6\n";
        script += level < 20 ? ToNextLevel(level + 1) : "press NextLevelButton\nwait 1.5\n";
    }
    const GameRun run = runner.Run(script + "quit\n", {"--lang", GetParam()});
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    int level = 0;
    int coins = -1;
    for (const auto& line : run.lines) {
        if (!line["state"].IsObject()) continue;
        const JsonValue& state = line["state"];
        EXPECT_EQ(state["last_completed"].AsInt(), ++level) << run.stdoutText;
        // Coins come only with the pack reward of every tenth level.
        const int now = state["coins"].AsInt();
        // The first state only sets the baseline. After that the amount must rise at levels 10 and
        // 20 and must not rise at the others: at level 9 the right side is false, so now > coins
        // has to be false too.
        if (coins >= 0) {
            EXPECT_EQ(now > coins, level % 10 == 0) << "level " << level;
        }
        coins = now;
    }
    // Catches a run that printed too few states, which the loop alone would let pass.
    EXPECT_EQ(level, 20);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LanguageE2E, ::testing::Values("fa", "ar"));

// The first run only reads which words can be selected, the second finds one, and the third must
// show the second run's board and found words.
TEST(GameE2E, HalfPlayedLevelResumesWithTheSameBoardAfterARestart) {
    GameRunner runner;
    const GameRun first = runner.Run(kToLevel + "state\nquit\n");
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText;
    const auto selectable = Strings(first.LastState()["selectable"]);
    ASSERT_FALSE(selectable.empty()) << first.stdoutText;

    const GameRun second = runner.Run(kToLevel + "select " + selectable.front() + "\nwait 1.5\nstate\nquit\n");
    ASSERT_EQ(second.exitCode, 0) << second.stdoutText;
    const JsonValue& played = second.LastState();
    ASSERT_EQ(Strings(played["found_words"]), std::vector<std::string>{selectable.front()});

    const GameRun third = runner.Run(kToLevel + "state\nquit\n");
    ASSERT_EQ(third.exitCode, 0) << third.stdoutText;
    const JsonValue& resumed = third.LastState();
    EXPECT_EQ(Strings(resumed["board"]), Strings(played["board"]));
    EXPECT_EQ(Strings(resumed["found_words"]), Strings(played["found_words"]));
    EXPECT_EQ(resumed["level"].AsInt(), 1);
}

TEST(GameE2E, BackKeyOnTheMainScreenOpensTheExitPanel) {
    GameRunner runner;
    const GameRun run = runner.Run(kStart + "state\nkey back\nframes 30\nstate\nquit\n");
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    // Index 3 is the state right after kStart's three lines. The true fallback makes a missing
    // exit_panel fail here.
    EXPECT_FALSE(run.lines[3]["state"]["exit_panel"].AsBool(true));
    EXPECT_EQ(run.LastState()["screen"].AsString(), "main");
    EXPECT_TRUE(run.LastState()["exit_panel"].AsBool(false));
}

TEST(GameE2E, ThreeLevelsInARowAdvanceProgress) {
    GameRunner runner;
    std::string script = kToLevel;
    for (int level = 1; level <= 3; ++level) {
        script += "solve\nwait 2.5\n";
        if (level < 3) script += ToNextLevel(level + 1);
    }
    script += "state\nquit\n";
    const GameRun run = runner.Run(script);
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    ExpectAllOk(run);
    EXPECT_EQ(run.LastState()["last_completed"].AsInt(), 3);
}

}  // namespace
}  // namespace Tessary::Testing

namespace Tessary::Testing {
namespace {

TEST(GameE2E, ChosenLanguageSticksAcrossTheReloadAndARestart) {
    GameRunner runner;
    const GameRun first =
        runner.Run(kStart + "press LanguageButton\nwait 1\nstate\npress arabicButton\nwait 2\nstate\nquit\n");
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText;
    // Index 5 follows kStart's three lines, the button press and the wait, while the language
    // popup is still open.
    const auto popups = first.lines[5]["state"]["popups"];
    ASSERT_EQ(popups.Size(), 1u) << first.stdoutText;
    EXPECT_EQ(popups[0].AsString(), "language");
    EXPECT_EQ(first.LastState()["language"].AsString(), "ar");

    // No --lang is passed, so the language has to come from what the first run saved.
    const GameRun second = runner.Run(kStart + "state\nquit\n");
    EXPECT_EQ(second.LastState()["language"].AsString(), "ar") << second.stdoutText;
}

}  // namespace
}  // namespace Tessary::Testing
