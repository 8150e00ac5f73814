/*
 * Serves the stored creatives as JSON and counts the events reported for them. Handle chooses by
 * the rest of the path: Inventory reads ad_creatives in a read transaction, while Record validates
 * an event, checks its ticket and raises a counter in ad_counts within a write transaction. Check
 * stands apart from the requests and is what the "ads add" command applies before it stores a
 * creative.
 */
#include "ads_role.h"

#include "role_support.h"
#include "secrets.h"
#include "studio_role.h"

namespace Tessary::Server {

namespace {

constexpr std::string_view kPrefix = "/ads/";

bool IsWebAddress(std::string_view text) {
    return (text.starts_with("http://") || text.starts_with("https://")) && text.size() <= 2048 &&
           text.find_first_of(" \r\n\t\"<>") == std::string_view::npos;
}

}  // namespace

// Returns the first reason that applies. Since `seconds` defaults to 0, a rewarded creative
// without a length is refused, while for the other kinds 0 is the one value accepted.
std::string AdsRole::Check(const Creative& creative) {
    if (!StudioRole::GoodMediaName(creative.id)) return "the id may hold letters, digits, '-', '_' and '.'";
    if (creative.kind != "banner" && creative.kind != "interstitial" && creative.kind != "rewarded")
        return "the kind is banner, interstitial or rewarded";
    if (!IsWebAddress(creative.picture)) return "the picture must be an http(s) address";
    if (!IsWebAddress(creative.link)) return "the link must be an http(s) address";
    if (creative.kind == "rewarded" && (creative.seconds < 1 || creative.seconds > 120))
        return "a rewarded creative lasts 1 to 120 seconds";
    if (creative.kind != "rewarded" && creative.seconds != 0) return "only rewarded creatives have a length";
    return {};
}

void AdsRole::Register(HttpServer& server) {
    // The handler captures `this`, so the role has to outlive the server's use of the route.
    server.Route("", std::string(kPrefix), [this](const HttpRequest& request) { return Handle(request); });
}

HttpResponse AdsRole::Handle(const HttpRequest& request) {
    const std::string_view name = PathAfter(request, kPrefix);
    if (name == "inventory.json") {
        if (!IsReadMethod(request)) return JsonError(405, "MethodNotAllowed", "The inventory is read with GET.");
        return Inventory();
    }
    if (name == "events") {
        if (request.method != "POST") return JsonError(405, "MethodNotAllowed", "Events are sent with POST.");
        return Record(request);
    }
    return JsonError(404, "NotFound", "There is no such document.");
}

HttpResponse AdsRole::Inventory() {
    JsonWriter out;
    const bool ok = storage_.Run(TxKind::Read, "ad inventory", [&](StorageTx& tx) {
        out.BeginObject().Key("creatives").BeginArray();
        for (const SqlRow& row : tx.Query("SELECT id, kind, picture, link, seconds FROM ad_creatives ORDER BY created_at, id")) {
            out.BeginObject()
                .Key("id").WriteString(row.Text(0))
                .Key("kind").WriteString(row.Text(1))
                .Key("picture").WriteString(row.Text(2))
                .Key("link").WriteString(row.Text(3));
            // Other kinds are stored with NULL for the length, so the key is left out for them.
            if (row.Text(1) == "rewarded") out.Key("seconds").WriteInt(row.Int(4));
            out.EndObject();
        }
        out.EndArray().EndObject();
    });
    if (!ok) return StorageUnavailable(true);
    HttpResponse response = HttpResponse::Json(200, out.Take());
    // "no-cache" lets a client keep a copy but makes it ask again before using it, so a changed
    // inventory is not hidden by an old copy.
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

HttpResponse AdsRole::Record(const HttpRequest& request) {
    if (request.body.size() > 4096) return JsonError(413, "RequestTooLarge", "The request is too large.");
    const auto body = ParseStrictJson(request.body);
    if (!body || !body->IsObject() || !(*body)["creative"].IsString() || !(*body)["event"].IsString())
        return JsonError(400, "InvalidRequest", "An event names its \"creative\" and its \"event\".");
    const std::string creative = (*body)["creative"].Text();
    const std::string event = (*body)["event"].Text();
    // "ads list" and the stats sum exactly these three names; another one would be stored but not
    // shown.
    if (event != "impression" && event != "click" && event != "complete")
        return JsonError(400, "InvalidEvent", "The event is impression, click or complete.");
    // Counted for logged-in players only, so no one mints views by posting events.
    const std::string* ticket = request.Header("x-ticket");
    if (!ticket || ticket->size() != 64)
        return JsonError(401, "NotAuthenticated", "An ad event needs the ticket from the backend's login.");
    const std::int64_t now = SystemClock()();
    bool unknown = false, notPlayable = false, unauthorized = false;
    const bool ok = storage_.Run(TxKind::Write, "ad event", [&](StorageTx& tx) {
        // The lambda may run again after a conflict, so verdicts of an earlier run are cleared
        // first.
        unknown = notPlayable = unauthorized = false;
        // The table is searched by the ticket's hash, not its text. A ticket whose expires_at
        // equals `now` has already run out.
        if (!tx.QueryOne("SELECT 1 FROM tickets WHERE hash = ? AND expires_at > ?", {Secrets::Hash("", *ticket), now})) {
            unauthorized = true;
            return;
        }
        // A NUL is in no creative's id (and PostgreSQL refuses the text outright).
        const auto row = creative.find('\0') != std::string::npos
                             ? std::nullopt
                             : tx.QueryOne("SELECT kind FROM ad_creatives WHERE id = ?", {creative});
        if (!row) {
            unknown = true;
            return;
        }
        if (event == "complete" && row->Text(0) == "banner") {
            notPlayable = true;
            return;
        }
        // The first event inserts 1, the next makes it 2. Adding inside the statement means no
        // count read earlier is written back, so simultaneous events are not lost.
        tx.Exec("INSERT INTO ad_counts (creative_id, event, count) VALUES (?, ?, 1)"
                " ON CONFLICT (creative_id, event) DO UPDATE SET count = ad_counts.count + 1",
                {creative, event});
    });
    // Storage failure is tested first, because the flags mean something only when the transaction
    // went through.
    if (!ok) return StorageUnavailable(true);
    if (unauthorized) return JsonError(401, "InvalidTicket", "The ticket is not valid.");
    if (unknown) return JsonError(404, "CreativeNotFound", "There is no such creative.");
    if (notPlayable) return JsonError(400, "InvalidEvent", "A banner is not watched to an end.");
    return HttpResponse::Json(200, "{}");
}

}  // namespace Tessary::Server
