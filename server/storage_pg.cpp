#include "storage_pg.h"

#include <libpq-fe.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>
#include <unordered_map>

#include "platform/log.h"
#include "storage_schema.h"

namespace Tessary::Server {

namespace {

constexpr Oid kByteaOid = 17;
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;

// Both halves of the schema lock's key; the second is the schema, so databases that keep
// several schemas migrate each on its own.
constexpr const char* kLockSql = "SELECT pg_advisory_lock(1196379982, hashtext(COALESCE(current_schema(), '')))";
// Must name the same key as kLockSql and run on the same connection, since a session's advisory
// lock can only be released by that session.
constexpr const char* kUnlockSql = "SELECT pg_advisory_unlock(1196379982, hashtext(COALESCE(current_schema(), '')))";

// Counted from the end of a failed Prepare, so an outage does not make each request pay for a
// connection attempt.
constexpr auto kRetryPause = std::chrono::seconds(2);

// Set while this thread brings a storage's schema up to date, so its own transactions pass.
thread_local const PgStorage* tPreparing = nullptr;

struct ResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// libpq ends its messages with a newline and may send several lines: "a\nb\n" becomes "a b", one
// log line.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The primary message and SQLSTATE only: the detail lines may quote the values of a row.
std::string ErrorText(PGconn* conn, const PGresult* result) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (primary) return fmt::format("{} (SQLSTATE {})", OneLine(primary), state ? state : "?");
    return OneLine(conn ? PQerrorMessage(conn) : "no connection");
}

// A StorageError that keeps the SQLSTATE, so RunOnce can tell what a rerun may cure; its handler
// must stand before the one for StorageError.
class PgError : public StorageError {
public:
    PgError(std::string message, std::string state) : StorageError(std::move(message)), state(std::move(state)) {}
    // Another transaction wrote the same row first (or a deadlock): sound to run again.
    bool Conflict() const { return state == "40001" || state == "40P01"; }
    // A unique key another transaction took meanwhile: run again, it finds that row.
    bool Duplicate() const { return state == "23505"; }
    // Empty when the result carried no code, as when the connection broke; then neither test above
    // holds and the work is not rerun.
    std::string state;
};

// Copies the message and code into the exception, so the result and the connection may go while it
// unwinds.
[[noreturn]] void Fail(PGconn* conn, const PGresult* result, std::string_view doing) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    throw PgError(fmt::format("{}: {}", doing, ErrorText(conn, result)), state ? state : "");
}

// '?' placeholders as $1, $2, ...; a '?' in a quoted literal, a quoted name or a comment stays.
std::string Numbered(std::string_view sql, std::size_t& count) {
    std::string out;
    out.reserve(sql.size() + 16);
    count = 0;
    // For example "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2" with count
    // 2. Each skipped stretch sets i to its last character, because the loop then steps past it.
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            const std::size_t end = sql.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 1;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;  // a doubled quote is two literals side by side: the same text
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const std::size_t end = sql.find('\n', i);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            out.append(sql.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '?') {
            out += fmt::format("${}", ++count);
        } else {
            out += c;
        }
    }
    return out;
}

// One letter per kind of parameter: it goes into the key of the prepared statement and picks the
// type declared to the server.
char TypeCode(const SqlValue& value) {
    if (std::holds_alternative<std::nullptr_t>(value)) return 'n';
    if (std::holds_alternative<std::int64_t>(value)) return 'i';
    if (std::holds_alternative<std::string>(value)) return 't';
    return 'b';
}

}  // namespace

// One session with the server. Prepared statements belong to the session and outlive a rollback,
// so their names are kept here and go when the connection closes.
struct PgStorage::Connection {
    PGconn* conn = nullptr;
    bool pooled = false;  // came back from an earlier transaction (may have died since)
    std::unordered_map<std::string, std::string> prepared;  // statement and parameter types -> name

    ~Connection() {
        if (conn) PQfinish(conn);
    }
    // PQstatus reports what libpq last saw and sends nothing, so a connection that died while idle
    // looks healthy until the next statement fails.
    bool Healthy() const { return conn && PQstatus(conn) == CONNECTION_OK; }
    bool Idle() const { return Healthy() && PQtransactionStatus(conn) == PQTRANS_IDLE; }

    // The result may be null when memory runs out; PQresultStatus reads null as a fatal error, so
    // checking the status covers that too.
    Result Exec(const char* sql) { return Result(PQexec(conn, sql)); }
    void Rollback() {
        // The answer is not checked: if the rollback fails, Release finds the connection not idle
        // and closes it.
        if (Healthy() && PQtransactionStatus(conn) != PQTRANS_IDLE) Exec("ROLLBACK");
    }
};

namespace {

class PgTx final : public StorageTx {
public:
    explicit PgTx(PgStorage::Connection& connection) : c(connection) {}

    std::vector<SqlRow> Query(std::string_view sql, const SqlParams& params) override {
        const Result result = Execute(sql, params);
        std::vector<SqlRow> rows;
        const int count = PQntuples(result.get());
        const int width = PQnfields(result.get());
        rows.reserve(std::size_t(count));
        for (int r = 0; r < count; ++r) {
            std::vector<std::optional<std::string>> columns;
            columns.reserve(std::size_t(width));
            for (int f = 0; f < width; ++f) {
                // Asked first because PQgetvalue gives an empty string for null, which would look
                // the same as empty text.
                if (PQgetisnull(result.get(), r, f)) {
                    columns.emplace_back();
                    continue;
                }
                const char* text = PQgetvalue(result.get(), r, f);
                const Oid type = PQftype(result.get(), f);
                if (type == kByteaOid) {
                    std::size_t size = 0;
                    // Results come in text form, where bytes are escaped. The size is needed
                    // because the decoded bytes may hold zeros, and the buffer is libpq's, to be
                    // freed with PQfreemem.
                    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
                    if (!raw) throw StorageError("cannot decode a bytes column");
                    columns.emplace_back(std::string(reinterpret_cast<const char*>(raw), size));
                    PQfreemem(raw);
                } else if (type == kBoolOid) {
                    columns.emplace_back(std::string(text[0] == 't' ? "1" : "0"));  // as SQLite answers
                } else {
                    columns.emplace_back(std::string(text, std::size_t(PQgetlength(result.get(), r, f))));
                }
            }
            rows.emplace_back(std::move(columns));
        }
        return rows;
    }

    std::int64_t Exec(std::string_view sql, const SqlParams& params) override {
        const Result result = Execute(sql, params);
        // The count comes as text, and is empty for a command that has none, which gives 0.
        const char* changed = PQcmdTuples(result.get());
        return changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
    }

private:
    // Prepares a statement the first time this connection meets it with these parameter types,
    // then runs it by name with the values sent apart from the SQL.
    Result Execute(std::string_view sql, const SqlParams& params) {
        std::string key(sql);
        key += '\x1f';
        // The same SQL with an integer and with a null gets two entries ('i' and 'n'), because the
        // types declared when preparing differ.
        for (const SqlValue& value : params) key += TypeCode(value);
        auto found = c.prepared.find(key);
        if (found == c.prepared.end()) {
            std::size_t count = 0;
            const std::string numbered = Numbered(sql, count);
            if (count != params.size())
                throw StorageError(fmt::format("statement takes {} parameters, {} given", count, params.size()));
            // Integers and bytes are typed; text is left for the statement to type, as SQLite does.
            std::vector<Oid> types;
            for (const SqlValue& value : params)
                types.push_back(TypeCode(value) == 'i' ? kInt8Oid : TypeCode(value) == 'b' ? kByteaOid : 0);
            // Entries are only added, so names do not repeat within a connection: g1, g2 and so
            // on. A failed prepare adds nothing and leaves its name free for the next.
            const std::string name = fmt::format("g{}", c.prepared.size() + 1);
            const Result prepared(PQprepare(c.conn, name.c_str(), numbered.c_str(), int(types.size()), types.data()));
            if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) Fail(c.conn, prepared.get(), "prepare");
            found = c.prepared.emplace(std::move(key), name).first;
        }

        std::vector<std::string> numbers;
        // values points into these strings, and a short string keeps its characters inside itself.
        // Without the reserve, growing the vector would move them and leave the earlier pointers
        // dangling.
        numbers.reserve(params.size());
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const SqlValue& value : params) {
            // A null parameter matches none of the branches and is sent as a null pointer, which
            // libpq takes as SQL NULL. Empty bytes keep a pointer that is not null, so they arrive
            // as an empty value.
            int length = 0, format = 0;
            const char* data = nullptr;
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                numbers.push_back(std::to_string(*number));
                data = numbers.back().c_str();
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                // Text goes as a C string: a NUL inside would cut it short, so it never goes.
                if (text->find('\0') != std::string::npos) throw StorageError("a text parameter holds a NUL character");
                data = text->c_str();
            } else if (const auto* bytes = std::get_if<SqlBytes>(&value)) {
                data = bytes->bytes.data();
                length = int(bytes->bytes.size());
                // Bytes go in binary form, the one case where libpq reads the length; text
                // parameters end at their NUL.
                format = 1;
            }
            values.push_back(data);
            lengths.push_back(length);
            formats.push_back(format);
        }
        // The closing 0 asks for results in text form, which the decoding in Query depends on.
        Result result(PQexecPrepared(c.conn, found->second.c_str(), int(values.size()), values.data(), lengths.data(),
                                     formats.data(), 0));
        const ExecStatusType status = PQresultStatus(result.get());
        // Rows and a plain completion both count as success, so Exec may also run a statement that
        // returns rows.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) Fail(c.conn, result.get(), "statement");
        return result;
    }

    PgStorage::Connection& c;
};

}  // namespace

PgStorage::PgStorage(std::string url, PgOptions options)
    : url_(std::move(url)), describe_(DescribeUrl(url_)), options_(options) {
    // With a limit of 0 Acquire would wait forever: nothing idle, and no room to open a
    // connection.
    if (options_.maxConnections == 0) options_.maxConnections = 1;
    if (options_.writeAttempts < 1) options_.writeAttempts = 1;
}

PgStorage::~PgStorage() {
    std::unique_lock lock(mutex_);
    // open_ counts the lent connections as well as the idle ones, so equality means that none is
    // still in use.
    released_.wait(lock, [&] { return idle_.size() == open_; });
    idle_.clear();
}

bool PgStorage::IsUrl(std::string_view db) { return db.starts_with("postgresql://") || db.starts_with("postgres://"); }

// Builds the text from the four named parts alone, so a password or another option in the address
// is not carried over. An absent user or port drops its "@" or ":" too.
std::string PgStorage::DescribeUrl(const std::string& url) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    // The parser's message may quote a piece of the address, password included.
    if (error) PQfreemem(error);
    if (!options) return "postgresql://(an address that does not read)";
    std::string user, host, port, dbname;
    // libpq ends the array with an entry whose keyword is null.
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val) continue;
        const std::string_view keyword = option->keyword;
        if (keyword == "user") user = option->val;
        else if (keyword == "host" || (keyword == "hostaddr" && host.empty())) host = option->val;
        else if (keyword == "port") port = option->val;
        else if (keyword == "dbname") dbname = option->val;
    }
    PQconninfoFree(options);
    return fmt::format("postgresql://{}{}{}{}/{}", user, user.empty() ? "" : "@", host, port.empty() ? "" : ":" + port,
                       dbname);
}

std::unique_ptr<PgStorage> PgStorage::Open(const std::string& url, PgOptions options) {
    std::unique_ptr<PgStorage> storage(new PgStorage(url, options));
    // A failure is not passed on: ready_ stays false, the reason is kept, and Run tries again
    // later.
    storage->Prepare();
    return storage;
}

// Works in a fixed order: take the schema lock, migrate, read the version, unlock, and only then
// set ready_. Open calls it before the storage is shared; later calls come from Run under
// prepareMutex_.
bool PgStorage::Prepare() {
    auto unusable = [&](std::string why) {
        {
            // Held for this inner block only, because Reason() below locks the same mutex and
            // would deadlock.
            std::lock_guard lock(stateMutex_);
            reason_ = std::move(why);
            nextTry_ = std::chrono::steady_clock::now() + kRetryPause;
        }
        Log::Error("[Storage] Cannot use the database \"{}\": {}. Requests that need it fail until it can be used.",
                   describe_, Reason());
        return false;
    };

    std::string error;
    // The lock is held by a connection of its own for the whole migration; a process that dies
    // holding it lets go with its connection.
    auto locker = Connect(error);
    if (!locker) return unusable("cannot reach it: " + error);
    // Waits here while another process migrates the same schema.
    const Result locked = locker->Exec(kLockSql);
    if (PQresultStatus(locked.get()) != PGRES_TUPLES_OK)
        return unusable("cannot take the schema lock: " + ErrorText(locker->conn, locked.get()));

    // ready_ is still false, so without this mark the Run below would call Prepare again, and its
    // new connection would wait for the lock that this one holds.
    tPreparing = this;
    std::string migrated = MigrateSchema(*this);
    int version = 0;
    // An empty text from MigrateSchema means success. MAX over an empty table gives one row
    // holding null, which Int reads as version 0.
    if (migrated.empty() && !Run(TxKind::Read, "schema version", [&](StorageTx& tx) {
            if (auto row = tx.QueryOne("SELECT MAX(version) FROM schema_migrations")) version = int(row->Int(0));
        }))
        migrated = "cannot read the schema version";
    tPreparing = nullptr;
    locker->Exec(kUnlockSql);
    if (!migrated.empty()) return unusable(migrated);

    // Stored before ready_, so a thread that sees the storage ready also sees its version.
    schemaVersion_ = version;
    ready_ = true;
    Log::Info("[Storage] Database \"{}\" at schema {} (up to {} connections)", describe_, version,
              options_.maxConnections);
    return true;
}

PgStorage::PoolUse PgStorage::Pool() {
    std::lock_guard lock(mutex_);
    return {open_, static_cast<unsigned>(idle_.size()), options_.maxConnections};
}

// Returns a copy, since a failing Prepare on another thread may replace the text.
std::string PgStorage::Reason() const {
    std::lock_guard lock(stateMutex_);
    return reason_;
}

std::string PgStorage::TypeName(std::string_view portable) const {
    if (portable == "BLOB") return "BYTEA";
    return std::string(portable);
}

bool PgStorage::HasTable(StorageTx& tx, std::string_view name) const {
    return tx.QueryOne("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND tablename = ?",
                       {std::string(name)})
        .has_value();
}

std::unique_ptr<PgStorage::Connection> PgStorage::Connect(std::string& error) const {
    const std::string timeout = std::to_string(options_.connectTimeoutSeconds);
    // Defaults first: what the address names wins over them.
    const char* keys[] = {"connect_timeout", "application_name", "client_encoding", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), "glyphfall-server", "UTF8", url_.c_str(), nullptr};
    auto connection = std::make_unique<Connection>();
    // The 1 makes libpq expand dbname as a whole address; entries after it would override the
    // address, those before it are overridden.
    connection->conn = PQconnectdbParams(keys, values, 1);
    if (!connection->conn) {
        error = "out of memory";
        return nullptr;
    }
    // A failed attempt still gives a connection object, which holds the message; it is copied
    // before the return closes the connection.
    if (PQstatus(connection->conn) != CONNECTION_OK) {
        error = OneLine(PQerrorMessage(connection->conn));
        return nullptr;
    }
    // Notices ("already exists, skipping") are no news for the log.
    PQsetNoticeProcessor(connection->conn, [](void*, const char*) {}, nullptr);
    return connection;
}

// Lends an idle connection or opens a new one, and waits while all are lent out. Null, with error
// set, means that connecting failed. Each connection it returns must go back through Release, or
// its place stays taken.
std::unique_ptr<PgStorage::Connection> PgStorage::Acquire(std::string& error) {
    {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return !idle_.empty() || open_ < options_.maxConnections; });
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
        // The place is taken before connecting, so the limit holds while the mutex is free and a
        // slow connect does not hold up other threads.
        ++open_;
    }
    auto connection = Connect(error);
    if (!connection) {
        std::lock_guard lock(mutex_);
        // Gives the place back, or each failed connect would shrink the pool for good.
        --open_;
        released_.notify_all();
    }
    return connection;
}

void PgStorage::Release(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    // A broken connection, or one still inside a transaction, is closed rather than kept.
    if (connection && connection->Idle()) {
        connection->pooled = true;
        idle_.push_back(std::move(connection));
    } else {
        connection.reset();
        --open_;
    }
    // Acquire and the destructor wait on the same condition for different things, so waking only
    // one thread could pick one that cannot go on.
    released_.notify_all();
}

void PgStorage::OutageBegins(std::string_view what, const std::string& why) {
    if (outage_.exchange(true)) return;
    Log::Error("[Storage] {}: cannot reach the database \"{}\": {}. Requests that need it fail until it is back.",
               what, describe_, why);
}

void PgStorage::OutageEnds() {
    if (outage_.load(std::memory_order_relaxed) && outage_.exchange(false))
        Log::Info("[Storage] The database \"{}\" is reachable again", describe_);
}

bool PgStorage::Run(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work) {
    if (!ready_ && tPreparing != this) {
        // Once in a while a request tries the database again (it may have come up since).
        bool prepared = false;
        std::unique_lock preparing(prepareMutex_, std::try_to_lock);
        if (preparing.owns_lock()) {
            const bool due = [&] {
                std::lock_guard lock(stateMutex_);
                return std::chrono::steady_clock::now() >= nextTry_;
            }();
            prepared = ready_ || (due && Prepare());
        }
        if (!prepared) {
            OutageBegins(what, Reason());
            return false;
        }
    }
    thread_local std::minstd_rand random(std::random_device{}());
    int duplicates = 0;
    for (int attempt = 1;; ++attempt) {
        Retry retry;
        retry.conflict = kind == TxKind::Write && attempt < options_.writeAttempts;
        // A key taken by a racing write shows on the next try; one taken for good keeps failing.
        retry.duplicate = retry.conflict && duplicates < 2;
        switch (RunOnce(kind, what, work, retry)) {
        case Attempt::Done:
            return true;
        case Attempt::Failed:
            return false;
        case Attempt::Duplicate:
            ++duplicates;
            break;
        case Attempt::Again:
            break;
        }
        // Spread the reruns so the writers that collided do not collide again.
        const int spread = 1 << std::min(attempt, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % (unsigned(spread) * 1000)));
    }
}

PgStorage::Attempt PgStorage::RunOnce(TxKind kind, std::string_view what,
                                      const std::function<void(StorageTx&)>& work, Retry retry) {
    const char* begin = kind == TxKind::Write ? "BEGIN ISOLATION LEVEL REPEATABLE READ"
                                              : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    std::unique_ptr<Connection> connection;
    for (;;) {
        std::string error;
        connection = Acquire(error);
        if (!connection) {
            OutageBegins(what, error);
            return Attempt::Failed;
        }
        const Result begun = connection->Exec(begin);
        if (PQresultStatus(begun.get()) == PGRES_COMMAND_OK) break;
        const std::string why = ErrorText(connection->conn, begun.get());
        // A kept connection that broke since its last use (the database restarted): drop it and
        // take the next, before any work ran. A fresh one that fails is an outage.
        const bool stale = connection->pooled && !connection->Healthy();
        Release(std::move(connection));
        if (!stale) {
            OutageBegins(what, "cannot begin: " + why);
            return Attempt::Failed;
        }
    }

    try {
        PgTx tx(*connection);
        work(tx);
        const bool rollback = tx.RollbackRequested();
        const Result ended = connection->Exec(rollback ? "ROLLBACK" : "COMMIT");
        if (PQresultStatus(ended.get()) != PGRES_COMMAND_OK) Fail(connection->conn, ended.get(), "commit");
        // A transaction that met an error answers COMMIT with a rollback.
        if (!rollback && std::string_view(PQcmdStatus(ended.get())) != "COMMIT")
            throw StorageError("commit: the transaction was rolled back");
        Release(std::move(connection));
        OutageEnds();
        return Attempt::Done;
    } catch (const PgError& e) {
        connection->Rollback();
        Release(std::move(connection));
        if (e.Conflict() && retry.conflict) return Attempt::Again;
        if (e.Duplicate() && retry.duplicate) return Attempt::Duplicate;
        Log::Error("[Storage] {}: {}", what, e.what());
        return Attempt::Failed;
    } catch (const StorageError& e) {
        connection->Rollback();
        Release(std::move(connection));
        Log::Error("[Storage] {}: {}", what, e.what());
        return Attempt::Failed;
    } catch (...) {
        connection->Rollback();
        Release(std::move(connection));
        throw;
    }
}

}  // namespace Tessary::Server
