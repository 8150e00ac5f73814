/*
 * Checks time limits with a server running inside the test process on a clock the test moves, so
 * nothing has to sleep. Each test advances the clock to one second before a limit and to the limit
 * itself, and compares the HTTP answers. Login codes are taken from the mails the server leaves in
 * its outbox folder.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/base/json.h"
#include "platform/base/log.h"
#include "server_app.h"
#include "postgres_backend.h"

namespace Tessary::Server::Testing {
namespace {

// The server in this process with a clock the test moves on: what expires, expires.
class ExpiryTest : public ::testing::TestWithParam<StorageBackend> {
protected:
    void SetUp() override {
        // Skipping here leaves the folder empty, which tells TearDown that there is no database to
        // remove.
        if (const std::string why = GetParam().unavailable(); !why.empty()) GTEST_SKIP() << why;
        folder = FreshFolder("expiry");
        fs::create_directories(folder / "content");
        ServerOptions options;
        // Port 0 lets the system pick a free one; Client() asks the app which it got.
        options.port = 0;
        options.content = folder / "content";
        options.db = GetParam().database(folder);
        options.outbox = folder / "outbox";
        options.clock = [this] { return now.load(); };
        ASSERT_TRUE(app.Setup(options));
    }
    void TearDown() override {
        app.Stop();
        if (folder.empty()) return;
        GetParam().remove(folder);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    Http Client() { return Http(app.port()); }
    static JsonValue Json(const std::string& text) {
        auto parsed = JsonReader::Parse(text);
        return parsed ? *parsed.document : JsonValue();
    }

    fs::path folder;
    // Atomic because the server reads it while handling requests and the test changes it. It is
    // declared before the app, so it outlives the app that calls the clock.
    std::atomic<std::int64_t> now{1'800'000'000};
    ServerApp app;
};

TEST_P(ExpiryTest, ATicketStopsWorkingWhenItExpires) {
    Http http = Client();
    const JsonValue login =
        Json(http.PostJson("/backend/login", R"({"titleId":"glyphfall","customId":"c","createAccount":true})").body);
    const std::string ticket = login["ticket"].AsString();
    const std::int64_t lifetime = login["expiresIn"].AsInt64();
    ASSERT_GT(lifetime, 0);
    // With a lifetime of 3600, the ticket works at 3599 seconds and is refused at 3600: the expiry
    // second itself is already too late.
    now += lifetime - 1;
    EXPECT_EQ(http.PostJson("/backend/inventory", "{}", ticket).status, 200);
    now += 1;
    const auto expired = http.PostJson("/backend/inventory", "{}", ticket);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(Json(expired.body)["error"].AsString(), "TicketExpired");
}

TEST_P(ExpiryTest, ALoginCodeLastsFifteenMinutes) {
    Http http = Client();
    ASSERT_EQ(http.Get("/account/register.php?deviceid=d&email=e%40example.com&arabic=False").status, 200);
    // Requests a code, reads its mail and only then moves the clock, so the returned code is that
    // many seconds old when used. Deleting the mail keeps it from being picked up by the next
    // call.
    auto codeAfter = [&](std::int64_t seconds) {
        EXPECT_EQ(http.Get("/account/login.php?deviceid=d&email=e%40example.com&arabic=False").body, "emailed");
        fs::path newest;
        for (const auto& entry : fs::directory_iterator(folder / "outbox"))
            if (newest.empty() || entry.path() > newest) newest = entry.path();
        std::ifstream in(newest);
        std::stringstream mail;
        mail << in.rdbuf();
        fs::remove(newest);
        now += seconds;
        return mail.str();
    };
    // At 900 seconds the code is refused; the fresh one below, used at 899, is accepted.
    const std::string late = LoginCodeInMail(codeAfter(15 * 60));
    EXPECT_EQ(http.Get("/account/login.php?deviceid=d&email=e%40example.com&code=" + late + "&arabic=False").body,
              "user_not_found");
    const std::string inTime = LoginCodeInMail(codeAfter(15 * 60 - 1));
    EXPECT_EQ(http.Get("/account/login.php?deviceid=d&email=e%40example.com&code=" + inTime + "&arabic=False").body,
              "{}");
}

INSTANTIATE_TEST_SUITE_P(Storage, ExpiryTest, AllBackends(), BackendName);

}  // namespace
}  // namespace Tessary::Server::Testing
