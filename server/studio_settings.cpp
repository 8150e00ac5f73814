/*
 * Reads and writes the tunable values in the settings table and keeps hit counters per subject in
 * rate_limits, all inside the transaction the caller passes in. One static table gives the known
 * settings their default, kind and range. Set refuses what that table does not allow, and Int
 * checks again on reading, because a row can get into the database by another way. The counters
 * know nothing of the settings: a RateLimit carries its own limit and window. Exhausted only looks
 * and Hit only counts, so a caller has to pair the two itself.
 */
#include "studio_settings.h"

#include <charconv>

namespace Tessary::Server {

// Built on the first call and never changed, so the pointers Find hands out stay valid. The
// default of an integer entry has to be a whole number inside its own range, because Int falls
// back to it without a range check. Text entries carry 0, 0 since no range is checked for them.
const std::vector<SettingInfo>& StudioSettings::Known() {
    static const std::vector<SettingInfo> known = {
        {"title_id", "glyphfall", "backend title id the game must send at login", false, 0, 0},
        {"referral_reward", "100", "gift coins a referral code's owner gets per redeem", true, 1, 1000000},
        {"ticket_lifetime_seconds", "86400", "how long a backend access ticket stays valid", true, 60, 90 * 86400},
        {"currency_add_limit", "50000", "largest amount one currency add may carry (what the game pays in one step)",
         true, 1, 1000000000},
        {"gift_failures_per_window", "10", "failed gift-code guesses allowed per client address (IPv6: per /64)", true,
         1, 1000000},
        {"gift_failure_window_seconds", "600", "window of the gift-code guess limit", true, 1, 86400},
        {"gift_failures_per_minute_all", "300",
         "failed gift-code guesses per minute from everyone before every failure is answered slowly", true, 1, 1000000},
        {"login_codes_per_hour", "5", "login-code e-mails per address, device and hour", true, 1, 1000},
        {"login_codes_per_client_per_hour", "20", "login-code e-mails one client address (IPv6: /64) may ask for an hour",
         true, 1, 100000},
        {"login_guesses_per_client_per_hour", "30", "wrong login codes one client address (IPv6: /64) may try an hour",
         true, 1, 100000},
        {"login_guesses_per_address_per_hour", "50",
         "wrong login codes tried for one e-mail address an hour from devices not already its own", true, 1, 100000},
        {"accounts_per_client_per_hour", "60", "new backend players one client address (IPv6: /64) may make an hour",
         true, 1, 1000000},
        {"records_per_client_per_hour", "60", "new accounts one client address (IPv6: /64) may make an hour", true, 1,
         1000000},
        {"record_bytes_per_client_per_hour", "4194304",
         "user-record bytes one client address (IPv6: /64) may store an hour", true, 65536, 1000000000},
        {"request_id_lifetime_seconds", "86400", "how long the first answer to a retried write is kept", true, 60,
         30 * 86400},
        {"mail_from", "Glyphfall <no-reply@glyphfall.invalid>", "sender of the login-code e-mails", false, 0, 0},
    };
    return known;
}

namespace {

const SettingInfo* Find(std::string_view key) {
    for (const SettingInfo& info : StudioSettings::Known())
        if (info.key == key) return &info;
    return nullptr;
}

// The whole text has to be the number: "12x", " 12" and "+12" fail, as does a value too large for
// 64 bits, while "-5" reads. On "12x" the 12 has already been written to value, so value counts
// only when the result is true.
bool ReadInt(std::string_view text, std::int64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

// A stored row wins even if its key is not in the table. An unknown key without a row gives an
// empty string, not an error.
std::string StudioSettings::Text(StorageTx& tx, std::string_view key) {
    if (auto row = tx.QueryOne("SELECT value FROM settings WHERE key = ?", {std::string(key)})) return row->Text(0);
    const SettingInfo* info = Find(key);
    return info ? info->defaultValue : std::string();
}

std::int64_t StudioSettings::Int(StorageTx& tx, std::string_view key) {
    const SettingInfo* info = Find(key);
    std::int64_t value = 0;
    // A stored gift_failure_window_seconds of "0" reads but lies below its minimum of 1, so the
    // default 600 is returned. A key outside the table has no range: a whole number stored for it
    // passes, anything else gives 0.
    if (ReadInt(Text(tx, key), value) && (!info || (value >= info->min && value <= info->max))) return value;
    // A value stored by hand that does not read: the default rather than a surprise.
    return info && ReadInt(info->defaultValue, value) ? value : 0;
}

std::string StudioSettings::Set(StorageTx& tx, std::string_view key, std::string_view value) {
    const SettingInfo* info = Find(key);
    if (!info) return "unknown setting \"" + std::string(key) + "\"";
    if (info->integer) {
        std::int64_t number = 0;
        if (!ReadInt(value, number)) return "\"" + std::string(value) + "\" is not a whole number";
        if (number < info->min || number > info->max)
            return "must lie between " + std::to_string(info->min) + " and " + std::to_string(info->max);
    } else if (value.empty() || value.find_first_of("\r\n") != std::string_view::npos) {
        return "must be one non-empty line";
    }
    tx.Exec("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            {std::string(key), std::string(value)});
    return {};
}

// With a limit of 5, one more hit passes at 4 counted (5 is not above 5) and is refused at 5. A
// row whose window has ended is not found and counts as 0, so nothing has to reset it first.
bool RateLimit::Exhausted(StorageTx& tx, std::string_view subject, std::int64_t now, std::int64_t amount) const {
    const auto row = tx.QueryOne("SELECT hits FROM rate_limits WHERE bucket = ? AND subject = ? AND window_start > ?",
                                 {bucket_, std::string(subject), now - window_});
    return (row ? row->Int(0) : 0) + amount > limit_;
}

void RateLimit::Hit(StorageTx& tx, std::string_view subject, std::int64_t now, std::int64_t amount) const {
    const std::int64_t stale = now - window_;
    // No window is longer than a day; older counters only take room.
    tx.Exec("DELETE FROM rate_limits WHERE window_start < ?", {now - 86400});
    // A window starts at its first hit and later hits do not move it. With a window of 3600 begun
    // at 1000, a hit at 4599 adds to the count, while one at 4600 starts a new window with its own
    // amount. Exhausted and Refund use the same boundary, so the three agree on which rows still
    // count. Both CASE expressions see the row as it was before the update.
    tx.Exec(
        "INSERT INTO rate_limits (bucket, subject, window_start, hits) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (bucket, subject) DO UPDATE SET"
        " hits = CASE WHEN rate_limits.window_start <= ? THEN excluded.hits ELSE rate_limits.hits + excluded.hits END,"
        " window_start = CASE WHEN rate_limits.window_start <= ? THEN excluded.window_start"
        " ELSE rate_limits.window_start END",
        {bucket_, std::string(subject), now, amount, stale, stale});
}

// Takes back 1 whatever amount the hit carried. An ended window or a missing row is left alone,
// and a count of 0 does not go negative.
void RateLimit::Refund(StorageTx& tx, std::string_view subject, std::int64_t now) const {
    tx.Exec("UPDATE rate_limits SET hits = hits - 1 WHERE bucket = ? AND subject = ? AND window_start > ? AND hits > 0",
            {bucket_, std::string(subject), now - window_});
}

}  // namespace Tessary::Server
