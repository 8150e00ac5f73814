/*
 * Drives a running server over HTTP and through its admin command, on each storage backend that
 * AllBackends() gives. The account tests follow one chain: register names an address for a device,
 * login without a code mails one, and login with that code answers with the saved record. The gift
 * tests make codes with the admin command and spend them over HTTP, and the others cover limits,
 * refused input and the configuration document. Codes are taken from the newest mail in the
 * outbox, so a test must read its code before another request sends a later mail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/url.h"
#include "postgres_backend.h"

namespace Tessary::Server::Testing {
namespace {

std::string Q(std::string_view value) { return Url::Encode(value); }

// The game reads a gift answer so: split at the colon, drop quotes and closing braces, trim,
// read a 32-bit integer (0 when it does not read).
int GiftAmountAsTheGameReads(const std::string& body) {
    // A body like {"n":"50"} becomes "50"} after the colon, then 50 once quotes and brace are
    // dropped. Zero stands both for no coins and for an unreadable answer, so the tests also use
    // it to recognise a refusal.
    const auto colon = body.find(':');
    if (colon == std::string::npos) return 0;
    std::string rest = body.substr(colon + 1);
    std::erase(rest, '"');
    std::erase(rest, '}');
    const auto b = rest.find_first_not_of(" \t\r\n"), e = rest.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return 0;
    try {
        std::size_t used = 0;
        const int value = std::stoi(rest.substr(b, e - b + 1), &used);
        // stoi stops at the first character that is not a digit: "50abc" gives 50 with two
        // characters used out of five, and so counts as 0. Text without a number, or one too large
        // for an int, throws and ends as 0 too.
        return used == e - b + 1 ? value : 0;
    } catch (...) {
        return 0;
    }
}

// The six-digit code of the newest mail in the outbox.
std::string CodeFromOutbox(const ServerProcess& server, std::string* mail = nullptr) {
    // The optional pointer hands back the whole mail as well, so that a failed check on the code
    // can print what was actually sent.
    const std::string text = server.NewestMail();
    if (mail) *mail = text;
    return LoginCodeInMail(text);
}

using AccountTest = ServerTest;

// The address is registered in mixed case and used in lower case from then on, so the test also
// depends on the server matching addresses without regard to case.
TEST_P(AccountTest, EmailLoginFromCodeRequestToUserRecord) {
    Http http = Client();
    ASSERT_EQ(http.Get("/account/register.php?deviceid=phone-1&email=" + Q("Sara@Example.com") + "&arabic=False").status,
              200);
    ASSERT_EQ(http.PostForm("/account/saveuserdata.php?deviceid=phone-1", "data=" + Q(R"({"coins":120,"level":7})"))
                  .body,
              "done");
    // The first phone proves the address with a mailed code: it is bound to that phone's account.
    ASSERT_EQ(http.Get("/account/login.php?deviceid=phone-1&email=" + Q("sara@example.com") + "&arabic=False").body,
              "emailed");
    ASSERT_EQ(http.Get("/account/login.php?deviceid=phone-1&email=" + Q("sara@example.com") + "&code=" +
                       CodeFromOutbox(*server) + "&arabic=False")
                  .body,
              R"({"coins":120,"level":7})");

    // A new phone asks for a code with the address, then logs in with the mailed code.
    EXPECT_EQ(http.Get("/account/login.php?deviceid=phone-2&email=" + Q("sara@example.com") + "&arabic=False").body,
              "emailed");
    std::string mail;
    const std::string code = CodeFromOutbox(*server, &mail);
    ASSERT_EQ(code.size(), 6u) << mail;
    EXPECT_NE(mail.find("To: <sara@example.com>"), std::string::npos);

    const auto login = http.Get("/account/login.php?deviceid=phone-2&email=" + Q("sara@example.com") + "&code=" + code +
                                "&arabic=False");
    EXPECT_EQ(login.status, 200);
    EXPECT_EQ(login.body, R"({"coins":120,"level":7})");
    // The new phone now names the same account.
    EXPECT_EQ(http.Get("/account/loaduser.php?deviceid=phone-2").body, R"({"coins":120,"level":7})");

    // Single use, and only for the phone that asked for it.
    EXPECT_EQ(http.Get("/account/login.php?deviceid=phone-3&email=" + Q("sara@example.com") + "&code=" + code +
                       "&arabic=False")
                  .body,
              "user_not_found");
    EXPECT_EQ(http.Get("/account/login.php?deviceid=phone-2&email=" + Q("sara@example.com") + "&code=" + code +
                       "&arabic=False")
                  .body,
              "user_not_found");
    // The code travelled in query strings above, so a server that logged whole request targets
    // would fail here.
    EXPECT_EQ(server->Log().find(code), std::string::npos) << "the code reached the log";
}

// What the game sends: every value in a POST form, nothing in the query.
TEST_P(AccountTest, TheAccountCallsTakeTheirValuesAsPostForms) {
    // One use is enough for both gift calls below: the first takes the 25 coins, and the second
    // reads 0 because the code is spent. The missing deviceid is not the reason, as other tests
    // redeem gifts without one.
    ASSERT_EQ(server->Admin({"gift", "add", "FORMED", "--coins", "25", "--uses", "1"}).exitCode, 0);
    Http http = Client();
    EXPECT_EQ(http.PostForm("/account/register.php", "deviceid=pf&email=" + Q("p@f.org") + "&arabic=False").body,
              "registered");
    ASSERT_EQ(http.PostForm("/account/saveuserdata.php", "deviceid=pf&data=" + Q(R"({"p":1})")).body, "done");
    EXPECT_EQ(http.PostForm("/account/login.php", "deviceid=pf&email=" + Q("p@f.org") + "&arabic=False").body, "emailed");
    EXPECT_EQ(http.PostForm("/account/login.php",
                            "deviceid=pf&email=" + Q("p@f.org") + "&code=" + CodeFromOutbox(*server) + "&arabic=False")
                  .body,
              R"({"p":1})");
    EXPECT_EQ(http.PostForm("/account/loaduser.php", "deviceid=pf").body, R"({"p":1})");
    EXPECT_EQ(GiftAmountAsTheGameReads(http.PostForm("/account/gift.php", "gid=FORMED&deviceid=pf").body), 25);
    EXPECT_EQ(GiftAmountAsTheGameReads(http.PostForm("/account/gift.php", "gid=FORMED").body), 0);
    // Once in the query and once in the form is one value too many.
    EXPECT_EQ(http.PostForm("/account/gift.php?gid=FORMED", "gid=OTHER").status, 400);
    // The same rule holds for deviceid. The two values differ, so the server may not quietly pick
    // one and answer with that device's record.
    EXPECT_EQ(http.PostForm("/account/loaduser.php?deviceid=pf", "deviceid=other").status, 400);
}

// The right code is sent last, as the sixth try. Its refusal shows that the code itself was used
// up by the five tries before it, since nothing else about the request is wrong.
TEST_P(AccountTest, FiveWrongTriesSpendTheCode) {
    Http http = Client();
    ASSERT_EQ(http.Get("/account/register.php?deviceid=d&email=a%40b.org&arabic=True").status, 200);
    ASSERT_EQ(http.Get("/account/login.php?deviceid=d&email=a%40b.org&arabic=True").body, "emailed");
    const std::string code = CodeFromOutbox(*server);
    ASSERT_EQ(code.size(), 6u);
    // The guess must differ from the mailed code whatever that is: a code of 000000 is answered
    // with 000001, any other code with 000000.
    const std::string wrong = code == "000000" ? "000001" : "000000";
    // Guesses of the wrong length or with letters are mixed in to show that they count as tries
    // too. If they did not, only three tries would be spent and the right code would still work.
    for (const std::string& guess : {wrong, wrong, std::string("12345"), std::string("abcdef"), wrong})
        EXPECT_EQ(http.Get("/account/login.php?deviceid=d&email=a%40b.org&code=" + Q(guess) + "&arabic=True").body,
                  "user_not_found");
    EXPECT_EQ(http.Get("/account/login.php?deviceid=d&email=a%40b.org&code=" + code + "&arabic=True").body,
              "user_not_found");
}

TEST_P(AccountTest, LoginAnswersForMissingAndUnknownAddresses) {
    Http http = Client();
    struct Case {
        std::string query;
        std::string body;
    };
    // A missing and an empty address both answer anon, while an address nobody registered answers
    // user_not_found with or without a code. The last case carries an encoded line break, which
    // would start a header of its own if the address were copied into a mail.
    const std::vector<Case> cases = {
        {"deviceid=d&arabic=False", "anon"},
        {"deviceid=d&email=&arabic=False", "anon"},
        {"deviceid=d&email=nobody%40example.com&arabic=False", "user_not_found"},
        {"deviceid=d&email=nobody%40example.com&code=123456&arabic=False", "user_not_found"},
        {"deviceid=d&email=" + Q("x@y.com\r\nBcc: all@example.com") + "&arabic=False", "user_not_found"},
    };
    for (const Case& c : cases) EXPECT_EQ(http.Get("/account/login.php?" + c.query).body, c.body) << c.query;
    // None of the cases may send mail, so the outbox must still be empty after all of them.
    EXPECT_TRUE(server->NewestMail().empty());
}

// Registering only names an address, so two devices may both name the same one. Ownership begins
// when a device logs in with the mailed code; from then on, registering the address from another
// device answers 409, and a new device joins the account only by proving the address as well.
TEST_P(AccountTest, AnUnprovenAddressNeitherBlocksItsOwnerNorGivesAnyoneHerRecord) {
    Http http = Client();
    // Someone names her address first, from his own device.
    ASSERT_EQ(http.Get("/account/register.php?deviceid=thief&email=o%40example.com&arabic=False").body, "registered");
    // She is not refused, and proving the mailed code from her device keeps her own record.
    ASSERT_EQ(http.Get("/account/register.php?deviceid=owner&email=O%40Example.com&arabic=False").body, "registered");
    ASSERT_EQ(http.PostForm("/account/saveuserdata.php?deviceid=owner", "data=" + Q(R"({"mine":true})")).body, "done");
    ASSERT_EQ(http.Get("/account/login.php?deviceid=owner&email=o%40example.com&arabic=False").body, "emailed");
    EXPECT_EQ(http.Get("/account/login.php?deviceid=owner&email=o%40example.com&code=" + CodeFromOutbox(*server) +
                       "&arabic=False")
                  .body,
              R"({"mine":true})");
    // The record changes from true to 2 so that the new phone's login below can be told to return
    // the latest save, not the one from before the address was proven.
    ASSERT_EQ(http.PostForm("/account/saveuserdata.php?deviceid=owner", "data=" + Q(R"({"mine":2})")).body, "done");
    // Nothing she saves reaches his device.
    EXPECT_EQ(http.Get("/account/loaduser.php?deviceid=thief").body, "{}");
    // Now that she proved it, the address is hers: no other device binds it.
    EXPECT_EQ(http.Get("/account/register.php?deviceid=thief&email=o%40example.com&arabic=False").status, 409);
    // Her new phone proves the address too and joins her account.
    ASSERT_EQ(http.Get("/account/login.php?deviceid=new&email=o%40example.com&arabic=False").body, "emailed");
    EXPECT_EQ(http.Get("/account/login.php?deviceid=new&email=o%40example.com&code=" + CodeFromOutbox(*server) +
                       "&arabic=False")
                  .body,
              R"({"mine":2})");
    // His device is registered but has saved nothing, so it answers an empty object and not 404.
    // It must still do so after his refused registration and after the new phone has joined her
    // account.
    EXPECT_EQ(http.Get("/account/loaduser.php?deviceid=thief").body, "{}");
}

TEST_P(AccountTest, AnotherDevicesCodeRequestsAndGuessesLeaveTheOwnersCodeAlone) {
    Http http = Client();
    ASSERT_EQ(http.Get("/account/register.php?deviceid=own&email=v%40example.com&arabic=False").status, 200);
    ASSERT_EQ(http.Get("/account/login.php?deviceid=own&email=v%40example.com&arabic=False").body, "emailed");
    // Read the code now: the stranger's requests below send mail too, and the helper looks only at
    // the newest one.
    const std::string code = CodeFromOutbox(*server);
    ASSERT_EQ(code.size(), 6u);
    // A stranger asks for codes until refused, then guesses wrong codes until refused.
    int mailed = 0;
    // Each comparison adds 1 when a mail was sent. Of the eight requests five succeed and three
    // are refused.
    for (int i = 0; i < 8; ++i)
        mailed += http.Get("/account/login.php?deviceid=attacker&email=v%40example.com&arabic=False").body == "emailed";
    EXPECT_EQ(mailed, 5) << "the asking device's own hourly budget";
    const std::string wrong = code == "000000" ? "000001" : "000000";
    // Five wrong tries would spend a code, as another test shows. These count against the
    // stranger's own codes, so the owner's code must survive them.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(http.Get("/account/login.php?deviceid=attacker&email=v%40example.com&code=" + wrong + "&arabic=False").body,
                  "user_not_found");
    // Her code still works, and her own device may still ask for a new one.
    EXPECT_EQ(http.Get("/account/login.php?deviceid=own&email=v%40example.com&code=" + code + "&arabic=False").status,
              200);
    // This is only her second request. If the budget were counted per address, the stranger's five
    // mails would already have used it up.
    EXPECT_EQ(http.Get("/account/login.php?deviceid=own&email=v%40example.com&arabic=False").body, "emailed");
}

// No other limit gets in the way here. Each device asks for three codes, under its hourly budget
// of five, and each code gets two wrong guesses, under the five that spend it. The 429 answers can
// therefore only come from the limit per client.
TEST_P(AccountTest, WrongLoginCodesAreLimitedPerClientAcrossAddressesAndDevices) {
    ASSERT_EQ(server->Admin({"setting", "set", "login_guesses_per_client_per_hour", "6"}).exitCode, 0);
    Http http = Client();
    // Three targets, two devices each: more codes than the client may guess at.
    std::vector<std::string> sent;
    for (const char* target : {"a", "b", "c"}) {
        const std::string email = Q(std::string(target) + "@example.com");
        ASSERT_EQ(http.Get("/account/register.php?deviceid=" + std::string(target) + "&email=" + email + "&arabic=False").status, 200);
        for (const char* device : {"x1", "x2"}) {
            ASSERT_EQ(http.Get("/account/login.php?deviceid=" + std::string(device) + "&email=" + email + "&arabic=False").body,
                      "emailed");
            // Keeps the query without a code; the loop below appends each guess to it.
            sent.push_back("deviceid=" + std::string(device) + "&email=" + email);
        }
    }
    int refused = 0;
    for (const std::string& who : sent)
        for (const char* guess : {"111111", "222222"}) {
            const auto answer = http.Get("/account/login.php?" + who + "&code=" + guess + "&arabic=False");
            refused += answer.status == 429;
        }
    // Three addresses times two devices make six codes, and two guesses at each make twelve. Six
    // are let through, so the other six must answer 429.
    EXPECT_EQ(refused, 12 - 6) << "beyond six wrong codes, this client is refused whatever it targets";
}

TEST_P(AccountTest, LoginCodesAreHashedWithAKeyOutsideTheDatabase) {
    const fs::path key = server->folder() / "server.key";
    ASSERT_TRUE(fs::exists(key));
    // The mask leaves just the read, write and execute bits, which must be exactly 0600: nobody
    // but the owner may read or write the key.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    Http http = Client();
    ASSERT_EQ(http.Get("/account/register.php?deviceid=k&email=k%40example.com&arabic=False").status, 200);
    ASSERT_EQ(http.Get("/account/login.php?deviceid=k&email=k%40example.com&arabic=False").body, "emailed");
    const std::string code = CodeFromOutbox(*server);
    // The same database with another key: the mailed code is no longer the one the row holds.
    server->Stop();
    // The started server takes the key from the environment it inherits. The variable is removed
    // again before the assert on the start, because a failed assert leaves the test at once and
    // would pass the key on to later tests.
    setenv("GLYPHFALL_SERVER_KEY", "another-key-of-at-least-32-characters-x", 1);
    const bool started = server->Start();
    unsetenv("GLYPHFALL_SERVER_KEY");
    ASSERT_TRUE(started);
    // A wrong code gets this same answer: under the new key, the code that was really mailed
    // counts as wrong.
    EXPECT_EQ(Client().Get("/account/login.php?deviceid=k&email=k%40example.com&code=" + code + "&arabic=False").body,
              "user_not_found");
}

TEST_P(AccountTest, MailsOfExpiredCodesLeaveTheOutbox) {
    Http http = Client();
    ASSERT_EQ(http.Get("/account/register.php?deviceid=m&email=m%40example.com&arabic=False").status, 200);
    ASSERT_EQ(http.Get("/account/login.php?deviceid=m&email=m%40example.com&arabic=False").body, "emailed");
    std::vector<fs::path> mails;
    // The path is noted before the next request, so the check below can ask for this very file and
    // not just count what is left.
    for (const auto& entry : fs::directory_iterator(server->folder() / "outbox")) mails.push_back(entry.path());
    ASSERT_EQ(mails.size(), 1u);
    // Sets the file's write time back sixteen minutes to stand for an expired mail, which spares
    // the test the wait.
    fs::last_write_time(mails[0], fs::file_time_type::clock::now() - std::chrono::minutes(16));
    // A request from a second device sends a fresh mail. By the time it is answered the old mail
    // must be gone, leaving one file in the outbox.
    ASSERT_EQ(http.Get("/account/login.php?deviceid=m2&email=m%40example.com&arabic=False").body, "emailed");
    EXPECT_FALSE(fs::exists(mails[0])) << "a mail whose code has expired stays readable";
    EXPECT_EQ(std::distance(fs::directory_iterator(server->folder() / "outbox"), fs::directory_iterator()), 1);
}

TEST_P(AccountTest, BadInputIsRefusedAndLosesNoRecord) {
    Http http = Client();
    // Saved first so that the last check can show that none of the refused saves below replaced or
    // emptied the record.
    ASSERT_EQ(http.PostForm("/account/saveuserdata.php?deviceid=d", "data=" + Q(R"({"kept":1})")).body, "done");
    // One byte over 64 KiB. It is placed inside a quoted JSON string, so the object is well formed
    // and size is the only ground for refusal: 413 and not 400.
    const std::string big(64 * 1024 + 1, ' ');
    const std::string megabyte(1024 * 1024, 'a');
    // A status of 0 in a case means that several outcomes are accepted: no answer at all, 413, 414
    // or 431. Any other value must match exactly.
    struct Case {
        std::string what;
        std::function<HttpAnswer()> send;
        int status;
    };
    const std::vector<Case> cases = {
        {"register without deviceid", [&] { return http.Get("/account/register.php?arabic=False"); }, 400},
        {"login with deviceid twice", [&] { return http.Get("/account/login.php?deviceid=d&deviceid=e"); }, 400},
        {"loaduser without deviceid", [&] { return http.Get("/account/loaduser.php"); }, 400},
        {"gift without gid", [&] { return http.Get("/account/gift.php"); }, 400},
        {"gift with gid twice", [&] { return http.Get("/account/gift.php?gid=A&gid=B"); }, 400},
        {"save without data", [&] { return http.PostForm("/account/saveuserdata.php?deviceid=d", ""); }, 400},
        {"save with data twice",
         [&] { return http.PostForm("/account/saveuserdata.php?deviceid=d", "data=%7B%7D&data=%7B%7D"); }, 400},
        {"save of text", [&] { return http.PostForm("/account/saveuserdata.php?deviceid=d", "data=hello"); }, 400},
        {"save of a list", [&] { return http.PostForm("/account/saveuserdata.php?deviceid=d", "data=%5B1%5D"); }, 400},
        {"save of a bare token",
         [&] { return http.PostForm("/account/saveuserdata.php?deviceid=d", "data=" + Q("{\"a\":b}")); }, 400},
        {"save of a cut object",
         [&] { return http.PostForm("/account/saveuserdata.php?deviceid=d", "data=" + Q("{\"a\":")); }, 400},
        {"save of 64 KiB and a byte",
         [&] { return http.PostForm("/account/saveuserdata.php?deviceid=d", "data=" + Q("{\"a\":\"" + big + "\"}")); },
         413},
        {"save by GET", [&] { return http.Get("/account/saveuserdata.php?deviceid=d&data=%7B%7D"); }, 405},
        {"a 1 MB query", [&] { return http.Get("/account/loaduser.php?deviceid=" + megabyte); }, 0},
        // The layer refuses these before reading them whole; the client may see the 413 or the
        // connection closing under it.
        {"a 1 MB body", [&] { return http.PostForm("/account/saveuserdata.php?deviceid=d", "data=" + megabyte); }, 0},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = c.send();
        if (c.status) EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        else EXPECT_TRUE(answer.status == 0 || answer.status == 413 || answer.status == 431 || answer.status == 414)
            << c.what << ": " << answer.status;
    }
    EXPECT_EQ(http.Get("/account/loaduser.php?deviceid=d").body, R"({"kept":1})");
    // A device the server has never seen answers 404, so a caller can tell it from a known device
    // with an empty record.
    EXPECT_EQ(http.Get("/account/loaduser.php?deviceid=unknown").status, 404);
}

TEST_P(AccountTest, AGiftCodeIsCreditedOnceThenAnswersZero) {
    ASSERT_EQ(server->Admin({"gift", "add", "WELCOME", "--coins", "50", "--uses", "1"}).exitCode, 0);
    Http http = Client();
    const auto first = http.Get("/account/gift.php?gid=WELCOME");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(GiftAmountAsTheGameReads(first.body), 50) << first.body;
    EXPECT_EQ(GiftAmountAsTheGameReads(http.Get("/account/gift.php?gid=WELCOME").body), 0);
    const std::string log = server->Log();
    // The path must be in the log first; otherwise an empty log would pass the check for the code
    // below.
    EXPECT_NE(log.find("/account/gift.php"), std::string::npos);
    EXPECT_EQ(log.find("WELCOME"), std::string::npos) << "a gift code reached the log";
}

TEST_P(AccountTest, GiftCodesAnswerByUsesAndExpiry) {
    ASSERT_EQ(server->Admin({"gift", "add", "TWICE", "--coins", "30", "--uses", "2"}).exitCode, 0);
    ASSERT_EQ(server->Admin({"gift", "add", "OLD", "--coins", "30", "--expires", "2020-01-01"}).exitCode, 0);
    ASSERT_EQ(server->Admin({"gift", "add", "LATER", "--coins", "40", "--expires", "30d"}).exitCode, 0);
    // Had this second add replaced the code, TWICE would pay 1 coin below instead of 30.
    EXPECT_NE(server->Admin({"gift", "add", "TWICE", "--coins", "1"}).exitCode, 0) << "a code is made once";
    EXPECT_NE(server->Admin({"gift", "add", "NEG", "--coins", "-5"}).exitCode, 0);
    Http http = Client();
    // The two payments of 30 below also depend on this: with two uses in total, a HEAD that spent
    // one would leave the second request with 0.
    EXPECT_EQ(http.Head("/account/gift.php?gid=TWICE").status, 405) << "a HEAD would spend a use";
    struct Case {
        std::string code;
        int coins;
    };
    // The order matters, because TWICE pays on its first two requests and reads 0 on the third.
    // LATER still pays after several refusals, so this test relies on the default failure limit
    // being higher than those.
    for (const Case& c : std::vector<Case>{{"TWICE", 30}, {"TWICE", 30}, {"TWICE", 0}, {"OLD", 0}, {"LATER", 40},
                                           {"twice", 0}, {"", 0}, {"NOPE", 0}})
        EXPECT_EQ(GiftAmountAsTheGameReads(http.Get("/account/gift.php?gid=" + Q(c.code)).body), c.coins) << c.code;
}

// Twelve players ask at the same time for three uses. The server has to check and take a use in
// one step; if two requests could both see the last use as free, more than three would be paid.
TEST_P(AccountTest, TheLastUsesOfACodeGoToExactlyThatManyPlayers) {
    ASSERT_EQ(server->Admin({"gift", "add", "RUSH", "--coins", "10", "--uses", "3"}).exitCode, 0);
    std::atomic<int> credited{0};
    std::vector<std::thread> players;
    for (int i = 0; i < 12; ++i)
        players.emplace_back([&] {
            // Each thread has its own client, so the requests can overlap on the server. The
            // counter is atomic for the same reason, and it is read only after every thread has
            // joined.
            Http http = Client();
            if (GiftAmountAsTheGameReads(http.Get("/account/gift.php?gid=RUSH").body) == 10) ++credited;
        });
    for (auto& p : players) p.join();
    EXPECT_EQ(credited, 3);
}

TEST_P(AccountTest, FailedGiftGuessesAreLimitedPerAddress) {
    ASSERT_EQ(server->Admin({"setting", "set", "gift_failures_per_window", "3"}).exitCode, 0);
    ASSERT_EQ(server->Admin({"gift", "add", "REAL", "--coins", "20", "--uses", "5"}).exitCode, 0);
    Http http = Client();
    // A paid code must not count as a failure. If it did, the third wrong guess below would
    // already be over the limit of three and answer 429 instead of 200.
    EXPECT_EQ(GiftAmountAsTheGameReads(http.Get("/account/gift.php?gid=REAL").body), 20);
    for (const char* guess : {"AAAA", "BBBB", "CCCC"})
        EXPECT_EQ(http.Get(std::string("/account/gift.php?gid=") + guess).status, 200);
    // REAL still has four of its five uses, so this refusal comes from the limit and not from the
    // code. The body must read as 0 as well, since the game takes its amount from the body.
    const auto blocked = http.Get("/account/gift.php?gid=REAL");
    EXPECT_EQ(blocked.status, 429);
    EXPECT_EQ(GiftAmountAsTheGameReads(blocked.body), 0);
    // The limit outlives a restart.
    server->Stop();
    ASSERT_TRUE(server->Start());
    // The same valid code is still refused, so the count of failures has to be kept in storage and
    // not just in the server's memory.
    EXPECT_EQ(Client().Get("/account/gift.php?gid=REAL").status, 429);
}

TEST_P(AccountTest, ConfigurationDocumentAndProbe) {
    Http http = Client();
    const auto standard = http.Get("/account/config.json");
    EXPECT_EQ(standard.status, 200);
    EXPECT_NE(standard.body.find("\"RewardedCounts\":20"), std::string::npos);
    // Being valid JSON is not enough: a list holding a bare number is refused for Ads, just as
    // text that is not JSON is.
    EXPECT_NE(server->Admin({"config", "set", "{\"Ads\":[1]}"}).exitCode, 0);
    EXPECT_NE(server->Admin({"config", "set", "not json"}).exitCode, 0);
    ASSERT_EQ(server->Admin({"config", "set", R"({"RewardedCounts":3})"}).exitCode, 0);
    // The stored document replaces the standard one whole, with no defaults merged in, and the
    // running server serves it without a restart.
    EXPECT_EQ(http.Get("/account/config.json").body, R"({"RewardedCounts":3})");
    EXPECT_EQ(server->Admin({"config", "show"}).out, "{\"RewardedCounts\":3}\n");
    EXPECT_EQ(http.Get("/account/probe").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Storage, AccountTest, AllBackends(), BackendName);

}  // namespace
}  // namespace Tessary::Server::Testing
