#pragma once
// The account server, under /account/, speaking what the game's clients send and read:
//
//   register.php?deviceid=D[&email=E]&arabic=True|False   "registered" (409 when E is taken)
//   login.php?deviceid=D[&email=E][&code=C]&arabic=...     "anon" without an e-mail; "emailed"
//                                                           after mailing a fresh code for E;
//                                                           the user record for a right code;
//                                                           "user_not_found" otherwise
//   saveuserdata.php?deviceid=D  (POST form field "data")   "done"
//   loaduser.php?deviceid=D                                  the user record (404 if unknown)
//   gift.php?gid=CODE                                        {"coins":N}, 0 for a used-up,
//                                                           expired or unknown code
//   config.json                                              the configuration document
//   probe                                                    200 "ok" for the connectivity probe
//
// Identity: a device id names an account, and whoever sends that id acts as that account (the
// game's requests carry nothing else). An e-mail bound by register.php lets another device
// prove the address with a mailed code and so take over the account's record: that device's
// id then names the same account. Login codes are 6 digits, stored salted and hashed, valid 15
// minutes, single use and good for 5 tries; mails per address are limited per hour.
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

    AccountRole(Storage& storage, Mailer& mailer, Clock clock) : storage_(storage), mailer_(mailer), clock_(clock) {}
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

    HttpResponse SendCode(const std::string& email, bool arabic);
    HttpResponse CheckCode(const std::string& deviceId, const std::string& email, const std::string& code);

    Storage& storage_;
    Mailer& mailer_;
    Clock clock_;
};

// Lower-cased and checked: one '@', no white space, no characters that could end a mail header.
// Empty when the address is not one we send to.
std::string NormalEmail(std::string_view email);

}  // namespace Tessary::Server
