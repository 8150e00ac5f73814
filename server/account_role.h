#pragma once
// The account server, under /account/, speaking what the game's clients send and read. Every
// value may come in the query (the clients out there) or in a POST form (ours: no log or
// balancer on the way sees a code, and nginx never sends a POST twice):
//
//   register.php  deviceid=D[&email=E]&arabic=True|False    "registered" (409 when E is proven
//                                                            by another account)
//   login.php     deviceid=D[&email=E][&code=C]&arabic=...  "anon" without an e-mail; "emailed"
//                                                            after mailing a fresh code for E;
//                                                            the user record for a right code;
//                                                            "user_not_found" otherwise
//   saveuserdata.php?deviceid=D  (POST form field "data")   "done"
//   loaduser.php  deviceid=D  (GET, or a POST form)         the user record (404 if unknown)
//   gift.php      gid=CODE[&deviceid=D]                     {"coins":N}, 0 for a used-up,
//                                                            expired or unknown code
//   config.json                                              the configuration document
//   probe                                                    200 "ok" for the connectivity probe
//
// Identity: a device id names an account, and whoever sends that id acts as that account (the
// game's requests carry nothing else). register.php with an e-mail only claims it; the address
// is bound once a device proves a code mailed to it: to that device's own account when the
// address was bound to none, else the device joins the account the address names. Login codes
// are 6 digits, one per address and asking device, stored as hashes keyed with the server's
// key (not in the database), valid 15 minutes, single use and good for 5 tries. Mails are
// limited per address and device and per client address; wrong guesses per client address and
// per e-mail address (devices the address already names aside). gift.php honours
// "X-Request-Id" (request_replay.h), so a redeem resent after a lost answer is paid once.
//
// A user record is a JSON object of at most 64 KiB.

#include <cstdint>
#include <string>

#include "http_server.h"
#include "mailer.h"
#include "storage.h"

namespace Tessary::Server {

class AccountRole {
public:
    static constexpr std::size_t kMaxRecordBytes = 64 * 1024;
    static constexpr std::int64_t kCodeLifetimeSeconds = 15 * 60;
    static constexpr int kCodeTries = 5;

    // `codeKey` keys the login codes' hashes (Secrets::ServerKey); without one no code is made.
    AccountRole(Storage& storage, Mailer& mailer, Clock clock, std::string codeKey)
        : storage_(storage), mailer_(mailer), clock_(clock), codeKey_(std::move(codeKey)) {}
    void Register(HttpServer& server);
    HttpResponse Handle(const HttpRequest& request);

    static constexpr const char* kDefaultConfig = R"({"Ads":["mediation","second_network"],"RewardedCounts":20})";
    // Empty when `text` is a configuration document the game can read, else why not.
    static std::string CheckConfig(std::string_view text);

private:
    HttpResponse RegisterDevice(const HttpRequest& request);
    HttpResponse Login(const HttpRequest& request);
    HttpResponse SaveUserData(const HttpRequest& request);
    HttpResponse LoadUser(const HttpRequest& request);
    HttpResponse Gift(const HttpRequest& request);
    HttpResponse Config(const HttpRequest& request);

    HttpResponse SendCode(const std::string& deviceId, const std::string& email, bool arabic, const std::string& client);
    HttpResponse CheckCode(const std::string& deviceId, const std::string& email, const std::string& code,
                           const std::string& client);
    std::string CodeHash(const std::string& email, const std::string& deviceId, const std::string& code) const;

    Storage& storage_;
    Mailer& mailer_;
    Clock clock_;
    std::string codeKey_;
};

// Lower-cased and checked: one '@', no white space, no characters that could end a mail header.
// Empty when the address is not one we send to.
std::string NormalEmail(std::string_view email);

}  // namespace Tessary::Server
