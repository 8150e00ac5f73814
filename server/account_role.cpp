#include "account_role.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "platform/base/log.h"
#include "role_support.h"
#include "secrets.h"
#include "studio_settings.h"

namespace Tessary::Server {

namespace {

constexpr std::string_view kPrefix = "/account/";
constexpr std::size_t kMaxDeviceId = 128;

bool GoodDeviceId(const std::string& id) {
    if (id.empty() || id.size() > kMaxDeviceId) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7F; });
}

// The device id, present once and sane; else the 400 answer in `error`.
bool DeviceId(const HttpRequest& request, const std::string*& id, HttpResponse& error) {
    if (!OneQuery(request, "deviceid", true, id, error)) return false;
    if (!GoodDeviceId(*id)) {
        error = HttpResponse::Text(400, "bad deviceid");
        return false;
    }
    return true;
}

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
    tx.Exec("INSERT INTO accounts (id, email, arabic, record, created_at, updated_at) VALUES (?, NULL, ?, '{}', ?, ?)",
            {account, std::int64_t{arabic}, now, now});
    // A concurrent first request from the same device may have won; its account stands.
    if (tx.Exec("INSERT INTO devices (device_id, account_id, created_at) VALUES (?, ?, ?)"
                " ON CONFLICT (device_id) DO NOTHING",
                {deviceId, account, now}) == 0) {
        tx.Exec("DELETE FROM accounts WHERE id = ?", {account});
        return tx.QueryOne("SELECT account_id FROM devices WHERE device_id = ?", {deviceId})->Text(0);
    }
    return account;
}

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
        if (c <= 0x20 || c >= 0x7F || kRefused.find(ch) != std::string_view::npos) return {};
    }
    return email;
}

std::string AccountRole::CheckConfig(std::string_view text) {
    const auto doc = ParseStrictJson(text);
    if (!doc || !doc->IsObject()) return "not a JSON object";
    if (const JsonValue* ads = doc->Find("Ads")) {
        if (!ads->IsArray()) return "\"Ads\" must be a list of names";
        for (const JsonValue& name : ads->Items())
            if (!name.IsString()) return "\"Ads\" must be a list of names";
    }
    if (const JsonValue* counts = doc->Find("RewardedCounts")) {
        if (!counts->IsNumber() || counts->AsInt(-1) < 0 || counts->AsDouble() != counts->AsInt(-1))
            return "\"RewardedCounts\" must be a whole number of at least 0";
    }
    return {};
}

void AccountRole::Register(HttpServer& server) {
    server.Route("", std::string(kPrefix), [this](const HttpRequest& request) { return Handle(request); });
}

HttpResponse AccountRole::Handle(const HttpRequest& request) {
    const std::string_view name = PathAfter(request, kPrefix);
    const bool post = name == "saveuserdata.php";
    // These change state on a GET (the game's requests are fixed so); a HEAD must not.
    const bool getOnly = name == "register.php" || name == "login.php" || name == "gift.php";
    const bool known = getOnly || name == "loaduser.php" || name == "config.json" || name == "probe" || post;
    if (!known) return HttpResponse::Text(404, "not found");
    const bool allowed = post ? request.method == "POST" : getOnly ? request.method == "GET" : IsReadMethod(request);
    if (!allowed) {
        HttpResponse refused = HttpResponse::Text(405, "method not allowed");
        refused.headers.emplace_back("Allow", post ? "POST" : getOnly ? "GET" : "GET, HEAD");
        return refused;
    }
    if (name == "probe") return HttpResponse::Text(200, "ok");
    if (name == "register.php") return RegisterDevice(request);
    if (name == "login.php") return Login(request);
    if (name == "saveuserdata.php") return SaveUserData(request);
    if (name == "loaduser.php") return LoadUser(request);
    if (name == "gift.php") return Gift(request);
    return Config(request);
}

HttpResponse AccountRole::RegisterDevice(const HttpRequest& request) {
    HttpResponse error;
    const std::string *device = nullptr, *rawEmail = nullptr, *arabicText = nullptr;
    if (!DeviceId(request, device, error) || !OneQuery(request, "email", false, rawEmail, error) ||
        !OneQuery(request, "arabic", false, arabicText, error))
        return error;
    const bool arabic = arabicText && *arabicText == "True";
    std::string email;
    if (rawEmail && !rawEmail->empty()) {
        email = NormalEmail(*rawEmail);
        if (email.empty()) return HttpResponse::Text(400, "bad email");
    }

    const std::int64_t now = clock_();
    bool taken = false;
    const bool ok = storage_.Run(TxKind::Write, "register", [&](StorageTx& tx) {
        taken = false;
        const std::string account = AccountOfDevice(tx, *device, now, arabic);
        tx.Exec("UPDATE accounts SET arabic = ?, updated_at = ? WHERE id = ?", {std::int64_t{arabic}, now, account});
        if (email.empty()) return;
        const auto owner = tx.QueryOne("SELECT id FROM accounts WHERE email = ?", {email});
        // Binding an address someone else holds would hand their record to this device.
        if (owner && owner->Text(0) != account) {
            taken = true;
            return;
        }
        tx.Exec("UPDATE accounts SET email = ? WHERE id = ?", {email, account});
    });
    if (!ok) return StorageUnavailable(false);
    if (taken) return HttpResponse::Text(409, "email_in_use");
    return HttpResponse::Text(200, "registered");
}

HttpResponse AccountRole::Login(const HttpRequest& request) {
    HttpResponse error;
    const std::string *device = nullptr, *rawEmail = nullptr, *code = nullptr, *arabicText = nullptr;
    if (!DeviceId(request, device, error) || !OneQuery(request, "email", false, rawEmail, error) ||
        !OneQuery(request, "code", false, code, error) || !OneQuery(request, "arabic", false, arabicText, error))
        return error;
    if (!rawEmail || rawEmail->empty()) return HttpResponse::Text(200, "anon");
    const std::string email = NormalEmail(*rawEmail);
    if (email.empty()) return HttpResponse::Text(200, "user_not_found");
    if (!code || code->empty()) return SendCode(email, arabicText && *arabicText == "True");
    return CheckCode(*device, email, *code);
}

HttpResponse AccountRole::SendCode(const std::string& email, bool arabic) {
    const std::int64_t now = clock_();
    const std::string code = Secrets::RandomDigits(6);
    const std::string salt = Secrets::RandomHex(16);
    bool known = false, limited = false;
    std::string from;
    const bool ok = storage_.Run(TxKind::Write, "login code", [&](StorageTx& tx) {
        known = limited = false;
        const auto account = tx.QueryOne("SELECT id FROM accounts WHERE email = ?", {email});
        if (!account) return;
        known = true;
        const RateLimit mails("login_mail", StudioSettings::Int(tx, "login_codes_per_hour"), 3600);
        if (mails.Exhausted(tx, email, now)) {
            limited = true;
            return;
        }
        mails.Hit(tx, email, now);
        from = StudioSettings::Text(tx, "mail_from");
        tx.Exec("INSERT INTO login_codes (account_id, salt, code_hash, expires_at, tries_left) VALUES (?, ?, ?, ?, ?)"
                " ON CONFLICT (account_id) DO UPDATE SET salt = excluded.salt, code_hash = excluded.code_hash,"
                " expires_at = excluded.expires_at, tries_left = excluded.tries_left",
                {account->Text(0), salt, Secrets::Hash(salt, code), now + kCodeLifetimeSeconds,
                 std::int64_t{kCodeTries}});
    });
    if (!ok) return StorageUnavailable(false);
    if (!known) return HttpResponse::Text(200, "user_not_found");
    if (limited) {
        Log::Warning("[Account] Login-code mails for one address are over the hourly limit");
        return HttpResponse::Text(429, "too_many_codes");
    }
    // Mailed after the commit: a code that was mailed is always one the server knows.
    if (!mailer_.Send({from, email, "Your Glyphfall login code", CodeMailBody(code, arabic)}))
        return HttpResponse::Text(502, "mail_failed");
    return HttpResponse::Text(200, "emailed");
}

HttpResponse AccountRole::CheckCode(const std::string& deviceId, const std::string& email, const std::string& code) {
    const std::int64_t now = clock_();
    std::optional<std::string> record;
    const bool ok = storage_.Run(TxKind::Write, "login", [&](StorageTx& tx) {
        record.reset();
        const auto account = tx.QueryOne("SELECT id FROM accounts WHERE email = ?", {email});
        if (!account) return;
        const std::string id = account->Text(0);
        // Taking the try and reading the code is one statement, so concurrent guesses each cost one.
        const auto live = tx.QueryOne(
            "UPDATE login_codes SET tries_left = tries_left - 1"
            " WHERE account_id = ? AND tries_left > 0 AND expires_at > ? RETURNING salt, code_hash",
            {id, now});
        if (!live) {
            tx.Exec("DELETE FROM login_codes WHERE account_id = ?", {id});
            return;
        }
        const bool right = code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                           Secrets::Same(Secrets::Hash(live->Text(0), code), live->Text(1));
        if (!right) {
            tx.Exec("DELETE FROM login_codes WHERE account_id = ? AND tries_left <= 0", {id});
            return;
        }
        // Single use: only the request that deletes the code logs in.
        if (tx.Exec("DELETE FROM login_codes WHERE account_id = ? AND code_hash = ?", {id, live->Text(1)}) != 1)
            return;
        tx.Exec("INSERT INTO devices (device_id, account_id, created_at) VALUES (?, ?, ?)"
                " ON CONFLICT (device_id) DO UPDATE SET account_id = excluded.account_id",
                {deviceId, id, now});
        record = tx.QueryOne("SELECT record FROM accounts WHERE id = ?", {id})->Text(0);
    });
    if (!ok) return StorageUnavailable(false);
    if (!record) return HttpResponse::Text(200, "user_not_found");
    return HttpResponse::Json(200, *record);
}

HttpResponse AccountRole::SaveUserData(const HttpRequest& request) {
    HttpResponse error;
    const std::string *device = nullptr, *data = nullptr;
    if (!DeviceId(request, device, error) || !OneForm(request, "data", true, data, error)) return error;
    if (data->size() > kMaxRecordBytes) return HttpResponse::Text(413, "record too large");
    const auto doc = ParseStrictJson(*data);
    if (!doc || !doc->IsObject()) return HttpResponse::Text(400, "record is not a JSON object");
    const std::string stored = doc->ToString();
    const std::int64_t now = clock_();
    const bool ok = storage_.Run(TxKind::Write, "save user data", [&](StorageTx& tx) {
        const std::string account = AccountOfDevice(tx, *device, now, false);
        tx.Exec("UPDATE accounts SET record = ?, updated_at = ? WHERE id = ?", {stored, now, account});
    });
    if (!ok) return StorageUnavailable(false);
    return HttpResponse::Text(200, "done");
}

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
    const std::string* gid = nullptr;
    if (!OneQuery(request, "gid", true, gid, error)) return error;
    const std::string code = Trimmed(*gid);
    const std::int64_t now = clock_();
    std::int64_t coins = 0;
    bool limited = false;
    const bool ok = storage_.Run(TxKind::Write, "gift", [&](StorageTx& tx) {
        coins = 0;
        limited = false;
        const RateLimit guesses("gift_failures", StudioSettings::Int(tx, "gift_failures_per_window"),
                                StudioSettings::Int(tx, "gift_failure_window_seconds"));
        if (guesses.Exhausted(tx, request.clientAddress, now)) {
            limited = true;
            return;
        }
        // Counting the use and reading the amount in one statement: two players can never
        // share the last use of a code.
        if (!code.empty() && code.size() <= 64) {
            if (auto row = tx.QueryOne("UPDATE gift_codes SET used = used + 1 WHERE code = ? AND used < uses"
                                       " AND (expires_at IS NULL OR expires_at > ?) RETURNING coins",
                                       {code, now})) {
                coins = row->Int(0);
                return;
            }
        }
        guesses.Hit(tx, request.clientAddress, now);
    });
    if (!ok) return StorageUnavailable(false);
    if (limited) {
        Log::Warning("[Account] Gift-code guesses from {} are over the limit", request.clientAddress);
        return HttpResponse::Json(429, R"({"coins":0})");
    }
    return HttpResponse::Json(200, fmt::format(R"({{"coins":{}}})", coins));
}

HttpResponse AccountRole::Config(const HttpRequest&) {
    std::string body = kDefaultConfig;
    const bool ok = storage_.Run(TxKind::Read, "config", [&](StorageTx& tx) {
        if (auto row = tx.QueryOne("SELECT body FROM documents WHERE name = 'config.json'")) body = row->Text(0);
    });
    if (!ok) return StorageUnavailable(false);
    HttpResponse response = HttpResponse::Json(200, std::move(body));
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

}  // namespace Tessary::Server
