// A coin change and what it pays for or came from survive a kill -9 together: the game binary
// kills itself at a named moment of the step (a development build's GLYPHFALL_KILL_AT), then
// starts again on the same data folder, and the coins and the goods must agree.
//
//   store-committed   the key-value store holds the new balance, save.json is not written yet
//   save-replaced     save.json is in place, the store still holds its pending copy

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/game_runner.h"
#include "platform/json.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;

const JsonValue& Config() {
    static const JsonValue config = [] {
        std::ifstream in(fs::path(GLYPHFALL_SOURCE_DIR) / "assets" / "config" / "game.json");
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = JsonReader::Parse(text.str());
        return parsed ? std::move(*parsed.document) : JsonValue();
    }();
    return config;
}

std::vector<JsonValue> States(const GameRun& run) {
    std::vector<JsonValue> out;
    for (const JsonValue& line : run.lines)
        if (line["state"].IsObject()) out.push_back(line["state"]);
    return out;
}

std::string Log(const GameRun& run) {
    std::ifstream in(run.logFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool KilledAt(const GameRun& run, const std::string& point) {
    return Log(run).find("Killed at \"" + point + "\"") != std::string::npos;
}

class KillE2E : public ::testing::TestWithParam<const char*> {
protected:
    // One run that dies at the parameter's point, then a clean start that prints its state.
    GameRun Killed(const std::string& script, const std::vector<std::string>& args) {
        runner.SetEnvironment("GLYPHFALL_KILL_AT", GetParam());
        GameRun run = runner.Run(script, args);
        runner.ClearEnvironment();
        return run;
    }
    JsonValue Restarted(const std::vector<std::string>& args = {}) {
        const GameRun run = runner.Run(kStart + "state\nquit\n", args);
        EXPECT_EQ(run.exitCode, 0) << run.stdoutText << Log(run);
        return run.LastState();
    }
    GameRunner runner;
};

TEST_P(KillE2E, AStoreBundleKeepsItsHintsWithItsCoins) {
    const JsonValue& bundle = Config()["store"]["bundles"][0];
    const std::string hint = bundle["hint"].AsString();
    ASSERT_FALSE(hint.empty());
    const std::vector<std::string> args{"--set", "dev.start_on_level=8"};
    const GameRun run = Killed(kStart + "state\npopup store\nwait 0.5\npress BuyBundle0\nwait 0.5\nstate\nquit\n", args);
    ASSERT_TRUE(KilledAt(run, GetParam())) << run.stdoutText << Log(run);
    const auto states = States(run);
    ASSERT_EQ(states.size(), 1u) << run.stdoutText;
    const JsonValue& before = states[0];

    const JsonValue after = Restarted();
    EXPECT_EQ(after["coins"].AsInt(), before["coins"].AsInt() - bundle["price"].AsInt()) << after.ToString();
    EXPECT_EQ(after["hints"][hint].AsInt(), before["hints"][hint].AsInt() + bundle["amount"].AsInt()) << after.ToString();
}

TEST_P(KillE2E, ThePackRewardIsKeptWithTheTenthLevel) {
    const int reward = Config()["pack_complete_reward"].AsInt(50);
    const GameRun run = Killed("wait 3.5\n" + kWelcomed +
                                   "await catalogue 20\nstate\npress playButton\nawait board 30\nsolve\nwait 2\nstate\nquit\n",
                               {"--set", "dev.start_on_level=10"});
    ASSERT_TRUE(KilledAt(run, GetParam())) << run.stdoutText << Log(run);
    const auto states = States(run);
    ASSERT_EQ(states.size(), 1u) << run.stdoutText;

    const JsonValue after = Restarted();
    EXPECT_EQ(after["last_completed"].AsInt(), 10);
    EXPECT_EQ(after["coins"].AsInt(), states[0]["coins"].AsInt() + reward) << after.ToString();
}

TEST_P(KillE2E, TheDailyGiftPaysOnceADay) {
    auto clock = [](const char* utc) { return std::vector<std::string>{"--set", std::string("dev.utc_now=") + utc}; };
    ASSERT_EQ(runner.Run(kStart + "quit\n", clock("2026-12-18T21:00:00Z")).exitCode, 0);
    // A hint gift has no coin step and runs to its end; a coin gift dies inside its step.
    const GameRun run = Killed("await popup daily_gift 20\n" + kWelcomed +
                                   "state\npress GiftBox2\nawait no-popup daily_gift 20\nwait 2\nstate\nquit\n",
                               clock("2026-12-19T00:01:00Z"));
    const auto states = States(run);
    ASSERT_GE(states.size(), 1u) << run.stdoutText << Log(run);
    const JsonValue& before = states[0];

    const GameRun again = runner.Run(kStart + "state\nquit\n", clock("2026-12-19T09:00:00Z"));
    ASSERT_EQ(again.exitCode, 0) << again.stdoutText;
    const JsonValue& after = again.LastState();
    for (const JsonValue& popup : after["popups"].Items()) EXPECT_NE(popup.AsString(), "daily_gift");
    EXPECT_EQ(after["rewards"]["daily_gift_stamp"].AsString(), "20261219");
    int paid = 0;
    for (const JsonValue& gift : Config()["daily_gifts"].Items()) {
        const std::string id = gift["id"].AsString();
        const int amount = gift["amount"].AsInt();
        bool match = true;
        if (id == "coin") match = after["coins"].AsInt() == before["coins"].AsInt() + amount;
        else match = after["coins"].AsInt() == before["coins"].AsInt();
        for (const auto& [hint, count] : after["hints"].Members())
            match = match && count.AsInt() == before["hints"][hint].AsInt() + (hint == id ? amount : 0);
        paid += match ? 1 : 0;
    }
    EXPECT_GE(paid, 1) << before.ToString() << "\n" << after.ToString();
}

// A key-value store that refuses writes (its "-shm" file replaced by a folder) tells the player,
// keeps the run's balance, and the next start takes the balance the save file kept.
TEST(StoreRefusesWritesE2E, TheBalanceIsKeptInTheSaveFileAndThePlayerIsTold) {
    GameRunner runner;
    const std::vector<std::string> args{"--set", "dev.start_on_level=8"};
    ASSERT_EQ(runner.Run(kStart + "quit\n", args).exitCode, 0);
    fs::create_directory(runner.dataDir() / "data" / "keyvalue.db-shm");
    const GameRun run = runner.Run(kStart + "state\npopup store\nwait 0.5\npress BuyBundle0\nwait 0.5\nstate\nquit\n", args);
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText << Log(run);
    const auto states = States(run);
    ASSERT_EQ(states.size(), 2u);
    const int price = Config()["store"]["bundles"][0]["price"].AsInt();
    EXPECT_EQ(states[1]["coins"].AsInt(), states[0]["coins"].AsInt() - price);
    EXPECT_NE(Log(run).find("progress is not being saved"), std::string::npos) << Log(run);

    const GameRun again = runner.Run(kStart + "state\nquit\n");
    ASSERT_EQ(again.exitCode, 0) << again.stdoutText;
    EXPECT_EQ(again.LastState()["coins"].AsInt(), states[1]["coins"].AsInt()) << Log(again);
}

// A key-value store lost or damaged between two starts: the balance comes back from the save
// file, the player is told, and the welcome of a first launch does not come back.
TEST(StoreLostE2E, TheBalanceComesBackFromTheSaveFile) {
    for (const bool damaged : {false, true}) {
        GameRunner runner;
        const std::vector<std::string> args{"--set", "dev.start_on_level=8"};
        const GameRun first = runner.Run(kStart + "popup store\nwait 0.5\npress BuyBundle0\nwait 0.5\nstate\nquit\n", args);
        ASSERT_EQ(first.exitCode, 0) << first.stdoutText;
        const int coins = first.LastState()["coins"].AsInt();
        const fs::path store = runner.dataDir() / "data" / "keyvalue.db";
        fs::remove(store);
        if (damaged) std::ofstream(store) << std::string(8192, 'x');

        const GameRun again = runner.Run("wait 3.5\nstate\nquit\n");
        ASSERT_EQ(again.exitCode, 0) << again.stdoutText;
        const JsonValue& state = again.LastState();
        EXPECT_EQ(state["coins"].AsInt(), coins) << damaged;
        EXPECT_NE(Log(again).find("the coins were taken from the save file"), std::string::npos) << damaged;
        for (const JsonValue& popup : state["popups"].Items()) EXPECT_NE(popup.AsString(), "welcome_popup") << damaged;
    }
}

// Runs the game on `data` with `script` and kills it (-9) from outside as soon as it prints a
// line for which `now` holds; the lines up to then are returned.
std::vector<JsonValue> KilledFromOutside(const fs::path& folder, const std::string& script,
                                         const std::function<bool(const JsonValue&)>& now) {
    const fs::path scriptFile = folder / "outside-kill.txt";
    std::ofstream(scriptFile) << script;
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        // As GameRunner does: never the desktop's own session (no reminders scheduled there).
        const fs::path runtime = folder / "runtime";
        fs::create_directories(runtime);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::string log = (folder / "outside-kill.log").string();
        std::freopen(log.c_str(), "w", stderr);
        const std::string data = (folder / "data").string(), file = scriptFile.string();
        ::execl(GLYPHFALL_BINARY, GLYPHFALL_BINARY, "--script", file.c_str(), "--data-dir", data.c_str(), "--set",
                "dev.start_on_level=4", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::vector<JsonValue> lines;
    std::string pending;
    char buffer[4096];
    bool killed = false;
    for (ssize_t n; !killed && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; !killed && (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            auto parsed = JsonReader::Parse(pending.substr(0, end));
            if (!parsed) continue;
            lines.push_back(*parsed.document);
            if (now(lines.back())) {
                ::kill(pid, SIGKILL);
                killed = true;
            }
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(killed && WIFSIGNALED(status)) << "the game was not killed";
    return lines;
}

// Words found in a level not finished yet are kept as the level goes.
TEST(OutsideKillE2E, WordsFoundMidLevelSurviveAKill) {
    GameRunner runner;
    const std::vector<std::string> args{"--set", "dev.start_on_level=4"};
    const GameRun first = runner.Run(kStart + "await catalogue 20\npress playButton\nawait board 30\nstate\nquit\n", args);
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText;
    const JsonValue& level = first.LastState();
    ASSERT_GE(level["selectable"].Size(), 1u) << level.ToString();
    ASSERT_GE(level["level_words"].Size(), 2u);
    const std::string word = level["selectable"][0].AsString();

    const auto lines = KilledFromOutside(runner.dataDir(),
                                         kStart + "await catalogue 20\npress playButton\nawait board 30\nselect " + word +
                                             "\nwait 0.5\nstate\nwait 600\nquit\n",
                                         [](const JsonValue& line) { return line["state"].IsObject(); });
    ASSERT_FALSE(lines.empty());
    bool found = false;
    for (const JsonValue& w : lines.back()["state"]["found_words"].Items()) found = found || w.AsString() == word;
    ASSERT_TRUE(found) << lines.back().ToString();

    const GameRun again = runner.Run(kStart + "await catalogue 20\npress playButton\nawait board 30\nstate\nquit\n", args);
    ASSERT_EQ(again.exitCode, 0) << again.stdoutText;
    found = false;
    for (const JsonValue& w : again.LastState()["found_words"].Items()) found = found || w.AsString() == word;
    EXPECT_TRUE(found) << again.LastState().ToString();
}

// A second copy on the same data folder says the game is already running and stops; once the
// first is gone (even killed), the folder is free again.
TEST(OutsideKillE2E, ASecondCopyOnTheSameFolderStops) {
    GameRunner runner;
    GameRun second;
    KilledFromOutside(runner.dataDir(), kStart + "state\nwait 600\nquit\n", [&](const JsonValue& line) {
        if (!line["state"].IsObject()) return false;
        second = runner.Run(kStart + "state\nquit\n");
        return true;
    });
    EXPECT_EQ(second.exitCode, 1) << second.stdoutText;
    EXPECT_TRUE(second.lines.empty()) << second.stdoutText;
    EXPECT_NE(Log(second).find("already running"), std::string::npos) << Log(second);

    const GameRun third = runner.Run(kStart + "state\nquit\n");
    EXPECT_EQ(third.exitCode, 0) << third.stdoutText << Log(third);
}

INSTANTIATE_TEST_SUITE_P(Points, KillE2E, ::testing::Values("store-committed", "save-replaced"));

}  // namespace
}  // namespace Tessary::Testing
