/*
 * Runs one rejected and one accepted script through the game, checking exit codes and printed
 * lines.
 */
#include <gtest/gtest.h>

#include "e2e/game_runner.h"

namespace Tessary::Testing {
namespace {

TEST(CommandLineE2E, BadScriptLineExitsWithTwoBeforeRunningAnything) {
    GameRunner runner;
    const GameRun run = runner.Run("frames 2\nfly 1 2\n");
    EXPECT_EQ(run.exitCode, 2);
    // The error is the only output, so the valid "frames 2" before it printed no result.
    ASSERT_EQ(run.lines.size(), 1u) << run.stdoutText;
    EXPECT_EQ(run.lines[0]["line"].AsInt(), 2);
    // The fallback is true, so a missing "ok" fails here.
    EXPECT_FALSE(run.lines[0]["ok"].AsBool(true));
    EXPECT_NE(run.lines[0]["error"].AsString().find("unknown command"), std::string::npos);
}

TEST(CommandLineE2E, ScriptRunsAndQuits) {
    GameRunner runner;
    const GameRun run = runner.Run("frames 10\nstate\nquit\n");
    EXPECT_EQ(run.exitCode, 0) << run.stdoutText;
    // One line per command, so index 1 answers "state".
    ASSERT_EQ(run.lines.size(), 3u) << run.stdoutText;
    EXPECT_TRUE(run.lines[1]["state"].IsObject());
}

}  // namespace
}  // namespace Tessary::Testing
