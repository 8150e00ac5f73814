/*
 * Takes a POST under /backend/ through the checks on call name, method, size and JSON, then
 * through the ticket check, and hands it to the handler for its call. Login alone skips the ticket
 * check, since it issues the ticket that Authenticate later looks up by hash. Handlers do their
 * database work inside a storage transaction and record the outcome in local variables, from which
 * the reply is built. Writes that a client may resend first ask a RequestReplay for an earlier
 * answer, and otherwise store the new answer in the same transaction as the change. Settings such
 * as limits and lifetimes are read inside the transaction that uses them.
 */
#include "backend_role.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/log.h"
#include "platform/utf.h"
#include "request_replay.h"
#include "role_support.h"
#include "secrets.h"
#include "studio_settings.h"

namespace Tessary::Server {

namespace {

constexpr std::string_view kPrefix = "/backend/";
// "RP": the referral gift coins the game has paid the player (its ledger against "GM").
constexpr std::array<std::string_view, 4> kCurrencies = {"CN", "LV", "GM", "RP"};
// Measured on the event body as WriteEvent writes it out again, not on the text the client sent.
// The whole request has its own bound, kMaxRequestBytes.
constexpr std::size_t kMaxEventBodyBytes = 4096;
constexpr const char* kReferralItem = "referral_reward";
constexpr const char* kReferralItemName = "Referral reward";

HttpResponse Bad(std::string_view message) { return JsonError(400, "InvalidRequest", message); }

// The cast to unsigned char lets bytes from 0x80 up pass, so UTF-8 text counts as visible; as a
// signed char they would be negative and fail. Space (0x20) fails, as do empty text and text over
// maxBytes, which counts bytes and not characters.
bool Printable(std::string_view text, std::size_t maxBytes) {
    if (text.empty() || text.size() > maxBytes) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7F; });
}

// The ranges are spelled out so that the answer does not depend on the C locale. "level_finished"
// passes; "level-finished" and an empty name do not.
bool EventName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// A JSON number that is a whole number, as a 64-bit integer; none for 1.5, 1e300, "5" or null.
std::optional<std::int64_t> WholeNumber(const JsonValue& value) {
    if (!value.IsNumber()) return std::nullopt;
    const double d = value.AsDouble();
    // The bound of 9.0e15 lies just under 2^53, up to which a double holds each whole number
    // exactly, so the cast below neither rounds nor overflows. 5.0 gives 5 and -3 gives -3;
    // callers check the sign and range they need.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

std::string Upper(std::string text) {
    // The parameter is an unsigned char because toupper is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks ends here as an empty string, which the callers treat like a
    // missing value. Past this line a last visible character must exist, so the length below
    // cannot wrap.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Works in the caller's transaction, so the event is kept or lost together with the change it
// reports.
void AddEvent(StorageTx& tx, const std::string& player, std::string_view kind, const std::string& name,
              const std::string& body, std::optional<std::int64_t> level, std::int64_t now) {
    // Levels are never negative, so -1 stands for "none".
    tx.Exec("INSERT INTO events (player_id, kind, name, body, level, at) VALUES (?, ?, ?, ?, NULLIF(?, -1), ?)",
            {player, std::string(kind), name, body, level.value_or(-1), now});
}

// What a player gained, by the hour, so `stats` can list the fastest growing balances.
void NoteGrowth(StorageTx& tx, const std::string& player, const std::string& currency, std::int64_t amount,
                std::int64_t now) {
    // The clock counts seconds, so now / 3600 numbers the hour: 7300 falls in hour 2. Gains of 5
    // and then 7 in one hour leave a single row holding 12.
    tx.Exec("INSERT INTO balance_growth (player_id, currency, hour, amount) VALUES (?, ?, ?, ?)"
            " ON CONFLICT (player_id, currency, hour) DO UPDATE SET amount = balance_growth.amount + excluded.amount",
            {player, currency, now / 3600, amount});
}

}  // namespace

void BackendRole::Register(HttpServer& server) {
    // The route keeps a pointer to this object, so the role must live as long as the server can
    // call it. Handle checks the method itself.
    server.Route("", std::string(kPrefix), [this](const HttpRequest& request) { return Handle(request); });
}

HttpResponse BackendRole::Handle(const HttpRequest& request) {
    const std::string_view call = PathAfter(request, kPrefix);
    // This list and the dispatch at the end of Handle must change together. A name added only here
    // would run through to WriteEvent and be stored as a title event.
    static constexpr std::array<std::string_view, 7> kCalls = {
        "login", "inventory", "currency/add", "function", "display-name", "events/player", "events/title"};
    if (std::find(kCalls.begin(), kCalls.end(), call) == kCalls.end())
        return JsonError(404, "NotFound", "There is no such call.");
    if (request.method != "POST") {
        HttpResponse refused = JsonError(405, "MethodNotAllowed", "Calls are POST requests.");
        // HTTP requires a 405 answer to name the methods that are allowed.
        refused.headers.emplace_back("Allow", "POST");
        return refused;
    }
    if (request.body.size() > kMaxRequestBytes) return JsonError(413, "RequestTooLarge", "The request is too large.");
    // An empty body counts as {}, so a call without arguments, such as inventory, needs no body.
    // An array or a bare value is refused here, so the handlers can look up members by name.
    const auto body = ParseStrictJson(request.body.empty() ? "{}" : request.body);
    if (!body || !body->IsObject()) return Bad("The request must be a JSON object.");

    // Login has to come before the ticket check, because a client has no ticket until it has
    // logged in.
    if (call == "login") return Login(request, *body);
    HttpResponse error;
    const auto player = Authenticate(request, error);
    if (!player) return error;
    if (call == "inventory") return Inventory(*player);
    if (call == "currency/add") return AddCurrency(request, *player, *body);
    if (call == "function") return RunFunction(request, *player, *body);
    if (call == "display-name") return SetDisplayName(*player, *body);
    return WriteEvent(request, *player, call == "events/player" ? "player" : "title", *body);
}

// Turns the X-Ticket header into a player id. When the result is empty, `error` has been filled
// in, so Handle can return it as it stands.
std::optional<std::string> BackendRole::Authenticate(const HttpRequest& request, HttpResponse& error) {
    const std::string* ticket = request.Header("x-ticket");
    if (!ticket || ticket->empty()) {
        error = JsonError(401, "NotAuthenticated", "This call needs the ticket from login.");
        return std::nullopt;
    }
    const std::int64_t now = clock_();
    std::optional<std::string> player;
    bool expired = false;
    const bool ok = storage_.Run(TxKind::Read, "ticket", [&](StorageTx& tx) {
        // Login's tickets are 32 bytes in hex, which is 64 characters. Another length leaves
        // `player` empty without a query and ends as InvalidTicket below.
        if (ticket->size() != 64) return;
        // The table holds hashes, so the ticket must be hashed here in the same way as in Login.
        // Changing one call alone would make the issued tickets unknown.
        const auto row = tx.QueryOne("SELECT player_id, expires_at FROM tickets WHERE hash = ?",
                                     {Secrets::Hash("", *ticket)});
        if (!row) return;
        // The expiry second itself is already too late: a ticket with expires_at 1000 works at 999
        // and is refused at 1000.
        if (row->Int(1) <= now) expired = true;
        else player = row->Text(0);
    });
    // Storage failure is tested first; otherwise an outage would look like a bad ticket and send
    // the client back to login.
    if (!ok) {
        error = StorageUnavailable(true);
        return std::nullopt;
    }
    if (expired) error = JsonError(401, "TicketExpired", "The ticket has expired; log in again.");
    else if (!player) error = JsonError(401, "InvalidTicket", "The ticket is not valid.");
    return player;
}

// Finds the player by custom id, or makes one if createAccount asks for it, and issues a new
// ticket on each success. Earlier tickets of the same player stay valid until they expire.
HttpResponse BackendRole::Login(const HttpRequest& request, const JsonValue& body) {
    const JsonValue& title = body["titleId"];
    const JsonValue& custom = body["customId"];
    if (!title.IsString() || !custom.IsString() || !Printable(custom.Text(), 128))
        return Bad("Login needs a \"titleId\" and a \"customId\" of 1 to 128 visible characters.");
    const bool create = body["createAccount"].AsBool(false);
    const std::int64_t now = clock_();
    // The reply is the one place that carries the ticket itself; the transaction below stores its
    // hash. It is drawn outside the transaction, so a repeated run of the body would still store
    // the ticket that is sent.
    const std::string ticket = Secrets::RandomHex(32);
    std::string player;
    bool wrongTitle = false, missing = false, created = false, limited = false;
    std::int64_t lifetime = 0;
    const std::string client = ClientGroup(request.clientAddress);
    const bool ok = storage_.Run(TxKind::Write, "login", [&](StorageTx& tx) {
        // The flags live outside the body, so they are reset here in case the body runs again
        // after a failed attempt.
        wrongTitle = missing = created = limited = false;
        if (title.Text() != StudioSettings::Text(tx, "title_id")) {
            wrongTitle = true;
            return;
        }
        if (auto row = tx.QueryOne("SELECT id FROM players WHERE custom_id = ?", {custom.Text()})) {
            player = row->Text(0);
        } else if (!create) {
            missing = true;
            return;
        } else {
            // Fresh players are what minting takes (each may redeem a code once).
            const RateLimit made("players_made", StudioSettings::Int(tx, "accounts_per_client_per_hour"), 3600);
            // The limit is checked before the hit is counted, so a refused attempt does not use up
            // more of the hour. Logins of existing players do not reach this branch and are not
            // counted.
            if (made.Exhausted(tx, client, now)) {
                limited = true;
                return;
            }
            made.Hit(tx, client, now);
            // Gives 16 hex digits in upper case. The case matters because the id is also the
            // referral code, and RedeemReferral turns what was typed into upper case before
            // comparing.
            player = Upper(Secrets::RandomHex(8));
            tx.Exec("INSERT INTO players (id, custom_id, display_name, created_at) VALUES (?, ?, NULL, ?)",
                    {player, custom.Text(), now});
            // Each currency starts with a row of 0, which the GM update in RedeemReferral relies
            // on: it changes an existing row and does not insert one.
            for (std::string_view currency : kCurrencies)
                tx.Exec("INSERT INTO balances (player_id, currency, amount) VALUES (?, ?, 0)",
                        {player, std::string(currency)});
            created = true;
        }
        lifetime = StudioSettings::Int(tx, "ticket_lifetime_seconds");
        // With now at 1000 and a lifetime of 3600 the ticket gets expires_at 4600, and
        // Authenticate refuses it from 4600 on.
        tx.Exec("INSERT INTO tickets (hash, player_id, expires_at) VALUES (?, ?, ?)",
                {Secrets::Hash("", ticket), player, now + lifetime});
    });
    if (!ok) return StorageUnavailable(true);
    // A bounded sweep every few logins keeps the table to the live tickets without a pause. It
    // is a transaction of its own: inside the login, its read of the expired range made
    // concurrent logins conflict with each other's new tickets and fail under load.
    if (!wrongTitle && !missing && !limited && logins_.fetch_add(1, std::memory_order_relaxed) % kLoginsPerSweep == 0)
        storage_.Run(TxKind::Write, "ticket sweep", [&](StorageTx& tx) {
            // Up to 80 rows go per sweep, while 8 logins add 8 tickets, so a backlog shrinks over
            // time. The counter's old value is tested, so the first successful login sweeps too.
            // The comparison matches Authenticate's, so only tickets it already refuses are
            // removed. The result is ignored because a failed sweep merely leaves rows for a later
            // one, and the login itself has already succeeded.
            tx.Exec("DELETE FROM tickets WHERE hash IN (SELECT hash FROM tickets WHERE expires_at <= ? LIMIT ?)",
                    {now, std::int64_t{kLoginsPerSweep * 10}});
        });
    if (wrongTitle) return JsonError(400, "InvalidTitleId", "The title id is not this game's.");
    if (missing) return JsonError(404, "AccountNotFound", "No player has this custom id.");
    if (limited) {
        Log::Warning("[Backend] New players from {} are over the hourly limit", client);
        return JsonError(429, "TooManyAccounts", "Too many new players from this address; try again later.");
    }
    JsonWriter out;
    out.BeginObject()
        .Key("playerId").WriteString(player)
        .Key("ticket").WriteString(ticket)
        .Key("newlyCreated").WriteBool(created)
        .Key("expiresIn").WriteInt(lifetime)
        .EndObject();
    return HttpResponse::Json(200, out.Take());
}

HttpResponse BackendRole::Inventory(const std::string& player) {
    JsonWriter out;
    // Items and balances are read in one transaction, so the reply does not combine separate
    // reads. Items granted in the same second are ordered by item_id to keep the list steady.
    const bool ok = storage_.Run(TxKind::Read, "inventory", [&](StorageTx& tx) {
        out.BeginObject().Key("items").BeginArray();
        for (const SqlRow& row : tx.Query("SELECT item_id, display_name FROM items WHERE player_id = ?"
                                          " ORDER BY granted_at, item_id",
                                          {player}))
            out.BeginObject().Key("itemId").WriteString(row.Text(0)).Key("displayName").WriteString(row.Text(1)).EndObject();
        out.EndArray().Key("virtualCurrency").BeginObject();
        for (std::string_view currency : kCurrencies) {
            const auto row = tx.QueryOne("SELECT amount FROM balances WHERE player_id = ? AND currency = ?",
                                         {player, std::string(currency)});
            // A player with no row for a currency is shown 0. Reading does not create the row;
            // AddCurrency does that on the first add.
            out.Key(currency).WriteInt(row ? row->Int(0) : 0);
        }
        out.EndObject().EndObject();
    });
    if (!ok) return StorageUnavailable(true);
    return HttpResponse::Json(200, out.Take());
}

// Adds a positive amount to one balance and answers with the new total. The currency is checked
// before storage is touched, but the amount has to wait for the transaction, because its upper
// limit is a setting.
HttpResponse BackendRole::AddCurrency(const HttpRequest& request, const std::string& player, const JsonValue& body) {
    const std::string currency = body["currency"].AsString();
    if (!body["currency"].IsString() || std::find(kCurrencies.begin(), kCurrencies.end(), currency) == kCurrencies.end())
        return JsonError(400, "InvalidVirtualCurrency", "The currency must be \"CN\", \"LV\", \"GM\" or \"RP\".");
    RequestReplay replay(request, "currency/add", player);
    if (replay.Bad()) return Bad("The X-Request-Id header holds up to 64 letters, digits, '-' and '_'.");
    // Empty when the amount is missing or not a whole number. That case joins the range check
    // below, so the client gets one message that states the limit.
    const auto amount = WholeNumber(body["amount"]);
    const std::int64_t now = clock_();
    std::int64_t balance = 0, limit = 0;
    bool tooLarge = false, overLimit = false;
    // Captures by reference and so reads the outcome as it stands when called. It is called once
    // inside the transaction to store the answer and once after it to send the same answer.
    // *amount is read only after the tooLarge case has returned, which covers an empty amount.
    const auto answer = [&] {
        if (tooLarge)
            return JsonError(400, "InvalidAmount", fmt::format("The amount must be a whole number from 1 to {}.", limit));
        if (overLimit) return JsonError(409, "BalanceLimitExceeded", "The balance cannot grow that far.");
        JsonWriter out;
        out.BeginObject()
            .Key("currency").WriteString(currency)
            .Key("balance").WriteInt(balance)
            .Key("balanceChange").WriteInt(*amount)
            .EndObject();
        return HttpResponse::Json(200, out.Take());
    };
    const bool ok = storage_.Run(TxKind::Write, "add currency", [&](StorageTx& tx) {
        tooLarge = overLimit = false;
        // Must come before any change: a resent request that got past this point would add the
        // coins a second time.
        if (replay.Seen(tx, now)) return;
        limit = StudioSettings::Int(tx, "currency_add_limit");
        // The test for an empty amount comes first because reading an empty optional is undefined.
        // With a limit of 1000, both 1 and 1000 pass, while 0 and 1001 do not.
        if (!amount || *amount < 1 || *amount > limit) {
            tooLarge = true;
        } else {
            // A player made before a currency existed has no row for it yet.
            tx.Exec("INSERT INTO balances (player_id, currency, amount) VALUES (?, ?, 0)"
                    " ON CONFLICT (player_id, currency) DO NOTHING",
                    {player, currency});
            // The bound is part of the update, so two adds at once cannot pass it together.
            if (const auto row = tx.QueryOne(
                    "UPDATE balances SET amount = amount + ? WHERE player_id = ? AND currency = ? AND amount + ? <= ?"
                    " RETURNING amount",
                    {*amount, player, currency, *amount, kMaxBalance})) {
                balance = row->Int(0);
                NoteGrowth(tx, player, currency, *amount, now);
            } else {
                // The row surely exists by now, so an update that returns nothing means the bound
                // was hit. From 2147483640 an add of 7 reaches kMaxBalance and passes, while an
                // add of 8 changes nothing.
                overLimit = true;
            }
        }
        // Refusals are remembered as well as successes. Sharing the transaction with the balance
        // change means there is no moment when the coins are added but the answer is not stored.
        replay.Remember(tx, answer(), now);
    });
    // This answer is not remembered, so the client can send the same request id again once storage
    // is back.
    if (!ok) return StorageUnavailable(true);
    RequestReplay::Sweep(storage_, now);
    return replay.Replayed() ? replay.Answer() : answer();
}

// Function names are matched exactly, including case. The parameter is handed on unchecked;
// RedeemReferral validates its own.
HttpResponse BackendRole::RunFunction(const HttpRequest& request, const std::string& player, const JsonValue& body) {
    const JsonValue& name = body["name"];
    if (!name.IsString()) return Bad("The call needs the function's \"name\".");
    if (name.Text() != "RedeemReferral") return JsonError(404, "FunctionNotFound", "There is no such function.");
    return RedeemReferral(request, player, body["parameter"], body["generateEvent"].AsBool(false));
}

// Gives the code's owner coins and the redeeming player an item, at most once per redeeming
// player. The redemption row, both gifts, the optional event and the remembered answer are written
// in one transaction, so they stand or fall together.
HttpResponse BackendRole::RedeemReferral(const HttpRequest& request, const std::string& player,
                                         const JsonValue& parameter, bool generateEvent) {
    const JsonValue& typed = parameter["referralCode"];
    if (!typed.IsString()) return Bad("RedeemReferral needs a \"referralCode\".");
    RequestReplay replay(request, "function/RedeemReferral", player);
    if (replay.Bad()) return Bad("The X-Request-Id header holds up to 64 letters, digits, '-' and '_'.");
    // Typed codes may have stray blanks or lower case: " ab12 " becomes "AB12", the form in which
    // Login creates ids.
    const std::string code = Upper(Trimmed(typed.Text()));
    const std::int64_t now = clock_();
    enum class Outcome { Granted, Unknown, Own, Again } outcome = Outcome::Granted;
    const auto answer = [&] {
        switch (outcome) {
        case Outcome::Unknown:
            return JsonError(404, "ReferralCodeNotFound", "No player has this referral code.");
        case Outcome::Own:
            return JsonError(409, "OwnReferralCode", "A player cannot redeem their own referral code.");
        case Outcome::Again:
            return JsonError(409, "ReferralAlreadyRedeemed", "This player has already redeemed a referral code.");
        case Outcome::Granted:
            break;
        }
        JsonWriter out;
        out.BeginObject().Key("name").WriteString("RedeemReferral").Key("result").BeginArray();
        out.BeginObject().Key("itemId").WriteString(kReferralItem).Key("displayName").WriteString(kReferralItemName).EndObject();
        out.EndArray().EndObject();
        return HttpResponse::Json(200, out.Take());
    };
    const bool ok = storage_.Run(TxKind::Write, "redeem referral", [&](StorageTx& tx) {
        outcome = Outcome::Granted;
        // Comes before the redemption insert; otherwise resending a granted request would be told
        // that the player has already redeemed a code.
        if (replay.Seen(tx, now)) return;
        // A NUL can be no code; PostgreSQL would refuse the text outright.
        const auto owner = code.empty() || code.size() > 64 || code.find('\0') != std::string::npos
                               ? std::nullopt
                               : tx.QueryOne("SELECT id FROM players WHERE id = ?", {code});
        // The reward is read once and also stored in the redemption row, so a later change of the
        // setting does not alter what that row says.
        const std::int64_t reward = StudioSettings::Int(tx, "referral_reward");
        if (!owner) {
            outcome = Outcome::Unknown;
        } else if (owner->Text(0) == player) {
            // Unknown and own codes are sorted out before the insert, so a mistaken attempt does
            // not use up the player's one redemption.
            outcome = Outcome::Own;
        } else if (tx.Exec("INSERT INTO referral_redemptions (redeemer_id, owner_id, reward, redeemed_at) VALUES (?, ?, ?, ?)"
                           " ON CONFLICT (redeemer_id) DO NOTHING",
                           {player, code, reward, now}) == 0) {
            // The redeemer's key admits one redeem, however many arrive at once.
            outcome = Outcome::Again;
        } else {
            // `code` is the owner's id here. Unlike AddCurrency, which refuses, this stops at the
            // ceiling, so a nearly full balance does not block the redeemer: 2147483600 plus a
            // reward of 100 becomes 2147483647. The arguments follow the order of the question
            // marks, which is why the reward and the ceiling each appear twice.
            tx.Exec("UPDATE balances SET amount = CASE WHEN amount + ? > ? THEN ? ELSE amount + ? END"
                    " WHERE player_id = ? AND currency = 'GM'",
                    {reward, kMaxBalance, kMaxBalance, reward, code});
            NoteGrowth(tx, code, "GM", reward, now);
            // The item goes to `player`, who redeemed the code, while the coins above went to
            // `code`, its owner.
            tx.Exec("INSERT INTO items (player_id, item_id, display_name, granted_at) VALUES (?, ?, ?, ?)",
                    {player, std::string(kReferralItem), std::string(kReferralItemName), now});
            // The code has matched a player id by now, and Login makes ids from hex digits, so it
            // can go into the JSON text without escaping. The doubled braces are fmt's way to
            // write a literal one.
            if (generateEvent)
                AddEvent(tx, player, "player", "referral_redeemed", fmt::format(R"({{"owner":"{}"}})", code),
                         std::nullopt, now);
        }
        // Reached by all four outcomes, so a resent request gets the same refusal or grant as the
        // first time.
        replay.Remember(tx, answer(), now);
    });
    if (!ok) return StorageUnavailable(true);
    RequestReplay::Sweep(storage_, now);
    return replay.Replayed() ? replay.Answer() : answer();
}

HttpResponse BackendRole::SetDisplayName(const std::string& player, const JsonValue& body) {
    const JsonValue& raw = body["displayName"];
    // A value that is not a string becomes an empty name and is refused below. Trimming comes
    // before the length check, so blanks around the name do not count.
    const std::string name = raw.IsString() ? Trimmed(raw.Text()) : std::string();
    // The length limit counts UTF-16 units, so a character outside the basic plane, such as most
    // emoji, counts twice: 12 of them make 24 units and fit, 13 make 26 and do not.
    const std::u16string units = ToUtf16(name);
    // Controls (C0, C1) and the bidirectional embeddings, overrides and isolates that turn
    // the text around it; a name must show something beyond zero-width characters (a ZWNJ
    // inside a Persian name stays).
    const auto refused = [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    };
    const auto invisible = [](char16_t c) {
        return (c >= 0x200B && c <= 0x200F) || c == 0x061C || c == 0x2060 || c == 0xFEFF || c == 0x034F;
    };
    // One refused character is enough to reject the name, while invisible ones reject it only if
    // there is nothing else in it.
    const bool control = std::any_of(units.begin(), units.end(), refused) ||
                         std::all_of(units.begin(), units.end(), invisible);
    if (!raw.IsString() || name.empty() || !IsValidUtf8(name) || units.size() > 25 || control)
        return JsonError(400, "InvalidDisplayName", "A display name has 1 to 25 characters.");
    // Needs no replay check, because setting the same name twice leaves the same result.
    const bool ok = storage_.Run(TxKind::Write, "display name", [&](StorageTx& tx) {
        tx.Exec("UPDATE players SET display_name = ? WHERE id = ?", {name, player});
    });
    if (!ok) return StorageUnavailable(true);
    JsonWriter out;
    // Sends back the trimmed name, which may differ from what the client sent.
    out.BeginObject().Key("displayName").WriteString(name).EndObject();
    return HttpResponse::Json(200, out.Take());
}

// Stores one event for either event call. `kind` is "player" or "title"; it goes into the row and
// into the name given to the replay check.
HttpResponse BackendRole::WriteEvent(const HttpRequest& request, const std::string& player, std::string_view kind,
                                     const JsonValue& body) {
    RequestReplay replay(request, "events/" + std::string(kind), player);
    if (replay.Bad()) return Bad("The X-Request-Id header holds up to 64 letters, digits, '-' and '_'.");
    const JsonValue& name = body["name"];
    if (!name.IsString() || !EventName(name.Text()))
        return Bad("An event needs a \"name\" of letters, digits and underscores.");
    const JsonValue& members = body["body"];
    if (!members.IsNull() && !members.IsObject()) return Bad("An event's \"body\" is an object.");
    // A missing or null body is stored as {}, so the column holds a JSON object in every case.
    const std::string text = members.IsObject() ? members.ToString() : "{}";
    if (text.size() > kMaxEventBodyBytes) return JsonError(413, "RequestTooLarge", "The event's body is too large.");
    // The level funnel reads the finished level; the game sends it as a number.
    std::optional<std::int64_t> level;
    // Other events, including a title event of the same name, keep an empty level, which AddEvent
    // stores as NULL.
    if (kind == "player" && name.Text() == "level_finished") {
        level = WholeNumber(members["level_finished"]);
        // A level sent as a string is accepted too. The fallback of -1 is negative, so text that
        // gives no number leaves the level empty.
        if (!level && members["level_finished"].IsString()) {
            const int parsed = members["level_finished"].AsInt(-1);
            if (parsed >= 0) level = parsed;
        }
        // An out-of-range level is dropped but the event is still stored, with the original value
        // in its body. This also keeps -1 away from AddEvent, where it means no level.
        if (level && (*level < 0 || *level > 1000000)) level.reset();
    }
    const std::int64_t now = clock_();
    const bool ok = storage_.Run(TxKind::Write, "event", [&](StorageTx& tx) {
        // A resent event stops here, so it is not inserted twice and is not counted twice by
        // whatever reads the table.
        if (replay.Seen(tx, now)) return;
        AddEvent(tx, player, kind, name.Text(), text, level, now);
        replay.Remember(tx, HttpResponse::Json(200, "{}"), now);
    });
    if (!ok) return StorageUnavailable(true);
    RequestReplay::Sweep(storage_, now);
    return replay.Replayed() ? replay.Answer() : HttpResponse::Json(200, "{}");
}

}  // namespace Tessary::Server
