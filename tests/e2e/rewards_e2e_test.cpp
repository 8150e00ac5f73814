// The game's rewards across starts and screens: the daily gift over three UTC days (the game's
// clock set by its development option), a gift code from the real studio server through the
// settings popup, and the flying gift box on the game screen from level 10 only.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/game_runner.h"
#include "platform/base/json.h"
#include "server/server_process.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;

// The game reads its time from this setting, so a test moves to another day by starting the game
// again with another value.
std::vector<std::string> Clock(const std::string& utc) { return {"--set", "dev.utc_now=" + utc}; }

// What one pick may pay: each entry of the shipped gift list.
struct Gift {
    // Must be a key that Balances uses, "coin" or the id of a hint; otherwise the payment could
    // not be matched.
    std::string id;
    int amount;
};
// Reads the list the game ships, so the test follows changes to it. A file that cannot be read or
// parsed gives an empty list, which the caller must rule out.
std::vector<Gift> ShippedGifts() {
    std::ifstream in(fs::path(GLYPHFALL_SOURCE_DIR) / "assets" / "config" / "game.json");
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = JsonReader::Parse(text.str());
    std::vector<Gift> gifts;
    if (parsed)
        for (const JsonValue& g : (*parsed.document)["daily_gifts"].Items())
            gifts.push_back({g["id"].AsString(), g["amount"].AsInt()});
    return gifts;
}

// Puts coins and hints in one map under the ids the gift list uses. A gift can then be added by
// its id and two states compared whole, which also catches a change in a balance that should have
// stayed still.
std::map<std::string, int> Balances(const JsonValue& state) {
    std::map<std::string, int> out{{"coin", state["coins"].AsInt()}};
    for (const auto& [id, amount] : state["hints"].Members()) out[id] = amount.AsInt();
    return out;
}

// All the starts share one player's data folder, and the day stamp stored there carries over from
// one to the next.
TEST(RewardsE2E, DailyGiftNoneOnTheFirstDayThenOncePerNewUtcDay) {
    const std::vector<Gift> gifts = ShippedGifts();
    ASSERT_FALSE(gifts.empty());
    GameRunner player;
    const GameRun first = player.Run(kStart + "state\nquit\n", Clock("2026-12-18T21:00:00Z"));
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText;
    const JsonValue& start = first.LastState();
    for (const JsonValue& popup : start["popups"].Items()) EXPECT_NE(popup.AsString(), "daily_gift");
    // The first day is stamped although no gift is offered, and this is the day the next start is
    // measured against.
    EXPECT_EQ(start["rewards"]["daily_gift_stamp"].AsString(), "20261218");

    // A minute past midnight: the popup waits at start; a box pays one gift of the list.
    const GameRun second = player.Run(
        "await popup daily_gift 20\n" + kWelcomed + "state\npress GiftBox2\nawait no-popup daily_gift 20\nwait 2\nstate\nquit\n",
        Clock("2026-12-19T00:01:00Z"));
    ASSERT_EQ(second.exitCode, 0) << second.stdoutText;
    std::vector<JsonValue> states;
    for (const JsonValue& line : second.lines)
        if (line["state"].IsObject()) states.push_back(line["state"]);
    ASSERT_EQ(states.size(), 2u);
    const auto before = Balances(states[0]), after = Balances(states[1]);
    int paid = 0;
    // Tries each gift as the only payment. If coins were 100 and a gift is 50 coins, it matches
    // only when coins are now 150 and every hint is unchanged. A total of 0 means nothing was paid
    // or something off the list was; two equal entries in the list would both match and give 2.
    for (const Gift& g : gifts) {
        std::map<std::string, int> expected = before;
        expected[g.id] += g.amount;
        paid += expected == after ? 1 : 0;
    }
    EXPECT_EQ(paid, 1) << states[0].ToString() << "\n" << states[1].ToString();
    EXPECT_EQ(states[1]["rewards"]["daily_gift_stamp"].AsString(), "20261219");

    // Later that day, and with the clock set back a day: nothing more.
    for (const char* again : {"2026-12-19T22:00:00Z", "2026-12-18T23:00:00Z"}) {
        // The second clock lies before the stored stamp 20261219. A rule that only asked whether
        // the day differs from the stamp would pay again there.
        const GameRun run = player.Run(kStart + "state\nquit\n", Clock(again));
        ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
        for (const JsonValue& popup : run.LastState()["popups"].Items()) {
            EXPECT_NE(popup.AsString(), "daily_gift") << again;
        }
        EXPECT_EQ(Balances(run.LastState()), after) << again;
    }
    // Midnight exactly already belongs to the new day. The await is the script's first command, so
    // its result is the first line.
    const GameRun next = player.Run("await popup daily_gift 20\nquit\n", Clock("2026-12-20T00:00:00Z"));
    ASSERT_EQ(next.exitCode, 0) << next.stdoutText;
    EXPECT_TRUE(next.lines.front()["met"].AsBool()) << next.stdoutText;
}

TEST(RewardsE2E, AGiftCodeFromTheStudioServerIsCreditedOnceThenShowsTheError) {
    using namespace Tessary::Server::Testing;
    const fs::path folder = FreshFolder("gift-e2e");
    {
        // The inner block ends the server's life before its folder is removed below.
        ServerProcess server(SqliteBackend(), folder);
        ASSERT_TRUE(server.Start()) << server.Log();
        // Worth 50 coins and good for one use, so the second redemption of the same code must be
        // refused.
        ASSERT_EQ(server.Admin({"gift", "add", "SNOW-50", "--coins", "50", "--uses", "1"}).exitCode, 0);
        const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
        GameRunner player;
        // Used twice in one run. The settings button is pressed only before the first use, so the
        // second relies on the settings popup still being open after Claim.
        const std::string redeem =
            "press GiftCodeButton\nwait 0.5\npress GiftCodeInput\ntype SNOW-50\npress CheckGiftButton\n";
        const GameRun run = player.Run(
            kStart + "state\npress SettingsButton\nwait 0.5\n" + redeem +
                "await popup reward_ad_granted 20\nstate\npress Claim\nwait 1.5\n" + redeem +
                "await reward gift_code_error 20\nawait reward gift_code_ready 5\nstate\nquit\n",
            {"--set", "gift_api_url=" + base + "account/gift.php?gid="});
        ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
        std::vector<JsonValue> states;
        for (const JsonValue& line : run.lines)
            if (line["state"].IsObject()) states.push_back(line["state"]);
        ASSERT_EQ(states.size(), 3u) << run.stdoutText;
        // The three states are before the code, after the grant and after the refusal. From 200
        // coins they would read 200, 250 and 250.
        const int coins = states[0]["coins"].AsInt();
        EXPECT_EQ(states[1]["coins"].AsInt(), coins + 50);
        EXPECT_EQ(states[2]["coins"].AsInt(), coins + 50);
        EXPECT_TRUE(states[2]["rewards"]["gift_code_error"].AsBool());
        // Each await reports whether its condition was met; checking them all names the step that
        // did not happen.
        for (const JsonValue& line : run.lines) {
            if (line["command"].AsString() == "await") {
                EXPECT_TRUE(line["met"].AsBool()) << line.ToString();
            }
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// The limit counts completed levels, not the level on the board: starting on level 10 means 9 are
// completed, and starting on 11 means 10.
TEST(RewardsE2E, TheFlyingGiftBoxNeverComesAtLevelNineAndPaysWhenTappedFromLevelTen) {
    const std::string play = kStart + "press playButton\nawait board 20\n";
    // Last completed level 9: thirty seconds on the board, past any showing time, and no box.
    GameRunner nine;
    // The option for the box is on in both runs, so its absence here comes from the level and not
    // from chance.
    const GameRun early = nine.Run(play + "wait 31\nstate\nquit\n",
                                   {"--set", "dev.start_on_level=10", "--set", "dev.gift_box_always=true"});
    ASSERT_EQ(early.exitCode, 0) << early.stdoutText;
    EXPECT_EQ(early.LastState()["last_completed"].AsInt(), 9);
    // Not scheduled is checked along with not showing, so a box that is merely still to come fails
    // too.
    EXPECT_FALSE(early.LastState()["rewards"]["gift_box_scheduled"].AsBool());
    EXPECT_FALSE(early.LastState()["rewards"]["gift_box_showing"].AsBool());

    // Last completed level 10: the box comes out, a tap pays its coins.
    GameRunner ten;
    const GameRun later = ten.Run(play + "await reward gift_box_showing 60\nwait 1\nstate\npress FlyingGiftBox\nwait 1.5\nstate\nquit\n",
                                  {"--set", "dev.start_on_level=11", "--set", "dev.gift_box_always=true",
                                   "--set", "gift_box_coins=12"});
    ASSERT_EQ(later.exitCode, 0) << later.stdoutText;
    std::vector<JsonValue> states;
    for (const JsonValue& line : later.lines)
        if (line["state"].IsObject()) states.push_back(line["state"]);
    ASSERT_EQ(states.size(), 2u) << later.stdoutText;
    EXPECT_TRUE(states[0]["rewards"]["gift_box_showing"].AsBool());
    // The amount is set to 12 by this run's own arguments, so the check does not depend on the
    // shipped value.
    EXPECT_EQ(states[1]["coins"].AsInt(), states[0]["coins"].AsInt() + 12);
    // After the tap no further box may be waiting.
    EXPECT_FALSE(states[1]["rewards"]["gift_box_scheduled"].AsBool());
}

}  // namespace
}  // namespace Tessary::Testing
