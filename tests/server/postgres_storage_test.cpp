// What only a shared PostgreSQL database brings: processes that start together, connections
// that the database ends, a database that is not there yet, values as libpq carries them,
// and an address whose password must stay out of every log.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/json.h"
#include "postgres_backend.h"
#include "storage_pg.h"
#include "storage_schema.h"

namespace Tessary::Server::Testing {
namespace {

JsonValue Json(const std::string& text) {
    auto parsed = JsonReader::Parse(text);
    return parsed ? *parsed.document : JsonValue();
}

constexpr const char* kLogin = R"({"titleId":"glyphfall","customId":"pg-player","createAccount":true})";

class PostgresTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = PostgresBackend().unavailable(); !why.empty()) GTEST_SKIP() << why;
        folder = FreshFolder("pg");
        schema = SchemaOf(folder);
        ASSERT_EQ(PostgresRun("CREATE SCHEMA " + schema), "");
        url = SchemaUrl(schema);
    }
    void TearDown() override {
        servers.clear();
        if (folder.empty()) return;
        PostgresRun("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A server process on this test's schema, with its own folder for its log.
    ServerProcess& AddServer() {
        const StorageBackend shared{"postgresql",
                                    [](const fs::path& sub) { return SchemaUrl(SchemaOf(sub.parent_path())); }};
        servers.push_back(
            std::make_unique<ServerProcess>(shared, folder / ("process-" + std::to_string(servers.size()))));
        return *servers.back();
    }

    fs::path folder;
    std::string schema;
    std::string url;
    std::vector<std::unique_ptr<ServerProcess>> servers;
};

TEST_F(PostgresTest, ProcessesStartingTogetherMigrateOnceAndAllServe) {
    constexpr int kProcesses = 4;
    for (int i = 0; i < kProcesses; ++i) AddServer();
    std::vector<std::thread> starting;
    std::atomic<int> started{0};
    for (auto& server : servers)
        starting.emplace_back([&, s = server.get()] {
            if (s->Start()) ++started;
        });
    for (auto& t : starting) t.join();
    ASSERT_EQ(started, kProcesses);

    for (auto& server : servers) {
        EXPECT_EQ(server->Client().PostJson("/backend/login", kLogin).status, 200) << server->Log();
        EXPECT_NE(server->Log().find(fmt::format("at schema {}", LatestSchemaVersion())), std::string::npos)
            << server->Log();
    }
    std::vector<std::string> expected;
    for (const Migration& step : SchemaMigrations()) expected.push_back(std::to_string(step.version));
    EXPECT_EQ(PostgresColumn("SELECT version FROM " + schema + ".schema_migrations ORDER BY version"), expected);
    // Every process found the same player: one schema, not one each.
    EXPECT_EQ(PostgresColumn("SELECT COUNT(*) FROM " + schema + ".players"), std::vector<std::string>{"1"});
}

TEST_F(PostgresTest, ConnectionsTheDatabaseEndsAreReplacedWithoutFailingRequests) {
    ServerProcess& server = AddServer();
    ASSERT_TRUE(server.Start());
    const std::string ticket = Json(server.Client().PostJson("/backend/login", kLogin).body)["ticket"].AsString();
    ASSERT_FALSE(ticket.empty());
    auto burst = [&](int requests) {
        std::atomic<int> ok{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < requests; ++i)
            threads.emplace_back([&] {
                if (server.Client().PostJson("/backend/inventory", "{}", ticket).status == 200) ++ok;
            });
        for (auto& t : threads) t.join();
        return ok.load();
    };
    ASSERT_EQ(burst(8), 8);  // several connections in the pool

    const std::string mine = "application_name = '" + schema + "'";
    const auto ended = PostgresColumn("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE " + mine);
    ASSERT_FALSE(ended.empty());
    // The ends are signals: wait until the database has let every one of them go.
    for (int i = 0; i < 500 && PostgresColumn("SELECT COUNT(*) FROM pg_stat_activity WHERE " + mine)[0] != "0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    Http http = server.Client();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(http.PostJson("/backend/currency/add", R"({"currency":"CN","amount":5})", ticket).status, 200);
    EXPECT_EQ(burst(8), 8);
    EXPECT_EQ(Json(http.PostJson("/backend/inventory", "{}", ticket).body)["virtualCurrency"]["CN"].AsInt(), 20);
}

TEST_F(PostgresTest, ADatabaseThatAppearsLaterIsUsedWithoutARestart) {
    const std::string database = "late" + schema;
    PostgresRun("DROP DATABASE IF EXISTS " + database);
    const StorageBackend late{"postgresql", [](const fs::path& sub) {
                                  return WithParameters(PostgresTestUrl(), "dbname=late" + SchemaOf(sub.parent_path()));
                              }};
    servers.push_back(std::make_unique<ServerProcess>(late, folder / "late"));
    ServerProcess& server = *servers.back();
    ASSERT_TRUE(server.Start()) << server.Log();

    const auto early = server.Client().PostJson("/backend/login", kLogin);
    EXPECT_EQ(early.status, 503);
    EXPECT_EQ(Json(early.body)["error"].AsString(), "ServiceUnavailable");
    EXPECT_EQ(server.Client().Get("/account/gift.php?gid=ANY").status, 503);
    for (int i = 0; i < 20; ++i) server.Client().PostJson("/backend/login", kLogin);

    ASSERT_EQ(PostgresRun("CREATE DATABASE " + database), "");
    int status = 0;
    for (int i = 0; i < 100 && status != 200; ++i) {
        status = server.Client().PostJson("/backend/login", kLogin).status;
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200) << server.Log();
    // The outage is one line, and its end another: not one per request in between.
    const std::string log = server.Log();
    std::size_t lines = 0;
    for (auto at = log.find("cannot reach the database"); at != std::string::npos;
         at = log.find("cannot reach the database", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_NE(log.find("is reachable again"), std::string::npos) << log;
    server.Stop();
    EXPECT_EQ(PostgresRun("DROP DATABASE " + database + " WITH (FORCE)"), "");
}

TEST_F(PostgresTest, APasswordInTheAddressReachesNoLogAndNoMessage) {
    struct Case {
        std::string url;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{
             {"postgresql://studio:Pw-s3cret-42@127.0.0.1:1/nodb", "postgresql://studio@127.0.0.1:1/nodb"},
             {"postgres://studio:Pw-s3cret-42@db.example/nodb?sslmode=require", "postgresql://studio@db.example/nodb"},
             {"postgresql://127.0.0.1:1/nodb?user=studio&password=Pw-s3cret-42", "postgresql://studio@127.0.0.1:1/nodb"},
         })
        EXPECT_EQ(PgStorage::DescribeUrl(c.url), c.shown) << c.url;
    // An address libpq cannot read may not be quoted either: the fault may sit in the password.
    EXPECT_EQ(PgStorage::DescribeUrl("postgresql://studio:Pw-%zz-42@127.0.0.1/nodb").find("zz"), std::string::npos);

    const StorageBackend unreachable{"postgresql",
                                     [](const fs::path&) { return std::string("postgresql://studio:Pw-s3cret-42@127.0.0.1:1/nodb"); }};
    servers.push_back(std::make_unique<ServerProcess>(unreachable, folder / "unreachable"));
    ServerProcess& server = *servers.back();
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(server.Client().PostJson("/backend/login", kLogin).status, 503);
    const CommandResult admin = server.Admin({"gift", "add", "CODE", "--coins", "5"});
    EXPECT_NE(admin.exitCode, 0);
    std::ifstream adminLog(server.folder() / "admin.log");
    const std::string adminErrors((std::istreambuf_iterator<char>(adminLog)), std::istreambuf_iterator<char>());
    for (const std::string& text : {server.Log(), admin.out, adminErrors}) {
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
    EXPECT_NE(server.Log().find("postgresql://studio@127.0.0.1:1/nodb"), std::string::npos) << server.Log();
}

TEST_F(PostgresTest, ValuesComeBackAsTheyWentAndQuotedQuestionMarksStayText) {
    auto storage = PgStorage::Open(url);
    ASSERT_TRUE(storage->Ready()) << storage->Reason();
    EXPECT_EQ(storage->SchemaVersion(), LatestSchemaVersion());
    const std::string bytes("\0\x01\xff?'\\x", 7);
    ASSERT_TRUE(storage->Run(TxKind::Write, "test", [&](StorageTx& tx) {
        EXPECT_EQ(tx.Exec("INSERT INTO media (name, content_type, bytes, updated_at) VALUES (?, ?, ?, ?)",
                          {std::string("it's ?"), std::string("image/png"), SqlBytes{bytes}, std::int64_t{INT64_MIN}}),
                  1);
    }));
    std::optional<SqlRow> row;
    ASSERT_TRUE(storage->Run(TxKind::Read, "test", [&](StorageTx& tx) {
        row = tx.QueryOne("SELECT name, bytes, updated_at, '?', 'a''?', \"name\" = ?, COALESCE(?, 'none'), ?"
                          " FROM media /* ? */ WHERE name = ? -- ?\n",
                          {std::string("it's ?"), nullptr, std::int64_t{INT64_MAX}, std::string("it's ?")});
    }));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Text(0), "it's ?");
    EXPECT_EQ(row->Text(1), bytes);
    EXPECT_EQ(row->Int(2), INT64_MIN);
    EXPECT_EQ(row->Text(3), "?");
    EXPECT_EQ(row->Text(4), "a'?");
    EXPECT_EQ(row->Int(5), 1) << "a comparison reads as 1, as on SQLite";
    EXPECT_EQ(row->Text(6), "none");
    EXPECT_EQ(row->Int(7), INT64_MAX);

    // Text cannot hold a NUL on PostgreSQL: refused, never cut short to another value.
    EXPECT_FALSE(storage->Run(TxKind::Read, "test", [&](StorageTx& tx) {
        tx.Query("SELECT 1 FROM media WHERE name = ?", {std::string("it's ?\0tail", 11)});
    }));
    EXPECT_TRUE(storage->Run(TxKind::Read, "test", [&](StorageTx& tx) { tx.Query("SELECT 1"); }));
}

TEST_F(PostgresTest, ReadThenWriteFromManyThreadsLosesNoUpdate) {
    auto storage = PgStorage::Open(url);
    ASSERT_TRUE(storage->Ready()) << storage->Reason();
    ASSERT_TRUE(storage->Run(TxKind::Write, "test", [](StorageTx& tx) {
        tx.Exec("INSERT INTO settings (key, value) VALUES ('counter', '0')");
    }));
    constexpr int kThreads = 6, kEach = 15;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                // Read, then write what was read plus one: only serial order keeps every step.
                if (!storage->Run(TxKind::Write, "count", [](StorageTx& tx) {
                        const auto value = tx.QueryOne("SELECT value FROM settings WHERE key = 'counter'")->Text(0);
                        tx.Exec("UPDATE settings SET value = ? WHERE key = 'counter'",
                                {std::to_string(std::stoll(value) + 1)});
                    }))
                    ++failed;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, 0);
    std::string value;
    ASSERT_TRUE(storage->Run(TxKind::Read, "test", [&](StorageTx& tx) {
        value = tx.QueryOne("SELECT value FROM settings WHERE key = 'counter'")->Text(0);
    }));
    EXPECT_EQ(value, std::to_string(kThreads * kEach));
}

TEST_F(PostgresTest, ASchemaNewerThanTheServerIsRefused) {
    {
        auto storage = PgStorage::Open(url);
        ASSERT_TRUE(storage->Ready()) << storage->Reason();
        ASSERT_TRUE(storage->Run(TxKind::Write, "test", [](StorageTx& tx) {
            tx.Exec("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, 'from a newer server', 0)",
                    {std::int64_t{LatestSchemaVersion() + 1}});
        }));
    }
    auto storage = PgStorage::Open(url);
    EXPECT_FALSE(storage->Ready());
    EXPECT_NE(storage->Reason().find("newer"), std::string::npos) << storage->Reason();
    EXPECT_FALSE(storage->Run(TxKind::Read, "test", [](StorageTx& tx) { tx.Query("SELECT 1"); }));
}

}  // namespace
}  // namespace Tessary::Server::Testing
