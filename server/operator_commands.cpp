/*
 * Adds the operator's commands to the command line: ending a gift code, removing ads, pictures and
 * wall entries, changing a config key, looking after players and listing the audit trail. Parsing
 * only stores the chosen command in action; the work happens when that is called later, inside one
 * AdminOnDb transaction. The work returns an empty string on success and otherwise the reason for
 * refusing. A command that changes data calls Audit in the same transaction and prints the same
 * sentence it recorded. Audit and DescribeDocumentChange are also open to callers outside.
 */
#include "operator_commands.h"

#include <pwd.h>
#include <unistd.h>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <random>

#include "account_role.h"
#include "admin_commands.h"
#include "backend_role.h"
#include "platform/json.h"
#include "studio_role.h"

namespace Tessary::Server {

namespace {

// Whole seconds since 1970, the unit in which this code writes its timestamps and compares
// expires_at.
std::int64_t Now() { return std::time(nullptr); }

// Converted as UTC whatever the machine's time zone: 0 prints as 1970-01-01 00:00:00 UTC.
std::string Date(std::int64_t seconds) {
    return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", fmt::gmtime(static_cast<std::time_t>(seconds)));
}

// Says only whether the text could be read. Callers still have to check that they got the list or
// object they expect.
std::optional<JsonValue> ParseDocument(const std::string& text) {
    auto parsed = JsonReader::Parse(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed.document);
}

// The argument counts bytes, not digits: 16 gives 32 characters. Padding to two digits keeps a
// byte such as 10 as 0a, so the length is fixed.
std::string RandomHex(int bytes) {
    std::random_device random;
    std::string out;
    for (int i = 0; i < bytes; ++i) out += fmt::format("{:02x}", random() & 0xFF);
    return out;
}

// A player named by the backend id or the device id (custom id).
std::optional<SqlRow> FindPlayer(StorageTx& tx, const std::string& id) {
    // The column order is a contract with ShowPlayer and the player commands, which read the
    // columns by number. The e-mail query in player show selects the same four in the same order.
    return tx.QueryOne("SELECT id, custom_id, display_name, created_at FROM players WHERE id = ? OR custom_id = ?",
                       {id, id});
}

// Only reads and prints. Expects the row as FindPlayer returns it: id, device id, name (may be
// NULL), creation time.
void ShowPlayer(StorageTx& tx, const SqlRow& player) {
    const std::string id = player.Text(0), device = player.Text(1);
    std::cout << "player " << id << "\n";
    std::cout << "  device id: " << device << "\n";
    std::cout << "  name: " << (player.IsNull(2) ? "(none)" : player.Text(2)) << "\n";
    std::cout << "  created: " << Date(player.Int(3)) << "\n";
    std::string balances;
    // The separator goes before an entry unless the list is still empty, so one balance prints as
    // "CN 50" with no comma.
    for (const SqlRow& row : tx.Query("SELECT currency, amount FROM balances WHERE player_id = ? ORDER BY currency", {id}))
        balances += fmt::format("{}{} {}", balances.empty() ? "" : ", ", row.Text(0), row.Int(1));
    std::cout << "  balances: " << (balances.empty() ? "(none)" : balances) << "\n";
    const auto items = tx.QueryOne("SELECT COUNT(*) FROM items WHERE player_id = ?", {id});
    std::cout << "  items: " << (items ? items->Int(0) : 0) << "\n";
    if (auto redeemed = tx.QueryOne("SELECT owner_id, reward, redeemed_at FROM referral_redemptions WHERE redeemer_id = ?",
                                    {id}))
        std::cout << fmt::format("  referral: redeemed {}'s code on {} ({} coins each)\n", redeemed->Text(0),
                                 Date(redeemed->Int(2)), redeemed->Int(1));
    else
        std::cout << "  referral: redeemed none\n";
    // The other direction from the query above: here the player owns the code and others redeemed
    // it.
    const auto referred = tx.QueryOne("SELECT COUNT(*) FROM referral_redemptions WHERE owner_id = ?", {id});
    std::cout << "  players who redeemed this player's code: " << (referred ? referred->Int(0) : 0) << "\n";

    // 0 stands for never seen. MAX over no events still returns a row, holding NULL, so the NULL
    // test is needed beside the test for a row.
    std::int64_t lastSeen = 0;
    if (auto row = tx.QueryOne("SELECT MAX(at) FROM events WHERE player_id = ?", {id}); row && !row->IsNull(0))
        lastSeen = row->Int(0);
    // The account server knows the device; its account may hold an e-mail and more devices.
    if (auto account = tx.QueryOne("SELECT a.id, a.email, a.updated_at FROM devices d JOIN accounts a"
                                   " ON a.id = d.account_id WHERE d.device_id = ?",
                                   {device})) {
        // The later of the two sources wins: a last event at 1000 and an account update at 2000
        // give 2000.
        lastSeen = std::max(lastSeen, account->Int(2));
        // Lists all devices of the account, the one shown above among them, oldest first.
        std::string devices;
        for (const SqlRow& row :
             tx.Query("SELECT device_id FROM devices WHERE account_id = ? ORDER BY created_at", {account->Text(0)}))
            devices += (devices.empty() ? "" : ", ") + row.Text(0);
        std::cout << "  e-mail: " << (account->IsNull(1) ? "(none)" : account->Text(1)) << "\n";
        std::cout << "  account devices: " << devices << "\n";
    } else {
        std::cout << "  e-mail: (no account)\n";
    }
    std::cout << "  last seen: " << (lastSeen ? Date(lastSeen) : "never") << "\n";
}

}  // namespace

// The name recorded as the doer of a change. A user id without a passwd entry becomes text such as
// "uid 1001", so the actor is never blank for want of an entry.
std::string AuditActor() {
    const passwd* user = getpwuid(getuid());
    std::string actor = user && user->pw_name ? user->pw_name : "uid " + std::to_string(getuid());
    // Under sudo the process usually runs as root, so the name from SUDO_USER is added to it. An
    // empty variable counts as unset, and a name equal to the actor is not repeated.
    if (const char* sudo = std::getenv("SUDO_USER"); sudo && *sudo && actor != sudo) actor += std::string(" (sudo by ") + sudo + ")";
    return actor;
}

// Pass the transaction that makes the change, so that the change and its record are kept or
// dropped together. On an empty table the COALESCE makes the first number 1.
void Audit(StorageTx& tx, const std::string& command, const std::string& detail) {
    // The next number is taken in this transaction; two admins at once collide on the key and
    // one of them runs again.
    tx.Exec("INSERT INTO audit_log (seq, at, actor, command, detail)"
            " SELECT COALESCE(MAX(seq), 0) + 1, ?, ?, ?, ? FROM audit_log",
            {Now(), AuditActor(), command, detail});
}

// Sums up a change for people: from {"a":1,"b":2} to {"a":1,"b":3,"c":4} it gives "added c;
// changed b". Only key names appear, not values.
std::string DescribeDocumentChange(const std::string& before, const std::string& after) {
    const auto old = ParseDocument(before), fresh = ParseDocument(after);
    // Compares the parsed values rather than the text, so a document that was merely laid out
    // differently counts as unchanged.
    if (old && fresh && *old == *fresh) return "nothing changed";
    // Lists are described by size alone: editing one of three entries reads "3 entries, 3 before".
    if (old && fresh && old->IsArray() && fresh->IsArray())
        return fmt::format("{} entries, {} before", fresh->Size(), old->Size());
    // Reached with an unreadable side, or with two documents that are not both objects; there are
    // no keys to compare then.
    if (!old || !fresh || !old->IsObject() || !fresh->IsObject()) return "a new document";
    std::string added, changed, removed;
    auto append = [](std::string& list, const std::string& key) { list += (list.empty() ? "" : ", ") + key; };
    for (const auto& [key, value] : fresh->Members()) {
        // Only top-level keys are looked at. A change deep inside a value is reported under the
        // top-level key that holds it.
        const JsonValue* was = old->Find(key);
        if (!was) append(added, key);
        else if (!(*was == value)) append(changed, key);
    }
    for (const auto& [key, value] : old->Members())
        if (!fresh->Has(key)) append(removed, key);
    std::string out;
    for (const auto& [what, list] : {std::pair{"added", added}, {"changed", changed}, {"removed", removed}})
        if (!list.empty()) out += (out.empty() ? "" : "; ") + std::string(what) + " " + list;
    return out.empty() ? "nothing changed" : out;
}

// Expects the groups gift, ads, media, wall and config to be on the app already, since it hangs
// further commands under them; player and audit are created here. The callbacks keep references to
// db and action, so both must live until the command has run. The path is read only then, which
// lets --db stand after the command too.
void AddOperatorCommands(CLI::App& app, const std::filesystem::path& db, std::function<int()>& action) {
    auto footer = [](CLI::App* command) {
        command->footer("The database: --db FILE or --db postgresql://..., before or after the command.");
    };

    // gift disable
    if (CLI::App* gift = app.get_subcommand("gift")) {
        auto* disable = gift->add_subcommand("disable", "End a gift code now (a leaked one); its uses so far stay");
        // CLI11 writes the option into this string during parsing, long after this function has
        // returned. The shared pointer, copied into the callbacks, keeps it alive until then; the
        // other commands hold their options the same way.
        auto code = std::make_shared<std::string>();
        disable->add_option("CODE", *code, "The code")->required();
        footer(disable);
        // Runs during parsing when the command was given, and only puts the work aside. The caller
        // can thus finish its own setup, such as the log, before the database is touched.
        disable->callback([=, &db, &action] {
            action = [=, &db] {
                return AdminOnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    const auto row = tx.QueryOne("SELECT used, uses, expires_at FROM gift_codes WHERE code = ?", {*code});
                    if (!row) return "there is no gift code \"" + *code + "\"";
                    const std::int64_t now = Now();
                    // A NULL expiry means the code has no end date, so it can be disabled. Because
                    // an expiry equal to now counts as ended, disabling the same code again is
                    // refused here.
                    if (!row->IsNull(2) && row->Int(2) <= now) return "the code \"" + *code + "\" ended already";
                    // Moves the end to now instead of deleting the row, so the number of uses
                    // stays on record.
                    tx.Exec("UPDATE gift_codes SET expires_at = ? WHERE code = ?", {now, *code});
                    const std::string detail = fmt::format("gift code {} disabled (used {}/{})", *code, row->Int(0), row->Int(1));
                    Audit(tx, "gift disable", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });
    }

    // ads remove
    if (CLI::App* ads = app.get_subcommand("ads")) {
        auto* remove = ads->add_subcommand("remove", "Take a creative out of the inventory, with its counts");
        auto id = std::make_shared<std::string>();
        remove->add_option("ID", *id, "Its id")->required();
        footer(remove);
        remove->callback([=, &db, &action] {
            action = [=, &db] {
                return AdminOnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    // Has to be read before the delete below, or the audit line would report 0
                    // events.
                    const auto counts = tx.QueryOne("SELECT COALESCE(SUM(count), 0) FROM ad_counts WHERE creative_id = ?", {*id});
                    tx.Exec("DELETE FROM ad_counts WHERE creative_id = ?", {*id});
                    // The number of deleted rows doubles as the check that the creative exists.
                    if (tx.Exec("DELETE FROM ad_creatives WHERE id = ?", {*id}) == 0) {
                        // The counts were already deleted by the statement before, so the refusal
                        // must undo that as well.
                        tx.RollbackAtEnd();
                        return "there is no creative \"" + *id + "\"";
                    }
                    const std::string detail =
                        fmt::format("creative {} removed ({} counted events with it)", *id, counts ? counts->Int(0) : 0);
                    Audit(tx, "ads remove", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });
    }

    // media remove
    if (CLI::App* media = app.get_subcommand("media")) {
        auto* remove = media->add_subcommand("remove", "Delete a picture served under /studio/");
        auto name = std::make_shared<std::string>();
        remove->add_option("NAME", *name, "Its name, e.g. icon-1.png")->required();
        footer(remove);
        remove->callback([=, &db, &action] {
            action = [=, &db] {
                return AdminOnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    // The delete is its own existence check. Nothing else has been written at this
                    // point, so the refusal needs no rollback.
                    if (tx.Exec("DELETE FROM media WHERE name = ?", {*name}) == 0)
                        return "there is no picture \"" + *name + "\"";
                    const std::string detail = "/studio/" + *name + " removed";
                    Audit(tx, "media remove", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });
    }

    // wall remove
    if (CLI::App* wall = app.get_subcommand("wall")) {
        auto* remove = wall->add_subcommand("remove", "Take the entries of one game (its \"Package\") off the wall");
        auto package = std::make_shared<std::string>();
        remove->add_option("PACKAGE", *package, "The entry's \"Package\"")->required();
        footer(remove);
        remove->callback([=, &db, &action] {
            action = [=, &db] {
                return AdminOnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    const auto row = tx.QueryOne("SELECT body FROM documents WHERE name = 'wall.json'");
                    // A wall that was never stored is read as an empty list, and the command then
                    // ends with the message that no entry has this package.
                    const auto wall = ParseDocument(row ? row->Text(0) : "[]");
                    if (!wall || !wall->IsArray()) return "the stored wall.json is no list";
                    // The list is built anew from the entries that stay, in their old order. All
                    // entries with the package go, not just the first.
                    JsonValue kept = JsonValue::Array();
                    for (const JsonValue& entry : wall->Items())
                        if (entry["Package"].AsString() != *package) kept.Push(entry);
                    // With 5 entries of which 2 match, 3 are kept and 2 reported as removed.
                    const std::size_t removed = wall->Size() - kept.Size();
                    // Leaving here keeps the stored text and its updated_at as they were, and
                    // writes no audit entry.
                    if (removed == 0) return "no wall entry has the package \"" + *package + "\"";
                    tx.Exec("UPDATE documents SET body = ?, updated_at = ? WHERE name = 'wall.json'", {kept.ToString(), Now()});
                    const std::string detail =
                        fmt::format("wall.json: {} entr{} for {} removed, {} left", removed, removed == 1 ? "y" : "ies",
                                    *package, kept.Size());
                    Audit(tx, "wall remove", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });
    }

    // config set-key
    if (CLI::App* config = app.get_subcommand("config")) {
        auto* setKey = config->add_subcommand("set-key", "Change one top-level key of config.json, keeping the others");
        auto key = std::make_shared<std::string>();
        auto value = std::make_shared<std::string>();
        setKey->add_option("KEY", *key, "The key, e.g. RewardedCounts")->required();
        setKey->add_option("VALUE", *value, "Its value: JSON (3, true, [\"a\"]), else taken as text")->required();
        footer(setKey);
        setKey->callback([=, &db, &action] {
            action = [=, &db] {
                // Depends only on the argument, so it is done once, before the transaction: 3
                // becomes a number and true a boolean.
                auto parsed = JsonReader::Parse(*value);
                // The tolerant reader takes a bare word as text too; a document it cannot read is text.
                JsonValue fresh = parsed ? std::move(*parsed.document) : JsonValue::String(*value);
                return AdminOnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    const auto row = tx.QueryOne("SELECT body FROM documents WHERE name = 'config.json'");
                    // With nothing stored yet the change starts from the default config, so the
                    // first set-key saves the defaults together with the new key rather than that
                    // key alone.
                    const std::string before = row ? row->Text(0) : AccountRole::kDefaultConfig;
                    auto document = ParseDocument(before);
                    if (!document || !document->IsObject()) return "the stored config.json is no object";
                    const JsonValue* was = document->Find(*key);
                    // Turned into text before Set, because the pointer leads into the document
                    // that Set is about to change.
                    const std::string old = was ? was->ToString() : "(absent)";
                    // The value is not moved from, so it is still whole for the audit text and for
                    // a repeated run of this work.
                    document->Set(*key, fresh);
                    const std::string after = document->ToString();
                    // Checks the whole resulting document, not just the new value, and does so
                    // before anything is written.
                    if (const std::string why = AccountRole::CheckConfig(after); !why.empty())
                        return "config.json refused: " + why;
                    // Inserts the document when none is stored and replaces its body otherwise, so
                    // both cases above end in the same statement.
                    tx.Exec("INSERT INTO documents (name, body, updated_at) VALUES ('config.json', ?, ?)"
                            " ON CONFLICT (name) DO UPDATE SET body = excluded.body, updated_at = excluded.updated_at",
                            {after, Now()});
                    // Records old and new value, for example "config.json: RewardedCounts: 3 ->
                    // 5". A key that was not there shows (absent) as its old value.
                    const std::string detail = fmt::format("config.json: {}: {} -> {}", *key, old, fresh.ToString());
                    Audit(tx, "config set-key", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });
    }

    // player
    auto* player = app.add_subcommand("player", "Look up, credit or forget a player")->require_subcommand(1);
    {
        auto* show = player->add_subcommand("show", "Balances, devices, referral and last seen of a player");
        auto who = std::make_shared<std::string>();
        show->add_option("ID", *who, "Backend player id, device id or e-mail address")->required();
        footer(show);
        show->callback([=, &db, &action] {
            action = [=, &db] {
                return AdminOnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    std::vector<SqlRow> players;
                    // An @ marks the argument as an e-mail address; anything else is looked up as
                    // a player or device id.
                    if (who->find('@') != std::string::npos) {
                        // One address can lead to several players, because the account may hold
                        // several devices. A device without a player record drops out of the join.
                        players = tx.Query("SELECT p.id, p.custom_id, p.display_name, p.created_at FROM accounts a"
                                           " JOIN devices d ON d.account_id = a.id JOIN players p ON p.custom_id = d.device_id"
                                           " WHERE a.email = ? ORDER BY p.created_at",
                                           {*who});
                    } else if (auto row = FindPlayer(tx, *who)) {
                        players.push_back(*row);
                    }
                    if (players.empty()) return "no player is \"" + *who + "\"";
                    // Looking up a player changes nothing, so no audit entry is written.
                    for (const SqlRow& row : players) ShowPlayer(tx, row);
                    return {};
                });
            };
        });

        auto* adjust = player->add_subcommand("adjust", "Credit (or, negative, debit) a player's coins");
        auto id = std::make_shared<std::string>();
        auto coins = std::make_shared<std::int64_t>(0);
        auto reason = std::make_shared<std::string>();
        adjust->add_option("ID", *id, "Backend player id or device id")->required();
        // The range bounds a single adjustment in both directions; the limit on the resulting
        // balance is checked separately in the UPDATE.
        adjust->add_option("--coins", *coins, "Coins to add; negative takes them away")
            ->required()
            ->check(CLI::Range(std::int64_t{-1000000000}, std::int64_t{1000000000}));
        adjust->add_option("--reason", *reason, "Why, for the audit trail")->required();
        footer(adjust);
        adjust->callback([=, &db, &action] {
            action = [=, &db] {
                // Refused before AdminOnDb is called, so an adjustment without effect leaves no
                // audit entry.
                if (*coins == 0) return AdminFail("--coins 0 changes nothing");
                return AdminOnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    const auto found = FindPlayer(tx, *id);
                    if (!found) return "no player is \"" + *id + "\"";
                    // The argument may have been the device id, but balances are stored under the
                    // backend id, so that one is used from here on.
                    const std::string playerId = found->Text(0);
                    // Makes sure there is a row for the UPDATE to work on. An existing balance is
                    // left alone.
                    tx.Exec("INSERT INTO balances (player_id, currency, amount) VALUES (?, 'CN', 0)"
                            " ON CONFLICT (player_id, currency) DO NOTHING",
                            {playerId});
                    // Check and change are one statement, so no other write can slip in between.
                    // Both limits are allowed values: from a balance of 30, taking 30 leaves 0,
                    // while taking 50 matches no row and changes nothing.
                    const auto row = tx.QueryOne(
                        "UPDATE balances SET amount = amount + ? WHERE player_id = ? AND currency = 'CN'"
                        " AND amount + ? >= 0 AND amount + ? <= ? RETURNING amount",
                        {*coins, playerId, *coins, *coins, BackendRole::kMaxBalance});
                    if (!row) {
                        // Takes back the zero balance that may have been inserted above, so a
                        // refused adjustment leaves no trace.
                        tx.RollbackAtEnd();
                        return "the balance would leave 0.." + std::to_string(BackendRole::kMaxBalance);
                    }
                    // The statement returns only the new amount, so the old one is worked out from
                    // it: 80 after adding 50 is shown as "CN 30 -> 80".
                    const std::string detail = fmt::format("player {}: CN {} -> {} ({})", playerId, row->Int(0) - *coins,
                                                           row->Int(0), *reason);
                    Audit(tx, "player adjust", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });

        // Deletes what hangs on the player and, if the device belongs to an account, that account
        // too. The player row itself is emptied rather than deleted: its device id is replaced by
        // "deleted:" and 32 random hex digits, so a lookup by the old device id no longer finds
        // it.
        auto* forget = player->add_subcommand(
            "delete", "Forget a player: the record, devices, e-mail and events go; the counts stay");
        auto gone = std::make_shared<std::string>();
        forget->add_option("ID", *gone, "Backend player id or device id")->required();
        footer(forget);
        forget->callback([=, &db, &action] {
            action = [=, &db] {
                return AdminOnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    const auto found = FindPlayer(tx, *gone);
                    if (!found) return "no player is \"" + *gone + "\"";
                    // Both ids are copied first, as the device id is still needed for the deletes
                    // below and is overwritten in the player row at the end.
                    const std::string playerId = found->Text(0), device = found->Text(1);
                    std::int64_t devices = 0, accounts = 0;
                    // A player's device need not belong to an account. Both counts then stay 0 and
                    // only the player's own data is removed.
                    if (auto account = tx.QueryOne("SELECT account_id FROM devices WHERE device_id = ?", {device})) {
                        // The order matters: the codes are found through the account's address and
                        // its devices, so they have to go before those rows do.
                        const std::string accountId = account->Text(0);
                        // Codes are kept per address and asking device; claims name the account.
                        tx.Exec("DELETE FROM login_codes WHERE email IN (SELECT email FROM accounts WHERE id = ?)"
                                " OR device_id IN (SELECT device_id FROM devices WHERE account_id = ?)",
                                {accountId, accountId});
                        tx.Exec("DELETE FROM email_claims WHERE account_id = ?", {accountId});
                        // Removes all devices of the account, not just the one of this player, so
                        // the reported number can be above 1.
                        devices = tx.Exec("DELETE FROM devices WHERE account_id = ?", {accountId});
                        accounts = tx.Exec("DELETE FROM accounts WHERE id = ?", {accountId});
                    }
                    const std::int64_t events = tx.Exec("DELETE FROM events WHERE player_id = ?", {playerId});
                    tx.Exec("DELETE FROM tickets WHERE player_id = ?", {playerId});
                    // Kept answers to retried writes name the player's balances.
                    tx.Exec("DELETE FROM request_replies WHERE caller = ? OR caller = ?", {playerId, "device:" + device});
                    tx.Exec("DELETE FROM balance_growth WHERE player_id = ?", {playerId});
                    tx.Exec("DELETE FROM items WHERE player_id = ?", {playerId});
                    tx.Exec("DELETE FROM balances WHERE player_id = ?", {playerId});
                    // The row stays as a nameless tombstone, so referral counts (and other
                    // players' redemptions of this code) stay; nothing in it names the person.
                    tx.Exec("UPDATE players SET custom_id = ?, display_name = NULL WHERE id = ?",
                            {"deleted:" + RandomHex(16), playerId});
                    // This entry outlives the deletion, so it carries the backend id and counts
                    // but neither the address nor the device id.
                    const std::string detail =
                        fmt::format("player {} forgotten: {} account(s) with their e-mail, {} device(s), {} event(s)",
                                    playerId, accounts, devices, events);
                    Audit(tx, "player delete", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });
    }

    // audit
    auto* audit = app.add_subcommand("audit", "Every admin change: when, who, what");
    {
        // The 50 applies when --limit is not given, and the help text shows it as the default.
        auto limit = std::make_shared<std::int64_t>(50);
        audit->add_option("--limit", *limit, "The newest this many")->capture_default_str()->check(
            CLI::Range(std::int64_t{1}, std::int64_t{1000000}));
        footer(audit);
        audit->callback([=, &db, &action] {
            action = [=, &db] {
                return AdminOnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    const auto rows = tx.Query("SELECT at, actor, command, detail FROM audit_log ORDER BY seq DESC LIMIT ?",
                                               {*limit});
                    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
                        std::cout << fmt::format("{}  {}  {}: {}\n", Date(row->Int(0)), row->Text(1), row->Text(2),
                                                 row->Text(3));
                    return {};
                });
            };
        });
    }
}

}  // namespace Tessary::Server
