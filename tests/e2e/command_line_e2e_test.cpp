/*
 * Runs the game with tiny scripts and odd settings, and judges it from outside by its exit code,
 * the JSON lines it prints and its log file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/game_runner.h"

namespace Tessary::Testing {
namespace {

TEST(CommandLineE2E, BadScriptLineExitsWithTwoBeforeRunningAnything) {
    GameRunner runner;
    const GameRun run = runner.Run("frames 2\nfly 1 2\n");
    EXPECT_EQ(run.exitCode, 2);
    ASSERT_EQ(run.lines.size(), 1u) << run.stdoutText;
    EXPECT_EQ(run.lines[0]["line"].AsInt(), 2);
    EXPECT_FALSE(run.lines[0]["ok"].AsBool(true));
    EXPECT_NE(run.lines[0]["error"].AsString().find("unknown command"), std::string::npos);
}

TEST(CommandLineE2E, ScriptRunsAndQuits) {
    GameRunner runner;
    const GameRun run = runner.Run("frames 10\nstate\nquit\n");
    EXPECT_EQ(run.exitCode, 0) << run.stdoutText;
    // One line for each command, so index 1 below is the answer to `state`.
    ASSERT_EQ(run.lines.size(), 3u) << run.stdoutText;
    EXPECT_TRUE(run.lines[1]["state"].IsObject());
}

}  // namespace
}  // namespace Tessary::Testing

namespace Tessary::Testing {
namespace {

TEST(CommandLineE2E, AnUnknownSetKeyIsWarnedAboutAndAKnownOneIsNot) {
    GameRunner runner;
    const GameRun run = runner.Run("frames 10\nquit\n", {"--set", "start_coins=7", "--set", "strat_coins=7", "--set",
                                                         "dev.start_with_coins=9"});
    EXPECT_EQ(run.exitCode, 0);
    std::ifstream in(run.logFile);
    std::stringstream log;
    log << in.rdbuf();
    // Finding the text means the misspelt key was warned about; the two searches below must come
    // back empty.
    EXPECT_NE(log.str().find("--set strat_coins: no such setting"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("--set start_coins:"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("--set dev.start_with_coins:"), std::string::npos) << log.str();
}

}  // namespace
}  // namespace Tessary::Testing
