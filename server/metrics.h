#pragma once
// GET /metrics in Prometheus' text format (version 0.0.4): requests by route and status, their
// latency as histograms, connections open, database transactions (in progress, failed) and the
// PostgreSQL pool, mails sent and failed, and the game's counters that `stats` prints (players,
// the level funnel, gift-code uses, ad events, redeemed referrals), read from the database at
// most every 30 s so a busy scraper costs the database little.
//
// Served on a listener of its own (--metrics-port, for the private network) or on the main port
// behind a token (--metrics-token, sent as "Authorization: Bearer TOKEN"); without either there
// is no /metrics.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "http_server.h"
#include "mailer.h"
#include "storage.h"

namespace Tessary::Server {

class Metrics {
public:
    static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,   0.25,   0.5,   1,    2.5,   10};

    explicit Metrics(const HttpServer& server) : server_(server) {}
    // The database the game's counters come from; none for the content host alone.
    void SetStorage(Storage* storage) { storage_ = storage; }

    void Observe(const HttpRecord& record);
    void CountTransaction(bool ok);
    void TransactionStarted() { ++transactionsInProgress_; }
    void TransactionEnded() { --transactionsInProgress_; }
    void CountMail(bool sent) { ++(sent ? mailsSent_ : mailsFailed_); }

    std::string Text();  // the whole exposition
    // The handler for /metrics; an empty token serves anyone (a private listener).
    HttpHandler Handler(std::string token);

private:
    struct Series {
        std::map<int, std::uint64_t> byStatus;
        std::array<std::uint64_t, kBuckets.size()> buckets{};
        std::uint64_t count = 0;
        double sum = 0;
    };
    std::string GameCounters();

    const HttpServer& server_;
    Storage* storage_ = nullptr;
    std::mutex mutex_;
    std::map<std::string, Series> routes_;
    std::atomic<std::uint64_t> transactions_{0}, transactionFailures_{0};
    std::atomic<std::int64_t> transactionsInProgress_{0};
    std::atomic<std::uint64_t> mailsSent_{0}, mailsFailed_{0};

    std::mutex gameMutex_;
    std::string gameText_;
    std::chrono::steady_clock::time_point gameRead_{};
};

// A storage that counts its transactions for the metrics and passes everything on.
class MeteredStorage final : public Storage {
public:
    MeteredStorage(std::unique_ptr<Storage> inner, Metrics& metrics) : inner_(std::move(inner)), metrics_(metrics) {}
    bool Run(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work) override;
    bool Ready() const override { return inner_->Ready(); }
    std::string Reason() const override { return inner_->Reason(); }
    std::string Describe() const override { return inner_->Describe(); }
    std::string TypeName(std::string_view portable) const override { return inner_->TypeName(portable); }
    bool HasTable(StorageTx& tx, std::string_view name) const override { return inner_->HasTable(tx, name); }
    int SchemaVersion() const override { return inner_->SchemaVersion(); }
    Storage& inner() { return *inner_; }

private:
    std::unique_ptr<Storage> inner_;
    Metrics& metrics_;
};

// A mailer that counts what it sent and what failed.
class MeteredMailer final : public Mailer {
public:
    MeteredMailer(std::unique_ptr<Mailer> inner, Metrics& metrics) : inner_(std::move(inner)), metrics_(metrics) {}
    bool Send(const MailMessage& message) override {
        const bool sent = inner_->Send(message);
        metrics_.CountMail(sent);
        return sent;
    }

private:
    std::unique_ptr<Mailer> inner_;
    Metrics& metrics_;
};

}  // namespace Tessary::Server
