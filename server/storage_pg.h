#pragma once
// Storage in a PostgreSQL database through libpq, for several server processes over one
// database. The --db value is a libpq address: postgresql://user@host:port/dbname (or
// postgres://); the password best comes from PGPASSWORD or ~/.pgpass, never a command line.
//
// - A pool of connections per process. A connection that broke (the database restarted, an
//   administrator ended it) is dropped and a fresh one opened; a request during an outage
//   fails at once with the storage error its role answers, never waits for a reconnect.
// - Every transaction sees one snapshot (REPEATABLE READ). A write that meets a row another
//   write changed since its snapshot, or a unique key another took, is rolled back and rerun
//   on a fresh snapshot. The roles keep each rule that must hold across requests in one row
//   (a balance, a gift code's uses, a rate-limit counter) or one unique key (a redeemer, a
//   device, an address), so their writes come out as if they ran one after another, as on
//   SQLite, without SERIALIZABLE's predicate locks failing unrelated writes under load.
// - The schema steps run under an advisory lock, so processes that start together migrate once.
// - A database that cannot be reached at start is tried again on later requests.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage.h"

namespace Tessary::Server {

struct PgOptions {
    unsigned maxConnections = 16;
    int connectTimeoutSeconds = 5;
    int writeAttempts = 40;  // a write that keeps colliding fails after this many runs
};

class PgStorage final : public Storage {
public:
    // Never fails: a database that cannot be used gives a storage that is not Ready (logged).
    static std::unique_ptr<PgStorage> Open(const std::string& url, PgOptions options = {});
    ~PgStorage() override;

    bool Run(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work) override;
    bool Ready() const override { return ready_; }
    std::string Reason() const override;
    std::string Describe() const override { return describe_; }
    std::string TypeName(std::string_view portable) const override;
    int SchemaVersion() const override { return schemaVersion_; }
    bool HasTable(StorageTx& tx, std::string_view name) const override;

    // The pool as the metrics show it: connections open, of which idle, and the bound.
    struct PoolUse {
        unsigned open = 0, idle = 0, max = 0;
    };
    PoolUse Pool();

    // The address without its password, for log lines and messages.
    static std::string DescribeUrl(const std::string& url);
    static bool IsUrl(std::string_view db);

    struct Connection;

private:
    PgStorage(std::string url, PgOptions options);
    bool Prepare();  // connect, migrate under the lock; sets ready_ or reason_
    std::unique_ptr<Connection> Connect(std::string& error) const;
    std::unique_ptr<Connection> Acquire(std::string& error);
    void Release(std::unique_ptr<Connection> connection);
    enum class Attempt { Done, Failed, Again, Duplicate };
    struct Retry {
        bool conflict = false;   // rerun after a concurrent update or a deadlock
        bool duplicate = false;  // rerun after a unique key taken meanwhile
    };
    Attempt RunOnce(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work, Retry retry);

    std::string url_;
    std::string describe_;
    PgOptions options_;
    std::atomic<bool> ready_{false};
    // An outage is logged when it begins and when it ends, not once per request in between.
    std::atomic<bool> outage_{false};
    void OutageBegins(std::string_view what, const std::string& why);
    void OutageEnds();
    std::atomic<int> schemaVersion_{0};

    std::mutex prepareMutex_;  // one request at a time tries a database that was unusable
    mutable std::mutex stateMutex_;
    std::string reason_;
    std::chrono::steady_clock::time_point nextTry_{};

    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::unique_ptr<Connection>> idle_;
    unsigned open_ = 0;
};

}  // namespace Tessary::Server
