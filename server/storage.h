#pragma once
// The studio server's storage: one small interface over a SQL database, so the roles are
// written once and another database can sit behind the same calls.
//
//   SqlValue      a bound parameter: null, 64-bit integer, text or bytes
//   SqlRow        one result row; columns read as integers or text (bytes kept as they are)
//   StorageTx     one open transaction: Query / Exec with '?' placeholders bound in order
//   Storage       runs a piece of work in one transaction (commit on return, roll back on throw)
//   StorageError  thrown by StorageTx when the database fails; Storage::Run catches it
//
// Statements are written in the SQL that SQLite and PostgreSQL share: '?' placeholders (a
// backend that numbers them renumbers), INSERT ... ON CONFLICT, UPDATE ... RETURNING. Race
// safety comes from the statements (a conditional UPDATE, a unique key), never from a lock in
// this process, so several server processes may share one database.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Tessary::Server {

struct SqlBytes {
    std::string bytes;
};

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string, SqlBytes>;
using SqlParams = std::vector<SqlValue>;

class SqlRow {
public:
    explicit SqlRow(std::vector<std::optional<std::string>> columns) : columns_(std::move(columns)) {}
    bool IsNull(std::size_t column) const;
    std::int64_t Int(std::size_t column) const;  // 0 for null or text that is no integer
    std::string Text(std::size_t column) const;  // empty for null
    std::size_t Size() const { return columns_.size(); }

private:
    std::vector<std::optional<std::string>> columns_;
};

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StorageTx {
public:
    virtual ~StorageTx() = default;
    // Runs one statement and returns its rows (RETURNING rows included).
    virtual std::vector<SqlRow> Query(std::string_view sql, const SqlParams& params = {}) = 0;
    // Runs one statement and returns the number of rows it changed.
    virtual std::int64_t Exec(std::string_view sql, const SqlParams& params = {}) = 0;

    std::optional<SqlRow> QueryOne(std::string_view sql, const SqlParams& params = {});
    // Undo the work when it returns instead of committing it (a refusal after a write).
    void RollbackAtEnd() { rollback_ = true; }
    bool RollbackRequested() const { return rollback_; }

private:
    bool rollback_ = false;
};

enum class TxKind {
    Read,   // a consistent snapshot to read from
    Write,  // takes the write lock at its start, so it never fails half-way on a busy database
};

class Storage {
public:
    virtual ~Storage() = default;

    // Runs `work` in one transaction. False when the database failed (logged with `what`, the
    // work rolled back); any other exception rolls back and passes on. A database may run a
    // write's `work` again after a conflict with another writer, so it sets its results afresh.
    virtual bool Run(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work) = 0;

    // False when the database could not be opened or brought to the current schema; every Run
    // then fails at once. Reason() says why.
    virtual bool Ready() const = 0;
    virtual std::string Reason() const = 0;
    virtual std::string Describe() const = 0;  // for log lines: the file or server
    // "BLOB" / "BYTEA" and the like: the schema's spelling of types that differ by database.
    virtual std::string TypeName(std::string_view portable) const = 0;

    // Whether the database has that table (each database lists its tables its own way).
    virtual bool HasTable(StorageTx& tx, std::string_view name) const = 0;

    // Applied schema version after opening.
    virtual int SchemaVersion() const = 0;
};

// The storage a --db value names: postgresql://… (or postgres://…) is a PostgreSQL database
// with a pool of up to `connections` connections (0: the default); anything else is a SQLite
// file (made if missing). Never fails: a database that cannot be used gives a storage that is
// not Ready (logged).
std::unique_ptr<Storage> OpenStorage(const std::string& db, bool fullSync = true, unsigned connections = 0);

// A --db value as a log line or message may show it: a database address without its password.
std::string DescribeDatabase(const std::string& db);

// Seconds since the epoch; the roles take it from one place so tests may move time on.
using Clock = std::function<std::int64_t()>;
Clock SystemClock();

}  // namespace Tessary::Server
