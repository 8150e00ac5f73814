/*
 * Turns the studio's command lines into work on the database. Parsing a subcommand makes CLI11
 * call a callback that stores a closure in the AdminCommands object, and the work itself happens
 * later, when Run calls that closure. The closures hand a function to OnDb, which opens the
 * database, runs the function in one write transaction, holds back what it prints, and turns a
 * returned error text into a rollback and exit code 1. The commands here that change data also
 * pass a description of the change to Audit inside the same transaction.
 */
#include "admin_commands.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "account_role.h"
#include "ads_role.h"
#include "content_host.h"
#include "operator_commands.h"
#include "platform/base/json.h"
#include "platform/base/log.h"
#include "storage.h"
#include "studio_role.h"
#include "studio_settings.h"

namespace Tessary::Server {

namespace {

// The limit is inclusive: a picture of 4194304 bytes is stored, one of 4194305 is refused. The
// refusal text of "media add" spells out "4 MiB" by hand, so the two have to change together.
constexpr std::uintmax_t kMaxMediaBytes = 4 * 1024 * 1024;

// The text goes to stderr, apart from a command's answer on stdout. The returned 1 travels back
// through the action and Run as the exit code.
int Fail(const std::string& message) {
    std::cerr << "glyphfall-server: " << message << "\n";
    return 1;
}

// An inline JSON text, or the name of a file holding one.
bool ReadDocument(const std::string& argument, std::string& text, std::string& error) {
    // The first character that is not blank decides, so [1, 2] is taken as text while config.json
    // is opened as a file. Nothing is parsed here: a broken text that begins with a brace still
    // counts as inline and is left to the caller's check. An empty or blank argument is tried as a
    // file name.
    const auto first = argument.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && (argument[first] == '{' || argument[first] == '[')) {
        text = argument;
        return true;
    }
    std::ifstream in(argument, std::ios::binary);
    if (!in) {
        error = "cannot read \"" + argument + "\"";
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

// Maps a storage that is not ready to null, so OnDb has one failure to test for. The caller owns
// the storage it gets.
std::unique_ptr<Storage> OpenDb(const std::string& db) {
    auto storage = OpenStorage(db);
    if (!storage->Ready()) return nullptr;
    return storage;
}

// Runs `work` on the database in one write transaction; prints the failure.
int OnDb(const std::string& db, const std::function<std::string(StorageTx&)>& work) {
    if (db.empty()) return Fail("--db FILE (or a postgresql:// address) names the database");
    auto storage = OpenDb(db);
    if (!storage) return Fail("cannot use the database \"" + DescribeDatabase(db) + "\"");
    std::string error;
    // What the work prints shows once the transaction has ended, and once however often a
    // database reran it after a conflict.
    std::ostringstream printed;
    // Swaps the buffer behind std::cout, so work functions print as usual while their text lands
    // in `printed`. The destructor puts the old buffer back even when the work throws; otherwise
    // std::cout would go on writing into a local stream that is gone once OnDb returns.
    struct Capture {
        explicit Capture(std::ostream& into) : previous(std::cout.rdbuf(into.rdbuf())) {}
        ~Capture() { std::cout.rdbuf(previous); }
        std::streambuf* previous;
    };
    // The list and show commands in this file come through here too, so they also take a write
    // transaction. As the lambda may run more than once, each run empties `printed` and overwrites
    // `error`; what is left afterwards belongs to the last run. State that a work function keeps
    // outside itself needs the same care.
    const bool ok = storage->Run(TxKind::Write, "admin", [&](StorageTx& tx) {
        printed.str("");
        const Capture capture(printed);
        error = work(tx);
        if (!error.empty()) tx.RollbackAtEnd();
    });
    // A storage failure is tested first and drops the held output, which would otherwise announce
    // a change that was not stored. An error returned by the work itself is reported after its
    // output.
    if (!ok) return Fail("the database refused the change (see the log above)");
    std::cout << printed.str() << std::flush;
    if (!error.empty()) return Fail(error);
    return 0;
}

std::string Date(std::int64_t seconds) {
    return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC", fmt::gmtime(static_cast<std::time_t>(seconds)));
}

std::int64_t Now() { return std::time(nullptr); }

// One statement covers both cases: the first set inserts a row, a later one overwrites the body
// and time of the row with that name, which needs `name` to be unique in the table. The empty
// return value is OnDb's sign of success, so a work function can return it directly.
std::string PutDocument(StorageTx& tx, const char* name, const std::string& body) {
    tx.Exec("INSERT INTO documents (name, body, updated_at) VALUES (?, ?, ?)"
            " ON CONFLICT (name) DO UPDATE SET body = excluded.body, updated_at = excluded.updated_at",
            {std::string(name), body, Now()});
    return {};
}

// A document that has no row yet is shown as its fallback, and showing it does not store it.
std::string ShowDocument(StorageTx& tx, const char* name, const char* fallback) {
    const auto row = tx.QueryOne("SELECT body FROM documents WHERE name = ?", {std::string(name)});
    std::cout << (row ? row->Text(0) : std::string(fallback)) << "\n";
    return {};
}

// The players whose balances grew most in the last day: minting shows up here first.
void StatsFastestGrowth(StorageTx& tx) {
    // Growth is summed from hourly buckets numbered since the epoch, and the window is 24 of them
    // including the hour now running. At hour 1000 the query takes 977 to 1000.
    const std::int64_t hour = SystemClock()() / 3600;
    std::cout << "fastest growing balances (last 24 hours):\n";
    const auto rows = tx.Query("SELECT player_id, currency, SUM(amount) AS grown FROM balance_growth WHERE hour > ?"
                               " GROUP BY player_id, currency ORDER BY grown DESC, player_id LIMIT 10",
                               {hour - 24});
    if (rows.empty()) std::cout << "  none\n";
    for (const SqlRow& row : rows)
        std::cout << fmt::format("  {:<18} {} +{}\n", row.Text(0), row.Text(1), row.Int(2));
}

std::string Stats(StorageTx& tx) {
    // COUNT(*) without GROUP BY yields one row even for an empty table, so the result is
    // dereferenced without a test.
    const auto players = tx.QueryOne("SELECT COUNT(*) FROM players")->Int(0);
    const auto referrals = tx.QueryOne("SELECT COUNT(*) FROM referral_redemptions")->Int(0);
    std::cout << "players: " << players << "\n";
    std::cout << "redeemed referrals: " << referrals << "\n";

    std::map<std::string, std::map<std::string, std::int64_t>> ads;
    for (const SqlRow& row : tx.Query("SELECT c.kind, a.event, SUM(a.count) FROM ad_counts a"
                                      " JOIN ad_creatives c ON c.id = a.creative_id GROUP BY c.kind, a.event"))
        ads[row.Text(0)][row.Text(1)] = row.Int(2);
    std::cout << "ad views:\n";
    // The kinds are spelled out so that each gets a line, in a fixed order, with zeros when
    // nothing was counted: operator[] creates a missing entry as 0. A new kind accepted by
    // AdsRole::Check has to be added here too, or its views are not printed.
    for (const char* kind : {"banner", "interstitial", "rewarded"}) {
        auto& counts = ads[kind];
        std::cout << fmt::format("  {:<13} impressions {:>7}  clicks {:>7}  completed {:>7}\n", kind,
                                 counts["impression"], counts["click"], counts["complete"]);
    }

    // A player's furthest "level_finished" counts them at every level up to it.
    std::map<std::int64_t, std::int64_t> reachedExactly;
    // The query gives one row per player, so `reporting` counts players and not events.
    std::int64_t furthest = 0, reporting = 0;
    for (const SqlRow& row : tx.Query("SELECT player_id, MAX(level) FROM events WHERE kind = 'player'"
                                      " AND name = 'level_finished' AND level IS NOT NULL GROUP BY player_id")) {
        ++reachedExactly[row.Int(1)];
        furthest = std::max(furthest, row.Int(1));
        ++reporting;
    }
    std::cout << "level funnel (players who finished at least that many levels; " << reporting
              << " players reported):\n";
    // Levels in a row with the same count share a line, so one player far ahead adds one line.
    std::int64_t atLeast = reporting - reachedExactly[0];
    // Each turn prints one run of levels, then drops the players who stopped at its end. With
    // furthest levels 2, 2 and 5, atLeast starts at 3: `last` moves to 2 and "levels 1-2: 3" is
    // printed, two players leave, and "levels 3-5: 1" ends the loop. Players whose furthest level
    // is 0 were taken off beforehand, since they finished none of the levels shown.
    for (std::int64_t level = 1; level <= furthest;) {
        std::int64_t last = level;
        while (last < furthest && reachedExactly.find(last) == reachedExactly.end()) ++last;
        if (last == level) std::cout << fmt::format("  level {:>5}: {}\n", level, atLeast);
        else std::cout << fmt::format("  levels {}-{}: {}\n", level, last, atLeast);
        atLeast -= reachedExactly[last];
        level = last + 1;
    }
    StatsFastestGrowth(tx);
    return {};
}

}  // namespace

// The helpers above have internal linkage; these two wrappers make them callable from other source
// files.
int AdminOnDb(const std::string& db, const std::function<std::string(StorageTx&)>& work) { return OnDb(db, work); }
int AdminFail(const std::string& message) { return Fail(message); }

// Tries the relative form first, then the calendar forms. For "30d" the unit gives 86400 and the
// result is now + 2592000. Text such as "2027-01-31", whose last character is no unit, falls
// through to the calendar part. An empty result means that no form matched.
std::optional<std::int64_t> AdminCommands::ParseExpiry(const std::string& text, std::int64_t now) {
    if (text.size() >= 2) {
        const char unit = text.back();
        const std::int64_t scale = unit == 'd' ? 86400 : unit == 'h' ? 3600 : unit == 'm' ? 60 : 0;
        std::int64_t count = 0;
        const char* end = text.data() + text.size() - 1;
        const auto [at, ec] = std::from_chars(text.data(), end, count);
        // from_chars has to stop exactly at the unit, so "3x0d" does not pass. The bounds on count
        // shut out zero and negative spans and keep the product at 99999 * 86400 or less, about
        // 8.6 billion seconds, far from overflowing 64 bits.
        if (scale && ec == std::errc() && at == end && count > 0 && count < 100000) return now + count * scale;
    }
    std::tm tm{};
    std::istringstream in(text);
    // Ten characters is the length of a bare date. tm starts zeroed, so such a date means 00:00:00
    // at the start of that day.
    if (text.size() == 10) {
        in >> std::get_time(&tm, "%Y-%m-%d");
    } else {
        in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
        if (in && in.peek() == 'Z') in.get();
    }
    // Characters left over after the parsed time make the text invalid. timegm reads the fields as
    // UTC whatever the machine's time zone, where mktime would shift the expiry by the local
    // offset.
    if (!in || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return static_cast<std::int64_t>(timegm(&tm));
}

// A subcommand's callback fills action_ during parsing, so Chosen has to be true before this is
// called; calling an empty std::function throws std::bad_function_call.
int AdminCommands::Run() const {
    // The output is the answer; the log keeps to warnings and errors.
    Log::SetConsoleLevel(LogLevel::Warning);
    return action_();
}

namespace {

void AddDbFooter(CLI::App* command) {
    command->footer("The database: --db FILE or --db postgresql://..., before or after the command.");
}

// gift add, gift list
void AddGiftCommands(CLI::App& app, const std::filesystem::path& db, std::function<int()>& action) {
    auto* gift = app.add_subcommand("gift", "Gift codes the game redeems for coins")->require_subcommand(1);
    {
        auto* add = gift->add_subcommand("add", "Make a gift code");
        // The option values live behind shared_ptr because CLI11 writes to them while parsing,
        // after this function has returned. The lambdas copy the pointers, which keeps the values
        // alive until the action has run. The other commands below that take options do the same.
        auto code = std::make_shared<std::string>();
        auto coins = std::make_shared<std::int64_t>(0);
        auto uses = std::make_shared<std::int64_t>(1);
        auto expires = std::make_shared<std::string>();
        add->add_option("CODE", *code, "The code players type")->required();
        add->add_option("--coins", *coins, "Coins it gives")->required()->check(CLI::Range(1, 1000000));
        add->add_option("--uses", *uses, "How many times it may be used, by anyone")
            ->capture_default_str()
            ->check(CLI::Range(std::int64_t{1}, std::int64_t{1000000000}));
        add->add_option("--expires", *expires, "Last moment it works: 2027-01-31, 2027-01-31T12:00:00Z, 30d, 12h");
        AddDbFooter(add);
        // There are two stages: CLI11 calls the outer lambda once it has parsed the command, and
        // that lambda just stores the inner one for Run. `db` is captured by reference and read
        // when the action runs, so its final value counts wherever --db stood on the line.
        add->callback([=, &db, &action] {
            action = [=, &db] {
                // Characters 0x21 to 0x7E pass, so a space, a control character or a byte of a
                // non-ASCII letter is refused.
                const bool goodCode = !code->empty() && code->size() <= 64 &&
                                      std::all_of(code->begin(), code->end(), [](char c) {
                                          return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
                                      });
                if (!goodCode) return Fail("a code is 1 to 64 visible ASCII characters");
                std::optional<std::int64_t> until;
                // The condition assigns `until` as well as testing it. Without --expires no
                // parsing is tried and `until` stays empty.
                if (!expires->empty() && !(until = AdminCommands::ParseExpiry(*expires, Now())))
                    return Fail("cannot read the expiry \"" + *expires + "\"");
                return OnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    // An empty `until` is bound as 0, which NULLIF turns into NULL, and "gift
                    // list" prints that as no expiry. An existing code is left as it was: DO
                    // NOTHING makes Exec report 0 rows, and the returned text makes OnDb roll
                    // back. Letting the insert decide avoids a separate lookup that could be out
                    // of date by the time of the insert.
                    if (tx.Exec("INSERT INTO gift_codes (code, coins, uses, used, expires_at, created_at)"
                                " VALUES (?, ?, ?, 0, NULLIF(?, 0), ?) ON CONFLICT (code) DO NOTHING",
                                {*code, *coins, *uses, until.value_or(0), Now()}) == 0)
                        return "the code \"" + *code + "\" exists already";
                    const std::string detail = fmt::format("gift code {}: {} coins, {} use(s){}", *code, *coins, *uses,
                                                           until ? ", until " + Date(*until) : std::string());
                    Audit(tx, "gift add", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });
        auto* list = gift->add_subcommand("list", "List the gift codes");
        AddDbFooter(list);
        list->callback([&db, &action] {
            action = [&db] {
                return OnDb(db.string(), [](StorageTx& tx) -> std::string {
                    for (const SqlRow& row :
                         tx.Query("SELECT code, coins, used, uses, expires_at FROM gift_codes ORDER BY created_at, code"))
                        std::cout << fmt::format("{}  {} coins  used {}/{}  {}\n", row.Text(0), row.Int(1), row.Int(2),
                                                 row.Int(3), row.IsNull(4) ? "no expiry" : "until " + Date(row.Int(4)));
                    return {};
                });
            };
        });
    }
}

// config set|show, wall set|show
void AddDocumentCommands(CLI::App& app, const std::filesystem::path& db, std::function<int()>& action) {
    // One entry per document lets config and wall share the code for set and show. `check` returns
    // an empty string to accept a text, or the reason to refuse it.
    struct DocumentKind {
        const char* command;
        const char* about;
        const char* name;
        const char* fallback;
        std::string (*check)(std::string_view);
    };
    for (const DocumentKind kind :
         {DocumentKind{"config", "The configuration document \"config.json\"", "config.json", AccountRole::kDefaultConfig,
                       &AccountRole::CheckConfig},
          DocumentKind{"wall", "The promotion wall \"wall.json\"", "wall.json", "[]", &StudioRole::CheckWall}}) {
        auto* command = app.add_subcommand(kind.command, kind.about)->require_subcommand(1);
        auto* set = command->add_subcommand("set", "Replace the document (a file, or the JSON itself)");
        auto source = std::make_shared<std::string>();
        set->add_option("DOCUMENT", *source, "File name or JSON text")->required();
        AddDbFooter(set);
        set->callback([=, &db, &action] {
            action = [=, &db] {
                std::string text, error;
                if (!ReadDocument(*source, text, error)) return Fail(error);
                // The check runs before the database is opened, so a refused document does not
                // touch it. It also has to refuse whatever JsonReader cannot parse, because the
                // parse result is dereferenced below without a test.
                if (const std::string why = kind.check(text); !why.empty())
                    return Fail(std::string(kind.name) + " refused: " + why);
                // Stored compact, as the reader saw it.
                const std::string compact = JsonReader::Parse(text).document->ToString();
                return OnDb(db.string(), [&](StorageTx& tx) {
                    // The old body has to be read before PutDocument overwrites it, as the
                    // description compares old and new. On the first set there is no row, and the
                    // comparison is with the fallback, the same text that "show" prints until
                    // then.
                    const auto row = tx.QueryOne("SELECT body FROM documents WHERE name = ?", {std::string(kind.name)});
                    const std::string detail = std::string(kind.name) + " replaced: " +
                                               DescribeDocumentChange(row ? row->Text(0) : kind.fallback, compact);
                    Audit(tx, std::string(kind.command) + " set", detail);
                    std::cout << detail << "\n";
                    return PutDocument(tx, kind.name, compact);
                });
            };
        });
        auto* show = command->add_subcommand("show", "Print the document");
        AddDbFooter(show);
        show->callback([=, &db, &action] {
            action = [=, &db] {
                return OnDb(db.string(), [&](StorageTx& tx) { return ShowDocument(tx, kind.name, kind.fallback); });
            };
        });
    }
}

// media add
void AddMediaCommands(CLI::App& app, const std::filesystem::path& db, std::function<int()>& action) {
    auto* media = app.add_subcommand("media", "Pictures served under /studio/")->require_subcommand(1);
    {
        auto* add = media->add_subcommand("add", "Store (or replace) a picture");
        auto name = std::make_shared<std::string>();
        auto file = std::make_shared<std::string>();
        add->add_option("NAME", *name, "Name in the address, e.g. icon-1.png")->required();
        add->add_option("FILE", *file, "The picture")->required()->check(CLI::ExistingFile);
        AddDbFooter(add);
        add->callback([=, &db, &action] {
            action = [=, &db] {
                if (!StudioRole::GoodMediaName(*name)) return Fail("a name holds letters, digits, '-', '_' and '.'");
                std::error_code ec;
                // This form of file_size reports a failure through ec instead of throwing, so a
                // file whose size cannot be read ends in the same refusal as one that is too
                // large.
                if (std::filesystem::file_size(*file, ec) > kMaxMediaBytes || ec)
                    return Fail("the picture must be a readable file of at most 4 MiB");
                // The picture is read into memory before the transaction begins, so a rerun after
                // a conflict stores the same bytes without opening the file again.
                std::ifstream in(*file, std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                // The type is looked up from FILE and not from NAME, so the ending of the stored
                // name has no say in it.
                const std::string type = ContentHost::ContentType(*file);
                return OnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    tx.Exec("INSERT INTO media (name, content_type, bytes, updated_at) VALUES (?, ?, ?, ?)"
                            " ON CONFLICT (name) DO UPDATE SET content_type = excluded.content_type,"
                            " bytes = excluded.bytes, updated_at = excluded.updated_at",
                            {*name, type, SqlBytes{bytes.str()}, Now()});
                    const std::string detail = fmt::format("/studio/{} stored ({}, {} bytes)", *name, type, bytes.str().size());
                    Audit(tx, "media add", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });
    }
}

// ads add, ads list
void AddAdsCommands(CLI::App& app, const std::filesystem::path& db, std::function<int()>& action) {
    auto* ads = app.add_subcommand("ads", "The house-ad inventory")->require_subcommand(1);
    {
        auto* add = ads->add_subcommand("add", "Add (or replace) a creative");
        auto creative = std::make_shared<AdsRole::Creative>();
        add->add_option("ID", creative->id, "Its id")->required();
        add->add_option("--kind", creative->kind, "banner, interstitial or rewarded")->required();
        add->add_option("--picture", creative->picture, "Address of its picture")->required();
        add->add_option("--link", creative->link, "Address it opens")->required();
        add->add_option("--seconds", creative->seconds, "Length of a rewarded creative");
        AddDbFooter(add);
        add->callback([=, &db, &action] {
            action = [=, &db] {
                if (const std::string why = AdsRole::Check(*creative); !why.empty()) return Fail(why);
                return OnDb(db.string(), [&](StorageTx& tx) -> std::string {
                    const std::int64_t seconds = creative->kind == "rewarded" ? creative->seconds : 0;
                    // An update leaves created_at alone, so a replaced creative keeps its place in
                    // "ads list" and in the served inventory, which both sort by it. ad_counts is
                    // not touched either, so events under the same id go on adding to the old
                    // counts. A length of 0 is stored as NULL.
                    tx.Exec("INSERT INTO ad_creatives (id, kind, picture, link, seconds, created_at)"
                            " VALUES (?, ?, ?, ?, NULLIF(?, 0), ?) ON CONFLICT (id) DO UPDATE SET kind = excluded.kind,"
                            " picture = excluded.picture, link = excluded.link, seconds = excluded.seconds",
                            {creative->id, creative->kind, creative->picture, creative->link, seconds, Now()});
                    const std::string detail =
                        fmt::format("creative {} stored: {}{}, picture {}, link {}", creative->id, creative->kind,
                                    seconds ? fmt::format(" {} s", seconds) : std::string(), creative->picture, creative->link);
                    Audit(tx, "ads add", detail);
                    std::cout << detail << "\n";
                    return {};
                });
            };
        });
        auto* list = ads->add_subcommand("list", "List the creatives with their counts");
        AddDbFooter(list);
        list->callback([&db, &action] {
            action = [&db] {
                return OnDb(db.string(), [](StorageTx& tx) -> std::string {
                    // ad_counts holds a row per creative and event, and the CASE sums turn those
                    // rows into three columns. A creative with 120 impressions, 7 clicks and no
                    // "complete" row gives 120, 7 and 0, the last by way of COALESCE. The LEFT
                    // JOIN keeps creatives that have no counts at all.
                    for (const SqlRow& row : tx.Query(
                             "SELECT c.id, c.kind, c.seconds, c.picture, c.link,"
                             " COALESCE(SUM(CASE WHEN a.event = 'impression' THEN a.count END), 0),"
                             " COALESCE(SUM(CASE WHEN a.event = 'click' THEN a.count END), 0),"
                             " COALESCE(SUM(CASE WHEN a.event = 'complete' THEN a.count END), 0)"
                             " FROM ad_creatives c LEFT JOIN ad_counts a ON a.creative_id = c.id"
                             " GROUP BY c.id, c.kind, c.seconds, c.picture, c.link, c.created_at ORDER BY c.created_at, c.id"))
                        std::cout << fmt::format("{}  {}{}  picture {}  link {}  impressions {}  clicks {}  completed {}\n",
                                                 row.Text(0), row.Text(1),
                                                 row.IsNull(2) ? std::string() : fmt::format(" {} s", row.Int(2)),
                                                 row.Text(3), row.Text(4), row.Int(5), row.Int(6), row.Int(7));
                    return {};
                });
            };
        });
    }
}

// setting set, setting show
void AddSettingCommands(CLI::App& app, const std::filesystem::path& db, std::function<int()>& action) {
    auto* setting = app.add_subcommand("setting", "The studio's tunable values")->require_subcommand(1);
    {
        auto* set = setting->add_subcommand("set", "Change a value");
        auto key = std::make_shared<std::string>();
        auto value = std::make_shared<std::string>();
        set->add_option("KEY", *key, "Its name (see setting show)")->required();
        set->add_option("VALUE", *value, "The new value")->required();
        AddDbFooter(set);
        set->callback([=, &db, &action] {
            action = [=, &db] {
                return OnDb(db.string(), [&](StorageTx& tx) {
                    // The old value has to be fetched before Set changes it. The new one is read
                    // back through Text instead of repeating the argument, so the message and the
                    // audit entry show what the setting now holds.
                    const std::string before = StudioSettings::Text(tx, *key);
                    const std::string why = StudioSettings::Set(tx, *key, *value);
                    if (!why.empty()) return *key + ": " + why;
                    const std::string detail = *key + ": " + before + " -> " + StudioSettings::Text(tx, *key);
                    Audit(tx, "setting set", detail);
                    std::cout << detail << "\n";
                    // The lambda declares no return type, so its returns must all be std::string;
                    // a bare {} would not compile here.
                    return std::string();
                });
            };
        });
        auto* show = setting->add_subcommand("show", "Print every value");
        AddDbFooter(show);
        show->callback([&db, &action] {
            action = [&db] {
                return OnDb(db.string(), [](StorageTx& tx) -> std::string {
                    for (const SettingInfo& info : StudioSettings::Known())
                        std::cout << fmt::format("{} = {}    ({})\n", info.key, StudioSettings::Text(tx, info.key),
                                                 info.about);
                    return {};
                });
            };
        });
    }
}

// stats
void AddStatsCommand(CLI::App& app, const std::filesystem::path& db, std::function<int()>& action) {
    auto* stats = app.add_subcommand("stats", "Level funnel, players, redeemed referrals and ad views");
    AddDbFooter(stats);
    // Stats already has the signature OnDb expects, and its figures all come from the same
    // transaction.
    stats->callback([&db, &action] { action = [&db] { return OnDb(db.string(), Stats); }; });
}

}  // namespace

// The callbacks keep references to the caller's path and to action_, so the path must outlive this
// object and the object must stay in place until Run has returned. A copy would have an action_ of
// its own that the callbacks do not fill.
AdminCommands::AdminCommands(CLI::App& app, const std::filesystem::path& db) : db_(db) {
    // Options a subcommand does not know go to the main command, so "--db FILE" (and --config)
    // may stand anywhere on the line.
    app.fallthrough();
    // The groups are added after fallthrough is set because CLI11 copies that setting into a
    // subcommand when it is created; one added earlier would not pass --db up to the main command.
    AddGiftCommands(app, db_, action_);
    AddDocumentCommands(app, db_, action_);
    AddMediaCommands(app, db_, action_);
    AddAdsCommands(app, db_, action_);
    AddSettingCommands(app, db_, action_);
    AddStatsCommand(app, db_, action_);
    AddOperatorCommands(app, db_, action_);
}

}  // namespace Tessary::Server
