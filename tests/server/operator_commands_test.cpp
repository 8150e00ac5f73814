// The operator's admin commands against the real binary and a running server on the same
// database: what each changes, what it prints, and the audit trail it leaves.
#include <gtest/gtest.h>

#include "operator_commands.h"
#include "platform/json.h"
#include "postgres_backend.h"

namespace Tessary::Server::Testing {
namespace {

JsonValue Json(const std::string& text) {
    auto parsed = JsonReader::Parse(text);
    return parsed ? *parsed.document : JsonValue();
}

class OperatorTest : public ServerTest {
protected:
    struct Player {
        std::string id, ticket;
    };
    Player Login(const std::string& device) {
        const JsonValue doc = Json(
            Client()
                .PostJson("/backend/login", R"({"titleId":"glyphfall","customId":")" + device + R"(","createAccount":true})")
                .body);
        return {doc["playerId"].AsString(), doc["ticket"].AsString()};
    }
    std::int64_t Coins(const Player& p) {
        return Json(Client().PostJson("/backend/inventory", "{}", p.ticket).body)["virtualCurrency"]["CN"].AsInt64(-1);
    }
    CommandResult Admin(const std::vector<std::string>& args) { return server->Admin(args); }
};

TEST_P(OperatorTest, APlayerIsShownAdjustedAndForgottenWhileTheCountsStay) {
    Http http = Client();
    ASSERT_EQ(http.Get("/account/register.php?deviceid=phone-1&email=sara%40example.com&arabic=False").status, 200);
    // An address is bound once its mailed code is proven.
    ASSERT_EQ(http.Get("/account/login.php?deviceid=phone-1&email=sara%40example.com&arabic=False").body, "emailed");
    ASSERT_EQ(http.Get("/account/login.php?deviceid=phone-1&email=sara%40example.com&arabic=False&code=" +
                       LoginCodeInMail(server->NewestMail()))
                  .status,
              200);
    const Player sara = Login("phone-1");
    const Player friendOfSara = Login("phone-2");
    ASSERT_EQ(http.PostJson("/backend/currency/add", R"({"currency":"CN","amount":10})", sara.ticket).status, 200);
    ASSERT_EQ(http.PostJson("/backend/events/player", R"({"name":"level_finished","body":{"level_finished":3}})",
                            sara.ticket)
                  .status,
              200);
    ASSERT_EQ(http.PostJson("/backend/function",
                            R"({"name":"RedeemReferral","parameter":{"referralCode":")" + sara.id + R"("}})",
                            friendOfSara.ticket)
                  .status,
              200);

    for (const std::string& who : {std::string("sara@example.com"), sara.id, std::string("phone-1")}) {
        const CommandResult shown = Admin({"player", "show", who});
        EXPECT_EQ(shown.exitCode, 0) << who;
        for (const std::string& part : {"player " + sara.id, std::string("CN 10"), std::string("e-mail: sara@example.com"),
                                        std::string("account devices: phone-1"),
                                        std::string("players who redeemed this player's code: 1")})
            EXPECT_NE(shown.out.find(part), std::string::npos) << who << " lacks " << part << ":\n" << shown.out;
        EXPECT_EQ(shown.out.find("last seen: never"), std::string::npos) << shown.out;
    }

    const CommandResult credited = Admin({"player", "adjust", sara.id, "--coins", "5", "--reason", "lost purchase"});
    EXPECT_EQ(credited.exitCode, 0);
    EXPECT_NE(credited.out.find("CN 10 -> 15 (lost purchase)"), std::string::npos) << credited.out;
    EXPECT_EQ(Coins(sara), 15);
    EXPECT_NE(Admin({"player", "adjust", sara.id, "--coins", "-16", "--reason", "x"}).exitCode, 0);
    EXPECT_EQ(Coins(sara), 15) << "a refused debit changed the balance";

    const CommandResult forgotten = Admin({"player", "delete", sara.id});
    EXPECT_EQ(forgotten.exitCode, 0);
    EXPECT_NE(forgotten.out.find("1 account(s) with their e-mail, 1 device(s), 1 event(s)"), std::string::npos)
        << forgotten.out;
    EXPECT_NE(Admin({"player", "show", "sara@example.com"}).exitCode, 0);
    EXPECT_NE(Admin({"player", "show", "phone-1"}).exitCode, 0);
    EXPECT_EQ(http.Get("/account/loaduser.php?deviceid=phone-1").status, 404);
    EXPECT_EQ(Client().PostJson("/backend/inventory", "{}", sara.ticket).status, 401) << "the ticket outlived the player";
    // The e-mail is free again, the device starts afresh, the referral still counts.
    EXPECT_EQ(http.Get("/account/register.php?deviceid=phone-9&email=sara%40example.com&arabic=False").status, 200);
    const Player again = Login("phone-1");
    EXPECT_NE(again.id, sara.id);
    EXPECT_EQ(Coins(again), 0);
    const CommandResult stats = Admin({"stats"});
    EXPECT_NE(stats.out.find("redeemed referrals: 1"), std::string::npos) << stats.out;
    const std::string log = Admin({"audit"}).out;
    EXPECT_NE(log.find("player adjust: player " + sara.id + ": CN 10 -> 15 (lost purchase)"), std::string::npos) << log;
    EXPECT_NE(log.find("player delete: player " + sara.id + " forgotten"), std::string::npos) << log;
}

TEST_P(OperatorTest, ADisabledGiftCodeStopsAtOnceAndTheAuditNamesWhoDidIt) {
    ASSERT_EQ(Admin({"gift", "add", "LEAKED", "--coins", "50", "--uses", "1000"}).exitCode, 0);
    Http http = Client();
    EXPECT_NE(http.Get("/account/gift.php?gid=LEAKED").body.find("50"), std::string::npos);
    const CommandResult disabled = Admin({"gift", "disable", "LEAKED"});
    EXPECT_EQ(disabled.exitCode, 0);
    EXPECT_EQ(disabled.out, "gift code LEAKED disabled (used 1/1000)\n");
    EXPECT_EQ(http.Get("/account/gift.php?gid=LEAKED").body.find("50"), std::string::npos);
    EXPECT_NE(Admin({"gift", "disable", "LEAKED"}).exitCode, 0);
    EXPECT_NE(Admin({"gift", "disable", "NEVER-MADE"}).exitCode, 0);

    const std::string audit = Admin({"audit"}).out;
    const auto add = audit.find("gift add: gift code LEAKED"), disable = audit.find("gift disable: gift code LEAKED");
    EXPECT_NE(add, std::string::npos) << audit;
    EXPECT_NE(disable, std::string::npos) << audit;
    EXPECT_LT(add, disable) << "oldest first";
    EXPECT_NE(audit.find("  " + AuditActor() + "  "), std::string::npos) << audit;
    EXPECT_EQ(Admin({"audit", "--limit", "1"}).out.find("gift add"), std::string::npos);
}

TEST_P(OperatorTest, ConfigSetKeyKeepsTheOtherKeysAndSetSaysWhatItDropped) {
    const CommandResult replaced = Admin({"config", "set", R"({"RewardedCounts":3})"});
    EXPECT_EQ(replaced.exitCode, 0);
    EXPECT_EQ(replaced.out, "config.json replaced: changed RewardedCounts; removed Ads\n");
    const CommandResult key = Admin({"config", "set-key", "Ads", R"(["mediation"])"});
    EXPECT_EQ(key.exitCode, 0);
    EXPECT_EQ(key.out, "config.json: Ads: (absent) -> [\"mediation\"]\n");
    EXPECT_EQ(Json(Client().Get("/account/config.json").body)["RewardedCounts"].AsInt(), 3);
    EXPECT_EQ(Json(Client().Get("/account/config.json").body)["Ads"][0].AsString(), "mediation");
    // A value the document's check refuses leaves it as it was.
    EXPECT_NE(Admin({"config", "set-key", "RewardedCounts", "-4"}).exitCode, 0);
    EXPECT_EQ(Json(Client().Get("/account/config.json").body)["RewardedCounts"].AsInt(), 3);
}

TEST_P(OperatorTest, RemovedAdsPicturesAndWallEntriesAreGoneFromTheServer) {
    ASSERT_EQ(Admin({"ads", "add", "bad", "--kind", "banner", "--picture", "https://x/p.png", "--link", "https://x"}).exitCode, 0);
    ASSERT_EQ(Admin({"ads", "add", "good", "--kind", "banner", "--picture", "https://x/q.png", "--link", "https://x"}).exitCode, 0);
    const fs::path picture = folder / "icon.png";
    std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << std::string(64, '\0');
    ASSERT_EQ(Admin({"media", "add", "icon.png", picture.string()}).exitCode, 0);
    const std::string entry = R"({"Icon":"i","Title":"t","Desc":"d","CafeUrl":"","GoogleUrl":"","Gift":5,"Package":)";
    ASSERT_EQ(Admin({"wall", "set", "[" + entry + R"("com.bad"},)" + entry + R"("com.good"}])"}).exitCode, 0);
    Http http = Client();
    ASSERT_EQ(http.Get("/studio/icon.png").status, 200);

    EXPECT_EQ(Admin({"ads", "remove", "bad"}).out, "creative bad removed (0 counted events with it)\n");
    EXPECT_EQ(Admin({"media", "remove", "icon.png"}).out, "/studio/icon.png removed\n");
    EXPECT_EQ(Admin({"wall", "remove", "com.bad"}).out, "wall.json: 1 entry for com.bad removed, 1 left\n");
    const std::string ads = http.Get("/ads/inventory.json").body;
    EXPECT_EQ(ads.find("\"bad\""), std::string::npos) << ads;
    EXPECT_NE(ads.find("\"good\""), std::string::npos) << ads;
    EXPECT_EQ(http.Get("/studio/icon.png").status, 404);
    const std::string wall = http.Get("/studio/wall.json").body;
    EXPECT_EQ(wall.find("com.bad"), std::string::npos) << wall;
    EXPECT_NE(wall.find("com.good"), std::string::npos) << wall;
    for (const std::vector<std::string>& again : {std::vector<std::string>{"ads", "remove", "bad"},
                                                  {"media", "remove", "icon.png"}, {"wall", "remove", "com.bad"}})
        EXPECT_NE(Admin(again).exitCode, 0) << again[0] << " removed nothing and said it did";
}

TEST_P(OperatorTest, TheDatabaseOptionMayComeBeforeOrAfterTheCommand) {
    ASSERT_EQ(Admin({"gift", "add", "ORDER", "--coins", "5"}).exitCode, 0);
    const CommandResult after = RunBinary({"gift", "list", "--db", server->db()});
    const CommandResult before = RunBinary({"--db", server->db(), "gift", "list"});
    const CommandResult between = RunBinary({"gift", "--db", server->db(), "list"});
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_NE(after.out.find("ORDER"), std::string::npos);
    EXPECT_EQ(before.out, after.out);
    EXPECT_EQ(between.out, after.out);
    EXPECT_NE(RunBinary({"gift", "list"}).exitCode, 0) << "no database named";
}

INSTANTIATE_TEST_SUITE_P(Storage, OperatorTest, AllBackends(), BackendName);

}  // namespace
}  // namespace Tessary::Server::Testing
