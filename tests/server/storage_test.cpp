/*
 * Exercises SqliteStorage on real files: creation, schema upgrade, refusal of newer or damaged
 * databases, rollback and concurrent writers. Work goes to Run as a callback that receives a
 * StorageTx; Run's result tells whether the work went through, and a later read transaction or a
 * look at the file tells what stayed. Where a test opens the same file twice, the first storage
 * lives in an inner block so that it is closed before the second open.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "server_process.h"
#include "storage_schema.h"
#include "storage_sqlite.h"

namespace Tessary::Server {
namespace {

using Testing::FreshFolder;
namespace fs = std::filesystem;

class SqliteStorageTest : public ::testing::Test {
protected:
    void SetUp() override { folder = FreshFolder("storage"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // SetUp does not create "nested", so a test that goes straight to Open also covers making the
    // parent folder. Tests that write the file by other means create it first.
    fs::path File() const { return folder / "nested" / "studio.db"; }
    // Reads the whole file in binary mode, so two results can be compared byte for byte. A missing
    // file gives an empty string.
    static std::string Bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    fs::path folder;
};

TEST_F(SqliteStorageTest, FirstOpenMakesTheFileAtTheLatestSchemaAndKeepsWhatWasWritten) {
    {
        auto storage = SqliteStorage::Open(File());
        ASSERT_TRUE(storage->Ready()) << storage->Reason();
        EXPECT_EQ(storage->SchemaVersion(), LatestSchemaVersion());
        EXPECT_TRUE(storage->Run(TxKind::Write, "test", [](StorageTx& tx) {
            tx.Exec("INSERT INTO settings (key, value) VALUES (?, ?)", {std::string("k"), std::string("v")});
        }));
    }
    // The first storage is closed by now, so the value read below must come from the file and not
    // from memory.
    auto reopened = SqliteStorage::Open(File());
    ASSERT_TRUE(reopened->Ready());
    EXPECT_EQ(reopened->SchemaVersion(), LatestSchemaVersion());
    std::string value;
    EXPECT_TRUE(reopened->Run(TxKind::Read, "test", [&](StorageTx& tx) {
        value = tx.QueryOne("SELECT value FROM settings WHERE key = ?", {std::string("k")})->Text(0);
    }));
    EXPECT_EQ(value, "v");
}

TEST_F(SqliteStorageTest, AnOlderDatabaseIsBroughtUpToDateWithItsDataKept) {
    // With a single migration there would be nothing to upgrade, and the test would prove nothing.
    ASSERT_GE(LatestSchemaVersion(), 2);
    fs::create_directories(File().parent_path());
    {
        // The file as the first version of the server left it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
        std::string script = "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL,"
                             " applied_at BIGINT NOT NULL);";
        // Each statement is copied, because the placeholder is replaced in place and the shared
        // migration list must stay as it is. "{BLOB}" is six characters long, hence the 6; only
        // the first one in a statement is replaced.
        for (std::string statement : SchemaMigrations().front().statements) {
            if (const auto at = statement.find("{BLOB}"); at != std::string::npos) statement.replace(at, 6, "BLOB");
            script += statement + ";";
        }
        // Marking version 1 as applied makes Open start from the second migration. The player row
        // is the data that has to survive.
        script += "INSERT INTO schema_migrations VALUES (1, 'first', 0);"
                  "INSERT INTO players VALUES ('P1', 'device', NULL, 0);";
        const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
        // The message belongs to the connection, so it is copied before sqlite3_close frees it.
        const std::string error = sqlite3_errmsg(db);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << error;
    }
    auto storage = SqliteStorage::Open(File());
    ASSERT_TRUE(storage->Ready()) << storage->Reason();
    EXPECT_EQ(storage->SchemaVersion(), LatestSchemaVersion());
    std::int64_t players = 0, steps = 0;
    storage->Run(TxKind::Read, "test", [&](StorageTx& tx) {
        players = tx.QueryOne("SELECT COUNT(*) FROM players")->Int(0);
        steps = tx.QueryOne("SELECT COUNT(*) FROM schema_migrations")->Int(0);
    });
    EXPECT_EQ(players, 1);
    // One row per migration: the one inserted by hand plus one for each step Open applied. A step
    // run or recorded twice would change the count.
    EXPECT_EQ(steps, std::int64_t(SchemaMigrations().size()));
}

TEST_F(SqliteStorageTest, ADatabaseFromANewerServerIsRefusedUntouched) {
    {
        auto storage = SqliteStorage::Open(File());
        // Version 999 marks the file as newer for as long as LatestSchemaVersion stays below it.
        ASSERT_TRUE(storage->Run(TxKind::Write, "test", [](StorageTx& tx) {
            tx.Exec("INSERT INTO schema_migrations (version, name, applied_at) VALUES (999, 'future', 0)");
        }));
    }
    // Capturing starts after the setup, so the expected error can only come from the second open.
    Log::Capture log;
    auto storage = SqliteStorage::Open(File());
    EXPECT_FALSE(storage->Ready());
    EXPECT_NE(storage->Reason().find("newer"), std::string::npos) << storage->Reason();
    // The callback does nothing, so a false result shows that Run itself refuses when the storage
    // is not ready.
    EXPECT_FALSE(storage->Run(TxKind::Read, "test", [](StorageTx&) {}));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[Storage] Cannot use the database"));
}

TEST_F(SqliteStorageTest, ADamagedFileIsReportedAndNeverReplaced) {
    fs::create_directories(File().parent_path());
    {
        auto storage = SqliteStorage::Open(File());
        ASSERT_TRUE(storage->Ready());
    }
    // Scribble over the pages after the header: the tables' pages no longer read.
    std::string bytes = Bytes(File());
    // Guarantees that more than 4096 bytes lie beyond the part kept, so the scribbling below
    // really hits something.
    ASSERT_GT(bytes.size(), 8192u);
    // The first 4096 bytes stay, so the file still begins as an SQLite database. The rest becomes
    // a fixed pattern: index 4096 gives 28672, whose low byte is 0, and 4097 gives 7.
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    // The temporary stream is destroyed at the end of the statement, which flushes the bytes
    // before the file is opened again.
    std::ofstream(File(), std::ios::binary | std::ios::trunc) << bytes;

    Log::Capture log;
    auto storage = SqliteStorage::Open(File());
    EXPECT_FALSE(storage->Ready());
    EXPECT_NE(storage->Reason().find("damaged"), std::string::npos) << storage->Reason();
    EXPECT_FALSE(storage->Run(TxKind::Write, "test", [](StorageTx& tx) { tx.Exec("DELETE FROM settings"); }));
    // Neither the failed open nor the refused DELETE may change a single byte, so the owner can
    // still try to recover the file.
    EXPECT_EQ(Bytes(File()), bytes);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "the database is unavailable"));
}

TEST_F(SqliteStorageTest, WorkThatFailsOrRefusesLeavesNothingBehind) {
    auto storage = SqliteStorage::Open(File());
    Log::Capture log;
    const auto put = [](StorageTx& tx, const char* key) {
        tx.Exec("INSERT INTO settings (key, value) VALUES (?, 'x')", {std::string(key)});
    };
    // A failing statement after a write: the write goes too.
    EXPECT_FALSE(storage->Run(TxKind::Write, "test", [&](StorageTx& tx) {
        put(tx, "a");
        tx.Exec("INSERT INTO no_such_table VALUES (1)");
    }));
    // RollbackAtEnd is a choice and not a failure: Run answers true although nothing is kept.
    EXPECT_TRUE(storage->Run(TxKind::Write, "test", [&](StorageTx& tx) {
        put(tx, "b");
        tx.RollbackAtEnd();
    }));
    // An exception that is not a storage failure is rolled back too, but it reaches the caller
    // instead of turning into false.
    EXPECT_THROW(storage->Run(TxKind::Write, "test", [&](StorageTx& tx) {
        put(tx, "c");
        throw std::logic_error("bug");
    }), std::logic_error);
    // A wrong parameter count is a failure, not a silent NULL.
    EXPECT_FALSE(storage->Run(TxKind::Write, "test", [&](StorageTx& tx) {
        tx.Exec("INSERT INTO settings (key, value) VALUES (?, ?)", {std::string("d")});
    }));
    // Starts at -1 so that a read that never ran cannot pass for an empty table. Keys a, b, c and
    // d must all be gone.
    std::int64_t rows = -1;
    storage->Run(TxKind::Read, "test", [&](StorageTx& tx) { rows = tx.QueryOne("SELECT COUNT(*) FROM settings")->Int(0); });
    EXPECT_EQ(rows, 0);
}

TEST_F(SqliteStorageTest, ConcurrentWritersLoseNoUpdate) {
    auto storage = SqliteStorage::Open(File(), {SqliteSync::Normal});
    ASSERT_TRUE(storage->Run(TxKind::Write, "test", [](StorageTx& tx) {
        tx.Exec("INSERT INTO settings (key, value) VALUES ('n', '0')");
    }));
    constexpr int kThreads = 8, kEach = 100;
    std::vector<std::thread> threads;
    // Atomic because all eight threads may count a failure at the same time.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // Read, then write from what was read: only safe when the transaction holds the lock.
                const bool ok = storage->Run(TxKind::Write, "test", [](StorageTx& tx) {
                    // If two writers could both read 41, both would write 42 and one step would be
                    // lost. The total of 800 is reached only if each read sees the previous
                    // commit.
                    const auto n = std::stoll(tx.QueryOne("SELECT value FROM settings WHERE key = 'n'")->Text(0));
                    tx.Exec("UPDATE settings SET value = ? WHERE key = 'n'", {std::to_string(n + 1)});
                });
                if (!ok) ++failures;
            }
        });
    for (auto& thread : threads) thread.join();
    std::string total;
    storage->Run(TxKind::Read, "test", [&](StorageTx& tx) {
        total = tx.QueryOne("SELECT value FROM settings WHERE key = 'n'")->Text(0);
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(total, std::to_string(kThreads * kEach));
}

// Writes that arrive together share a transaction: each must still stand or fall alone, and
// each answer must come after its write is committed (a new read sees it).
TEST_F(SqliteStorageTest, WritesCommittedTogetherStandOrFallAlone) {
    auto storage = SqliteStorage::Open(File());
    ASSERT_TRUE(storage->Ready()) << storage->Reason();
    Log::Capture log;
    enum class Kind { Writes, Fails, Refuses, Throws };
    constexpr int kThreads = 12, kEach = 40;
    std::atomic<int> unexpected{0}, unseen{0};
    std::vector<std::thread> threads;
    // The thread takes its own copy of t, since the loop moves on while the thread runs.
    // Everything else is captured by reference and stays alive until the joins.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Neighbouring threads get different kinds at the same step, so good and bad work
                // arrive side by side. For t = 5 and i = 2, 7 % 4 is 3, which is Throws.
                const Kind kind = Kind((t + i) % 4);
                const std::string key = std::to_string(t) + "-" + std::to_string(i);
                bool ok = false, threw = false;
                try {
                    ok = storage->Run(TxKind::Write, "test", [&](StorageTx& tx) {
                        tx.Exec("INSERT INTO settings (key, value) VALUES (?, 'x')", {key});
                        if (kind == Kind::Fails) tx.Exec("INSERT INTO no_such_table VALUES (1)");
                        if (kind == Kind::Refuses) tx.RollbackAtEnd();
                        if (kind == Kind::Throws) throw std::logic_error("bug");
                    });
                } catch (const std::logic_error&) {
                    threw = true;
                }
                // Refuses counts as success here for the same reason as above: asking for a
                // rollback is not an error.
                const bool expectedOk = kind == Kind::Writes || kind == Kind::Refuses;
                if (ok != expectedOk || threw != (kind == Kind::Throws)) ++unexpected;
                bool seen = false;
                // Runs straight after the write was answered, with no wait, so a result returned
                // before its commit would show up as a missing key.
                storage->Run(TxKind::Read, "test", [&](StorageTx& tx) {
                    seen = tx.QueryOne("SELECT 1 FROM settings WHERE key = ?", {key}).has_value();
                });
                if (seen != (kind == Kind::Writes)) ++unseen;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(unseen, 0);
    std::int64_t rows = -1;
    storage->Run(TxKind::Read, "test", [&](StorageTx& tx) { rows = tx.QueryOne("SELECT COUNT(*) FROM settings")->Int(0); });
    // Over 40 steps each thread goes through each kind 10 times, so 12 threads leave 120 rows, all
    // from Writes.
    EXPECT_EQ(rows, kThreads * kEach / 4);
}

}  // namespace
}  // namespace Tessary::Server
