/*
 * Collects counts of requests, database transactions and mails while the server runs, and turns
 * them into Prometheus text when somebody asks for /metrics. Observe fills the per-route series
 * under one mutex, while the transaction and mail counts are atomics that need no lock. Text
 * prints all of these, then appends the game's figures, which GameCounters reads from the database
 * and keeps for a while under a second mutex. Handler puts an optional token check in front of
 * Text. MeteredStorage wraps the real storage and reports its transactions here.
 */
#include "metrics.h"

#include <fmt/format.h>

#include "platform/application.h"
#include "storage_pg.h"

namespace Tessary::Server {

namespace {

// A label value as the text format wants it: backslash, quote and line break escaped.
std::string Label(std::string_view text) {
    // The three escaped characters would otherwise end the quoted value or the sample line: a"b
    // comes out as a\"b, and a line break as a backslash followed by the letter n.
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// Written once per metric family, ahead of its samples. A family without samples still gets these
// two lines.
void Header(std::string& out, const char* name, const char* type, const char* help) {
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

// Both sides compared in full, so the time taken says nothing about how much matched.
bool SameSecret(std::string_view given, std::string_view secret) {
    // An empty secret matches nothing, not even an empty guess. Equal lengths also keep given[i]
    // in range in the loop below.
    if (given.size() != secret.size() || secret.empty()) return false;
    unsigned char differ = 0;
    // XOR gives zero only for equal bytes, and OR keeps a difference once it is found, so the loop
    // has no early exit.
    for (std::size_t i = 0; i < secret.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return differ == 0;
}

}  // namespace

void Metrics::Observe(const HttpRecord& record) {
    std::lock_guard lock(mutex_);
    // Requests that matched no route share the series "none". The first request of a route creates
    // its series with all counts at zero.
    Series& series = routes_[record.route.empty() ? std::string("none") : std::string(record.route)];
    ++series.byStatus[record.status];
    ++series.count;
    series.sum += record.seconds;
    // With 0.03 s the seven buckets from 0.05 up to 10 grow by one. A request of 12 s fits none of
    // them and shows only in count and sum.
    for (std::size_t i = 0; i < kBuckets.size(); ++i)
        if (record.seconds <= kBuckets[i]) ++series.buckets[i];
}

// A failed transaction counts in both numbers, so the successful ones are the difference.
void Metrics::CountTransaction(bool ok) {
    ++transactions_;
    if (!ok) ++transactionFailures_;
}

std::string Metrics::Text() {
    std::string out;
    Header(out, "glyphfall_build_info", "gauge", "The running build: version and commit.");
    // Doubled braces are how fmt prints a single one. The value is a constant 1; the information
    // sits in the labels.
    out += fmt::format("glyphfall_build_info{{version=\"{}\",commit=\"{}\"}} 1\n", Label(Application::version()),
                       Label(Application::commit()));
    {
        // One lock spans both request families, so a route's status counts add up to its histogram
        // count. It ends before the database part, so Observe never waits for a query made here.
        std::lock_guard lock(mutex_);
        Header(out, "glyphfall_http_requests_total", "counter", "Requests answered, by route (path prefix) and status.");
        for (const auto& [route, series] : routes_)
            for (const auto& [status, count] : series.byStatus)
                out += fmt::format("glyphfall_http_requests_total{{route=\"{}\",status=\"{}\"}} {}\n", Label(route), status,
                                   count);
        Header(out, "glyphfall_http_request_duration_seconds", "histogram",
               "Time from the request line to the answer, by route.");
        for (const auto& [route, series] : routes_) {
            // Buckets are cumulative in the text format; Observe counts each in every bucket it fits.
            for (std::size_t i = 0; i < kBuckets.size(); ++i)
                out += fmt::format("glyphfall_http_request_duration_seconds_bucket{{route=\"{}\",le=\"{}\"}} {}\n",
                                   Label(route), kBuckets[i], series.buckets[i]);
            // The +Inf bucket has to equal the count: it takes in the requests slower than the
            // last bound, which Observe puts in no bucket.
            out += fmt::format("glyphfall_http_request_duration_seconds_bucket{{route=\"{}\",le=\"+Inf\"}} {}\n",
                               Label(route), series.count);
            out += fmt::format("glyphfall_http_request_duration_seconds_sum{{route=\"{}\"}} {}\n", Label(route), series.sum);
            out += fmt::format("glyphfall_http_request_duration_seconds_count{{route=\"{}\"}} {}\n", Label(route),
                               series.count);
        }
    }
    Header(out, "glyphfall_http_connections_open", "gauge", "Client connections open now.");
    out += fmt::format("glyphfall_http_connections_open {}\n", server_.OpenConnections());

    // Without a storage all families below are left out, the mail counts included.
    if (storage_) {
        Header(out, "glyphfall_db_transactions_total", "counter", "Database transactions run.");
        out += fmt::format("glyphfall_db_transactions_total {}\n", transactions_.load());
        Header(out, "glyphfall_db_transaction_failures_total", "counter",
               "Transactions the database failed (unavailable, damaged, refused).");
        out += fmt::format("glyphfall_db_transaction_failures_total {}\n", transactionFailures_.load());
        Header(out, "glyphfall_db_transactions_in_progress", "gauge", "Transactions running now.");
        // Formatted before GameCounters runs, so the query of this same scrape does not show up in
        // it.
        out += fmt::format("glyphfall_db_transactions_in_progress {}\n", transactionsInProgress_.load());
        Header(out, "glyphfall_db_ready", "gauge", "1 when the database was opened and brought to the schema.");
        out += fmt::format("glyphfall_db_ready {}\n", storage_->Ready() ? 1 : 0);
        // The storage may be wrapped for counting, so one layer is taken off before asking whether
        // it is PostgreSQL. With another database the cast gives null and the pool families are
        // absent.
        auto* metered = dynamic_cast<MeteredStorage*>(storage_);
        if (auto* pg = dynamic_cast<PgStorage*>(metered ? &metered->inner() : storage_)) {
            const PgStorage::PoolUse pool = pg->Pool();
            Header(out, "glyphfall_db_pool_connections", "gauge", "PostgreSQL connections of this process, by state.");
            // Both states come from one snapshot: 8 open and 5 idle print as 3 in use and 5 idle.
            out += fmt::format("glyphfall_db_pool_connections{{state=\"in_use\"}} {}\n", pool.open - pool.idle);
            out += fmt::format("glyphfall_db_pool_connections{{state=\"idle\"}} {}\n", pool.idle);
            Header(out, "glyphfall_db_pool_connections_max", "gauge", "The pool's bound (--db-connections).");
            out += fmt::format("glyphfall_db_pool_connections_max {}\n", pool.max);
        }
        Header(out, "glyphfall_mails_sent_total", "counter", "Login-code mails handed to the relay or the outbox.");
        out += fmt::format("glyphfall_mails_sent_total {}\n", mailsSent_.load());
        Header(out, "glyphfall_mails_failed_total", "counter", "Login-code mails that could not be sent.");
        out += fmt::format("glyphfall_mails_failed_total {}\n", mailsFailed_.load());
        out += GameCounters();
    }
    return out;
}

// Needs storage_ to be set, which Text checks before calling. The mutex is held during the query,
// so scrapes arriving together wait for one read and share its text.
std::string Metrics::GameCounters() {
    std::lock_guard lock(gameMutex_);
    const auto now = std::chrono::steady_clock::now();
    // An empty text means no read has succeeded yet. The age is taken on the steady clock, so
    // setting the system time does not stretch or cut it.
    if (!gameText_.empty() && now - gameRead_ < std::chrono::seconds(30)) return gameText_;
    std::string out;
    const bool ok = storage_->Run(TxKind::Read, "metrics", [&](StorageTx& tx) {
        // The storage may run this work more than once. Starting from an empty text keeps the
        // lines of an earlier attempt from appearing twice.
        out.clear();
        Header(out, "glyphfall_players", "gauge", "Players the backend knows.");
        out += fmt::format("glyphfall_players {}\n", tx.QueryOne("SELECT COUNT(*) FROM players")->Int(0));
        Header(out, "glyphfall_referrals_redeemed", "gauge", "Referral codes redeemed.");
        out += fmt::format("glyphfall_referrals_redeemed {}\n",
                           tx.QueryOne("SELECT COUNT(*) FROM referral_redemptions")->Int(0));
        Header(out, "glyphfall_gift_code_uses", "gauge", "Gift-code uses, all codes together.");
        // SUM over no rows is NULL, which COALESCE turns into 0.
        out += fmt::format("glyphfall_gift_code_uses {}\n",
                           tx.QueryOne("SELECT COALESCE(SUM(used), 0) FROM gift_codes")->Int(0));
        Header(out, "glyphfall_ad_events", "gauge", "House-ad events by creative kind and event.");
        for (const SqlRow& row : tx.Query("SELECT c.kind, a.event, SUM(a.count) FROM ad_counts a"
                                          " JOIN ad_creatives c ON c.id = a.creative_id GROUP BY c.kind, a.event"
                                          " ORDER BY c.kind, a.event"))
            out += fmt::format("glyphfall_ad_events{{kind=\"{}\",event=\"{}\"}} {}\n", Label(row.Text(0)),
                               Label(row.Text(1)), row.Int(2));
        // As `stats` counts it: a player's furthest finished level counts them at every level up to it.
        std::map<std::int64_t, std::int64_t> reachedExactly;
        std::int64_t furthest = 0;
        for (const SqlRow& row : tx.Query("SELECT player_id, MAX(level) FROM events WHERE kind = 'player'"
                                          " AND name = 'level_finished' AND level IS NOT NULL GROUP BY player_id")) {
            ++reachedExactly[row.Int(1)];
            furthest = std::max(furthest, row.Int(1));
        }
        Header(out, "glyphfall_level_funnel_players", "gauge", "Players who finished at least that many levels.");
        // Say two players got as far as level 2 and one to level 5. The count starts at 3, so
        // levels 1 and 2 print 3; the two are then taken off, and levels 3, 4 and 5 print 1.
        std::int64_t atLeast = 0;
        for (const auto& [level, count] : reachedExactly) atLeast += level >= 1 ? count : 0;
        for (std::int64_t level = 1; level <= furthest; ++level) {
            out += fmt::format("glyphfall_level_funnel_players{{level=\"{}\"}} {}\n", level, atLeast);
            // Subtracted only after the level is printed, because these players did finish it.
            // Levels at which nobody stopped repeat the count before them.
            if (auto it = reachedExactly.find(level); it != reachedExactly.end()) atLeast -= it->second;
        }
    });
    // Neither the kept text nor its time changes on failure, so the next scrape tries the database
    // again.
    if (!ok) return {};  // the database's own metrics say why
    gameText_ = std::move(out);
    // This is the time from before the query, so the 30 s include however long the read took.
    gameRead_ = now;
    return gameText_;
}

// The returned handler keeps a plain pointer to this object, which therefore has to outlive it.
HttpHandler Metrics::Handler(std::string token) {
    return [this, token = std::move(token)](const HttpRequest& request) {
        if (request.path != "/metrics") return HttpResponse::Text(404, "not found\n");
        if (!token.empty()) {
            const std::string* authorization = request.Header("authorization");
            // The view points into the request's own header. A missing header or another scheme
            // leaves it empty, and SameSecret then refuses it because the token is not empty.
            const std::string_view given =
                authorization && authorization->starts_with("Bearer ") ? std::string_view(*authorization).substr(7) : "";
            if (!SameSecret(given, token)) {
                HttpResponse refused = HttpResponse::Text(401, "a metrics token is needed\n");
                refused.headers.emplace_back("WWW-Authenticate", "Bearer");
                return refused;
            }
        }
        HttpResponse response = HttpResponse::Text(200, Text());
        response.contentType = "text/plain; version=0.0.4; charset=utf-8";
        return response;
    };
}

// The End object lowers the in-progress gauge when the scope is left, so it also falls if the
// inner storage throws. Such a run is not counted as finished.
bool MeteredStorage::Run(TxKind kind, std::string_view what, const std::function<void(StorageTx&)>& work) {
    metrics_.TransactionStarted();
    struct End {
        Metrics& metrics;
        ~End() { metrics.TransactionEnded(); }
    } end{metrics_};
    // One call counts as one transaction, however often the inner storage repeats the work.
    const bool ok = inner_->Run(kind, what, work);
    metrics_.CountTransaction(ok);
    return ok;
}

}  // namespace Tessary::Server
