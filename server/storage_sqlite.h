#pragma once
// Storage in one SQLite file: write-ahead log, a pool of connections shared by the request
// threads (each with its own prepared statements), a busy time-out, and the schema brought up
// to date when the file is opened (created on first start).
//
// The server's data is the studio's: a damaged file is never moved aside or rebuilt. It is
// reported once, clearly, and every request that needs storage then fails (its role answers
// with its error), while the rest of the server keeps serving. A read-only file serves reads;
// writes fail the same way.
//
// With every commit synced, writes are committed in groups: the writes that arrive while one
// group commits wait, and the first of them then runs them all, one after another in one
// transaction, each inside a savepoint of its own (so one that fails or rolls back undoes only
// itself), and commits them with one sync. Each Run returns only after that commit, so an
// answered write is as durable as before; a failed commit fails every write in it.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "storage.h"

namespace Tessary::Server {

enum class SqliteSync {
    Full,    // the log is synced on every commit: an acknowledged write survives a power cut
    Normal,  // synced at checkpoints: survives a killed process, a power cut may lose the last commits
};

struct SqliteOptions {
    SqliteSync sync = SqliteSync::Full;
    int busyTimeoutMs = 5000;
    unsigned maxConnections = 32;
};

class SqliteStorage final : public Storage {
public:
    // Never fails: a file that cannot be used gives a storage that is not Ready (logged).
    static std::unique_ptr<SqliteStorage> Open(const std::filesystem::path& file, SqliteOptions options = {});
    ~SqliteStorage() override;

    bool Run(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work) override;
    bool Ready() const override { return ready_; }
    std::string Reason() const override { return reason_; }
    std::string Describe() const override { return file_.string(); }
    std::string TypeName(std::string_view portable) const override;
    int SchemaVersion() const override { return schemaVersion_; }
    bool HasTable(StorageTx& tx, std::string_view name) const override;

    struct Connection;

private:
    SqliteStorage(std::filesystem::path file, SqliteOptions options);
    std::unique_ptr<Connection> Acquire(std::string& error);
    void Release(std::unique_ptr<Connection> connection);
    bool RunUnchecked(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work);
    bool RunAlone(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work);
    bool RunWrite(std::string_view what, const std::function<void(StorageTx&)>& work);

    struct Pending;
    void RunGroup(const std::vector<Pending*>& group);

    std::filesystem::path file_;
    // On a read-only file system the file is opened immutable: SQLite could make no -shm file
    // there, and without one a database in write-ahead-log mode reads nothing.
    bool readOnlyMount_ = false;
    SqliteOptions options_;
    bool usable_ = false;  // the file opened; migrations may still fail
    bool ready_ = false;
    std::string reason_;
    int schemaVersion_ = 0;

    std::mutex writer_;  // writes each in a transaction of its own (normal sync)
    // Writes waiting for the next group, and whether a thread is running one.
    std::mutex groupMutex_;
    std::condition_variable groupEnded_;
    std::vector<Pending*> waiting_;
    bool leading_ = false;
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::unique_ptr<Connection>> idle_;
    unsigned open_ = 0;
};

}  // namespace Tessary::Server
