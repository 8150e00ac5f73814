/*
 * Runs the server as a separate process and checks over HTTP what happens when it is killed or its
 * database cannot be used. The first suite kills it amid concurrent currency adds and compares the
 * balance after a restart with the answers the clients received. The second fills a database
 * through a healthy server, stops it, then damages the file or takes away write access and starts
 * a server again. Its tests share a ticket issued while storage still worked and a table of
 * requests that need to write. TearDown undoes what a test did to the file system, guided by
 * fields the test sets.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/json.h"
#include "postgres_backend.h"

namespace Tessary::Server::Testing {
namespace {

// Text that fails to parse becomes a default JsonValue, so an absent document is never
// dereferenced and the failure shows in the value the caller compares.
JsonValue Json(const std::string& text) {
    auto parsed = JsonReader::Parse(text);
    return parsed ? *parsed.document : JsonValue();
}

// The id is pasted into the JSON unescaped, so it must hold no quotes or backslashes. Because of
// createAccount the same call serves for a first login and for coming back to the account after a
// restart.
std::string LoginTicket(Http& http, const std::string& customId) {
    return Json(http.PostJson("/backend/login",
                              R"({"titleId":"glyphfall","customId":")" + customId + R"(","createAccount":true})")
                    .body)["ticket"]
        .AsString();
}

using DurabilityTest = ServerTest;

TEST_P(DurabilityTest, AServerKilledDuringABurstOfAddsKeepsEveryAcknowledgedOne) {
    Http http = Client();
    const std::string ticket = LoginTicket(http, "burst");
    ASSERT_FALSE(ticket.empty());

    // Also the tolerance of the final check: an adder waits for its answer before sending again,
    // so it has at most one add under way.
    constexpr int kThreads = 6;
    std::atomic<int> acknowledged{0}, sent{0};
    std::atomic<bool> dead{false};
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t)
        adders.emplace_back([&] {
            Http mine = Client();
            while (!dead) {
                ++sent;
                const auto answer = mine.PostJson("/backend/currency/add", R"({"currency":"CN","amount":1})", ticket);
                // Only a 200 counts as acknowledged. Status 0 is taken as no answer at all and
                // ends the thread; other statuses just lead to another try.
                if (answer.status == 200) ++acknowledged;
                else if (answer.status == 0) break;
            }
        });
    while (acknowledged < 150) std::this_thread::yield();
    server->Kill();  // SIGKILL: no clean stop, no checkpoint
    // Set after the kill, so the adders are still sending when it lands. Joining them before the
    // comparison makes the acknowledged count final.
    dead = true;
    for (auto& a : adders) a.join();

    ASSERT_TRUE(server->Start());
    Http after = Client();
    const std::string again = LoginTicket(after, "burst");
    // The fallback of -1 cannot pass the lower bound, since at least 150 adds were acknowledged by
    // now.
    const auto balance = Json(after.PostJson("/backend/inventory", "{}", again).body)["virtualCurrency"]["CN"].AsInt(-1);
    // Every add that was answered is kept; at most the ones in flight at the kill may have landed too.
    EXPECT_GE(balance, acknowledged.load());
    // An add can be stored although its answer was lost, once per thread: with 150 acknowledged, a
    // balance from 150 to 156 is right.
    EXPECT_LE(balance, acknowledged.load() + kThreads);
}

// A database that cannot be used: the server still starts, says why, serves the content and
// answers every storage request with the error its client treats as a failure.
class UnusableDatabaseTest : public ::testing::TestWithParam<StorageBackend> {
protected:
    // What the tests need later has to be stored now: the account behind the ticket and the gift
    // KEPT, so that a later 503 for the gift is not about an unknown code. The server is stopped
    // before a test touches the file.
    void SetUp() override {
        folder = FreshFolder("unusable");
        server = std::make_unique<ServerProcess>(GetParam(), folder);
        ASSERT_TRUE(server->Start());
        Http http = server->Client();
        ticket = LoginTicket(http, "before");
        ASSERT_EQ(server->Admin({"gift", "add", "KEPT", "--coins", "5", "--uses", "9"}).exitCode, 0);
        ASSERT_EQ(server->Stop(), 0);
    }
    // The order matters: a mount in use by a running server cannot be unmounted, and files that
    // are immutable or on a read-only mount cannot be deleted. It also runs after a skipped or
    // failed test, when the two fields may still be empty.
    void TearDown() override {
        server.reset();
        // Best effort: a folder left behind is only a temporary one.
        if (!immutable.empty() && std::system(("chattr -i '" + immutable + "' 2>/dev/null").c_str()) != 0)
            ADD_FAILURE() << "could not clear the immutable flag of " << immutable;
        if (!mounted.empty() && std::system(("umount '" + mounted.string() + "' 2>/dev/null").c_str()) != 0)
            ADD_FAILURE() << "could not unmount " << mounted;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // One request with the status it must get; the name identifies it in a failure message.
    struct Expectation {
        std::string what;
        std::function<HttpAnswer(Http&)> send;
        int status;
    };
    // Requests that must be refused whenever the database cannot be written, including GETs that
    // change something. The add reads the fixture's ticket through this, so the list must not
    // outlive the fixture.
    std::vector<Expectation> Writes() const {
        return {
            {"gift", [](Http& h) { return h.Get("/account/gift.php?gid=KEPT"); }, 503},
            {"register", [](Http& h) { return h.Get("/account/register.php?deviceid=d&arabic=False"); }, 503},
            {"save", [](Http& h) { return h.PostForm("/account/saveuserdata.php?deviceid=d", "data=%7B%7D"); }, 503},
            {"backend login",
             [](Http& h) {
                 // Set-up logged in as "before", so "x" is a new id and this login has to create
                 // an account.
                 return h.PostJson("/backend/login", R"({"titleId":"glyphfall","customId":"x","createAccount":true})");
             },
             503},
            {"add",
             [this](Http& h) { return h.PostJson("/backend/currency/add", R"({"currency":"CN","amount":1})", ticket); },
             503},
        };
    }

    fs::path folder;
    std::unique_ptr<ServerProcess> server;
    std::string ticket;
    // This and the mount path are filled in only once the change has been made, so TearDown undoes
    // nothing that never happened.
    std::string immutable;
    fs::path mounted;
};

TEST_P(UnusableDatabaseTest, ADamagedFileGetsErrorsNotACrash) {
    {
        // Opening for both reading and writing keeps the contents; writing alone would truncate
        // the file. The enclosing block closes the stream, and so flushes it, before the server
        // starts.
        std::fstream file(server->db(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0, std::ios::end);
        const auto size = static_cast<std::size_t>(file.tellp());
        ASSERT_GT(size, 8192u);
        // SQLite's 100-byte file header survives, so the file still looks like a database and the
        // damage lies further in. A file of 12288 bytes keeps its size and has its last 11264
        // bytes overwritten.
        file.seekp(1024);
        const std::string junk(size - 1024, '\x5a');
        file.write(junk.data(), std::streamsize(junk.size()));
    }
    ASSERT_TRUE(server->Start());
    Http http = server->Client();
    auto expected = Writes();
    // Reads must fail here as well, unlike in the read-only tests, where config and inventory
    // still answer 200.
    expected.push_back({"config", [](Http& h) { return h.Get("/account/config.json"); }, 503});
    expected.push_back({"inventory", [this](Http& h) { return h.PostJson("/backend/inventory", "{}", ticket); }, 503});
    expected.push_back({"wall", [](Http& h) { return h.Get("/studio/wall.json"); }, 503});
    expected.push_back({"ads", [](Http& h) { return h.Get("/ads/inventory.json"); }, 503});
    for (const auto& e : expected) EXPECT_EQ(e.send(http).status, e.status) << e.what;
    // Index 3 is the backend login from Writes(); the extra entries go at the end so that it stays
    // there.
    EXPECT_EQ(Json(expected[3].send(http).body)["error"].AsString(), "ServiceUnavailable");
    EXPECT_EQ(http.Get("/arorvalen.json").status, 200);
    EXPECT_EQ(http.Get("/healthz").status, 200);
    EXPECT_EQ(server->Stop(), 0);
    EXPECT_NE(server->Log().find("damaged"), std::string::npos);
}

TEST_P(UnusableDatabaseTest, AReadOnlyFileServesReadsAndRefusesWrites) {
    const std::string db = server->db();
    // Root writes through permission bits; an immutable file stops everyone.
    if (geteuid() == 0) {
        if (std::system(("chattr +i '" + db + "' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "cannot make the database read-only here";
        immutable = db;
    } else {
        // Replaces the whole mode, leaving read access for owner and group and write access for
        // nobody.
        fs::permissions(db, fs::perms::owner_read | fs::perms::group_read);
    }
    ASSERT_TRUE(server->Start());
    Http http = server->Client();
    for (const auto& e : Writes()) EXPECT_EQ(e.send(http).status, e.status) << e.what;
    EXPECT_EQ(http.Get("/account/config.json").status, 200);
    // Uses the ticket from set-up, because a new login is among the writes refused here.
    const auto inventory = http.PostJson("/backend/inventory", "{}", ticket);
    EXPECT_EQ(inventory.status, 200) << inventory.body;
    EXPECT_EQ(server->Stop(), 0);
    EXPECT_NE(server->Log().find("read-only"), std::string::npos);
}

// The database's folder mounted read-only (a backup served for reads): SQLite could make no
// -shm file there, which a database in write-ahead-log mode needs to read at all.
TEST_P(UnusableDatabaseTest, ADatabaseOnAReadOnlyMountServesReads) {
    const fs::path mount = folder / "ro";
    fs::create_directories(folder / "copy");
    fs::create_directories(mount);
    // Matching by prefix also takes side files whose names start with the database's name.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("studio.db"))
            fs::copy_file(entry.path(), folder / "copy" / entry.path().filename());
    const std::string bind = "mount --bind '" + (folder / "copy").string() + "' '" + mount.string() + "' 2>/dev/null";
    if (std::system(bind.c_str()) != 0) GTEST_SKIP() << "cannot mount here";
    // Recorded before the remount, so the bind mount is removed even if making it read-only fails
    // and the test is skipped.
    mounted = mount;
    if (std::system(("mount -o remount,bind,ro '" + mount.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot make the mount read-only here";
    const std::string db = (mount / "studio.db").string();
    server = std::make_unique<ServerProcess>(StorageBackend{"ro", [](const fs::path& f) { return (f / "ro" / "studio.db").string(); }},
                                             folder);
    // The outbox and key file are placed outside the mount, where they can still be written.
    ASSERT_TRUE(server->Start({"--outbox", (folder / "outbox").string(), "--key-file", (folder / "key").string()}))
        << server->Log();
    Http http = server->Client();
    for (const auto& e : Writes()) EXPECT_EQ(e.send(http).status, e.status) << e.what;
    EXPECT_EQ(http.Get("/account/config.json").status, 200) << server->Log();
    const auto inventory = http.PostJson("/backend/inventory", "{}", ticket);
    EXPECT_EQ(inventory.status, 200) << inventory.body;
    EXPECT_EQ(server->Stop(), 0);
    EXPECT_NE(server->Log().find("read-only"), std::string::npos);
    // Confirms that the answers came from the copy on the mount, not from the original file.
    EXPECT_EQ(db, server->db());
}

INSTANTIATE_TEST_SUITE_P(Storage, DurabilityTest, AllBackends(), BackendName);
// SQLite only, as these tests tamper with the database file itself.
INSTANTIATE_TEST_SUITE_P(Storage, UnusableDatabaseTest, ::testing::Values(SqliteBackend()), BackendName);

}  // namespace
}  // namespace Tessary::Server::Testing
