/*
 * Runs transactions on one SQLite file over a bounded pool of connections. Open checks the file,
 * turns on write-ahead logging where it can write, migrates the schema and hands back a storage
 * object even when one of these fails; Run then refuses work because usable_ is not set. Reads,
 * and writes without full sync, each get a transaction of their own in RunAlone. Fully synced
 * writes queue in RunWrite, and one of the waiting threads runs a batch of them through RunGroup
 * under a single commit. mutex_ guards the pool, groupMutex_ the write queue, and writer_ lets one
 * RunAlone write through at a time.
 */
#include "storage_sqlite.h"

#include <sys/statvfs.h>

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>
#include <unordered_map>

#include "platform/log.h"
#include "storage_schema.h"

namespace Tessary::Server {

namespace {

// With a handle the text is that of the latest failed call on the connection, so it must be taken
// before another SQLite call replaces it. Without one, only the general text for the code is
// available.
std::string ErrorText(sqlite3* db, int rc) {
    return fmt::format("{} (code {})", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

// Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and
// 779 & 0xff gives 11, SQLITE_CORRUPT.
bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace

// One database handle with the statements prepared on it. The pool or the one running transaction
// owns it, so the cache needs no lock.
struct SqliteStorage::Connection {
    sqlite3* db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements;

    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while any statement is left, and
    // the handle would stay open.
    ~Connection() {
        for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
        if (db) sqlite3_close(db);
    }

    [[noreturn]] void Fail(int rc, std::string_view doing) const {
        throw StorageError(fmt::format("{}: {}", doing, ErrorText(db, rc)));
    }

    void Run(const char* sql) {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) Fail(rc, sql);
    }

    // Looks the statement up by its exact SQL text and prepares it on first use. The cache keeps
    // ownership, so callers reset a statement and do not finalize it. Entries stay as long as the
    // connection, so changing values belong in parameters; written into the SQL they would add an
    // entry for each value.
    sqlite3_stmt* Prepare(std::string_view sql) {
        auto found = statements.find(std::string(sql));
        if (found != statements.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        const int rc =
            sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(statement);
            Fail(rc, "prepare");
        }
        statements.emplace(std::string(sql), statement);
        return statement;
    }
};

namespace {

// Runs statements inside a transaction that its creator has already begun and will end. It only
// borrows the connection and must not outlive it.
class SqliteTx final : public StorageTx {
public:
    explicit SqliteTx(SqliteStorage::Connection& connection) : c(connection) {}

    // Copies the whole result before the statement is reset, because SQLite's column pointers are
    // good only until the next step or reset.
    std::vector<SqlRow> Query(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* statement = Bound(sql, params);
        std::vector<SqlRow> rows;
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) Failed(statement, rc);
            const int count = sqlite3_column_count(statement);
            std::vector<std::optional<std::string>> columns;
            columns.reserve(std::size_t(count));
            for (int i = 0; i < count; ++i) {
                // NULL becomes an empty optional, which keeps it apart from a zero-length value,
                // stored below as an empty string.
                if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                    columns.emplace_back();
                    continue;
                }
                // Asking for the blob first and its size second is the order SQLite wants, as the
                // first call may convert the value. An integer 42 arrives as the two characters
                // "42". For a zero-length blob the pointer is null although the column is not
                // NULL.
                const void* data = sqlite3_column_blob(statement, i);
                const int size = sqlite3_column_bytes(statement, i);
                columns.emplace_back(data ? std::string(static_cast<const char*>(data), std::size_t(size))
                                          : std::string());
            }
            rows.emplace_back(std::move(columns));
        }
        Finish(statement);
        return rows;
    }

    std::int64_t Exec(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* statement = Bound(sql, params);
        int rc;
        // Rows a statement returns are dropped, but it must be stepped to the end to take full
        // effect. The count returned below is that of the latest INSERT, UPDATE or DELETE on the
        // connection, so it says nothing after a CREATE TABLE.
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) Failed(statement, rc);
        Finish(statement);
        return sqlite3_changes64(c.db);
    }

private:
    // Binds the parameters in order, counting from 1 as SQLite does. The count is compared first
    // because SQLite would silently read a parameter left unbound as NULL. SQLITE_TRANSIENT makes
    // SQLite copy text and bytes, so the caller's values need not outlive the call.
    sqlite3_stmt* Bound(std::string_view sql, const SqlParams& params) {
        sqlite3_stmt* statement = c.Prepare(sql);
        if (std::size_t(sqlite3_bind_parameter_count(statement)) != params.size())
            throw StorageError(fmt::format("statement takes {} parameters, {} given",
                                           sqlite3_bind_parameter_count(statement), params.size()));
        int index = 1;
        for (const SqlValue& value : params) {
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::nullptr_t>(value)) {
                rc = sqlite3_bind_null(statement, index);
            } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
                rc = sqlite3_bind_int64(statement, index, *number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else {
                const std::string& bytes = std::get<SqlBytes>(value).bytes;
                rc = sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) Failed(statement, rc);
            ++index;
        }
        return statement;
    }

    // A stepped statement must be reset before it can be bound again, and a reset alone keeps the
    // old bindings, with their copies of text and bytes, in the cached statement.
    static void Finish(sqlite3_stmt* statement) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }

    // The message is built before the reset, which can itself change the connection's error text.
    [[noreturn]] void Failed(sqlite3_stmt* statement, int rc) {
        const std::string message = ErrorText(c.db, rc);
        Finish(statement);
        throw StorageError(message);
    }

    SqliteStorage::Connection& c;
};

// Asks about the folder, since the file itself may not exist yet. If the call fails, the mount
// counts as writable.
bool OnReadOnlyMount(const std::filesystem::path& file) {
    struct statvfs info{};
    return ::statvfs(file.parent_path().c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

// "file:" and the path with what a URI would read otherwise escaped, read as never changing.
std::string ImmutableUri(const std::filesystem::path& file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char ch : file.string()) {
        const auto c = static_cast<unsigned char>(ch);
        // "/data/a b#1.db" becomes "file:/data/a%20b%231.db?immutable=1". Left as it is, the '#'
        // would end the path and '?' would start the parameters.
        if (c == '%' || c == '?' || c == '#' || c <= 0x20 || c >= 0x7F) {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        } else {
            uri += ch;
        }
    }
    // With immutable=1 SQLite takes no locks and looks for no changes, so it need not create the
    // helper files that a read-only mount would refuse.
    return uri + "?immutable=1";
}

}  // namespace

SqliteStorage::SqliteStorage(std::filesystem::path file, SqliteOptions options)
    : file_(std::move(file)), options_(options) {}

// open_ counts lent and idle connections alike, so the two are equal only once each lent one is
// back. A connection that is never released would block here for good.
SqliteStorage::~SqliteStorage() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return idle_.size() == open_; });
    idle_.clear();
}

std::unique_ptr<SqliteStorage> SqliteStorage::Open(const std::filesystem::path& requested, SqliteOptions options) {
    std::error_code ec;
    // The pool opens further connections later, so the path must not depend on the working
    // directory at that time.
    std::filesystem::path file = std::filesystem::absolute(requested, ec);
    if (ec) file = requested;
    std::unique_ptr<SqliteStorage> storage(new SqliteStorage(file, options));
    auto unusable = [&](std::string why) {
        storage->reason_ = std::move(why);
        Log::Error("[Storage] Cannot use the database \"{}\": {}. Requests that need it will fail.", file.string(),
                   storage->reason_);
        return std::move(storage);
    };

    if (file.empty()) return unusable("no file name");
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return unusable("cannot create its folder: " + ec.message());
    }
    if (std::filesystem::is_directory(file, ec)) return unusable("it is a folder");
    // Must be set before the first Acquire, which picks the way of opening the file by it.
    storage->readOnlyMount_ = OnReadOnlyMount(file);
    if (storage->readOnlyMount_ && !std::filesystem::exists(file, ec)) return unusable("it is missing on a read-only file system");

    std::string error;
    // Borrowed directly from the pool, because Run refuses everything until usable_ is set.
    auto setup = storage->Acquire(error);
    if (!setup) return unusable(error);

    // Reading every page finds foreign bytes and damaged pages before any request does.
    std::string verdict;
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(setup->db, "PRAGMA quick_check", -1, &check, nullptr);
    // The first row is either "ok" or the first problem found, so one step is enough. A row turns
    // rc into SQLITE_OK; any other outcome, even SQLITE_DONE without a row, stays an error for the
    // test below.
    if (rc == SQLITE_OK && (rc = sqlite3_step(check)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        verdict = text ? text : "";
        rc = SQLITE_OK;
    }
    const std::string checkError = ErrorText(setup->db, rc);
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) {
        storage->Release(std::move(setup));
        return unusable(IsDamage(rc) ? "it is damaged or not a database: " + checkError : checkError);
    }
    if (verdict != "ok") {
        std::replace(verdict.begin(), verdict.end(), '\n', ' ');
        storage->Release(std::move(setup));
        return unusable("it is damaged: " + verdict.substr(0, 300));
    }

    // SQLite falls back to read-only when the file's permissions forbid writing, so this can be
    // true on a writable mount too. The switch to the write-ahead log is then skipped, as it has
    // to write to the file.
    const bool readOnly = sqlite3_db_readonly(setup->db, "main") == 1;
    if (readOnly) {
        Log::Error("[Storage] The database \"{}\" is read-only: reads are served, every write fails", file.string());
    } else {
        // The journal mode is stored in the database file, so connections opened later need not
        // set it again.
        rc = sqlite3_exec(setup->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = ErrorText(setup->db, rc);
            storage->Release(std::move(setup));
            return unusable("cannot switch to the write-ahead log: " + why);
        }
    }
    // Given back before the migration, whose Run calls borrow their own. With maxConnections at 1,
    // keeping this one would make them wait forever.
    storage->Release(std::move(setup));

    // MigrateSchema works through Run, so usable_ has to be set before it and taken back if it
    // fails. ready_ follows only once the schema is in place.
    storage->usable_ = true;
    const std::string migrated = MigrateSchema(*storage);
    if (!migrated.empty()) {
        storage->usable_ = false;
        return unusable(migrated);
    }
    storage->Run(TxKind::Read, "schema version", [&](StorageTx& tx) {
        if (auto row = tx.QueryOne("SELECT MAX(version) FROM schema_migrations"))
            storage->schemaVersion_ = int(row->Int(0));
    });
    storage->ready_ = true;
    Log::Info("[Storage] Database \"{}\" at schema {} ({} sync)", file.string(), storage->schemaVersion_,
              options.sync == SqliteSync::Full ? "full" : "normal");
    return storage;
}

std::string SqliteStorage::TypeName(std::string_view portable) const {
    if (portable == "BLOB") return "BLOB";
    return std::string(portable);
}

bool SqliteStorage::HasTable(StorageTx& tx, std::string_view name) const {
    return tx.QueryOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(name)})
        .has_value();
}

// Takes the idle connection returned last, or opens a new one while fewer than maxConnections
// exist, or else waits without a time limit. Returns null with error filled in when opening fails.
std::unique_ptr<SqliteStorage::Connection> SqliteStorage::Acquire(std::string& error) {
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return !idle_.empty() || open_ < options_.maxConnections; });
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
        // The place is taken under the lock but the file is opened outside it, so a slow open
        // holds up nobody and threads opening together still cannot pass the bound. A failed open
        // gives the place back and wakes the waiters.
        ++open_;
    }
    auto connection = std::make_unique<Connection>();
    auto failed = [&](int rc, std::string_view doing) {
        error = fmt::format("{}{}: {}", IsDamage(rc) ? "it is damaged or not a database: " : "", doing,
                            ErrorText(connection->db, rc));
        connection.reset();
        std::lock_guard lock(mutex_);
        --open_;
        released_.notify_all();
        return nullptr;
    };
    // Each connection is used by one thread at a time, so SQLite's own locking is not needed.
    int rc = readOnlyMount_ ? sqlite3_open_v2(ImmutableUri(file_).c_str(), &connection->db,
                                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
                            : sqlite3_open_v2(file_.c_str(), &connection->db,
                                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return failed(rc, "open");
    sqlite3_extended_result_codes(connection->db, 1);
    sqlite3_busy_timeout(connection->db, options_.busyTimeoutMs);
    const char* sync = options_.sync == SqliteSync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
    if ((rc = sqlite3_exec(connection->db, sync, nullptr, nullptr, nullptr)) != SQLITE_OK) return failed(rc, sync);
    // SQLite keeps this setting per connection and normally starts with it off. Without it on each
    // one, the REFERENCES clauses of the schema would not be enforced.
    if ((rc = sqlite3_exec(connection->db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return failed(rc, "foreign keys");
    return connection;
}

// A null connection gives up its place in the pool. All waiters are woken because Acquire and the
// destructor wait on the same variable for different conditions.
void SqliteStorage::Release(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    if (connection) {
        idle_.push_back(std::move(connection));
    } else {
        --open_;
    }
    released_.notify_all();
}

// False means the storage failed. A rollback that the work itself asked for still returns true.
bool SqliteStorage::Run(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work) {
    if (!usable_) {
        Log::Error("[Storage] {}: the database is unavailable ({})", what, reason_);
        return false;
    }
    return RunUnchecked(kind, what, work);
}

bool SqliteStorage::RunUnchecked(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work) {
    // A commit that is not synced costs little: there a write is its own transaction, and is
    // not kept waiting for the others of a group.
    if (kind == TxKind::Write && options_.sync == SqliteSync::Full) return RunWrite(what, work);
    return RunAlone(kind, what, work);
}

// The connection is taken before the writer lock, so the thread holding writer_ never waits for
// the pool. The work must not start another write through this storage, which would wait for the
// lock its own thread holds.
bool SqliteStorage::RunAlone(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work) {
    std::string error;
    auto connection = Acquire(error);
    if (!connection) {
        Log::Error("[Storage] {}: cannot open the database: {}", what, error);
        return false;
    }
    // SQLite has one writer at a time. Writers of this process queue here instead of in
    // SQLite's busy handler, which sleeps in steps of up to 100 ms; other processes still
    // meet the busy time-out.
    std::unique_lock<std::mutex> writing(writer_, std::defer_lock);
    if (kind == TxKind::Write) writing.lock();
    bool open = false;
    try {
        // IMMEDIATE takes the write lock at the start. A plain BEGIN takes it at the first write,
        // which can fail if another connection has written since this transaction first read.
        connection->Run(kind == TxKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
        open = true;
        SqliteTx tx(*connection);
        work(tx);
        // open is still true if COMMIT throws, so the handler below rolls back. If BEGIN failed it
        // is false and there is nothing to undo.
        connection->Run(tx.RollbackRequested() ? "ROLLBACK" : "COMMIT");
        open = false;
        Release(std::move(connection));
        return true;
    } catch (const StorageError& e) {
        if (open) sqlite3_exec(connection->db, "ROLLBACK", nullptr, nullptr, nullptr);
        Log::Error("[Storage] {}: {}", what, e.what());
        Release(std::move(connection));
        return false;
    } catch (...) {
        // Exceptions other than StorageError belong to the caller: the transaction is undone, the
        // connection returned, and the exception passed on.
        if (open) sqlite3_exec(connection->db, "ROLLBACK", nullptr, nullptr, nullptr);
        Release(std::move(connection));
        throw;
    }
}

// One queued write. It lives on the stack of the thread in RunWrite, which does not return before
// finished is set, so the pointers in the queue and the group stay valid until then. The leader
// fills in ok and thrown before it sets finished.
struct SqliteStorage::Pending {
    std::string_view what;
    const std::function<void(StorageTx&)>* work = nullptr;
    bool finished = false;  // under groupMutex_
    bool ok = false;
    std::exception_ptr thrown;
};

namespace {

// Enough writes in one transaction that a steady stream still commits now and then.
constexpr std::size_t kMaxGroup = 128;

}  // namespace

// Each write runs in a savepoint inside a shared transaction. If B of A, B and C fails by itself,
// only B is undone and A and C commit. If B's error makes SQLite drop the whole transaction, A is
// reported as failed too and C begins a new one.
void SqliteStorage::RunGroup(const std::vector<Pending*>& group) {
    std::string error;
    auto connection = Acquire(error);
    if (!connection) {
        for (Pending* p : group) Log::Error("[Storage] {}: cannot open the database: {}", p->what, error);
        return;
    }
    sqlite3* db = connection->db;
    // Writes in the open transaction that went through, answered once it commits.
    std::vector<Pending*> members;
    bool open = false;
    auto fail = [&](std::string_view why) {
        for (Pending* p : members) {
            p->ok = false;
            Log::Error("[Storage] {}: {}", p->what, why);
        }
        members.clear();
    };
    for (Pending* p : group) {
        if (!open) {
            const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // Only this write fails; the next one in the group tries to begin again.
            if (rc != SQLITE_OK) {
                Log::Error("[Storage] {}: BEGIN IMMEDIATE: {}", p->what, ErrorText(db, rc));
                continue;
            }
            open = true;
        }
        try {
            connection->Run("SAVEPOINT write");
            SqliteTx tx(*connection);
            (*p->work)(tx);
            // ROLLBACK TO undoes the changes but leaves the savepoint in place, so RELEASE has to
            // follow.
            connection->Run(tx.RollbackRequested() ? "ROLLBACK TO write; RELEASE write" : "RELEASE write");
            // Provisional until the commit: being in members lets fail take the success back.
            p->ok = true;
            members.push_back(p);
            continue;
        } catch (const StorageError& e) {
            Log::Error("[Storage] {}: {}", p->what, e.what());
        } catch (...) {
            // Kept for the thread that queued this write, so that one work's exception does not
            // stop the rest of the group.
            p->thrown = std::current_exception();
        }
        // Undo this write alone; SQLite rolls the whole transaction back on some errors (a full
        // disk, an I/O error), and then the writes before it in the group are gone too.
        if (sqlite3_get_autocommit(db) ||
            sqlite3_exec(db, "ROLLBACK TO write; RELEASE write", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Autocommit being on means that no transaction is open any more and a ROLLBACK would
            // only give an error.
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            open = false;
            fail("rolled back with a write it shared a transaction with");
        }
    }
    if (open) {
        // The whole group is synced by this one commit, so its writes succeed or fail here
        // together. A failed COMMIT can leave the transaction open, hence the check before the
        // ROLLBACK.
        const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = "commit: " + ErrorText(db, rc);
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            fail(why);
        }
    }
    Release(std::move(connection));
}

// If A comes alone, it leads a group of one. B and C arrive meanwhile, queue and sleep; when A's
// group ends, whichever wakes first takes both, and the other finds its write finished. The work
// must not start another write through this storage, as it would wait for the group it runs in.
bool SqliteStorage::RunWrite(std::string_view what, const std::function<void(StorageTx&)>& work) {
    // As in RunAlone, writers queue here rather than in SQLite's busy handler. Whoever finds no
    // group running runs the next one, its own write among them, so the writes run back to
    // back on one thread.
    Pending mine;
    mine.what = what;
    mine.work = &work;
    std::unique_lock lock(groupMutex_);
    waiting_.push_back(&mine);
    while (!mine.finished) {
        if (leading_) {
            groupEnded_.wait(lock);
            continue;
        }
        leading_ = true;
        std::vector<Pending*> group;
        // With 130 writes waiting, the first 128 are taken and 2 stay queued. A leader whose own
        // write is among those 2 goes round the loop again.
        if (waiting_.size() <= kMaxGroup) {
            group.swap(waiting_);
        } else {
            group.assign(waiting_.begin(), waiting_.begin() + kMaxGroup);
            waiting_.erase(waiting_.begin(), waiting_.begin() + kMaxGroup);
        }
        // Unlocked while the group runs, so that new writes can queue up and form the next one.
        lock.unlock();
        try {
            RunGroup(group);
        } catch (...) {
            // Only an allocation can throw here; nobody may be left waiting for a group.
            for (Pending* p : group)
                if (!p->thrown) p->thrown = std::current_exception();
        }
        lock.lock();
        // Set under the lock and before the wake-up, so each owner sees its result when it wakes.
        // After the unlock the owners may return, and the pointers in group must not be used
        // again.
        for (Pending* p : group) p->finished = true;
        leading_ = false;
        groupEnded_.notify_all();
    }
    lock.unlock();
    // Rethrown on the thread that asked for the write, so callers see the same exceptions as from
    // RunAlone.
    if (mine.thrown) std::rethrow_exception(mine.thrown);
    return mine.ok;
}

}  // namespace Tessary::Server
