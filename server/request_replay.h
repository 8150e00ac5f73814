#pragma once
// Writes a client may send again (its answer was lost on the way) carry the header
// "X-Request-Id": up to 64 characters of [A-Za-z0-9_-]. The first answer to a route, id and
// caller is kept in the database, in the write's own transaction, for the
// "request_id_lifetime_seconds" setting; a repeat gets that answer and changes nothing.
//
//   RequestReplay replay(request, "currency/add", player);
//   if (replay.Bad()) return 400;
//   storage.Run(Write, ..., [&](StorageTx& tx) {
//       if (replay.Seen(tx, now)) return;
//       ... the write ...
//       replay.Remember(tx, answer, now);
//   });
//   if (replay.Replayed()) return replay.Answer();

#include <atomic>
#include <cstdint>
#include <string>

#include "http_server.h"
#include "storage.h"

namespace Tessary::Server {

class RequestReplay {
public:
    RequestReplay(const HttpRequest& request, std::string route, std::string caller);

    bool Bad() const { return bad_; }        // a request id that is not one
    bool HasId() const { return !id_.empty(); }
    // In the write: whether this request was answered before (its answer is then Answer()).
    bool Seen(StorageTx& tx, std::int64_t now);
    // At the end of the write: keeps `answer` for repeats (not a 5xx, which changed nothing).
    void Remember(StorageTx& tx, const HttpResponse& answer, std::int64_t now);
    bool Replayed() const { return replayed_; }
    const HttpResponse& Answer() const { return answer_; }

    // Drops kept answers past their time, a few at a time, in a transaction of its own.
    static void Sweep(Storage& storage, std::int64_t now);

    static bool GoodId(std::string_view id);

private:
    std::string route_;
    std::string id_;
    std::string caller_;
    bool bad_ = false;
    bool replayed_ = false;
    HttpResponse answer_;
};

}  // namespace Tessary::Server
