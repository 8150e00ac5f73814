/*
 * Turns backend operations into named calls with a JSON body and sorts the answers into success or
 * failure callbacks. Each operation builds its body and passes it to Call, which checks the login,
 * hands the request to the subclass's Send and reads the answer when it comes. The desktop client
 * sends over HTTP, while the fake one stores calls until a test answers them. The ticket from
 * LoginWithCustomId is the shared state: calls that need a login fail without it, and a 401 answer
 * clears it.
 */
#include "platform/backend_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string_view>

#include "platform/log.h"
#include "platform/settings.h"

namespace Tessary {

namespace {

std::unique_ptr<BackendClient>& Installed() {
    static std::unique_ptr<BackendClient> client;
    return client;
}

// Rounds down and clamps to the 32-bit range: 2.7 gives 2, -2.7 gives -3 and 3000000000 gives
// 2147483647.
std::int32_t Int32(const JsonValue& value) {
    const double d = value.AsDouble(0);
    // NaN would pass through floor and clamp unchanged, and converting it to an integer is
    // undefined.
    if (!std::isfinite(d)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::floor(d), double(std::numeric_limits<std::int32_t>::min()),
                                                double(std::numeric_limits<std::int32_t>::max())));
}

// Errors about the call itself rather than about what a server function decided.
bool CallLevelError(std::string_view name) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "NotAuthenticated", "InvalidTicket",   "TicketExpired",  "InvalidRequest",     "NotFound",
        "FunctionNotFound", "MethodNotAllowed", "RequestTooLarge", "StorageUnavailable"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

BackendError InvalidAnswer(int status, std::string what) {
    return {status, "InvalidAnswer", std::move(what), {}};
}

}  // namespace

std::string BackendError::Report() const {
    std::string lines;
    // Each detail ends its own line; with no details the last part of the report is blank.
    for (const std::string& detail : details) lines += fmt::format("{} \n", detail);
    return fmt::format("{0}\n {1}\n {2}\n", fmt::format("HTTP:{}", httpStatus),
                       fmt::format("ERROR:{} -- {}", error, errorMessage), lines);
}

std::int32_t BackendInventory::Balance(const std::string& code) const {
    // Uses find and not operator[], so asking for an unknown code gives 0 without adding an entry.
    const auto it = virtualCurrency.find(code);
    return it == virtualCurrency.end() ? 0 : it->second;
}

BackendClient& BackendClient::Current() {
    auto& client = Installed();
    // The desktop client is built on the first use if nothing is installed, so a test has to
    // install its fake before that. Installing null makes the next call build a desktop client
    // again.
    if (!client) client = DesktopBackendClient::FromSettings();
    return *client;
}

// The previous client is destroyed here, so references obtained from Current must not be kept
// across this call.
void BackendClient::Install(std::unique_ptr<BackendClient> client) { Installed() = std::move(client); }

std::string BackendClient::NewRequestId() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device source;
    std::string id;
    while (id.size() < 32) {
        const unsigned bits = source();
        // Each 32-bit draw gives eight hex digits, four bits at a time from the lowest, so an id
        // of 32 digits takes four draws.
        for (int shift = 0; shift < 32 && id.size() < 32; shift += 4) id += kHex[(bits >> shift) & 0xF];
    }
    return id;
}

// ---- calls and answers

void BackendJsonClient::Call(const std::string& call, std::string body, bool needsLogin,
                             std::function<void(const JsonValue&)> ok,
                             std::function<void(const BackendError&, const JsonValue&)> failed, std::string requestId) {
    // This failure is reported before Call returns and nothing is sent, so a caller must be ready
    // for its callback to run at once.
    if (needsLogin && ticket_.empty()) {
        failed({0, "NotLoggedIn", "No client is logged in.", {}}, JsonValue::NullNode());
        return;
    }
    // The ticket is passed as it is now, and a later login does not change a request already under
    // way. The reply uses this, so the client has to outlive it.
    Send(call, std::move(body), needsLogin ? ticket_ : std::string(), requestId,
         [this, ok = std::move(ok), failed = std::move(failed)](const Answer& answer) {
             // Status 0 stands for no HTTP answer at all; the transport text then says why.
             if (answer.status == 0) {
                 failed({0, "NetworkError", answer.transport.empty() ? "no answer" : answer.transport, {}},
                        JsonValue::NullNode());
                 return;
             }
             // Parsing comes before the status check because error answers can carry a JSON body
             // too.
             auto parsed = JsonReader::Parse(answer.body);
             const bool object = parsed && parsed.document->IsObject();
             if (answer.status >= 400 || answer.status < 200) {
                 // These defaults stand when the body is not a JSON object or lacks the fields, so
                 // the caller still gets a name and a message.
                 BackendError error{answer.status, "HttpError", fmt::format("status {}", answer.status), {}};
                 if (object) {
                     const JsonValue& doc = *parsed.document;
                     if (doc["error"].IsString()) error.error = doc["error"].Text();
                     if (doc["errorMessage"].IsString()) error.errorMessage = doc["errorMessage"].Text();
                     for (const JsonValue& detail : doc["errorDetails"].Items()) error.details.push_back(detail.AsString());
                 }
                 // A ticket the server no longer takes is no login.
                 if (answer.status == 401) ticket_.clear();
                 // By now a 401 has cleared the ticket, so a call needing a login made from this
                 // callback fails with NotLoggedIn until a new login succeeds. The document goes
                 // along because ExecuteFunctionOnce needs it to recognise a refusal.
                 failed(error, object ? *parsed.document : JsonValue::NullNode());
                 return;
             }
             // A success status is not enough: the ok callbacks read fields by name, so an answer
             // that is not an object counts as a failure.
             if (!object) {
                 failed(InvalidAnswer(answer.status, parsed ? "The answer is not a JSON object." : parsed.error),
                        JsonValue::NullNode());
                 return;
             }
             ok(*parsed.document);
         });
}

namespace {
// Failures of the plain calls: the report alone.
auto Plain(BackendClient::Failed failed) {
    // Adapts a one-argument callback to the form Call expects and lets callers pass an empty one.
    return [failed = std::move(failed)](const BackendError& error, const JsonValue&) {
        if (failed) failed(error);
    };
}
}  // namespace

void BackendJsonClient::LoginWithCustomId(const std::string& customId, bool createAccount, Done<BackendLogin> done,
                                          Failed failed) {
    JsonWriter body;
    body.BeginObject().Key("titleId").WriteString(titleId_).Key("customId").WriteString(customId);
    body.Key("createAccount").WriteBool(createAccount).EndObject();
    // Login is the one call sent without needing a ticket, since it is what obtains it.
    Call("login", body.Take(), false,
         [this, done, failed](const JsonValue& doc) {
             const JsonValue& player = doc["playerId"];
             const JsonValue& ticket = doc["ticket"];
             // An empty ticket has to be refused, because Call reads an empty ticket_ as not
             // logged in.
             if (!player.IsString() || player.Text().empty() || !ticket.IsString() || ticket.Text().empty()) {
                 if (failed) failed(InvalidAnswer(200, "The login answer holds no player id or ticket."));
                 return;
             }
             // Stored before done runs, so the callback can make calls that need the login
             // straight away.
             ticket_ = ticket.Text();
             if (done) done({player.Text(), doc["newlyCreated"].AsBool(false)});
         },
         Plain(failed));
}

void BackendJsonClient::GetUserInventory(Done<BackendInventory> done, Failed failed) {
    Call("inventory", "{}", true,
         [done](const JsonValue& doc) {
             BackendInventory inventory;
             for (const JsonValue& item : doc["items"].Items())
                 if (item.IsObject()) inventory.items.push_back({item["itemId"].AsString(), item["displayName"].AsString()});
             // A balance is a whole number of the currency; anything else (a text, a fraction, a
             // negative or out-of-range number) is refused and reads as missing.
             for (const auto& [code, amount] : doc["virtualCurrency"].Members()) {
                 // Anything but a number becomes -1 and so fails the range test below.
                 const double d = amount.IsNumber() ? amount.AsDouble(-1) : -1;
                 // The range test is written as a negation so that NaN is refused as well. 12
                 // passes, 12.5 differs from its floor and is refused, and 2147483648 is above the
                 // limit.
                 if (!(d >= 0 && d <= std::numeric_limits<std::int32_t>::max()) || d != std::floor(d)) {
                     Log::Error("[BackendClient] The balance \"{}\" is not a whole number from 0 up: {}; ignored", code,
                                amount.ToString());
                     continue;
                 }
                 // The value is already known to be whole and in range, so Int32 neither rounds
                 // nor clamps here. Refused codes stay out of the map and Balance gives 0 for
                 // them.
                 inventory.virtualCurrency[code] = Int32(amount);
             }
             if (done) done(inventory);
         },
         Plain(failed));
}

void BackendJsonClient::AddUserVirtualCurrency(const std::string& currency, std::int32_t amount,
                                               Done<BackendCurrencyChange> done, Failed failed) {
    JsonWriter body;
    body.BeginObject().Key("currency").WriteString(currency).Key("amount").WriteInt(amount).EndObject();
    Call("currency/add", body.Take(), true,
         [done](const JsonValue& doc) {
             // Both numbers come from the answer and pass through Int32, so a fraction is rounded
             // down here, unlike in GetUserInventory, where it is refused.
             if (done) done({doc["currency"].AsString(), Int32(doc["balance"]), Int32(doc["balanceChange"])});
         },
         Plain(failed), NewRequestId());
}

void BackendJsonClient::ExecuteFunction(const std::string& name, const JsonValue& parameter, bool generateEvent,
                                        Done<BackendFunctionResult> done, Failed failed) {
    // Each call gets a fresh request id. A caller that wants to repeat a request under the same id
    // has to use ExecuteFunctionOnce and keep the id itself.
    ExecuteFunctionOnce(name, parameter, generateEvent, NewRequestId(), std::move(done), std::move(failed));
}

// Splits failures in two. A 4xx answer with a JSON object and an error name outside CallLevelError
// goes to done as a refusal by the function; the rest go to failed. For example, a 400 named
// "NotEnoughCoins" reaches done, while a 404 named "FunctionNotFound", a 500 or a network error
// reaches failed. Callers therefore have to look at the result even when done runs.
void BackendJsonClient::ExecuteFunctionOnce(const std::string& name, const JsonValue& parameter, bool generateEvent,
                                            const std::string& requestId, Done<BackendFunctionResult> done,
                                            Failed failed) {
    JsonWriter body;
    body.BeginObject().Key("name").WriteString(name).Key("parameter").WriteValue(parameter);
    body.Key("generateEvent").WriteBool(generateEvent).EndObject();
    Call("function", body.Take(), true,
         [done](const JsonValue& doc) {
             BackendFunctionResult result;
             // A missing "result" field is not an error; the result keeps its default value.
             if (const JsonValue* value = doc.Find("result")) result.result = *value;
             if (done) done(result);
         },
         [done, failed](const BackendError& error, const JsonValue& doc) {
             // What the function itself refused is its result, not a failed call.
             if (error.httpStatus >= 400 && error.httpStatus < 500 && doc.IsObject() && !CallLevelError(error.error)) {
                 if (done) done({true, error.error, error.errorMessage, JsonValue()});
                 return;
             }
             if (failed) failed(error);
         },
         requestId);
}

void BackendJsonClient::UpdateDisplayName(const std::string& displayName, Done<std::string> done, Failed failed) {
    JsonWriter body;
    body.BeginObject().Key("displayName").WriteString(displayName).EndObject();
    Call("display-name", body.Take(), true,
         [done](const JsonValue& doc) {
             // Passes on the name from the answer, which need not equal the one sent.
             if (done) done(doc["displayName"].AsString());
         },
         Plain(failed));
}

void BackendJsonClient::WritePlayerEvent(const std::string& name, const JsonValue& body) {
    WriteEvent("player", name, body);
}

void BackendJsonClient::WriteTitleEvent(const std::string& name, const JsonValue& body) {
    WriteEvent("title", name, body);
}

// Sends an event without telling the caller how it went: a failure, including not being logged in,
// is only logged and the event is not sent again.
void BackendJsonClient::WriteEvent(const char* kind, const std::string& name, const JsonValue& body) {
    JsonWriter out;
    out.BeginObject().Key("name").WriteString(name).Key("body").WriteValue(body).EndObject();
    // The failure callback keeps kind as a bare pointer, so it must outlive the request; the
    // string literals passed by the two callers do.
    Call(std::string("events/") + kind, out.Take(), true, [](const JsonValue&) {},
         [kind, name](const BackendError& error, const JsonValue&) {
             Log::Error("[Backend] {} event {} not written: {}", kind, name, error.Report());
         },
         NewRequestId());
}

// ---- desktop: glyphfall-server over HTTP

DesktopBackendClient::DesktopBackendClient(std::string baseUrl, std::string titleId, float timeoutSeconds)
    : BackendJsonClient(std::move(titleId)), baseUrl_(std::move(baseUrl)), timeout_(timeoutSeconds) {
    // Send joins the base and the call name by plain concatenation, so the base has to end in a
    // slash. An empty base is left empty.
    if (!baseUrl_.empty() && baseUrl_.back() != '/') baseUrl_ += '/';
}

std::unique_ptr<DesktopBackendClient> DesktopBackendClient::FromSettings() {
    const Settings& s = Settings::Global();
    return std::make_unique<DesktopBackendClient>(s.GetString("backend_url", ""), s.GetString("backend_title_id", ""),
                                                  s.GetFloat("backend_timeout_seconds", 15));
}

std::size_t DesktopBackendClient::InFlight() const {
    // Finished requests stay in the list until the next Send, so the size of the list would count
    // too many.
    return std::count_if(requests_.begin(), requests_.end(), [](const auto& r) { return !r->IsDone(); });
}

void DesktopBackendClient::Send(const std::string& call, std::string body, const std::string& ticket,
                                const std::string& requestId, Reply reply) {
    // Finished requests are dropped here rather than inside their own completion.
    std::erase_if(requests_, [](const auto& r) { return r->IsDone(); });
    auto request = std::make_unique<WebRequest>(
        WebRequest::PostBody(baseUrl_ + call, std::move(body), "application/json; charset=utf-8"));
    request->SetHeader("Accept", "application/json");
    if (!ticket.empty()) request->SetHeader("X-Ticket", ticket);
    if (!requestId.empty()) request->SetHeader("X-Request-Id", requestId);
    request->SetTimeout(timeout_);
    // The limit is 1 MiB, or 1048576 bytes.
    request->SetMaxBodyBytes(1024 * 1024);
    request->SetOnComplete([reply = std::move(reply)](WebRequest& done) {
        Answer answer;
        // An HTTP error still has a status and a body, which Call needs to read the error fields.
        // Other results have only a transport text.
        if (done.Result() == WebResult::Success || done.Result() == WebResult::HttpError) {
            answer.status = static_cast<int>(done.ResponseCode());
            answer.body = done.TakeBody();
        } else {
            answer.transport = std::string(ToString(done.Result())) + (done.Error().empty() ? "" : ": " + done.Error());
        }
        reply(answer);
    });
    // Taken before the move, since requests_ owns the request from then on.
    WebRequest* sent = request.get();
    requests_.push_back(std::move(request));
    if (!sent->Send() && !sent->IsDone()) Log::Error("[Backend] {} could not be sent", call);
}

// ---- fake

void FakeBackendClient::Send(const std::string& call, std::string body, const std::string& ticket,
                             const std::string& requestId, Reply reply) {
    // Nothing is answered here: the call is recorded with its reply and waits for Answer. The body
    // is kept parsed so that tests can look at its fields, and of the ticket only whether there
    // was one.
    auto parsed = JsonReader::Parse(body);
    calls.push_back({call, parsed ? *parsed.document : JsonValue(), !ticket.empty(), requestId, std::move(reply), false});
}

// Answers the oldest waiting call of that name, or the oldest of all when the name is empty; false
// when none is waiting. Status 0 plays a network failure.
bool FakeBackendClient::Answer(const std::string& call, int status, const std::string& body) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].answered || (!call.empty() && calls[i].call != call)) continue;
        // Marked before the reply runs, so an Answer made from inside the reply moves on to
        // another call.
        calls[i].answered = true;
        Reply reply = calls[i].reply;  // the reply may make new calls
        reply({status, body, status == 0 ? "network error" : ""});
        return true;
    }
    return false;
}

void FakeBackendClient::FailAll() {
    // Calls that the replies make are failed as well, so a reply that retries without limit would
    // keep this loop running.
    while (Answer("", 0, "")) {
    }
}

std::size_t FakeBackendClient::Waiting(const std::string& call) const {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const Call& c) { return !c.answered && (call.empty() || c.call == call); });
}

// The pointers lead into calls, so they are good only while its entries stay in place. Answered
// calls are included.
std::vector<const FakeBackendClient::Call*> FakeBackendClient::Made(const std::string& call) const {
    std::vector<const Call*> made;
    for (const Call& c : calls)
        if (c.call == call) made.push_back(&c);
    return made;
}

}  // namespace Tessary
