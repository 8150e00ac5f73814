#pragma once
// The game backend, under /backend/: JSON objects in and out, every call a POST. Every call
// but login carries the access ticket in the header "X-Ticket". Errors answer
// {"error":"Name","errorMessage":"text"} with a 4xx status (503 when storage fails).
//
//   login            {"titleId","customId","createAccount"} -> {"playerId","ticket","newlyCreated","expiresIn"}
//   inventory        {}                                      -> {"items":[{"itemId","displayName"}],
//                                                               "virtualCurrency":{"CN","LV","GM"}}
//   currency/add     {"currency":"CN","amount":5}            -> {"currency","balance","balanceChange"}
//   function         {"name":"RedeemReferral","parameter":{"referralCode":"..."},"generateEvent":true}
//                                                            -> {"name","result":[granted items]}
//   display-name     {"displayName":"..."}                   -> {"displayName"}
//   events/player    {"name":"level_finished","body":{...}}  -> {}
//   events/title     {"name":"game_client_updated","body":{...}} -> {}
//
// A player is made on the first login with a custom id (the game sends the device id); the
// player id is random and doubles as the referral code. Tickets are 32 random bytes, stored
// only as hashes, expire after the "ticket_lifetime_seconds" setting and are never logged.
// Balances only grow through positive, bounded adds ("currency_add_limit") and never pass
// 2^31 - 1; what each player gained per hour is kept for the operator's `stats`. New players
// are limited per client address. The writes a client may send again (currency/add, function,
// events) honour "X-Request-Id" (request_replay.h).

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "http_server.h"
#include "platform/json.h"
#include "storage.h"

namespace Tessary::Server {

class BackendRole {
public:
    static constexpr std::int64_t kMaxBalance = 2147483647;
    static constexpr std::size_t kMaxRequestBytes = 16 * 1024;

    BackendRole(Storage& storage, Clock clock) : storage_(storage), clock_(clock) {}
    void Register(HttpServer& server);
    HttpResponse Handle(const HttpRequest& request);

private:
    HttpResponse Login(const HttpRequest& request, const JsonValue& body);
    HttpResponse Inventory(const std::string& player);
    HttpResponse AddCurrency(const HttpRequest& request, const std::string& player, const JsonValue& body);
    HttpResponse RunFunction(const HttpRequest& request, const std::string& player, const JsonValue& body);
    HttpResponse RedeemReferral(const HttpRequest& request, const std::string& player, const JsonValue& parameter,
                                bool generateEvent);
    HttpResponse SetDisplayName(const std::string& player, const JsonValue& body);
    HttpResponse WriteEvent(const HttpRequest& request, const std::string& player, std::string_view kind,
                            const JsonValue& body);

    // The ticket's player, or the 401 answer in `error` (503 when storage fails).
    std::optional<std::string> Authenticate(const HttpRequest& request, HttpResponse& error);

    static constexpr unsigned kLoginsPerSweep = 8;

    Storage& storage_;
    Clock clock_;
    std::atomic<unsigned> logins_{0};
};

}  // namespace Tessary::Server
