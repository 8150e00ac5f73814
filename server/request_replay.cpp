/*
 * Lets a repeated write be answered from a stored row instead of being run twice. The constructor
 * takes the id from the request headers, Seen looks for a kept answer under route, id and caller,
 * and Remember stores a fresh one through the transaction it is given. Without an id, both leave
 * the database alone. A process-wide count of stored answers decides when Sweep really deletes.
 */
#include "request_replay.h"

#include <algorithm>

#include "studio_settings.h"

namespace Tessary::Server {

namespace {
// Shared by all requests of the process and used only to pace Sweep, so relaxed ordering is enough
// and a rerun transaction counting twice does no harm.
std::atomic<unsigned> remembered{0};
constexpr unsigned kWritesPerSweep = 16;
}  // namespace

bool RequestReplay::GoodId(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

RequestReplay::RequestReplay(const HttpRequest& request, std::string route, std::string caller)
    : route_(std::move(route)), caller_(std::move(caller)) {
    std::size_t count = 0;
    for (const auto& [name, value] : request.headers)
        if (name == "x-request-id") {
            ++count;
            id_ = value;
        }
    // A header with an empty value is bad, since GoodId refuses it; a request without the header
    // is not bad and just gets no replay.
    bad_ = count > 1 || (count == 1 && !GoodId(id_));
    if (bad_) id_.clear();
}

bool RequestReplay::Seen(StorageTx& tx, std::int64_t now) {
    replayed_ = false;  // a database may run the write again
    if (id_.empty()) return false;
    const std::int64_t lifetime = StudioSettings::Int(tx, "request_id_lifetime_seconds");
    const auto row = tx.QueryOne(
        "SELECT status, content_type, body FROM request_replies WHERE route = ? AND request_id = ? AND caller = ?"
        " AND created_at > ?",
        {route_, id_, caller_, now - lifetime});
    if (!row) return false;
    answer_ = HttpResponse::Text(int(row->Int(0)), row->Text(2));
    answer_.contentType = row->Text(1);
    replayed_ = true;
    return true;
}

void RequestReplay::Remember(StorageTx& tx, const HttpResponse& answer, std::int64_t now) {
    if (id_.empty() || answer.status >= 500) return;
    // An expired answer under the same key gives way; a concurrent twin's insert makes this
    // one fail as a duplicate, and the database runs it again to find that answer.
    const std::int64_t lifetime = StudioSettings::Int(tx, "request_id_lifetime_seconds");
    // The cutoff matches Seen: with a lifetime of 3600 and now at 10000, Seen accepts rows from
    // 6401 on and this removes those up to 6400.
    tx.Exec("DELETE FROM request_replies WHERE route = ? AND request_id = ? AND caller = ? AND created_at <= ?",
            {route_, id_, caller_, now - lifetime});
    tx.Exec("INSERT INTO request_replies (route, request_id, caller, status, content_type, body, created_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            {route_, id_, caller_, std::int64_t{answer.status}, answer.contentType, answer.body, now});
    remembered.fetch_add(1, std::memory_order_relaxed);
}

void RequestReplay::Sweep(Storage& storage, std::int64_t now) {
    if (remembered.load(std::memory_order_relaxed) < kWritesPerSweep) return;
    remembered.store(0, std::memory_order_relaxed);
    storage.Run(TxKind::Write, "request id sweep", [&](StorageTx& tx) {
        const std::int64_t lifetime = StudioSettings::Int(tx, "request_id_lifetime_seconds");
        // The age is tested again outside the subquery because an expired id may also have a live
        // row under another route or caller.
        tx.Exec("DELETE FROM request_replies WHERE created_at < ? AND request_id IN (SELECT request_id FROM"
                " request_replies WHERE created_at < ? LIMIT 200)",
                {now - lifetime, now - lifetime});
    });
}

}  // namespace Tessary::Server
