// Writes the game may send again after a lost answer, and what one client may take: a request
// id is answered with its first answer, new players and adds are bounded, odd input answers
// the same on every database.
#include <gtest/gtest.h>

#include "platform/json.h"
#include "platform/url.h"
#include "postgres_backend.h"

namespace Tessary::Server::Testing {
namespace {

JsonValue Json(const std::string& text) {
    auto parsed = JsonReader::Parse(text);
    return parsed ? *parsed.document : JsonValue();
}

struct Player {
    std::string id;
    std::string ticket;
};

class ReplayTest : public ServerTest {
protected:
    Player Login(const std::string& customId) {
        const auto answer = Client().PostJson(
            "/backend/login", R"({"titleId":"glyphfall","customId":")" + customId + R"(","createAccount":true})");
        EXPECT_EQ(answer.status, 200) << answer.body;
        const JsonValue doc = Json(answer.body);
        return {doc["playerId"].AsString(), doc["ticket"].AsString()};
    }
    HttpAnswer Call(const Player& p, const std::string& call, const std::string& body, const std::string& requestId) {
        std::vector<std::pair<std::string, std::string>> headers = {{"X-Ticket", p.ticket}};
        if (!requestId.empty()) headers.emplace_back("X-Request-Id", requestId);
        return Client().PostWith("/backend/" + call, body, "application/json", headers);
    }
    std::int64_t Balance(const Player& p, const char* currency) {
        return Json(Call(p, "inventory", "{}", "").body)["virtualCurrency"][currency].AsInt64(-1);
    }
    HttpAnswer Gift(const std::string& form, const std::string& requestId) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!requestId.empty()) headers.emplace_back("X-Request-Id", requestId);
        return Client().PostWith("/account/gift.php", form, "application/x-www-form-urlencoded", headers);
    }
};

// The answer was lost (the game died, or the server was killed right after its commit): the
// same request again is answered as the first time and changes nothing more.
TEST_P(ReplayTest, ARepeatedRequestIdGetsTheFirstAnswerAndCountsOnceAcrossARestart) {
    ASSERT_EQ(server->Admin({"gift", "add", "ONCE", "--coins", "70", "--uses", "2"}).exitCode, 0);
    const Player owner = Login("owner");
    const Player friendOf = Login("friend");
    const std::string redeem =
        R"({"name":"RedeemReferral","parameter":{"referralCode":")" + owner.id + R"("},"generateEvent":true})";

    const auto add = Call(owner, "currency/add", R"({"currency":"CN","amount":40})", "add-1");
    const auto redeemed = Call(friendOf, "function", redeem, "redeem-1");
    const auto gift = Gift("gid=ONCE&deviceid=phone", "gift-1");
    ASSERT_EQ(add.status, 200) << add.body;
    ASSERT_EQ(redeemed.status, 200) << redeemed.body;
    ASSERT_EQ(gift.body, R"({"coins":70})");

    server->Kill();
    ASSERT_TRUE(server->Start());
    struct Case {
        std::string what;
        HttpAnswer first;
        std::function<HttpAnswer()> again;
    };
    const std::vector<Case> cases = {
        {"currency add", add, [&] { return Call(owner, "currency/add", R"({"currency":"CN","amount":40})", "add-1"); }},
        {"referral redeem", redeemed, [&] { return Call(friendOf, "function", redeem, "redeem-1"); }},
        {"gift code", gift, [&] { return Gift("gid=ONCE&deviceid=phone", "gift-1"); }},
    };
    for (const Case& c : cases) {
        const HttpAnswer again = c.again();
        EXPECT_EQ(again.status, c.first.status) << c.what;
        EXPECT_EQ(again.body, c.first.body) << c.what;
    }
    EXPECT_EQ(Balance(owner, "CN"), 40);
    EXPECT_EQ(Balance(owner, "GM"), 100);
    // The gift code's second use is still there for someone else.
    EXPECT_EQ(Gift("gid=ONCE&deviceid=other", "").body, R"({"coins":70})");
    // Without an id a repeat is a new request, as before.
    EXPECT_EQ(Call(owner, "currency/add", R"({"currency":"CN","amount":40})", "").status, 200);
    EXPECT_EQ(Balance(owner, "CN"), 80);
    EXPECT_EQ(Json(Call(friendOf, "function", redeem, "redeem-2").body)["error"].AsString(), "ReferralAlreadyRedeemed");
}

TEST_P(ReplayTest, ARequestIdBelongsToItsCallerAndMustBeWellFormed) {
    const Player a = Login("a");
    const Player b = Login("b");
    ASSERT_EQ(Call(a, "currency/add", R"({"currency":"LV","amount":3})", "same").status, 200);
    // Another player's id is not this player's: it is a request of its own.
    const auto other = Call(b, "currency/add", R"({"currency":"LV","amount":5})", "same");
    EXPECT_EQ(Json(other.body)["balance"].AsInt(), 5) << other.body;
    EXPECT_EQ(Balance(a, "LV"), 3);
    // One route's id is no other route's.
    EXPECT_EQ(Call(a, "events/player", R"({"name":"x"})", "same").body, "{}");

    for (const std::string& bad : {std::string(65, 'a'), std::string("a b"), std::string("a;b"), std::string("ü")}) {
        const auto answer = Call(a, "currency/add", R"({"currency":"LV","amount":1})", bad);
        EXPECT_EQ(answer.status, 400) << bad;
    }
    EXPECT_EQ(Gift("gid=X", std::string(65, 'z')).status, 400);
    EXPECT_EQ(Balance(a, "LV"), 3);
}

// Fresh players, large adds and anonymous ad events are how one client mints: each is bounded,
// and the operator sees who grew fastest.
TEST_P(ReplayTest, MintingIsBoundedAndTheFastestGrowthIsListed) {
    ASSERT_EQ(server->Admin({"setting", "set", "accounts_per_client_per_hour", "3"}).exitCode, 0);
    const Player owner = Login("minter");
    std::vector<Player> made;
    for (int i = 0; i < 2; ++i) made.push_back(Login("fresh-" + std::to_string(i)));
    const auto refused = Client().PostJson("/backend/login",
                                           R"({"titleId":"glyphfall","customId":"fresh-9","createAccount":true})");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(Json(refused.body)["error"].AsString(), "TooManyAccounts");
    // A player who exists still logs in.
    EXPECT_EQ(Client().PostJson("/backend/login", R"({"titleId":"glyphfall","customId":"minter","createAccount":true})")
                  .status,
              200);

    const auto huge = Call(owner, "currency/add", R"({"currency":"CN","amount":1000000})", "");
    EXPECT_EQ(huge.status, 400);
    EXPECT_EQ(Json(huge.body)["error"].AsString(), "InvalidAmount");
    ASSERT_EQ(Call(owner, "currency/add", R"({"currency":"CN","amount":50000})", "").status, 200);
    for (const Player& p : made)
        ASSERT_EQ(Call(p, "function",
                       R"({"name":"RedeemReferral","parameter":{"referralCode":")" + owner.id + R"("}})", "")
                      .status,
                  200);
    const std::string stats = server->Admin({"stats"}).out;
    const auto list = stats.find("fastest growing balances");
    ASSERT_NE(list, std::string::npos) << stats;
    EXPECT_NE(stats.find(owner.id + std::string(18 - owner.id.size(), ' ') + " CN +50000", list), std::string::npos)
        << stats;
    EXPECT_NE(stats.find(owner.id + std::string(18 - owner.id.size(), ' ') + " GM +200", list), std::string::npos)
        << stats;
}

// Accounts and record bytes one client address may make an hour.
TEST_P(ReplayTest, OneClientAddressMakesOnlySoManyAccountsAndRecordBytes) {
    ASSERT_EQ(server->Admin({"setting", "set", "records_per_client_per_hour", "3"}).exitCode, 0);
    ASSERT_EQ(server->Admin({"setting", "set", "record_bytes_per_client_per_hour", "100000"}).exitCode, 0);
    Http http = Client();
    for (const char* device : {"d1", "d2", "d3"})
        EXPECT_EQ(http.PostForm("/account/register.php", "deviceid=" + std::string(device) + "&arabic=False").body,
                  "registered");
    EXPECT_EQ(http.PostForm("/account/register.php", "deviceid=d4&arabic=False").status, 429);
    EXPECT_EQ(http.PostForm("/account/saveuserdata.php", "deviceid=d5&data=%7B%7D").status, 429);
    // The accounts that exist keep working.
    const std::string record = Url::Encode(R"({"a":")" + std::string(40000, 'x') + R"("})");
    EXPECT_EQ(http.PostForm("/account/saveuserdata.php", "deviceid=d1&data=" + record).body, "done");
    EXPECT_EQ(http.PostForm("/account/saveuserdata.php", "deviceid=d2&data=" + record).body, "done");
    EXPECT_EQ(http.PostForm("/account/saveuserdata.php", "deviceid=d3&data=" + record).status, 429);
    EXPECT_EQ(http.PostForm("/account/register.php", "deviceid=d1&arabic=False").body, "registered");
}

// Guesses are counted per /64 for IPv6 clients, and failures from everyone together have a
// budget past which each failure is answered slowly; a valid code is still answered.
TEST_P(ReplayTest, GiftGuessesCountPerSubnetAndEveryonesFailuresAreSlowedPastABudget) {
    server->Stop();
    ASSERT_TRUE(server->Start({"--trusted-proxy", "127.0.0.1"})) << server->Log();
    ASSERT_EQ(server->Admin({"setting", "set", "gift_failures_per_window", "3"}).exitCode, 0);
    ASSERT_EQ(server->Admin({"gift", "add", "VALID", "--coins", "9", "--uses", "10"}).exitCode, 0);
    Http http = Client();
    const auto guess = [&](const std::string& from, const std::string& code) {
        return http.PostWith("/account/gift.php", "gid=" + code, "application/x-www-form-urlencoded",
                             {{"X-Real-IP", from}});
    };
    for (const char* from : {"2001:db8:1:2::a", "2001:db8:1:2::b", "2001:db8:1:2:ffff::c"})
        EXPECT_EQ(guess(from, "NOPE").status, 200) << from;
    EXPECT_EQ(guess("2001:db8:1:2::d", "VALID").status, 429) << "another address of the same /64";
    EXPECT_EQ(guess("2001:db8:1:3::d", "VALID").body, R"({"coins":9})") << "the next /64 is someone else";

    ASSERT_EQ(server->Admin({"setting", "set", "gift_failures_per_minute_all", "4"}).exitCode, 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(guess("10.0.0." + std::to_string(i), "NOPE").status, 200);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(guess("10.0.1.1", "NOPE").body, R"({"coins":0})");
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(900)) << "not slowed";
    EXPECT_EQ(guess("10.0.1.2", "VALID").body, R"({"coins":9})");
}

TEST_P(ReplayTest, DisplayNamesRefuseWhatTurnsOrHidesText) {
    const Player p = Login("namer");
    struct Case {
        std::string name;  // JSON string contents
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"\u0645\u062d\u0645\u062f\u200c\u0631\u0636\u0627", true},  // a Persian name with a ZWNJ inside
        {"Sara", true},
        {"abc\\u202Egpj.exe", false},  // right-to-left override
        {"\\u2066x\\u2069", false},     // isolates
        {"\\u202Ax", false},           // embedding
        {"a\\u0085b", false},          // C1 control
        {"\\u200B\\u200C\\u200D", false},  // nothing visible
        {"\\uFEFF", false},
    };
    for (const Case& c : cases) {
        const auto answer = Call(p, "display-name", R"({"displayName":")" + c.name + "\"}", "");
        EXPECT_EQ(answer.status, c.accepted ? 200 : 400) << c.name << ": " << answer.body;
    }
}

// PostgreSQL refuses a NUL in text; the answer must not depend on the database.
TEST_P(ReplayTest, ANulInACodeAnswersAsAnUnknownCodeOnEveryDatabase) {
    const Player p = Login("nul");
    const auto referral =
        Call(p, "function", R"({"name":"RedeemReferral","parameter":{"referralCode":"AB\u0000CD"}})", "");
    EXPECT_EQ(referral.status, 404) << referral.body;
    EXPECT_EQ(Json(referral.body)["error"].AsString(), "ReferralCodeNotFound");
    const auto gift = Client().Get("/account/gift.php?gid=AB%00CD");
    EXPECT_EQ(gift.status, 200);
    EXPECT_EQ(gift.body, R"({"coins":0})");
    const std::string log = "\n" + server->Log();
    EXPECT_EQ(log.find("\nE "), std::string::npos) << "an error line: " << log;
}

INSTANTIATE_TEST_SUITE_P(Storage, ReplayTest, AllBackends(), BackendName);

}  // namespace
}  // namespace Tessary::Server::Testing
