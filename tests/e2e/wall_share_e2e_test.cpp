// The promotion wall and sharing in the real game against the real studio server: what the wall
// lists, a click, an install (a desktop entry the test makes) and the return to the game paying
// the gift once; the invitation's first share paying once; the capture of a level handed on (or
// skipped when it cannot be written) with the game screen put back.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/game_runner.h"
#include "platform/json.h"
#include "server/server_process.h"
#include "support/temp_folder.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Tessary::Server::Testing;

// Sets an environment variable for the games this test starts; the old value comes back after.
class ScopedEnv {
public:
    // Keeps the pointer, not a copy of the name, so the name must outlive the object; the callers
    // here pass string literals.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv() runs, because a pointer from getenv() may no
        // longer hold it afterwards.
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // An empty optional means the variable was unset before, which is put back as unset and
        // not as an empty value; programs may treat the two differently.
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Gives each test its own server process and its own desktop. The games are child processes that
// inherit the environment, so whatever SetUp() changes must be in place before the first Run().
class WallShareE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolder("wall-e2e");
        server = std::make_unique<ServerProcess>(SqliteBackend(), folder);
        ASSERT_TRUE(server->Start()) << server->Log();
        // Args() builds every address from this, so it is only useful once SetUp() has got past
        // Start().
        base = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
        // The desktop the game runs on: its own data folder for installed apps, and an opener
        // that only notes what it was given.
        desktop = TempFolder("wall-e2e-desktop");
        fs::create_directories(desktop.path() / "bin");
        opened = desktop.path() / "opened.txt";
        const fs::path opener = desktop.path() / "bin" / "xdg-open";
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete on disk before it is made executable. It appends one line a call, so Opened()
        // shows how many times it ran as well as with what.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", (desktop.path() / "share").string());
        dataDirs = std::make_unique<ScopedEnv>("XDG_DATA_DIRS", (desktop.path() / "system").string());
        // The test's folder comes first, so a lookup of xdg-open finds the script before any
        // installed one, while the rest of PATH still serves the other programs.
        path = std::make_unique<ScopedEnv>("PATH", (desktop.path() / "bin").string() + ":" + getenv("PATH"));
    }
    // gtest calls this even when SetUp() stopped at its assertion; resetting a pointer that was
    // never filled does nothing. The server object goes before the folder it was given, and the
    // error code keeps a failed removal from throwing.
    void TearDown() override {
        path.reset();
        dataDirs.reset();
        dataHome.reset();
        server.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Each setting is a pair of arguments, "--set" and "key=value". All the addresses lead to the
    // test's own server.
    std::vector<std::string> Args() const {
        return {"--set", "wall_url=" + base + "studio/wall.json", "--set", "backend_url=" + base + "backend/",
                "--set", "config_url=" + base + "account/config.json", "--set", "account_server_url=" + base + "account/",
                "--set", "probe_url=" + base + "account/probe", "--set", "level_count_url=" + base + "arorvalen.json",
                "--set", "content_url=" + base + "arpic/"};
    }

    // Gives an empty string when nothing was opened, since the file only comes into being with the
    // opener's first call.
    std::string Opened() const {
        std::ifstream in(opened);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder;
    std::unique_ptr<ServerProcess> server;
    std::string base;
    TempFolder desktop;
    fs::path opened;
    std::unique_ptr<ScopedEnv> dataHome, dataDirs, path;
};

// One wall item as JSON. The texts are pasted in without escaping, so they must hold no quotes or
// backslashes.
std::string Entry(const std::string& package, int gift, const std::string& cafe, const std::string& google) {
    return R"({"Icon":"","Title":"App","Desc":"An app","Package":")" + package + R"(","Gift":)" + std::to_string(gift) +
           R"(,"CafeUrl":")" + cafe + R"(","GoogleUrl":")" + google + R"("})";
}

// Of the three items only the middle one can be listed: the first is the game's own package and
// the third has an empty CafeUrl.
TEST_F(WallShareE2E, TheWallPaysForAnAppInstalledAfterItsButtonOnce) {
    const std::string wall = "[" + Entry("com.tessary.glyphfall", 99, "https://cafebazaar.ir/app/own", "https://play/own") +
                             "," + Entry("com.studio.duel", 50, "https://cafebazaar.ir/app/com.studio.duel", "https://play/duel") +
                             "," + Entry("com.studio.playonly", 30, "", "https://play/only") + "]";
    const CommandResult set = server->Admin({"wall", "set", wall});
    ASSERT_EQ(set.exitCode, 0) << set.out;
    const std::string open = "popup more_apps\nawait wall 20\nstate\n";

    GameRunner game;
    const GameRun clicked = game.Run(kStart + open + "press InstallOrGetReward\nstate\nquit\n", Args());
    ASSERT_EQ(clicked.exitCode, 0) << clicked.stdoutText;
    // Fourth from the end is the state printed before the press; the answers to press, state and
    // quit follow it. Counting from the end leaves out whatever kStart prints.
    const JsonValue& listed = clicked.lines[clicked.lines.size() - 4]["state"]["wall"]["items"];
    ASSERT_EQ(listed.Size(), 1u) << clicked.stdoutText;  // not this game, not a Google Play-only app
    EXPECT_EQ(listed[0]["package"].AsString(), "com.studio.duel");
    EXPECT_EQ(clicked.LastState()["wall"]["items"][0]["state"].AsString(), "Clicked");
    EXPECT_EQ(Opened(), "https://cafebazaar.ir/app/com.studio.duel\n");
    // Read after the click and before the install: the amount the second run is measured against.
    const int coins = clicked.LastState()["coins"].AsInt();

    // The player installs it from the store, then comes back to the game.
    fs::create_directories(desktop.path() / "share/applications");
    // The file is named after the package and lies under the folder XDG_DATA_HOME points to, which
    // is how the game can find the app as installed.
    std::ofstream(desktop.path() / "share/applications/com.studio.duel.desktop") << "[Desktop Entry]\nType=Application\n";
    // The same runner carries the save over, so the click of the first run still counts. Each
    // pause and resume is one return to the game; the second one checks that the gift is not paid
    // again.
    const GameRun returned = game.Run("wait 3.5\n" + open + "pause\nresume\nwait 0.5\nstate\npause\nresume\nwait 0.5\nstate\nquit\n", Args());
    ASSERT_EQ(returned.exitCode, 0) << returned.stdoutText;
    std::vector<JsonValue> states;
    for (const JsonValue& line : returned.lines)
        if (line["state"].IsObject()) states.push_back(line["state"]);
    // One state from opening the wall and one after each of the two returns.
    ASSERT_EQ(states.size(), 3u) << returned.stdoutText;
    EXPECT_EQ(states[0]["coins"].AsInt(), coins);  // opening the wall pays nothing
    EXPECT_EQ(states[1]["coins"].AsInt(), coins + 50);
    EXPECT_EQ(states[1]["wall"]["items"][0]["state"].AsString(), "Gifted");
    EXPECT_EQ(states[1]["wall"]["buttons"].Size(), 0u);
    EXPECT_EQ(states[2]["coins"].AsInt(), coins + 50);
}

TEST_F(WallShareE2E, TheFirstShareOfTheInvitationPaysOnceEvenAfterARestart) {
    GameRunner game;
    const std::string share = "press ShareEntry\nwait 2\nstate\n";
    // Shares twice in one run: the first state is the balance before, the other two follow one
    // share each. With 100 coins at the start they would read 100, 150 and 150.
    const GameRun first = game.Run(kStart + "press FreeCoinsButton\nwait 1\nstate\n" + share + share + "quit\n", Args());
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText;
    std::vector<JsonValue> states;
    for (const JsonValue& line : first.lines)
        if (line["state"].IsObject()) states.push_back(line["state"]);
    ASSERT_EQ(states.size(), 3u) << first.stdoutText;
    const int coins = states[0]["coins"].AsInt();
    EXPECT_EQ(states[1]["coins"].AsInt(), coins + 50);
    EXPECT_EQ(states[2]["coins"].AsInt(), coins + 50);
    EXPECT_TRUE(states[2]["invite_friend_shared"].AsBool());
    const JsonValue& shares = states[2]["shares"];
    ASSERT_EQ(shares.Size(), 2u);  // every press shares
    EXPECT_EQ(shares[1]["type"].AsString(), "text/plain");
    EXPECT_NE(shares[1]["text"].AsString().find("\n https://cafebazaar.ir/app/com.tessary.glyphfall"), std::string::npos);

    const GameRun again = game.Run("wait 3.5\npress FreeCoinsButton\nwait 1\n" + share + "quit\n", Args());
    ASSERT_EQ(again.exitCode, 0) << again.stdoutText;
    // Still one gift above the very first balance, so the record of the paid share outlived the
    // process.
    EXPECT_EQ(again.LastState()["coins"].AsInt(), coins + 50);
    // The list of shares covers the current run only: two in the first run, one here.
    EXPECT_EQ(again.LastState()["shares"].Size(), 1u);
}

// The state is printed after the share has had time to end, so LastState() in the tests below
// describes that moment even when more commands follow it.
const std::string kChallenge = kStart + "press playButton\nawait board 30\npress ChallengeButton\nawait popup share_chooser 5\n"
                                        "press ShareToDirect\nwait 1.5\nstate\n";

TEST_F(WallShareE2E, AChallengeHandsTheCapturedLevelOnAndPutsTheScreenBack) {
    GameRunner game;
    // The hint and challenge buttons take presses again once the share is over.
    const GameRun run = game.Run(kChallenge + "press ChallengeButton\nawait popup share_chooser 5\nquit\n", Args());
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    const JsonValue& shares = run.LastState()["shares"];
    ASSERT_EQ(shares.Size(), 1u) << run.stdoutText;
    EXPECT_EQ(shares[0]["type"].AsString(), "image/png");
    EXPECT_EQ(shares[0]["package"].AsString(), "com.instagram.android");
    EXPECT_EQ(shares[0]["activity"].AsString(), "com.instagram.direct.share.handler.DirectExternalPhotoShareActivity");
    const fs::path shot = shares[0]["stream"].AsString();
    EXPECT_EQ(shot, game.dataDir() / "data" / "glyphfallScreen.png");
    std::ifstream png(shot, std::ios::binary);
    // Zero-filled, so a missing or short file fails the comparison below and does not compare
    // stray memory. A PNG starts with a non-letter byte and then the letters PNG, hence the offset
    // of one.
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(WallShareE2E, ACaptureThatCannotBeWrittenSkipsTheShareAndPutsTheScreenBack) {
    GameRunner game;
    // Must be there before the game starts. A file cannot be opened for writing where a folder of
    // the same name stands, so the capture fails however the test is run.
    fs::create_directories(game.dataDir() / "data" / "glyphfallScreen.png");  // a folder where the file goes
    // Pressing the hint and the challenge button again checks that the failed capture did not
    // leave them blocked.
    const GameRun run = game.Run(kChallenge + "press Hint_letter\npress ChallengeButton\nquit\n", Args());
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    EXPECT_EQ(run.LastState()["shares"].Size(), 0u) << run.stdoutText;
    std::ifstream log(run.logFile);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("[NativeAndroidScreenshotSharing] The screen could not be captured"), std::string::npos);
}

}  // namespace
}  // namespace Tessary::Testing
