// The rate prompt and the follow popup in the level-complete flow of the real game, against
// the real server for levels beyond the built-in ones. The desktop's xdg-mime and xdg-open are
// stand-ins that say a store app is installed and write down what they were asked to open.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/game_runner.h"
#include "platform/base/json.h"
#include "server/server_process.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Tessary::Server::Testing;

// Where the prompt's stars stand on the 1080 x 1920 canvas (star 1 at the right).
std::string TapStar(int n) { return "tap " + std::to_string(540 + (3 - n) * 150) + " 1070\n"; }

// Play the level the game starts on to its end, then print the state. Only a first start opens
// the welcome popup: the server sees the player's profile then.
std::string CompleteLevel(bool first = true) {
    // The first waits for the login, so the next start is no first launch, however busy the machine.
    return (first ? "wait 3.5\nawait logged_in 20\nawait backend_idle 20\n" + kWelcomed : std::string("wait 3.5\n")) +
           "await catalogue 20\npress playButton\nawait board 30\nsolve\nwait 2\nstate\n";
}

class FreeCoinsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolder("free-coins-e2e");
        server = std::make_unique<ServerProcess>(SqliteBackend(), folder);
        // The downloaded levels these tests play.
        fs::create_directories(folder / "content" / "arpic");
        for (int level : {25, 30, 40, 50})
            for (const char* ext : {".png", ".jpg"})
                fs::copy_file(fs::path(GLYPHFALL_SOURCE_DIR) / "content" / "arpic" / (std::to_string(level) + ext),
                              folder / "content" / "arpic" / (std::to_string(level) + ext));
        ASSERT_TRUE(server->Start()) << server->Log();
        fs::create_directories(folder / "bin");
        Tool("xdg-mime", "case \"$3\" in x-scheme-handler/bazaar) echo bazaar.desktop;; esac\n");
        Tool("xdg-open", "printf '%s\\n' \"$1\" >> " + (folder / "opened").string() + "\n");
        runner.SetEnvironment("PATH", (folder / "bin").string() + ":" + (getenv("PATH") ? getenv("PATH") : ""));
    }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void Tool(const std::string& name, const std::string& body) {
        std::ofstream(folder / "bin" / name) << "#!/bin/sh\n" << body;
        fs::permissions(folder / "bin" / name, fs::perms::owner_all);
    }
    std::vector<std::string> Args(int level) const {
        const std::string base = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
        return {"--set", "level_count_url=" + base + "arorvalen.json", "--set", "content_url=" + base + "arpic/",
                "--set", "probe_url=" + base + "account/probe", "--set", "backend_url=" + base + "backend/",
                "--set", "config_url=" + base + "account/config.json",
                "--set", "dev.start_on_level=" + std::to_string(level)};
    }
    // The states a run printed, in order.
    static std::vector<const JsonValue*> States(const GameRun& run) {
        std::vector<const JsonValue*> out;
        for (const auto& line : run.lines)
            if (line["state"].IsObject()) out.push_back(&line["state"]);
        return out;
    }
    std::string Opened() const {
        std::string text;
        for (int i = 0; i < 250 && text.empty(); ++i) {
            std::stringstream s;
            s << std::ifstream(folder / "opened").rdbuf();
            text = s.str();
            if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return text;
    }

    fs::path folder;
    std::unique_ptr<ServerProcess> server;
    GameRunner runner;
};

TEST_F(FreeCoinsE2E, FourStarsAfterLevelSixOpenTheStoreAppAndTheButtonGoes) {
    const GameRun run = runner.Run(CompleteLevel() + TapStar(4) + "press RateYesButton\nwait 2\nstate\nquit\n", Args(6));
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    const auto states = States(run);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ((*states[0])["last_completed"].AsInt(), 6);
    EXPECT_TRUE((*states[0])["rate_prompt"].AsBool());
    const JsonValue& after = *states[1];
    EXPECT_FALSE(after["rate_prompt"].AsBool());
    ASSERT_EQ(after["pages"].Size(), 1u);
    const JsonValue& page = after["pages"][0];
    EXPECT_EQ(page["kind"].AsString(), "store");
    EXPECT_EQ(page["action"].AsString(), "android.intent.action.EDIT");
    EXPECT_EQ(page["data"].AsString(), "bazaar://details?id=com.tessary.glyphfall");
    EXPECT_EQ(page["package"].AsString(), "com.farsitel.bazaar");
    EXPECT_EQ(page["opened"].AsString(), "bazaar://details?id=com.tessary.glyphfall");
    EXPECT_EQ(Opened(), "bazaar://details?id=com.tessary.glyphfall\n");

    // The next start keeps it: no rate button on the main screen.
    const GameRun again = runner.Run("wait 3.5\npress RateButton\nquit\n");
    EXPECT_EQ(again.exitCode, 2) << again.stdoutText;
}

TEST_F(FreeCoinsE2E, ThePromptSkipsLevelThirtyComesAtFortyAndNotAgainOnceRated) {
    const GameRun thirty = runner.Run(CompleteLevel() + "quit\n", Args(30));
    ASSERT_EQ(thirty.exitCode, 0) << thirty.stdoutText;
    EXPECT_EQ(thirty.LastState()["last_completed"].AsInt(), 30);
    EXPECT_FALSE(thirty.LastState()["rate_prompt"].AsBool());

    // Two stars: rated, the prompt closes, no store page.
    const GameRun forty = runner.Run(CompleteLevel(false) + TapStar(2) + "press RateYesButton\nwait 2\nstate\nquit\n", Args(40));
    ASSERT_EQ(forty.exitCode, 0) << forty.stdoutText;
    const auto states = States(forty);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE((*states[0])["rate_prompt"].AsBool());
    EXPECT_FALSE((*states[1])["rate_prompt"].AsBool());
    EXPECT_EQ((*states[1])["pages"].Size(), 0u);

    const GameRun fifty = runner.Run(CompleteLevel(false) + "quit\n", Args(50));
    ASSERT_EQ(fifty.exitCode, 0) << fifty.stdoutText;
    EXPECT_EQ(fifty.LastState()["last_completed"].AsInt(), 50);
    EXPECT_FALSE(fifty.LastState()["rate_prompt"].AsBool());
}

TEST_F(FreeCoinsE2E, TheFollowPopupAfterLevelTenPaysOnceAndStaysAwayAfterLevelTwentyFive) {
    const GameRun ten = runner.Run(CompleteLevel() + "press FollowPageButton\nwait 2\nstate\nquit\n", Args(10));
    ASSERT_EQ(ten.exitCode, 0) << ten.stdoutText;
    const auto states = States(ten);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE((*states[0])["follow_popup"].AsBool());
    EXPECT_FALSE((*states[1])["follow_popup"].AsBool());
    EXPECT_EQ((*states[1])["coins"].AsInt() - (*states[0])["coins"].AsInt(), 100);
    ASSERT_EQ((*states[1])["pages"].Size(), 1u);
    // No social app takes the link here: its web address opens.
    EXPECT_EQ((*states[1])["pages"][0]["opened"].AsString(), "https://www.instagram.com/velmora/");

    const GameRun later = runner.Run(CompleteLevel(false) + "quit\n", Args(25));
    ASSERT_EQ(later.exitCode, 0) << later.stdoutText;
    EXPECT_EQ(later.LastState()["last_completed"].AsInt(), 25) << later.stdoutText;
    EXPECT_FALSE(later.LastState()["follow_popup"].AsBool());
}

}  // namespace
}  // namespace Tessary::Testing
