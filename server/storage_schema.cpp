#include "storage_schema.h"

#include <fmt/format.h>

#include <regex>

#include "platform/log.h"

namespace Tessary::Server {

namespace {

// Times are seconds since the epoch. Balances and counters are 64-bit so a bound is checked
// by the statement, not by an overflow.
std::vector<Migration> BuildMigrations() {
    std::vector<Migration> steps;
    steps.push_back({1,
                     "studio server",
                     {
                         "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                         "CREATE TABLE documents (name TEXT PRIMARY KEY, body TEXT NOT NULL, updated_at BIGINT NOT NULL)",
                         "CREATE TABLE media (name TEXT PRIMARY KEY, content_type TEXT NOT NULL, bytes {BLOB} NOT NULL,"
                         " updated_at BIGINT NOT NULL)",
                         "CREATE TABLE rate_limits (bucket TEXT NOT NULL, subject TEXT NOT NULL,"
                         " window_start BIGINT NOT NULL, hits BIGINT NOT NULL, PRIMARY KEY (bucket, subject))",
                         // Account server: a device names an account; an e-mail may be bound to one.
                         "CREATE TABLE accounts (id TEXT PRIMARY KEY, email TEXT UNIQUE, arabic INTEGER NOT NULL,"
                         " record TEXT NOT NULL, created_at BIGINT NOT NULL, updated_at BIGINT NOT NULL)",
                         "CREATE TABLE devices (device_id TEXT PRIMARY KEY,"
                         " account_id TEXT NOT NULL REFERENCES accounts (id), created_at BIGINT NOT NULL)",
                         "CREATE INDEX devices_account ON devices (account_id)",
                         // One live login code per account; a new one replaces it, a used one is deleted.
                         "CREATE TABLE login_codes (account_id TEXT PRIMARY KEY REFERENCES accounts (id),"
                         " salt TEXT NOT NULL, code_hash TEXT NOT NULL, expires_at BIGINT NOT NULL,"
                         " tries_left INTEGER NOT NULL)",
                         "CREATE TABLE gift_codes (code TEXT PRIMARY KEY, coins BIGINT NOT NULL, uses BIGINT NOT NULL,"
                         " used BIGINT NOT NULL, expires_at BIGINT, created_at BIGINT NOT NULL)",
                         // Game backend.
                         "CREATE TABLE players (id TEXT PRIMARY KEY, custom_id TEXT NOT NULL UNIQUE,"
                         " display_name TEXT, created_at BIGINT NOT NULL)",
                         "CREATE TABLE tickets (hash TEXT PRIMARY KEY, player_id TEXT NOT NULL REFERENCES players (id),"
                         " expires_at BIGINT NOT NULL)",
                         "CREATE INDEX tickets_player ON tickets (player_id)",
                         "CREATE TABLE balances (player_id TEXT NOT NULL REFERENCES players (id), currency TEXT NOT NULL,"
                         " amount BIGINT NOT NULL, PRIMARY KEY (player_id, currency))",
                         "CREATE TABLE items (player_id TEXT NOT NULL REFERENCES players (id), item_id TEXT NOT NULL,"
                         " display_name TEXT NOT NULL, granted_at BIGINT NOT NULL)",
                         "CREATE INDEX items_player ON items (player_id)",
                         // The primary key makes a second redeem by the same player impossible.
                         "CREATE TABLE referral_redemptions (redeemer_id TEXT PRIMARY KEY REFERENCES players (id),"
                         " owner_id TEXT NOT NULL REFERENCES players (id), reward BIGINT NOT NULL,"
                         " redeemed_at BIGINT NOT NULL)",
                         "CREATE TABLE events (player_id TEXT, kind TEXT NOT NULL, name TEXT NOT NULL, body TEXT NOT NULL,"
                         " level BIGINT, at BIGINT NOT NULL)",
                         "CREATE INDEX events_name ON events (name, player_id)",
                         // House ads.
                         "CREATE TABLE ad_creatives (id TEXT PRIMARY KEY, kind TEXT NOT NULL, picture TEXT NOT NULL,"
                         " link TEXT NOT NULL, seconds INTEGER, created_at BIGINT NOT NULL)",
                         "CREATE TABLE ad_counts (creative_id TEXT NOT NULL REFERENCES ad_creatives (id),"
                         " event TEXT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY (creative_id, event))",
                     }});
    // Expired tickets and stale rate-limit windows are swept as requests come, by age.
    steps.push_back({2,
                     "sweeping by age",
                     {
                         "CREATE INDEX tickets_expiry ON tickets (expires_at)",
                         "CREATE INDEX rate_limits_age ON rate_limits (window_start)",
                     }});
    // Every admin change: when, who (the login name), the command and what it changed.
    steps.push_back({3,
                     "audit trail",
                     {
                         "CREATE TABLE audit_log (seq BIGINT PRIMARY KEY, at BIGINT NOT NULL, actor TEXT NOT NULL,"
                         " command TEXT NOT NULL, detail TEXT NOT NULL)",
                     }});
    // Proven e-mail bindings, login codes per requesting device, answers to retried writes and
    // how fast balances grow. The old code table held one code per account, which let anyone's
    // wrong guesses burn the owner's code; its live codes are at most 15 minutes old.
    steps.push_back({4,
                     "proven addresses and retried writes",
                     {
                         "DROP TABLE login_codes",
                         "CREATE TABLE login_codes (email TEXT NOT NULL, device_id TEXT NOT NULL,"
                         " code_hash TEXT NOT NULL, expires_at BIGINT NOT NULL, tries_left INTEGER NOT NULL,"
                         " PRIMARY KEY (email, device_id))",
                         "CREATE INDEX login_codes_expiry ON login_codes (expires_at)",
                         // An address a device named at register.php but has not proven yet.
                         "CREATE TABLE email_claims (email TEXT NOT NULL, account_id TEXT NOT NULL REFERENCES accounts (id),"
                         " created_at BIGINT NOT NULL, PRIMARY KEY (email, account_id))",
                         "CREATE TABLE request_replies (route TEXT NOT NULL, request_id TEXT NOT NULL, caller TEXT NOT NULL,"
                         " status INTEGER NOT NULL, content_type TEXT NOT NULL, body TEXT NOT NULL, created_at BIGINT NOT NULL,"
                         " PRIMARY KEY (route, request_id, caller))",
                         "CREATE INDEX request_replies_age ON request_replies (created_at)",
                         // Coins and levels added per player and hour, for the operator's abuse list.
                         "CREATE TABLE balance_growth (player_id TEXT NOT NULL REFERENCES players (id),"
                         " currency TEXT NOT NULL, hour BIGINT NOT NULL, amount BIGINT NOT NULL,"
                         " PRIMARY KEY (player_id, currency, hour))",
                         "CREATE INDEX balance_growth_hour ON balance_growth (hour)",
                     }});
    return steps;
}

// Copies the text between tokens unchanged and puts the storage's own word in place of each token.
// With SQLite, "bytes {BLOB} NOT NULL" becomes "bytes BLOB NOT NULL"; a statement without tokens
// comes back as it was.
std::string Spell(const Storage& storage, const std::string& statement) {
    // Only capital letters between braces match, so "{blob}" would reach the database as written.
    // The pattern is compiled once, on the first call.
    static const std::regex token(R"(\{([A-Z]+)\})");
    std::string out;
    auto last = statement.cbegin();
    for (std::sregex_iterator it(statement.begin(), statement.end(), token), end; it != end; ++it) {
        // position() counts from the start of the statement, not from the previous match, so
        // adding it to cbegin() is right for each token.
        out.append(last, statement.cbegin() + it->position());
        out += storage.TypeName((*it)[1].str());
        last = statement.cbegin() + it->position() + it->length();
    }
    out.append(last, statement.cend());
    return out;
}

}  // namespace

const std::vector<Migration>& SchemaMigrations() {
    // Built on the first call and kept until the program ends, so references to it stay valid.
    static const std::vector<Migration> steps = BuildMigrations();
    return steps;
}

int LatestSchemaVersion() { return SchemaMigrations().empty() ? 0 : SchemaMigrations().back().version; }

std::string MigrateSchema(Storage& storage) {
    // A database already at this version is only read, so a read-only file still serves reads.
    std::int64_t found = -1;
    storage.Run(TxKind::Read, "schema version", [&](StorageTx& tx) {
        if (storage.HasTable(tx, "schema_migrations"))
            found = tx.QueryOne("SELECT MAX(version) FROM schema_migrations")->Int(0);
    });
    if (found == LatestSchemaVersion()) return {};
    if (found > LatestSchemaVersion())
        return fmt::format("the database is newer than this server (schema {} > {})", found, LatestSchemaVersion());

    const bool tableOk = storage.Run(TxKind::Write, "schema table", [](StorageTx& tx) {
        tx.Exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL,"
                " applied_at BIGINT NOT NULL)");
    });
    if (!tableOk) return "cannot read or create the schema table";

    const std::int64_t now = SystemClock()();
    std::int64_t from = -1, to = -1;  // the steps this process applied
    for (const Migration& step : SchemaMigrations()) {
        bool newer = false, stepApplied = false;
        const bool ok = storage.Run(TxKind::Write, "schema step", [&](StorageTx& tx) {
            stepApplied = false;  // the work may run again after a conflict
            // Checked inside the step's transaction: another process may have applied it.
            const auto applied = tx.QueryOne("SELECT MAX(version) FROM schema_migrations");
            const std::int64_t current = applied ? applied->Int(0) : 0;
            if (current > LatestSchemaVersion()) {
                newer = true;
                return;
            }
            if (current >= step.version) return;
            if (from < 0) from = current;
            for (const std::string& statement : step.statements) tx.Exec(Spell(storage, statement));
            tx.Exec("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)",
                    {std::int64_t{step.version}, step.name, now});
            stepApplied = true;
        });
        if (newer) return fmt::format("the database is newer than this server (schema {})", LatestSchemaVersion());
        if (!ok) {
            Log::Error("[Storage] Schema step {} ({}) failed on {}", step.version, step.name, storage.Describe());
            return fmt::format("cannot apply schema step {} ({})", step.version, step.name);
        }
        if (stepApplied) {
            to = step.version;
            Log::Info("[Storage] Schema step {} applied: {}", step.version, step.name);
        }
    }
    // Another process may have done every step meanwhile; then this one did nothing.
    if (to >= 0) Log::Info("[Storage] Schema of {} migrated from version {} to {}", storage.Describe(), from, to);
    return {};
}

}  // namespace Tessary::Server
