// The game's ads against the real studio server: house creatives in its inventory, the banner
// band on the game screen, the interstitial after a level and on a timer, rewarded videos from
// the free-coins panel, and the counts the server keeps of what was seen.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/game_runner.h"
#include "platform/json.h"
#include "platform/preferences.h"
#include "server/server_process.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Tessary::Server::Testing;

const fs::path kContent = fs::path(GLYPHFALL_SOURCE_DIR) / "content";

class AdsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolder("ads-e2e");
        server = std::make_unique<ServerProcess>(SqliteBackend(), folder);
        ASSERT_TRUE(server->Start()) << server->Log();
        // Level pictures of the content host stand in for the studio's creatives.
        ASSERT_EQ(server->Admin({"media", "add", "ad.jpg", (kContent / "arpic" / "21.jpg").string()}).exitCode, 0);
        for (const auto& [id, kind, seconds] : std::vector<std::tuple<std::string, std::string, int>>{
                 {"b1", "banner", 0}, {"i1", "interstitial", 0}, {"r1", "rewarded", 2}}) {
            std::vector<std::string> args = {"ads", "add", id, "--kind", kind, "--picture", Base() + "studio/ad.jpg",
                                             "--link", "https://example.com/" + id};
            if (seconds) args.insert(args.end(), {"--seconds", std::to_string(seconds)});
            ASSERT_EQ(server->Admin(args).exitCode, 0);
        }
    }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server->port()) + "/"; }

    // The game with its ads from the server, starting on `level` (so LastCompletedLevel is one
    // less), the timed interstitial off unless asked for.
    std::vector<std::string> Args(int level, int timedAfter = 0) const {
        return {"--set", "ads_url=" + Base() + "ads/inventory.json", "--set", "dev.start_on_level=" + std::to_string(level),
                "--set", "interstitial_after_seconds=" + std::to_string(timedAfter), "--set",
                "interstitial_close_seconds=1",
                // The game logs in to the backend, whose ticket its ad events carry.
                "--set", "backend_url=" + Base() + "backend/"};
    }
    static void RemoveAds(GameRunner& runner) {
        fs::create_directories(runner.dataDir() / "data");
        Preferences::OpenDefault(runner.dataDir() / "data" / "preferences.db");
        Preferences::Default().SetInt("remove_ads", 1);
        Preferences::CloseDefault();
    }
    // The server's counts of a creative: "impressions N  clicks N  completed N".
    std::string Counts(const std::string& id) const {
        const auto out = server->Admin({"ads", "list"}).out;
        const auto at = out.find(id + "  ");
        if (at == std::string::npos) return {};
        const auto start = out.find("impressions", at);
        return out.substr(start, out.find('\n', start) - start);
    }
    static std::vector<const JsonValue*> States(const GameRun& run) {
        std::vector<const JsonValue*> out;
        for (const auto& line : run.lines)
            if (line["state"].IsObject()) out.push_back(&line["state"]);
        return out;
    }

    fs::path folder;
    std::unique_ptr<ServerProcess> server;
};

// Into a level (the banner's screen switch), state, then the level solved and its view settled.
const std::string kPlayAndSolve = kStart + "await catalogue 20\nawait ad_ready banner 20\nawait ad_ready interstitial 20\n"
                                           "press playButton\nawait board 20\nwait 1\nstate\n"
                                           "solve\nwait 2.5\nstate\n";

TEST_F(AdsE2E, BannerAndLevelCompleteInterstitialFollowTheLevel) {
    struct Case {
        int level;  // the level played; LastCompletedLevel is one less before it, this after it
        bool banner, interstitial;
    };
    for (const Case c : {Case{11, false, false}, Case{12, true, true}, Case{13, true, false}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        GameRunner runner;
        // The level's interstitial waits for the player to leave the card.
        const GameRun run = runner.Run(kPlayAndSolve + "press NextLevelButton\nwait 1\nstate\nquit\n", Args(c.level));
        ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
        const auto states = States(run);
        ASSERT_EQ(states.size(), 3u) << run.stdoutText;
        const JsonValue& playing = (*states[0])["ads"];
        EXPECT_EQ(playing["banner"].AsBool(), c.banner) << run.stdoutText;
        if (c.banner) {
            // The band lies under the hint bar, and the board ends above the hint bar.
            EXPECT_LE(playing["hint_bar_rect"][3].AsDouble(), playing["banner_rect"][1].AsDouble());
            EXPECT_LE(playing["board_rect"][3].AsDouble(), playing["hint_bar_rect"][1].AsDouble());
            for (const auto& tile : (*states[0])["layout"]["tiles"].Items())
                EXPECT_LE(tile["rect"][3].AsDouble(), playing["hint_bar_rect"][1].AsDouble() + 1);
        }
        EXPECT_EQ((*states[1])["ads"]["full_screen"].AsString(), "") << "not over the solved picture";
        EXPECT_EQ((*states[2])["ads"]["full_screen"].AsString(), c.interstitial ? "interstitial" : "")
            << run.stdoutText;
    }
    EXPECT_EQ(Counts("i1"), "impressions 1  clicks 0  completed 0");
}

TEST_F(AdsE2E, RemovedAdsStopTheBannerAndTheLevelInterstitialButNotTheTimedOne) {
    GameRunner runner;
    RemoveAds(runner);
    const GameRun run = runner.Run(kPlayAndSolve + "wait 3\nstate\nawait ad interstitial 20\nwait 1.2\nstate\n"
                                                    "press AdCloseButton\nwait 0.2\nstate\nquit\n",
                                   Args(12, 14));
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    const auto states = States(run);
    ASSERT_EQ(states.size(), 5u) << run.stdoutText;
    EXPECT_FALSE((*states[0])["ads"]["banner"].AsBool());
    EXPECT_EQ((*states[1])["ads"]["full_screen"].AsString(), "");  // LastCompletedLevel 12, yet none
    EXPECT_EQ((*states[2])["ads"]["full_screen"].AsString(), "");
    // Fourteen seconds after the start the timed one comes all the same, and closes after its count.
    EXPECT_EQ((*states[3])["ads"]["full_screen"].AsString(), "interstitial");
    EXPECT_TRUE((*states[3])["ads"]["close"].AsBool());
    EXPECT_EQ((*states[4])["ads"]["full_screen"].AsString(), "");
    EXPECT_EQ(Counts("i1"), "impressions 1  clicks 0  completed 1");
    EXPECT_EQ(Counts("b1"), "impressions 0  clicks 0  completed 0");
}

TEST_F(AdsE2E, RewardedVideoWatchedPaysOnceAndClosedEarlyPaysNothing) {
    GameRunner runner;
    const std::string open = "press FreeCoinsButton\nawait popup free_coins 10\nwait 0.5\npress VideoEntry\n"
                             // The network reports from its own thread; the spinner goes once it has.
                             "await ad rewarded 20\nawait no-busy 10\nstate\n";
    const GameRun run = runner.Run(kStart + "await catalogue 20\nawait ad_ready rewarded 20\nstate\n" + open +
                                       "wait 2.3\npress AdCloseButton\nawait popup reward_ad_granted 10\nwait 0.5\nstate\n"
                                       "key back\nwait 1\n" + open +
                                       "wait 0.5\npress AdCloseButton\nwait 0.2\npress GiveUpButton\nwait 1\nstate\nquit\n",
                                   Args(12));
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    const auto states = States(run);
    ASSERT_EQ(states.size(), 5u) << run.stdoutText;
    const int before = (*states[0])["coins"].AsInt();
    EXPECT_EQ((*states[1])["ads"]["full_screen"].AsString(), "rewarded");
    EXPECT_GT((*states[1])["ads"]["seconds_left"].AsInt(), 0);  // counting down
    EXPECT_FALSE((*states[1])["busy"].AsBool());  // the spinner went when the ad showed
    EXPECT_EQ((*states[2])["coins"].AsInt(), before + 30) << run.stdoutText;
    EXPECT_FALSE((*states[2])["busy"].AsBool());
    EXPECT_EQ((*states[3])["ads"]["full_screen"].AsString(), "rewarded");
    // Closed half-way: nothing more, no spinner left behind.
    EXPECT_EQ((*states[4])["coins"].AsInt(), before + 30);
    EXPECT_FALSE((*states[4])["busy"].AsBool());
    EXPECT_EQ((*states[4])["ads"]["full_screen"].AsString(), "");
    EXPECT_EQ(Counts("r1"), "impressions 2  clicks 0  completed 1");
}

TEST_F(AdsE2E, HostDownMeansNoAdNoSpinnerNoCoins) {
    GameRunner runner;
    std::vector<std::string> args = Args(12);
    args[1] = "ads_url=http://127.0.0.1:9/ads/inventory.json";
    const GameRun run = runner.Run(kStart + "await catalogue 20\nwait 1\nstate\npress FreeCoinsButton\n"
                                            "await popup free_coins 10\nwait 0.5\npress VideoEntry\nwait 1\nstate\n"
                                            "key back\nwait 1\npress playButton\nawait board 20\nwait 1\nstate\nquit\n",
                                   args);
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    const auto states = States(run);
    ASSERT_EQ(states.size(), 3u) << run.stdoutText;
    EXPECT_FALSE((*states[1])["busy"].AsBool());
    EXPECT_EQ((*states[1])["ads"]["full_screen"].AsString(), "");
    EXPECT_EQ((*states[1])["coins"].AsInt(), (*states[0])["coins"].AsInt());
    EXPECT_FALSE((*states[2])["ads"]["banner"].AsBool());
    std::ifstream log(run.logFile);
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("[HouseAds] No ads: the inventory did not arrive"), std::string::npos);
}

}  // namespace
}  // namespace Tessary::Testing
