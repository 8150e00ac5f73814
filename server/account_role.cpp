/*
 * Answers the requests under /account/. Handle checks the path and the HTTP method, then passes
 * the request to one method, which validates the parameters before it touches storage. Database
 * work runs in lambdas given to storage_.Run. Their results come out through captured locals, and
 * the response is built after Run returns. Limits are checked and charged through the same
 * transaction as the rows they guard. Login works in two calls: SendCode stores a keyed hash and
 * mails the code, and CheckCode later spends it and binds the device to an account.
 */
#include "account_role.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "platform/log.h"
#include "request_replay.h"
#include "role_support.h"
#include "secrets.h"
#include "studio_settings.h"

namespace Tessary::Server {

namespace {

// Both the route in Register and the stripping in Handle use this, so the two stay in step.
constexpr std::string_view kPrefix = "/account/";
constexpr std::size_t kMaxDeviceId = 128;

// Accepts 1 to 128 bytes with no space or control character. The cast lets bytes from 0x80 up pass
// even where char is signed. Refusing '\n' matters elsewhere: SendCode and CodeHash use it as the
// separator after a device id.
bool GoodDeviceId(const std::string& id) {
    if (id.empty() || id.size() > kMaxDeviceId) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7F; });
}

// The device id, present once (query or form) and sane; else the 400 answer in `error`.
bool DeviceId(const HttpRequest& request, const std::string*& id, HttpResponse& error) {
    // With `true` the parameter is required, so `id` can be dereferenced right after. Callers that
    // pass `false` must test the pointer first.
    if (!OneParam(request, "deviceid", true, id, error)) return false;
    if (!GoodDeviceId(*id)) {
        error = HttpResponse::Text(400, "bad deviceid");
        return false;
    }
    return true;
}

// Strips spaces and tabs only, and text made of nothing else gives an empty string. For " AB "
// first is 1 and last is 2, so two characters are kept from index 1.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The account a device names, made on first sight.
std::string AccountOfDevice(StorageTx& tx, const std::string& deviceId, std::int64_t now, bool arabic) {
    if (auto row = tx.QueryOne("SELECT account_id FROM devices WHERE device_id = ?", {deviceId})) return row->Text(0);
    const std::string account = Secrets::RandomHex(12);
    // The account starts without a proven address and with '{}' as its record, so loading it
    // before the first save still yields a JSON object. `arabic` is used here only for a new
    // account; an existing one returned above keeps its setting.
    tx.Exec("INSERT INTO accounts (id, email, arabic, record, created_at, updated_at) VALUES (?, NULL, ?, '{}', ?, ?)",
            {account, std::int64_t{arabic}, now, now});
    // A concurrent first request from the same device may have won; its account stands.
    if (tx.Exec("INSERT INTO devices (device_id, account_id, created_at) VALUES (?, ?, ?)"
                " ON CONFLICT (device_id) DO NOTHING",
                {deviceId, account, now}) == 0) {
        tx.Exec("DELETE FROM accounts WHERE id = ?", {account});
        // The conflict shows that a row for this device exists, so the result is dereferenced
        // without a test. The account made above has no device and was just deleted.
        return tx.QueryOne("SELECT account_id FROM devices WHERE device_id = ?", {deviceId})->Text(0);
    }
    return account;
}

// A device the server has not seen makes an account; a client address may make only so many.
bool AccountMayBeMade(StorageTx& tx, const std::string& deviceId, const std::string& client, std::int64_t now) {
    // Known devices pass without being counted. Call this before AccountOfDevice in the same
    // transaction: that method inserts the device row, after which every device would look known
    // and no new account would be charged.
    if (tx.QueryOne("SELECT 1 FROM devices WHERE device_id = ?", {deviceId})) return true;
    const RateLimit made("accounts_made", StudioSettings::Int(tx, "records_per_client_per_hour"), 3600);
    if (made.Exhausted(tx, client, now)) return false;
    made.Hit(tx, client, now);
    return true;
}

HttpResponse TooManyAccounts(const std::string& client) {
    Log::Warning("[Account] New accounts from {} are over the hourly limit", client);
    return HttpResponse::Text(429, "too_many_accounts");
}

// The 15 minutes are written out in both languages of each text, so a change to
// kCodeLifetimeSeconds has to be made here too.
std::string CodeMailBody(const std::string& code, bool arabic) {
    if (arabic)
        return fmt::format("رمز الدخول الخاص بك: {}\nهذا الرمز صالح لمدة ١٥ دقيقة.\n\nYour login code: {}\n"
                           "It is valid for 15 minutes.\n",
                           code, code);
    return fmt::format("کد ورود شما: {}\nاین کد ۱۵ دقیقه اعتبار دارد.\n\nYour login code: {}\n"
                       "It is valid for 15 minutes.\n",
                       code, code);
}

}  // namespace

std::string NormalEmail(std::string_view raw) {
    std::string email = Trimmed(raw);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (email.size() < 3 || email.size() > 254) return {};
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || at > 64 || email.find('@', at + 1) != std::string::npos) return {};
    const std::string_view domain = std::string_view(email).substr(at + 1);
    if (domain.empty() || domain.front() == '.' || domain.back() == '.' || domain.find('.') == std::string_view::npos)
        return {};
    static constexpr std::string_view kRefused = " <>\"(),;:\\[]";
    for (const char ch : email) {
        const auto c = static_cast<unsigned char>(ch);
        // The range test refuses line breaks, other control characters and non-ASCII bytes. The
        // list adds the punctuation that separates or groups addresses in a mail header, so one
        // value cannot name a second recipient.
        if (c <= 0x20 || c >= 0x7F || kRefused.find(ch) != std::string_view::npos) return {};
    }
    return email;
}

// Only the two keys below are checked, and only when present: "{}" is accepted, and other keys are
// ignored.
std::string AccountRole::CheckConfig(std::string_view text) {
    const auto doc = ParseStrictJson(text);
    if (!doc || !doc->IsObject()) return "not a JSON object";
    if (const JsonValue* ads = doc->Find("Ads")) {
        if (!ads->IsArray()) return "\"Ads\" must be a list of names";
        for (const JsonValue& name : ads->Items())
            if (!name.IsString()) return "\"Ads\" must be a list of names";
    }
    if (const JsonValue* counts = doc->Find("RewardedCounts")) {
        // The -1 fallback makes a value that cannot be read as an integer fail the sign test, and
        // the comparison with AsDouble refuses fractions. So 20 passes, while 2.5 and -1 are
        // refused.
        if (!counts->IsNumber() || counts->AsInt(-1) < 0 || counts->AsDouble() != counts->AsInt(-1))
            return "\"RewardedCounts\" must be a whole number of at least 0";
    }
    return {};
}

// Method checks are left to Handle. The handler captures `this`, so the role must outlive the
// server's use of the route.
void AccountRole::Register(HttpServer& server) {
    server.Route("", std::string(kPrefix), [this](const HttpRequest& request) { return Handle(request); });
}

HttpResponse AccountRole::Handle(const HttpRequest& request) {
    const std::string_view name = PathAfter(request, kPrefix);
    const bool postOnly = name == "saveuserdata.php";
    // These change state. The game sends them as POST forms, so no balancer sends them twice
    // and no log on the way sees a code; a GET with the query stays for the clients out there.
    // A HEAD must not change anything.
    const bool changes = name == "register.php" || name == "login.php" || name == "gift.php";
    // loaduser.php may come as a POST form too, keeping the device id out of the request line.
    const bool reads = name == "loaduser.php";
    // An unknown name gets 404 whatever its method; only a known name can get 405. A new endpoint
    // must be added here as well as to the dispatch below.
    const bool known = changes || reads || name == "config.json" || name == "probe" || postOnly;
    if (!known) return HttpResponse::Text(404, "not found");
    const bool allowed = postOnly  ? request.method == "POST"
                         : changes ? request.method == "GET" || request.method == "POST"
                         : reads   ? IsReadMethod(request) || request.method == "POST"
                                   : IsReadMethod(request);
    if (!allowed) {
        HttpResponse refused = HttpResponse::Text(405, "method not allowed");
        // These branches must mirror the order and the methods of `allowed` above, or the Allow
        // header would advertise something the check refuses.
        refused.headers.emplace_back("Allow", postOnly  ? "POST"
                                              : changes ? "GET, POST"
                                              : reads   ? "GET, HEAD, POST"
                                                        : "GET, HEAD");
        return refused;
    }
    if (name == "probe") return HttpResponse::Text(200, "ok");
    if (name == "register.php") return RegisterDevice(request);
    if (name == "login.php") return Login(request);
    if (name == "saveuserdata.php") return SaveUserData(request);
    if (name == "loaduser.php") return LoadUser(request);
    if (name == "gift.php") return Gift(request);
    // Only config.json can get here, because `known` filtered out other names. A name added to
    // `known` without its own line above would be answered with the configuration.
    return Config(request);
}

// Finds or makes the device's account, updates its language and, when an e-mail is given, records
// a claim to it. Parameters are checked first, so a malformed address creates no account.
HttpResponse AccountRole::RegisterDevice(const HttpRequest& request) {
    HttpResponse error;
    const std::string *device = nullptr, *rawEmail = nullptr, *arabicText = nullptr;
    if (!DeviceId(request, device, error) || !OneParam(request, "email", false, rawEmail, error) ||
        !OneParam(request, "arabic", false, arabicText, error))
        return error;
    // Only the exact text "True" selects Arabic; "true" or a missing parameter means false.
    const bool arabic = arabicText && *arabicText == "True";
    std::string email;
    if (rawEmail && !rawEmail->empty()) {
        email = NormalEmail(*rawEmail);
        if (email.empty()) return HttpResponse::Text(400, "bad email");
    }

    const std::int64_t now = clock_();
    const std::string client = ClientGroup(request.clientAddress);
    bool taken = false, limited = false;
    const bool ok = storage_.Run(TxKind::Write, "register", [&](StorageTx& tx) {
        // The flags are cleared inside the body, so if it is run again nothing is left over from
        // the earlier run. The other write transactions that report through flags do the same.
        taken = limited = false;
        if (!AccountMayBeMade(tx, *device, client, now)) {
            limited = true;
            return;
        }
        const std::string account = AccountOfDevice(tx, *device, now, arabic);
        // Applies to existing accounts too, so each registration overwrites the stored language,
        // and leaving out `arabic` resets it to false. This happens before the address check, so a
        // 409 answer still leaves the device with an account.
        tx.Exec("UPDATE accounts SET arabic = ?, updated_at = ? WHERE id = ?", {std::int64_t{arabic}, now, account});
        if (email.empty()) return;
        const auto owner = tx.QueryOne("SELECT id FROM accounts WHERE email = ?", {email});
        if (owner) {
            // A proven address names its account; another device joins it by proving it too.
            taken = owner->Text(0) != account;
            return;
        }
        // Only a claim: the address is bound to whoever first proves a mailed code for it from
        // their own device, so naming someone else's address gains nothing and blocks no one.
        tx.Exec("INSERT INTO email_claims (email, account_id, created_at) VALUES (?, ?, ?)"
                " ON CONFLICT (email, account_id) DO UPDATE SET created_at = excluded.created_at",
                {email, account, now});
    });
    if (!ok) return StorageUnavailable(false);
    if (limited) return TooManyAccounts(client);
    if (taken) return HttpResponse::Text(409, "email_in_use");
    return HttpResponse::Text(200, "registered");
}

// One endpoint serves both login steps: without a code it mails one, with a code it checks it. A
// malformed address gets the same "user_not_found" as an unknown one, unlike RegisterDevice, which
// answers 400.
HttpResponse AccountRole::Login(const HttpRequest& request) {
    HttpResponse error;
    const std::string *device = nullptr, *rawEmail = nullptr, *code = nullptr, *arabicText = nullptr;
    if (!DeviceId(request, device, error) || !OneParam(request, "email", false, rawEmail, error) ||
        !OneParam(request, "code", false, code, error) || !OneParam(request, "arabic", false, arabicText, error))
        return error;
    if (!rawEmail || rawEmail->empty()) return HttpResponse::Text(200, "anon");
    const std::string email = NormalEmail(*rawEmail);
    if (email.empty()) return HttpResponse::Text(200, "user_not_found");
    const std::string client = ClientGroup(request.clientAddress);
    if (!code || code->empty()) return SendCode(*device, email, arabicText && *arabicText == "True", client);
    return CheckCode(*device, email, *code, client);
}

// The hash ties a code to its address and its device, so the same digits sent from another device
// do not match. Neither of the first two parts can contain '\n', so different triples cannot join
// to the same text. Changing the layout would make the stored codes stop matching.
std::string AccountRole::CodeHash(const std::string& email, const std::string& deviceId, const std::string& code) const {
    return Secrets::Keyed(codeKey_, email + '\n' + deviceId + '\n' + code);
}

// Stores the code's hash and charges the limits in one transaction, then mails the code, and
// undoes both in a second transaction if the mail fails.
HttpResponse AccountRole::SendCode(const std::string& deviceId, const std::string& email, bool arabic,
                                   const std::string& client) {
    if (codeKey_.empty()) return StorageUnavailable(false);
    const std::int64_t now = clock_();
    // Drawn outside the transaction, so the code that is mailed is the one whose hash was stored
    // even if the body runs more than once.
    const std::string code = Secrets::RandomDigits(6);
    const std::string subject = email + '\n' + deviceId;
    bool known = false, limited = false;
    std::string from;
    std::int64_t perHour = 0, perClient = 0;
    const bool ok = storage_.Run(TxKind::Write, "login code", [&](StorageTx& tx) {
        known = limited = false;
        // A claim by any account is enough for a code to be mailed. An address that was neither
        // proven nor claimed gets no mail and charges no limit.
        known = tx.QueryOne("SELECT 1 FROM accounts WHERE email = ?", {email}) ||
                tx.QueryOne("SELECT 1 FROM email_claims WHERE email = ?", {email});
        if (!known) return;
        // Kept in locals outside the lambda because the refund below needs the same limits after
        // this transaction has ended.
        perHour = StudioSettings::Int(tx, "login_codes_per_hour");
        perClient = StudioSettings::Int(tx, "login_codes_per_client_per_hour");
        // Counted per address and asking device, so another device's requests never use up
        // the owner's; and per client address, so one client cannot ask for many.
        const RateLimit mails("login_mail", perHour, 3600);
        const RateLimit clients("login_mail_client", perClient, 3600);
        // Both limits are tested before either is charged, so a request refused by one does not
        // use up the other.
        if (mails.Exhausted(tx, subject, now) || clients.Exhausted(tx, client, now)) {
            limited = true;
            return;
        }
        mails.Hit(tx, subject, now);
        clients.Hit(tx, client, now);
        from = StudioSettings::Text(tx, "mail_from");
        // Expired codes of anyone go as codes are made.
        tx.Exec("DELETE FROM login_codes WHERE expires_at <= ?", {now});
        // One row per address and device: asking again replaces the hash, so the code mailed
        // before stops working, and the new one starts with all 5 tries. With now = 1000 the code
        // expires at 1900.
        tx.Exec("INSERT INTO login_codes (email, device_id, code_hash, expires_at, tries_left) VALUES (?, ?, ?, ?, ?)"
                " ON CONFLICT (email, device_id) DO UPDATE SET code_hash = excluded.code_hash,"
                " expires_at = excluded.expires_at, tries_left = excluded.tries_left",
                {email, deviceId, CodeHash(email, deviceId, code), now + kCodeLifetimeSeconds,
                 std::int64_t{kCodeTries}});
    });
    if (!ok) return StorageUnavailable(false);
    if (!known) return HttpResponse::Text(200, "user_not_found");
    if (limited) {
        Log::Warning("[Account] Login-code mails for one address or from {} are over the hourly limit", client);
        return HttpResponse::Text(429, "too_many_codes");
    }
    // Mailed after the commit: a code that was mailed is always one the server knows.
    if (!mailer_.Send({from, email, "Your Glyphfall login code", CodeMailBody(code, arabic)})) {
        // A mail that did not go costs the asker nothing, and its code is no use to a guesser.
        storage_.Run(TxKind::Write, "login code refund", [&](StorageTx& tx) {
            // Limit names, keys and `now` match the hits above, so the refund goes to the same
            // counters.
            RateLimit("login_mail", perHour, 3600).Refund(tx, subject, now);
            RateLimit("login_mail_client", perClient, 3600).Refund(tx, client, now);
            tx.Exec("DELETE FROM login_codes WHERE email = ? AND device_id = ?", {email, deviceId});
        });
        return HttpResponse::Text(502, "mail_failed");
    }
    return HttpResponse::Text(200, "emailed");
}

// Takes one try from the stored code, compares hashes and, on a match, deletes the code, ties the
// device to an account and returns that account's record. All of this is one transaction, so a
// code is not used up without the login it pays for.
HttpResponse AccountRole::CheckCode(const std::string& deviceId, const std::string& email, const std::string& code,
                                    const std::string& client) {
    if (codeKey_.empty()) return StorageUnavailable(false);
    const std::int64_t now = clock_();
    std::optional<std::string> record;
    bool limited = false;
    const bool wellFormed =
        code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A malformed code is hashed as "-", which no mailed code can equal. It still goes through the
    // steps below, so it costs a try and counts as a wrong guess.
    const std::string hash = CodeHash(email, deviceId, wellFormed ? code : std::string("-"));
    const bool ok = storage_.Run(TxKind::Write, "login", [&](StorageTx& tx) {
        record.reset();
        limited = false;
        const auto bound = tx.QueryOne("SELECT id FROM accounts WHERE email = ?", {email});
        // A device the proven address already names guesses on its own budget.
        const bool own = bound && tx.QueryOne("SELECT 1 FROM devices WHERE device_id = ? AND account_id = ?",
                                              {deviceId, bound->Text(0)});
        const RateLimit perClient("login_guess_client", StudioSettings::Int(tx, "login_guesses_per_client_per_hour"), 3600);
        const RateLimit perTarget("login_guess_target", StudioSettings::Int(tx, "login_guesses_per_address_per_hour"), 3600);
        // The per-client limit holds for every device; the per-address limit is skipped for a
        // device the account already has, so strangers' guesses cannot lock the owner out. Testing
        // before the UPDATE means a limited request takes no try.
        if (perClient.Exhausted(tx, client, now) || (!own && perTarget.Exhausted(tx, email, now))) {
            limited = true;
            return;
        }
        // Only this device's own code is tried, so a guesser never spends the owner's code.
        // Taking the try and reading the code is one statement: concurrent guesses each cost one.
        const auto live = tx.QueryOne(
            "UPDATE login_codes SET tries_left = tries_left - 1"
            " WHERE email = ? AND device_id = ? AND tries_left > 0 AND expires_at > ? RETURNING code_hash",
            {email, deviceId, now});
        // No row came back: there is no code for this pair, it has expired, or its tries are
        // spent. Any dead row is removed, and since nothing was compared no guess is charged.
        if (!live) {
            tx.Exec("DELETE FROM login_codes WHERE email = ? AND device_id = ?", {email, deviceId});
            return;
        }
        if (!wellFormed || !Secrets::Same(hash, live->Text(0))) {
            perClient.Hit(tx, client, now);
            if (!own) perTarget.Hit(tx, email, now);
            // The UPDATE tests tries_left before lowering it, so the fifth try is still compared
            // although it leaves 0. If that one is wrong too, the row goes here.
            tx.Exec("DELETE FROM login_codes WHERE email = ? AND device_id = ? AND tries_left <= 0", {email, deviceId});
            return;
        }
        // Single use: only the request that deletes the code logs in.
        if (tx.Exec("DELETE FROM login_codes WHERE email = ? AND device_id = ? AND code_hash = ?",
                    {email, deviceId, live->Text(0)}) != 1)
            return;
        std::string account;
        if (bound) {
            // The address was proven before: this device joins its account.
            account = bound->Text(0);
            // A device that already had another account is moved to this one. The old account's
            // row stays, but this device no longer leads to it.
            tx.Exec("INSERT INTO devices (device_id, account_id, created_at) VALUES (?, ?, ?)"
                    " ON CONFLICT (device_id) DO UPDATE SET account_id = excluded.account_id",
                    {deviceId, account, now});
        } else {
            // Proven for the first time: bound to the account of the device that proved it.
            account = AccountOfDevice(tx, deviceId, now, false);
            // Replaces any address this account had proven before. The claims on the new address
            // are then dropped for all accounts, since it now has an owner.
            tx.Exec("UPDATE accounts SET email = ?, updated_at = ? WHERE id = ?", {email, now, account});
            tx.Exec("DELETE FROM email_claims WHERE email = ?", {email});
        }
        record = tx.QueryOne("SELECT record FROM accounts WHERE id = ?", {account})->Text(0);
    });
    if (!ok) return StorageUnavailable(false);
    if (limited) {
        Log::Warning("[Account] Login-code guesses from {} or for one address are over the hourly limit", client);
        return HttpResponse::Text(429, "too_many_tries");
    }
    // Wrong, expired, spent and never requested codes all end here with the same answer.
    if (!record) return HttpResponse::Text(200, "user_not_found");
    return HttpResponse::Json(200, *record);
}

HttpResponse AccountRole::SaveUserData(const HttpRequest& request) {
    HttpResponse error;
    const std::string *device = nullptr, *data = nullptr;
    if (!DeviceId(request, device, error) || !OneForm(request, "data", true, data, error)) return error;
    // The size is checked before parsing, so an oversized body is not parsed. A record of exactly
    // 65536 bytes is accepted.
    if (data->size() > kMaxRecordBytes) return HttpResponse::Text(413, "record too large");
    const auto doc = ParseStrictJson(*data);
    if (!doc || !doc->IsObject()) return HttpResponse::Text(400, "record is not a JSON object");
    // The parsed document is written out again, so what LoadUser later returns is this serialised
    // form and not the client's own bytes. The byte limit below counts this text.
    const std::string stored = doc->ToString();
    const std::int64_t now = clock_();
    const std::string client = ClientGroup(request.clientAddress);
    bool accountsLimited = false, bytesLimited = false;
    const bool ok = storage_.Run(TxKind::Write, "save user data", [&](StorageTx& tx) {
        accountsLimited = bytesLimited = false;
        // What one client address may store an hour, so no one fills the disk with accounts.
        const RateLimit bytes("record_bytes", StudioSettings::Int(tx, "record_bytes_per_client_per_hour"), 3600);
        const auto size = static_cast<std::int64_t>(stored.size());
        // Tested before AccountMayBeMade because that call already charges the new-account limit;
        // in the other order a save refused for its size would still use up an account. The bytes
        // are charged only once both tests have passed.
        if (bytes.Exhausted(tx, client, now, size)) {
            bytesLimited = true;
            return;
        }
        if (!AccountMayBeMade(tx, *device, client, now)) {
            accountsLimited = true;
            return;
        }
        bytes.Hit(tx, client, now, size);
        const std::string account = AccountOfDevice(tx, *device, now, false);
        // The whole record is replaced, not merged, so of two saves the later one stands.
        tx.Exec("UPDATE accounts SET record = ?, updated_at = ? WHERE id = ?", {stored, now, account});
    });
    if (!ok) return StorageUnavailable(false);
    if (accountsLimited) return TooManyAccounts(client);
    if (bytesLimited) {
        Log::Warning("[Account] User records from {} are over the hourly byte limit", client);
        return HttpResponse::Text(429, "too_much_data");
    }
    return HttpResponse::Text(200, "done");
}

// Only reads: an unknown device gets 404 here, whereas RegisterDevice and SaveUserData would make
// it an account.
HttpResponse AccountRole::LoadUser(const HttpRequest& request) {
    HttpResponse error;
    const std::string* device = nullptr;
    if (!DeviceId(request, device, error)) return error;
    std::optional<std::string> record;
    const bool ok = storage_.Run(TxKind::Read, "load user", [&](StorageTx& tx) {
        if (auto row = tx.QueryOne("SELECT a.record FROM devices d JOIN accounts a ON a.id = d.account_id"
                                   " WHERE d.device_id = ?",
                                   {*device}))
            record = row->Text(0);
    });
    if (!ok) return StorageUnavailable(false);
    if (!record) return HttpResponse::Text(404, "user_not_found");
    return HttpResponse::Json(200, *record);
}

HttpResponse AccountRole::Gift(const HttpRequest& request) {
    HttpResponse error;
    const std::string *gid = nullptr, *device = nullptr;
    if (!OneParam(request, "gid", true, gid, error) || !OneParam(request, "deviceid", false, device, error))
        return error;
    // The device is optional here, so the DeviceId helper, which requires it, does not fit; one
    // that is sent must still pass the same check.
    if (device && !GoodDeviceId(*device)) return HttpResponse::Text(400, "bad deviceid");
    // A repeat is known by its request id and its sender: the device when named, else the address.
    RequestReplay replay(request, "gift.php", device ? "device:" + *device : "address:" + request.clientAddress);
    if (replay.Bad()) return HttpResponse::Text(400, "bad request id");
    const std::string code = Trimmed(*gid);
    const std::int64_t now = clock_();
    const std::string client = ClientGroup(request.clientAddress);
    std::int64_t coins = 0;
    bool limited = false, crowded = false;
    // Captures by reference, so it reflects `coins` and `limited` at the moment of the call. The
    // same lambda builds the remembered answer and the one sent, which keeps a replay equal to the
    // first reply.
    const auto answer = [&] {
        if (limited) return HttpResponse::Json(429, R"({"coins":0})");
        return HttpResponse::Json(200, fmt::format(R"({{"coins":{}}})", coins));
    };
    const bool ok = storage_.Run(TxKind::Write, "gift", [&](StorageTx& tx) {
        coins = 0;
        limited = crowded = false;
        // Must come before anything is counted: a repeated request leaves here without spending a
        // use of the code or charging a limit.
        if (replay.Seen(tx, now)) return;
        const RateLimit guesses("gift_failures", StudioSettings::Int(tx, "gift_failures_per_window"),
                                StudioSettings::Int(tx, "gift_failure_window_seconds"));
        const RateLimit everyone("gift_failures_all", StudioSettings::Int(tx, "gift_failures_per_minute_all"), 60);
        // A client over its failure limit is refused before the code is looked at, so even a valid
        // code is not redeemed then and its use count stays as it was.
        if (guesses.Exhausted(tx, client, now)) {
            limited = true;
        } else if (auto row = code.empty() || code.size() > 64 || code.find('\0') != std::string::npos
                                  ? std::nullopt
                                  // Counting the use and reading the amount in one statement: two
                                  // players can never share the last use of a code.
                                  : tx.QueryOne("UPDATE gift_codes SET used = used + 1 WHERE code = ? AND used < uses"
                                                " AND (expires_at IS NULL OR expires_at > ?) RETURNING coins",
                                                {code, now})) {
            coins = row->Int(0);
        } else {
            // Empty, overlong and NUL-bearing codes skip the query but count as failures like
            // unknown ones. `crowded` is read before this failure is added, so it depends on
            // earlier failures only.
            guesses.Hit(tx, client, now);
            crowded = everyone.Exhausted(tx, "all", now);
            everyone.Hit(tx, "all", now);
        }
        // Stored in the same transaction as the use of the code, so a redeem is not committed
        // without the answer that a resend will need.
        replay.Remember(tx, answer(), now);
    });
    if (!ok) return StorageUnavailable(false);
    RequestReplay::Sweep(storage_, now);
    // Returned before the warnings and the delay, so a replay neither logs nor waits.
    if (replay.Replayed()) return replay.Answer();
    if (limited) Log::Warning("[Account] Gift-code guesses from {} are over the limit", client);
    if (crowded) {
        // Many failures at once from everywhere: each failure now costs its sender time, while
        // a valid code is still answered at once.
        Log::Warning("[Account] Failed gift-code guesses from everyone are over the limit");
        // Runs after the transaction has ended, so the wait does not hold it open, but it does
        // occupy the thread handling the request. A client refused by its own limit does not set
        // `crowded` and gets its 429 without this delay.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return answer();
}

// Serves the stored document as it is, or kDefaultConfig when there is no row. A storage failure
// is reported and not hidden behind the default.
HttpResponse AccountRole::Config(const HttpRequest&) {
    std::string body = kDefaultConfig;
    const bool ok = storage_.Run(TxKind::Read, "config", [&](StorageTx& tx) {
        if (auto row = tx.QueryOne("SELECT body FROM documents WHERE name = 'config.json'")) body = row->Text(0);
    });
    if (!ok) return StorageUnavailable(false);
    HttpResponse response = HttpResponse::Json(200, std::move(body));
    // "no-cache" lets a cache keep a copy but makes it revalidate before use, so an edited
    // configuration is picked up on the next fetch.
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

}  // namespace Tessary::Server
