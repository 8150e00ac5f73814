/*
 * Tests the backend's HTTP calls for login, inventory, referral redeems, currency adds, display
 * names and events, through real requests against a running server. A test logs players in by
 * device name, then passes the ticket it got with later calls and judges the outcome by status,
 * error name and the balance read back. Administration goes through the server's own commands,
 * which change settings and print statistics. Totals such as the number of players or redeemed
 * referrals are compared exactly, so a test needs storage that no other test has filled. The suite
 * is parameterized and runs once for each storage backend.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "platform/json.h"
#include "postgres_backend.h"

namespace Tessary::Server::Testing {
namespace {

// The id doubles as the player's referral code: tests hand one player's id to Redeem on behalf of
// another. The ticket is what proves who is calling.
struct Player {
    std::string id;
    std::string ticket;
};

// Text that does not parse becomes a default JsonValue instead of stopping the test, so a broken
// answer shows up in the expectations on its fields.
JsonValue Json(const std::string& text) {
    auto parsed = JsonReader::Parse(text);
    return parsed ? *parsed.document : JsonValue();
}

class BackendTest : public ServerTest {
protected:
    // The customId is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
    // The status is checked with EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value; after a failure the caller goes on with whatever the body held.
    Player Login(const std::string& customId) {
        const auto answer = Client().PostJson(
            "/backend/login", R"({"titleId":"glyphfall","customId":")" + customId + R"(","createAccount":true})");
        EXPECT_EQ(answer.status, 200) << answer.body;
        const JsonValue doc = Json(answer.body);
        return {doc["playerId"].AsString(), doc["ticket"].AsString()};
    }
    // The fallback of -1 keeps a currency missing from the answer apart from a real balance of 0,
    // which several tests expect.
    std::int64_t Balance(const Player& player, const char* currency) {
        const auto answer = Client().PostJson("/backend/inventory", "{}", player.ticket);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return Json(answer.body)["virtualCurrency"][currency].AsInt64(-1);
    }
    // The redeemer is the player whose ticket is sent; the code names the player to be rewarded.
    HttpAnswer Redeem(const Player& player, const std::string& code) {
        return Client().PostJson("/backend/function",
                                 R"({"name":"RedeemReferral","parameter":{"referralCode":")" + code +
                                     R"("},"generateEvent":true})",
                                 player.ticket);
    }
    // The amount is raw JSON text, not a number, so that tests can send a fraction, a quoted
    // string or null in its place.
    HttpAnswer Add(const Player& player, const std::string& currency, const std::string& amount) {
        return Client().PostJson("/backend/currency/add", R"({"currency":")" + currency + R"(","amount":)" + amount + "}",
                                 player.ticket);
    }
    // Tells refusals apart that share a status: 409 stands for a player's own code, a repeated
    // redeem and a full balance alike.
    static std::string ErrorName(const HttpAnswer& answer) { return Json(answer.body)["error"].AsString(); }
};

TEST_P(BackendTest, AReferralRedeemedByBCreditsAsGiftCoinsAndASecondRedeemIsRefused) {
    const Player a = Login("device-a");
    const Player b = Login("device-b");
    const auto redeemed = Redeem(b, a.id);
    ASSERT_EQ(redeemed.status, 200) << redeemed.body;
    const JsonValue granted = Json(redeemed.body)["result"];
    ASSERT_TRUE(granted.IsArray());
    EXPECT_EQ(granted.Size(), 1u);
    // The 100 coins go to a, who owns the code. The redeemer b gets no GM, but an item in the
    // inventory, checked below.
    EXPECT_EQ(Balance(a, "GM"), 100);
    EXPECT_EQ(Balance(b, "GM"), 0);

    const auto again = Redeem(b, a.id);
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(ErrorName(again), "ReferralAlreadyRedeemed");
    EXPECT_FALSE(Json(again.body)["errorMessage"].AsString().empty());
    EXPECT_EQ(Balance(a, "GM"), 100);

    // Read after the refused second redeem, so a count of 1 also shows that the refusal granted no
    // second item.
    const auto inventory = Json(Client().PostJson("/backend/inventory", "{}", b.ticket).body);
    EXPECT_EQ(inventory["items"].Size(), 1u);
    EXPECT_NE(server->Admin({"stats"}).out.find("redeemed referrals: 1"), std::string::npos);
}

TEST_P(BackendTest, RedeemsThatMustNotCredit) {
    const Player a = Login("device-a");
    const Player c = Login("device-c");
    // Gives a a balance of 100 first, so that a wrong credit from d's attempts would show as a
    // change from a known amount.
    ASSERT_EQ(Redeem(c, a.id).status, 200);
    struct Case {
        std::string code;
        int status;
        std::string error;
    };
    const Player d = Login("device-d");
    // The last code is SQL text, which has to be looked up as an ordinary unknown code and get the
    // same 404 as the others.
    const std::vector<Case> cases = {
        {d.id, 409, "OwnReferralCode"},
        {"0000000000000000", 404, "ReferralCodeNotFound"},
        {"", 404, "ReferralCodeNotFound"},
        {"' OR 1=1 --", 404, "ReferralCodeNotFound"},
    };
    for (const Case& k : cases) {
        const auto answer = Redeem(d, k.code);
        EXPECT_EQ(answer.status, k.status) << k.code;
        EXPECT_EQ(ErrorName(answer), k.error) << k.code;
    }
    const auto unknownFunction = Client().PostJson("/backend/function", R"({"name":"GrantEverything"})", d.ticket);
    EXPECT_EQ(ErrorName(unknownFunction), "FunctionNotFound");
    EXPECT_EQ(Balance(d, "GM"), 0);
    EXPECT_EQ(Balance(a, "GM"), 100);
    // After all refusals d may still redeem once.
    EXPECT_EQ(Redeem(d, a.id).status, 200);
    // 100 from c's redeem and 100 from d's. The refused attempts neither paid anything nor used up
    // d's one redeem.
    EXPECT_EQ(Balance(a, "GM"), 200);
}

TEST_P(BackendTest, SimultaneousRedeemsCreditOncePerRedeemer) {
    const Player owner = Login("owner");
    std::vector<Player> friends;
    for (int i = 0; i < 6; ++i) friends.push_back(Login("friend-" + std::to_string(i)));
    const Player eager = Login("eager");

    std::atomic<int> eagerGranted{0};
    std::vector<std::thread> threads;
    // Six different redeemers share one owner, so these credits compete for the same balance and a
    // lost update would leave the total short.
    for (const Player& f : friends) threads.emplace_back([&, f] { EXPECT_EQ(Redeem(f, owner.id).status, 200); });
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            // Six threads use the same player's ticket. Only successes are counted here; the
            // status of the losing calls is not checked.
            if (Redeem(eager, owner.id).status == 200) ++eagerGranted;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(eagerGranted, 1);
    // Six friends and one success for eager make 7 credits, or 700. Eager's other five calls must
    // add nothing.
    EXPECT_EQ(Balance(owner, "GM"), 100 * (6 + 1));
}

TEST_P(BackendTest, CurrencyAddsArePositiveBoundedAndExact) {
    const Player p = Login("adder");
    // A starting balance other than zero lets the check after the refusals notice a lost balance
    // as well as an unwanted credit.
    ASSERT_EQ(Add(p, "CN", "7").status, 200);
    struct Case {
        std::string currency;
        std::string amount;
        std::string error;
    };
    // Amounts must be whole JSON numbers above zero and within the add limit, and currency codes
    // are case-sensitive: CN is known, cn is not.
    const std::vector<Case> refused = {
        {"CN", "0", "InvalidAmount"},        {"CN", "-5", "InvalidAmount"},
        {"CN", "1000001", "InvalidAmount"},  {"CN", "1e300", "InvalidAmount"},
        {"CN", "2.5", "InvalidAmount"},      {"CN", "\"5\"", "InvalidAmount"},
        {"CN", "null", "InvalidAmount"},     {"XX", "5", "InvalidVirtualCurrency"},
        {"cn", "5", "InvalidVirtualCurrency"},
    };
    for (const Case& c : refused) {
        const auto answer = Add(p, c.currency, c.amount);
        EXPECT_EQ(answer.status, 400) << c.amount;
        EXPECT_EQ(ErrorName(answer), c.error) << c.currency << " " << c.amount;
    }
    EXPECT_EQ(Balance(p, "CN"), 7);

    // The balance stops below 2^31: an add that would pass it is refused whole.
    ASSERT_EQ(server->Admin({"setting", "set", "currency_add_limit", "1000000000"}).exitCode, 0);
    // Possible only because the limit was just raised; before that, even 1000001 was refused as
    // InvalidAmount.
    ASSERT_EQ(Add(p, "LV", "1000000000").status, 200);
    ASSERT_EQ(Add(p, "LV", "1000000000").status, 200);
    const auto over = Add(p, "LV", "1000000000");
    EXPECT_EQ(over.status, 409);
    EXPECT_EQ(ErrorName(over), "BalanceLimitExceeded");
    // Two adds make 2000000000, which is under 2147483648. The third would make 3000000000, so it
    // is refused and the balance is not topped up to the limit.
    EXPECT_EQ(Balance(p, "LV"), 2000000000);
    const auto answer = Json(Add(p, "GM", "3").body);
    EXPECT_EQ(answer["currency"].AsString(), "GM");
    EXPECT_EQ(answer["balance"].AsInt(), 3);
    EXPECT_EQ(answer["balanceChange"].AsInt(), 3);
}

// "RP" is the game's ledger of referral gift coins paid, kept beside "GM" (what was credited).
TEST_P(BackendTest, TheReferralLedgerIsACurrencyOfItsOwn) {
    const Player owner = Login("ledger-owner");
    const Player friendly = Login("ledger-friend");
    // A new player already has RP at 0; were the currency missing, Balance would return -1.
    EXPECT_EQ(Balance(owner, "RP"), 0);
    // Redeeming credits GM only, and RP moves by the explicit add that follows. If the redeem also
    // wrote to RP, the balance below would be 200 instead of 100.
    ASSERT_EQ(Redeem(friendly, owner.id).status, 200);
    ASSERT_EQ(Add(owner, "RP", "100").status, 200);
    EXPECT_EQ(Balance(owner, "RP"), 100);
    EXPECT_EQ(Balance(owner, "GM"), Balance(owner, "RP"));  // nothing more is owed
    EXPECT_EQ(Balance(friendly, "RP"), 0);
}

TEST_P(BackendTest, CallsWithoutAGoodTicketAreRefused) {
    const Player p = Login("someone");
    struct Case {
        std::string ticket;
        std::string error;
    };
    // The third ticket keeps the first 63 characters of a real one and swaps the last: 0 becomes
    // 1, anything else becomes 0. It therefore always differs from the real ticket, by one
    // character at the end.
    const std::vector<Case> cases = {
        {"", "NotAuthenticated"},
        {std::string(64, 'a'), "InvalidTicket"},
        {p.ticket.substr(0, 63) + (p.ticket.back() == '0' ? "1" : "0"), "InvalidTicket"},
        {"short", "InvalidTicket"},
    };
    for (const Case& c : cases)
        for (const char* call : {"/backend/inventory", "/backend/currency/add", "/backend/events/player"}) {
            // One body carries the fields of all three calls, so the ticket is the only reason
            // left for a refusal.
            const auto answer = Client().PostJson(call, R"({"currency":"CN","amount":5,"name":"x"})", c.ticket);
            EXPECT_EQ(answer.status, 401) << call;
            EXPECT_EQ(ErrorName(answer), c.error) << call;
        }
    EXPECT_EQ(Balance(p, "CN"), 0);
}

TEST_P(BackendTest, LoginNeedsTheTitleAndFindsTheSamePlayerAgain) {
    const Player first = Login("returning");
    const auto again = Json(Client()
                                .PostJson("/backend/login",
                                          R"({"titleId":"glyphfall","customId":"returning","createAccount":true})")
                                .body);
    EXPECT_EQ(again["playerId"].AsString(), first.id);
    // The fallback is true, so an answer without the field fails here instead of passing as an
    // existing player.
    EXPECT_FALSE(again["newlyCreated"].AsBool(true));
    EXPECT_NE(again["ticket"].AsString(), first.ticket);
    struct Case {
        std::string body;
        std::string error;
    };
    // Each body breaks one thing: the wrong title, an unknown player without leave to create one,
    // an empty or absent customId, text that is not JSON, and JSON that is not an object.
    for (const Case& c : std::vector<Case>{
             {R"({"titleId":"other","customId":"x","createAccount":true})", "InvalidTitleId"},
             {R"({"titleId":"glyphfall","customId":"fresh","createAccount":false})", "AccountNotFound"},
             {R"({"titleId":"glyphfall","customId":"","createAccount":true})", "InvalidRequest"},
             {R"({"titleId":"glyphfall"})", "InvalidRequest"},
             {R"(not json)", "InvalidRequest"},
             {R"([1,2])", "InvalidRequest"},
         })
        EXPECT_EQ(ErrorName(Client().PostJson("/backend/login", c.body)), c.error) << c.body;
    // Refused before it is read whole: a 413, or the connection closing under the client.
    const int huge = Client().PostJson("/backend/login", "{\"customId\":\"" + std::string(1024 * 1024, 'x') + "\"}").status;
    // Status 0 means that no answer arrived, which is accepted for the body of over 1 MiB. The one
    // of about 20 KiB below must get a proper 413.
    EXPECT_TRUE(huge == 413 || huge == 0) << huge;
    EXPECT_EQ(Client().PostJson("/backend/login", "{\"customId\":\"" + std::string(20 * 1024, 'x') + "\"}").status, 413);
}

// Logins at the same instant: of one device, one player made and told so once; of many
// devices, a player each. Nobody gets an error for arriving together.
TEST_P(BackendTest, SimultaneousLoginsMakeEachPlayerOnce) {
    constexpr int kSame = 10, kOthers = 12;
    std::mutex mutex;
    std::vector<JsonValue> same, others;
    std::vector<std::thread> threads;
    for (int i = 0; i < kSame + kOthers; ++i)
        threads.emplace_back([&, i] {
            // Threads 0 to 9 share one device name; threads 10 to 21 use device-10 to device-21.
            const std::string custom = i < kSame ? "one-device" : "device-" + std::to_string(i);
            const auto answer = Client().PostJson(
                "/backend/login", R"({"titleId":"glyphfall","customId":")" + custom + R"(","createAccount":true})");
            EXPECT_EQ(answer.status, 200) << answer.body;
            // Taken only after the answer has arrived, so the lock protects both vectors without
            // making the logins wait for one another.
            std::lock_guard lock(mutex);
            (i < kSame ? same : others).push_back(Json(answer.body));
        });
    for (auto& t : threads) t.join();

    int created = 0;
    for (const JsonValue& login : same) {
        EXPECT_EQ(login["playerId"].AsString(), same.front()["playerId"].AsString());
        created += login["newlyCreated"].AsBool(false) ? 1 : 0;
    }
    EXPECT_EQ(created, 1);
    // The set drops duplicates, so a size of 12 proves that no two devices were given the same
    // player.
    std::set<std::string> ids;
    for (const JsonValue& login : others) {
        EXPECT_TRUE(login["newlyCreated"].AsBool(false));
        ids.insert(login["playerId"].AsString());
    }
    EXPECT_EQ(ids.size(), std::size_t(kOthers));
    EXPECT_EQ(ids.count(same.front()["playerId"].AsString()), 0u);
}

TEST_P(BackendTest, ATicketNeverReachesTheLog) {
    const Player p = Login("secretive");
    ASSERT_EQ(Add(p, "CN", "5").status, 200);
    ASSERT_EQ(Client().PostJson("/backend/inventory", "{}", p.ticket).status, 200);
    // The refused ticket contains the whole real one, so the search below also covers what is
    // logged for a failed authentication.
    ASSERT_EQ(Client().PostJson("/backend/inventory", "{}", p.ticket + "x").status, 401);
    server->Stop();
    const std::string log = server->Log();
    // Without this check an empty log would satisfy the two searches that follow.
    EXPECT_NE(log.find("/backend/inventory"), std::string::npos) << "the requests were logged";
    EXPECT_EQ(log.find(p.ticket), std::string::npos);
    // Also catches a ticket that was logged shortened to its first 16 characters or more.
    EXPECT_EQ(log.find(p.ticket.substr(0, 16)), std::string::npos);
}

TEST_P(BackendTest, DisplayNameAndEvents) {
    const Player p = Login("named");
    // The surrounding spaces are trimmed, and the Arabic-script letters must come back unchanged.
    auto name = Client().PostJson("/backend/display-name", R"({"displayName":"  سارا  "})", p.ticket);
    EXPECT_EQ(name.status, 200);
    EXPECT_EQ(Json(name.body)["displayName"].AsString(), "سارا");
    // Refused are an empty name, a number, 26 letters, and a control character, which travels as a
    // JSON escape because the raw string leaves the backslash alone.
    for (const std::string& bad : {std::string(R"({"displayName":""})"), std::string(R"({"displayName":5})"),
                                   R"({"displayName":")" + std::string(26, 'n') + "\"}",
                                   std::string(R"({"displayName":"a\u0007b"})")})
        EXPECT_EQ(ErrorName(Client().PostJson("/backend/display-name", bad, p.ticket)), "InvalidDisplayName") << bad;

    EXPECT_EQ(Client()
                  .PostJson("/backend/events/title", R"({"name":"game_client_updated","body":{"new_version":"0.1.0"}})",
                            p.ticket)
                  .status,
              200);
    // An event name may not contain a space, and an event body may not be an array.
    EXPECT_EQ(ErrorName(Client().PostJson("/backend/events/player", R"({"name":"a b"})", p.ticket)), "InvalidRequest");
    EXPECT_EQ(ErrorName(Client().PostJson("/backend/events/player", R"({"name":"x","body":[1]})", p.ticket)),
              "InvalidRequest");
}

TEST_P(BackendTest, StatsShowTheLevelFunnelFromFinishedLevels) {
    // Four players: one finished 3 levels, one 1, one (sending text, as a tolerant client may)
    // 2, and one far ahead at 9.
    const std::vector<std::pair<std::string, std::vector<std::string>>> played = {
        {"p1", {"0", "1", "2", "3"}}, {"p2", {"0", "1"}}, {"p3", {"\"2\""}}, {"p5", {"9"}}};
    for (const auto& [device, levels] : played) {
        const Player p = Login(device);
        // The level is inserted as raw JSON, which is how p3 comes to send the string "2" instead
        // of a number.
        for (const std::string& level : levels)
            ASSERT_EQ(Client()
                          .PostJson("/backend/events/player",
                                    R"({"name":"level_finished","body":{"level_finished":)" + level +
                                        R"(,"level_coins":100}})",
                                    p.ticket)
                          .status,
                      200);
    }
    Login("p4");  // a player who never finished a level
    const std::string stats = server->Admin({"stats"}).out;
    EXPECT_NE(stats.find("players: 5"), std::string::npos) << stats;
    // A player counts for every level up to the highest one reported, even if only that one was
    // sent. The highest are 3, 1, 2 and 9, so level 1 has 4 players, level 2 has 3 (p1, p3, p5)
    // and level 3 has 2 (p1, p5). Levels 4 to 9 all have just p5 and share one line.
    EXPECT_NE(stats.find("  level     1: 4\n  level     2: 3\n  level     3: 2\n  levels 4-9: 1\n"), std::string::npos)
        << stats;
    // The funnel ends at the highest level anyone finished, 9 here.
    EXPECT_EQ(stats.find("level    10"), std::string::npos) << stats;
}

// TEST_P bodies run only through an instantiation. This one repeats them for each value of
// AllBackends(), with BackendName supplying the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Storage, BackendTest, AllBackends(), BackendName);

}  // namespace
}  // namespace Tessary::Server::Testing
