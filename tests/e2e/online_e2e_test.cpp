// The game against the real studio server on loopback: referrals between two players, the
// referrer's reward, a restore after a lost data folder, progress pushes and level events, and
// a start with the server down. Each player has a data folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/game_runner.h"
#include "platform/json.h"
#include "server/server_process.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Tessary::Server::Testing;

// Every test gets a server process and a folder of its own, so balances and codes from one test
// cannot reach another. Args points a game at that server, while Balances and Admin ask the server
// directly, so a test can compare what the game shows with what the backend holds.
class OnlineE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolder("online-e2e");
        server = std::make_unique<ServerProcess>(SqliteBackend(), folder);
        // A fatal failure here makes gtest skip the test body but still run TearDown, so the
        // folder is removed even when the server did not start.
        ASSERT_TRUE(server->Start()) << server->Log();
    }
    void TearDown() override {
        // The server object is destroyed before its folder is deleted, so it does not outlive the
        // files it was given.
        server.reset();
        // With an error code, remove_all does not throw for a file system error; a leftover folder
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // The port is read at each call, so call this only after SetUp has started the server. The
    // base ends in a slash, so the paths joined to it must not begin with one.
    std::vector<std::string> Args() const {
        const std::string base = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
        return {"--set", "backend_url=" + base + "backend/", "--set", "config_url=" + base + "account/config.json",
                "--set", "account_server_url=" + base + "account/", "--set", "probe_url=" + base + "account/probe",
                "--set", "level_count_url=" + base + "arorvalen.json", "--set", "content_url=" + base + "arpic/"};
    }

    // The backend's balances of a device, read as the game would.
    JsonValue Balances(const std::string& deviceId) {
        // The id goes into the JSON text as it is, so it must hold no quote or backslash. The
        // request passes createAccount as false, since a look at the balances should not add a
        // player.
        const auto login = server->Client().PostJson(
            "/backend/login", R"({"titleId":"glyphfall","customId":")" + deviceId + R"(","createAccount":false})");
        const auto ticket = JsonReader::Parse(login.body);
        // A body that does not parse ends the lookup with an empty value. Nothing is asserted
        // here, so the trouble shows up in the caller's comparison.
        if (!ticket) return {};
        const auto inventory =
            server->Client().PostJson("/backend/inventory", "{}", (*ticket.document)["ticket"].AsString());
        const auto parsed = JsonReader::Parse(inventory.body);
        return parsed ? (*parsed.document)["virtualCurrency"] : JsonValue();
    }

    // Takes the first line of the file without its line end, or an empty string if the file cannot
    // be read. Call it before a test deletes the data folder, because the id is needed to write
    // the file back.
    static std::string DeviceId(GameRunner& runner) {
        std::ifstream in(runner.dataDir() / "data" / "device_id");
        std::string id;
        std::getline(in, id);
        return id;
    }

    fs::path folder;
    std::unique_ptr<ServerProcess> server;
};

// First start online: the main screen, the login and its balances, then the welcome closed.
const std::string kOnlineStart = "await screen main 20\nawait logged_in 20\nawait backend_idle 20\n" + kWelcomed;

// Each Run is a new start of the game on that runner's data folder, so the order matters: the
// owner's code must exist before the friend can type it, and the owner must start again after the
// friend has redeemed it.
TEST_F(OnlineE2E, FriendRedeemsACodeAndItsOwnerIsRewardedLater) {
    GameRunner a, b;
    const GameRun first = a.Run(kOnlineStart + "await invite redeem 10\nstate\nquit\n", Args());
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText << server->Log();
    // Stop here on an empty code: the friend's script would type nothing, and its failure would
    // point at the wrong step.
    const std::string code = first.LastState()["referral_code"].AsString();
    ASSERT_FALSE(code.empty()) << first.stdoutText;

    // The state comes after the backend is idle again, so it includes the answer to the redeem
    // request. The fragment leaves out quit so that the second attempt can add more waiting after
    // it.
    const std::string redeem = "press InviteButton\nwait 0.5\npress ReferralInput\ntype " + code +
                               "\npress RedeemButton\nawait backend_idle 20\nstate\n";
    const GameRun friendRun = b.Run(kOnlineStart + "await invite redeem 10\n" + redeem + "quit\n", Args());
    ASSERT_EQ(friendRun.exitCode, 0) << friendRun.stdoutText;
    EXPECT_EQ(friendRun.LastState()["gift_coins"].AsInt(), 100) << friendRun.stdoutText;
    EXPECT_TRUE(friendRun.LastState()["popups"].Size() > 0);

    // The friend reinstalls (same device, data folder gone) and tries again: refused, shown.
    const std::string device = DeviceId(b);
    // Only the device id is put back. With it the backend meets a known player whose local data is
    // empty; with a new id the second redeem would come from another device and prove nothing.
    fs::remove_all(b.dataDir() / "data");
    fs::create_directories(b.dataDir() / "data");
    std::ofstream(b.dataDir() / "data" / "device_id") << device << "\n";
    // This script prints two states. The checks read the last one, taken after the error has been
    // waited for.
    const GameRun again = b.Run(kOnlineStart + "await invite redeem 10\n" + redeem + "await invite error 10\nstate\nquit\n",
                                Args());
    ASSERT_EQ(again.exitCode, 0) << again.stdoutText;
    EXPECT_TRUE(again.LastState()["invite"]["error"].AsBool()) << again.stdoutText;
    // The local count began again at zero with the new folder, so zero means the refused code
    // added nothing.
    EXPECT_EQ(again.LastState()["gift_coins"].AsInt(), 0);

    // The owner's next start offers the reward; taking it adds the referral reward.
    const GameRun owner = a.Run("await screen main 20\nawait logged_in 20\nawait invite reward_offer 20\nstate\n"
                                "press GetRewardButton\nawait backend_idle 20\nstate\nquit\n",
                                Args());
    ASSERT_EQ(owner.exitCode, 0) << owner.stdoutText;
    EXPECT_EQ(owner.LastState()["gift_coins"].AsInt(), 100) << owner.stdoutText;
    // The game's count and the backend's GM balance are read separately; a reward shown in the
    // game but not booked on the server fails here.
    EXPECT_EQ(Balances(DeviceId(a))["GM"].AsInt(), 100);
}

TEST_F(OnlineE2E, ProgressIsPushedAndRestoredAfterALostDataFolder) {
    GameRunner player;
    std::string play = kOnlineStart + "press playButton\nawait board 20\n";
    // Each round solves one level and waits for the next board. After the round for level 3 the
    // game stands on level 4, set up but unsolved, so last_completed is 3.
    for (int level = 1; level <= 3; ++level)
        play += "solve\nawait last_completed " + std::to_string(level) + " 20\nwait 2.5\npress NextLevelButton\n"
                "await level " + std::to_string(level + 1) + " 20\nawait board 20\n";
    const GameRun first = player.Run(play + "await backend_idle 20\nstate\nquit\n", Args());
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText;
    // The amount is remembered rather than fixed in the test; the backend's CN and the restored
    // game are both compared with it.
    const int coins = first.LastState()["coins"].AsInt();
    ASSERT_EQ(first.LastState()["last_completed"].AsInt(), 3);

    // Level 4's set-up pushed the three completed levels and the coins.
    const std::string device = DeviceId(player);
    const JsonValue balances = Balances(device);
    EXPECT_EQ(balances["LV"].AsInt(), 3) << balances.ToString();
    EXPECT_EQ(balances["CN"].AsInt(), coins) << balances.ToString();
    const auto stats = server->Admin({"stats"});
    // One device id has been used on this server, so one player is expected. Only this phrase is
    // searched for, and the rest of the output may vary.
    EXPECT_NE(stats.out.find("1 players reported"), std::string::npos) << stats.out;

    fs::remove_all(player.dataDir() / "data");
    fs::create_directories(player.dataDir() / "data");
    std::ofstream(player.dataDir() / "data" / "device_id") << device << "\n";
    const GameRun restored = player.Run(kOnlineStart + "await invite restore_offer 10\nstate\npress LoadSavedButton\n"
                                                       "wait 0.5\nstate\nquit\n",
                                        Args());
    ASSERT_EQ(restored.exitCode, 0) << restored.stdoutText;
    EXPECT_EQ(restored.LastState()["coins"].AsInt(), coins) << restored.stdoutText;
    EXPECT_EQ(restored.LastState()["last_completed"].AsInt(), 3);
    // The fallback of true makes an absent field fail the check instead of passing as false.
    EXPECT_FALSE(restored.LastState()["invite"]["restore_offer"].AsBool(true));
}

// A player who once redeemed a friend's code is still paid when their own code is redeemed, and
// a reinstall never pays that redemption again.
TEST_F(OnlineE2E, TheReferrerRewardIsPaidOncePerRedemptionWhateverTheDevice) {
    // Player a is on both sides: a redeems c's code, then b redeems a's code.
    GameRunner a, b, c;
    // The lambda returns a value, so it can use only EXPECT; gtest's ASSERT macros need a function
    // that returns void. After a failed run the test therefore goes on with whatever code was
    // read.
    auto codeOf = [&](GameRunner& runner) {
        const GameRun run = runner.Run(kOnlineStart + "await invite redeem 10\nstate\nquit\n", Args());
        EXPECT_EQ(run.exitCode, 0) << run.stdoutText;
        return run.LastState()["referral_code"].AsString();
    };
    auto redeem = [](const std::string& code) {
        return "press InviteButton\nwait 0.5\npress ReferralInput\ntype " + code +
               "\npress RedeemButton\nawait backend_idle 20\nstate\n";
    };
    const std::string codeC = codeOf(c);
    const GameRun aRedeems = a.Run(kOnlineStart + "await invite redeem 10\n" + redeem(codeC) + "quit\n", Args());
    ASSERT_EQ(aRedeems.exitCode, 0) << aRedeems.stdoutText;
    ASSERT_EQ(aRedeems.LastState()["gift_coins"].AsInt(), 100);
    const std::string codeA = aRedeems.LastState()["referral_code"].AsString();
    const GameRun bRedeems = b.Run(kOnlineStart + "await invite redeem 10\n" + redeem(codeA) + "quit\n", Args());
    ASSERT_EQ(bRedeems.exitCode, 0) << bRedeems.stdoutText;
    ASSERT_EQ(bRedeems.LastState()["gift_coins"].AsInt(), 100);

    const GameRun paid = a.Run("await screen main 20\nawait logged_in 20\nawait invite reward_offer 20\nstate\n"
                               "press GetRewardButton\nawait backend_idle 20\nstate\nquit\n",
                               Args());
    ASSERT_EQ(paid.exitCode, 0) << paid.stdoutText;
    // 100 for redeeming c's code plus 100 for b redeeming a's code makes 200.
    EXPECT_EQ(paid.LastState()["gift_coins"].AsInt(), 200) << paid.stdoutText;

    // Reinstalled: the first start is the welcome's; the next one offers nothing.
    const std::string device = DeviceId(a);
    fs::remove_all(a.dataDir() / "data");
    fs::create_directories(a.dataDir() / "data");
    std::ofstream(a.dataDir() / "data" / "device_id") << device << "\n";
    // The saved progress is declined here, so the next start works from the empty folder and its
    // zero gift coins are not a restored balance.
    const GameRun welcome = a.Run(kOnlineStart + "await invite restore_offer 10\npress CloseLoadSavedButton\nwait 0.5\nquit\n", Args());
    ASSERT_EQ(welcome.exitCode, 0) << welcome.stdoutText;
    // The extra second after the backend falls idle gives a wrong offer time to appear before the
    // state is taken.
    const GameRun later = a.Run("await screen main 20\nawait logged_in 20\nawait backend_idle 20\nwait 1\nstate\nquit\n", Args());
    ASSERT_EQ(later.exitCode, 0) << later.stdoutText;
    EXPECT_FALSE(later.LastState()["invite"]["reward_offer"].AsBool(true)) << later.stdoutText;
    EXPECT_EQ(later.LastState()["gift_coins"].AsInt(), 0);
}

// The restore offer survives a kill while it shows, and a kill inside the restore keeps the
// coins and the level together.
TEST_F(OnlineE2E, ARestoreIsOfferedUntilChosenAndKeptWhole) {
    // One runner serves all the starts below, and each depends on what the previous one left in
    // its data folder.
    GameRunner player;
    std::string play = kOnlineStart + "press playButton\nawait board 20\n";
    for (int level = 1; level <= 3; ++level)
        play += "solve\nawait last_completed " + std::to_string(level) + " 20\nwait 2.5\npress NextLevelButton\n"
                "await level " + std::to_string(level + 1) + " 20\nawait board 20\n";
    const GameRun first = player.Run(play + "await backend_idle 20\nstate\nquit\n", Args());
    ASSERT_EQ(first.exitCode, 0) << first.stdoutText;
    const int coins = first.LastState()["coins"].AsInt();

    const std::string device = DeviceId(player);
    fs::remove_all(player.dataDir() / "data");
    fs::create_directories(player.dataDir() / "data");
    std::ofstream(player.dataDir() / "data" / "device_id") << device << "\n";
    // Ends with a state taken while the offer shows. Every run built on it also proves that the
    // run before did not use the offer up.
    const std::string offer = kOnlineStart + "await invite restore_offer 10\nstate\n";
    const GameRun shown = player.Run(offer + "quit\n", Args());
    ASSERT_EQ(shown.exitCode, 0) << shown.stdoutText;
    ASSERT_TRUE(shown.LastState()["invite"]["restore_offer"].AsBool()) << shown.stdoutText;

    // The back key puts the offer away as its close button does, and nothing else: no exit panel
    // over it, and the choice is still to come at the next start.
    const GameRun back = player.Run(offer + "key back\nframes 30\nstate\nquit\n", Args());
    ASSERT_EQ(back.exitCode, 0) << back.stdoutText;
    EXPECT_FALSE(back.LastState()["invite"]["restore_offer"].AsBool(true)) << back.stdoutText;
    EXPECT_FALSE(back.LastState()["exit_panel"].AsBool(true)) << back.stdoutText;

    // The setting is meant for one start only and is cleared right after it, so that the following
    // start can run to its end. The exit code of the killed run is not checked, as the game does
    // not reach quit.
    player.SetEnvironment("GLYPHFALL_KILL_AT", "store-committed");
    const GameRun killed = player.Run(offer + "press LoadSavedButton\nwait 0.5\nstate\nquit\n", Args());
    player.ClearEnvironment();
    ASSERT_TRUE(killed.LastState()["invite"]["restore_offer"].AsBool()) << killed.stdoutText;
    // The seventh line is the state with the offer showing, which is why LastState above reads
    // that one. A line from the press or anything later would raise the count.
    ASSERT_EQ(killed.lines.size(), 7u) << killed.stdoutText;  // nothing after the press

    // Nothing is pressed in this start, so the coins and the level can only come from what the
    // killed run had already stored. Both are checked because a half-kept restore could have one
    // without the other.
    const GameRun after = player.Run("await screen main 20\nawait logged_in 20\nawait backend_idle 20\nstate\nquit\n", Args());
    ASSERT_EQ(after.exitCode, 0) << after.stdoutText;
    EXPECT_EQ(after.LastState()["coins"].AsInt(), coins);
    EXPECT_EQ(after.LastState()["last_completed"].AsInt(), 3);
    for (const JsonValue& popup : after.LastState()["popups"].Items()) EXPECT_NE(popup.AsString(), "welcome_popup");
}

// The server is killed before the first start, so the game never logs in. The script begins with
// kStart because kOnlineStart would wait for a login that cannot come.
TEST_F(OnlineE2E, ServerDownTheGamePlaysAndTheInviteStaysLocked) {
    server->Kill();
    GameRunner player;
    const GameRun run = player.Run(kStart + "await catalogue 20\npress InviteButton\nwait 0.5\nstate\n"
                                            "press Close\nwait 0.5\npress playButton\nawait board 20\nsolve\n"
                                            "await last_completed 1 20\nstate\nquit\n",
                                   Args());
    ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
    const JsonValue* invite = nullptr;
    // The script prints two states, and the invite checks need the first, taken after the invite
    // button was pressed. The pointer refers into run.lines and is good only while run lives.
    for (const auto& line : run.lines)
        if (line["state"].IsObject()) {
            invite = &line["state"];
            break;
        }
    ASSERT_NE(invite, nullptr);
    EXPECT_FALSE((*invite)["logged_in"].AsBool(true));
    EXPECT_TRUE((*invite)["referral_code"].IsNull());
    EXPECT_FALSE((*invite)["invite"]["redeem"].AsBool(true));
    // The last state comes after the solve, so it shows that a level is completed without the
    // server.
    EXPECT_EQ(run.LastState()["last_completed"].AsInt(), 1);
}

}  // namespace
}  // namespace Tessary::Testing
