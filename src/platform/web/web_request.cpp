// WebRequest in the browser: the page's fetch, through emscripten's Fetch API. The browser
// follows redirects, inflates bodies and checks certificates itself; what it reports is turned
// into the same results as on the desktop. Completions are queued and handed out at the start
// of the next frame, on the main thread, never inside Send.
#include "platform/web_request.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/picture_decoder.h"
#include "platform/settings.h"

namespace Tessary {

// All state of one request, held by shared_ptr from the WebRequest and, while the fetch runs, from
// the pump. The browser's callbacks get its raw address, so it stays in place when the WebRequest
// is moved; only `owner` is pointed at the new object. A null owner means that the request is gone
// and nobody is to be called.
struct WebRequest::Transfer {
    WebRequest* owner = nullptr;
    std::string url, method = "GET", postBody;
    WebHeaders requestHeaders;
    float timeout = 0;
    std::size_t maxBody = 0;  // 0: read the setting at Send
    std::function<void(WebRequest&)> onComplete;

    emscripten_fetch_t* fetch = nullptr;
    std::vector<std::string> headerStrings;  // what the fetch's header array points into
    std::vector<const char*> headerArray;
    bool tooLarge = false;

    WebResult result = WebResult::NotSent;
    long status = 0;
    std::string error, body;
    WebHeaders responseHeaders;
    mutable std::shared_ptr<const PixelBuffer> picture;
    // Tells a picture that failed to decode from one not tried yet, so a bad body is decoded once
    // only.
    mutable bool pictureTried = false;

    ~Transfer() { ReleaseHandles(); }
    void ReleaseHandles();
};

namespace {

// Addresses go into log lines without their query or user part: those can carry codes.
std::string ForLog(std::string_view url) {
    std::string out(url.substr(0, url.find_first_of("?#")));
    const auto scheme = out.find("://");
    const auto at = out.find('@', scheme == std::string::npos ? 0 : scheme + 3);
    const auto slash = out.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (scheme != std::string::npos && at != std::string::npos && (slash == std::string::npos || at < slash))
        out.erase(scheme + 3, at - scheme - 2);
    return out;
}

// A line break inside a name or value could start a header of its own, and a zero character would
// cut the C string handed to the fetch.
bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != std::string_view::npos;
}

std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts are needed since tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsWebAddress(const std::string& url, std::string& why) {
    const auto colon = url.find("://");
    if (colon == std::string::npos || colon == 0) {
        why = "address without a scheme";
        return false;
    }
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") {
        why = "unsupported scheme " + scheme;
        return false;
    }
    const std::string_view rest = std::string_view(url).substr(colon + 3);
    if (rest.empty() || rest.front() == '/' || rest.find_first_of(" \t\r\n") != std::string_view::npos) {
        why = "malformed address";
        return false;
    }
    return true;
}

// Splits at the first colon of each line, so "A: 1\r\nB: 2:3\r\n" gives {A, 1} and {B, 2:3}; Trim
// takes the '\r'. Lines without a name before a colon are skipped. Repeated names are all kept in
// the order received, which ResponseHeader relies on.
WebHeaders ParseHeaders(const std::string& block) {
    WebHeaders headers;
    std::size_t at = 0;
    while (at < block.size()) {
        auto end = block.find('\n', at);
        if (end == std::string::npos) end = block.size();
        const std::string_view line(block.data() + at, end - at);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0)
            headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        at = end + 1;
    }
    return headers;
}

// The fetches in flight and the ones ended since the last frame; pumped once per frame.
class TransferPump {
public:
    // Made on first use, which is also when it subscribes to the frame start.
    static TransferPump& Get() {
        static TransferPump pump;
        return pump;
    }

    void Add(std::shared_ptr<WebRequest::Transfer> t) { active.push_back(std::move(t)); }

    // Drops the pump's hold from both lists, so the caller must own a reference itself if it goes
    // on using the transfer.
    void Remove(WebRequest::Transfer& t) {
        std::erase_if(active, [&](auto& a) { return a.get() == &t; });
        std::erase_if(ended, [&](auto& a) { return a.get() == &t; });
    }

    std::size_t Count() const { return active.size(); }

    // Called by the browser when a fetch ends; the results wait for the next frame.
    void Ended(WebRequest::Transfer* t) {
        // Not finding it is normal: an oversized transfer was already moved by the progress
        // callback, and an aborted one was removed before its fetch was closed. The pointer is
        // only compared here.
        auto it = std::find_if(active.begin(), active.end(), [&](auto& a) { return a.get() == t; });
        if (it == active.end()) return;
        ended.push_back(*it);
        active.erase(it);
    }

private:
    TransferPump() {
        frameHook = Engine::OnFrameStart().Subscribe([this] { Advance(); });
    }

    void Advance() {
        if (ended.empty()) return;
        // Taken into a local list, as callbacks may send or abort requests and so change the
        // pump's own lists. All transfers are finished before the first callback runs, so a
        // callback sees final results for the whole batch.
        auto finished = std::move(ended);
        ended.clear();
        for (auto& t : finished) Finish(*t);
        // A callback may destroy its own request or any other; the transfer outlives both.
        for (auto& t : finished) {
            if (!t->owner || !t->onComplete) continue;
            // Moved out so that it runs once, and so that the function stays alive if it destroys
            // its request or sets another callback.
            auto callback = std::move(t->onComplete);
            callback(*t->owner);
        }
    }

    static void Finish(WebRequest::Transfer& t) {
        emscripten_fetch_t* f = t.fetch;
        const long status = f ? static_cast<long>(f->status) : 0;
        // The size is checked again here in case the last bytes came without a progress call. This
        // goes before the status checks, so an oversized answer is a DataError whatever its status
        // was.
        if (t.tooLarge || (f && f->numBytes > t.maxBody)) {
            t.result = WebResult::DataError;
            t.status = status;
            t.error = "body larger than " + std::to_string(t.maxBody) + " bytes";
            t.body.clear();
        } else if (status == 0) {
            // The browser tells no more: refused, unreachable, timed out or blocked.
            t.result = WebResult::NetworkError;
            t.error = f && f->statusText[0] ? std::string("no response (") + f->statusText + ")" : "no response";
            t.body.clear();
            t.responseHeaders.clear();
        } else {
            t.status = status;
            // 399 still counts as success, 400 does not. An HTTP error keeps its body and headers
            // for the caller to read.
            t.result = status >= 400 ? WebResult::HttpError : WebResult::Success;
            if (t.result == WebResult::HttpError) t.error = "HTTP status " + std::to_string(status);
            t.body.assign(f->data, static_cast<std::size_t>(f->numBytes));
            const std::size_t length = emscripten_fetch_get_response_headers_length(f);
            // One byte more than the text, for the terminator that is written behind it; the
            // resize below takes it off again.
            std::string block(length + 1, '\0');
            emscripten_fetch_get_response_headers(f, block.data(), block.size());
            block.resize(length);
            t.responseHeaders = ParseHeaders(block);
        }
        if (t.result != WebResult::Success)
            Log::Warning("[WebRequest] {} {} failed: {}", t.method, ForLog(t.url), t.error);
        // Last, because closing the fetch frees the data, status text and headers read above.
        t.ReleaseHandles();
    }

    std::vector<std::shared_ptr<WebRequest::Transfer>> active, ended;
    Subscription frameHook;
};

void OnFetchEnded(emscripten_fetch_t* fetch) {
    TransferPump::Get().Ended(static_cast<WebRequest::Transfer*>(fetch->userData));
}

// Stops a body early, either by its announced total or by the bytes that have come: with a limit
// of 1000, an offset of 900 plus 200 bytes is too much. The transfer is only marked and queued
// here; Finish closes the fetch in the next frame, outside the fetch's own callback.
void OnFetchProgress(emscripten_fetch_t* fetch) {
    auto* t = static_cast<WebRequest::Transfer*>(fetch->userData);
    if (fetch->totalBytes <= t->maxBody && fetch->dataOffset + fetch->numBytes <= t->maxBody) return;
    t->tooLarge = true;
    TransferPump::Get().Ended(t);
}

}  // namespace

void WebRequest::Transfer::ReleaseHandles() {
    // The member is cleared before the close, since closing a running fetch calls its error
    // callback at once, and so that a second release does nothing.
    if (fetch) emscripten_fetch_close(std::exchange(fetch, nullptr));
}

const char* ToString(WebResult result) {
    switch (result) {
        case WebResult::NotSent: return "not sent";
        case WebResult::InProgress: return "in progress";
        case WebResult::Success: return "success";
        case WebResult::HttpError: return "HTTP error";
        case WebResult::NetworkError: return "network error";
        case WebResult::DataError: return "data error";
        case WebResult::Cancelled: return "cancelled";
    }
    return "?";
}

WebRequest::WebRequest() : WebRequest(std::make_shared<Transfer>()) {}

WebRequest::WebRequest(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) { transfer_->owner = this; }

// The source is left without a transfer; this is why the methods check transfer_ before using it.
WebRequest::WebRequest(WebRequest&& other) noexcept : transfer_(std::move(other.transfer_)) {
    if (transfer_) transfer_->owner = this;
}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    if (this != &other) {
        Abort();
        // The pump may still hold the old transfer in the batch it is handing out; without an
        // owner its callback is skipped.
        if (transfer_) transfer_->owner = nullptr;
        transfer_ = std::move(other.transfer_);
        if (transfer_) transfer_->owner = this;
    }
    return *this;
}

// A destroyed request is never called back: Abort takes a running one out of the pump, and the
// cleared owner covers one that is finished but whose callback has yet to run.
WebRequest::~WebRequest() {
    if (!transfer_) return;
    Abort();
    transfer_->owner = nullptr;
}

WebRequest WebRequest::Get(std::string url) {
    auto t = std::make_shared<Transfer>();
    t->url = std::move(url);
    return WebRequest(std::move(t));
}

WebRequest WebRequest::Post(std::string url, const UrlFields& form) {
    auto t = std::make_shared<Transfer>();
    t->url = std::move(url);
    t->method = "POST";
    t->postBody = Url::FormBody(form);
    WebRequest request(std::move(t));
    request.SetHeader("Content-Type", "application/x-www-form-urlencoded");
    return request;
}

WebRequest WebRequest::PostBody(std::string url, std::string body, std::string contentType) {
    auto t = std::make_shared<Transfer>();
    t->url = std::move(url);
    t->method = "POST";
    t->postBody = std::move(body);
    WebRequest request(std::move(t));
    request.SetHeader("Content-Type", std::move(contentType));
    return request;
}

void WebRequest::SetHeader(std::string name, std::string value) {
    if (!transfer_) return;
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos) {
        Log::Error("[WebRequest] Refused header \"{}\": names and values may not hold line breaks", ForLog(name));
        return;
    }
    auto& headers = transfer_->requestHeaders;
    // A later value replaces an earlier one whatever its case, so setting "content-type" after
    // PostBody overrides the type given there.
    std::erase_if(headers, [&](auto& h) { return EqualsNoCase(h.first, name); });
    headers.emplace_back(std::move(name), std::move(value));
}

// Zero, negative, infinite and NaN values all become 0, which makes Send read the setting.
void WebRequest::SetTimeout(float seconds) {
    if (transfer_) transfer_->timeout = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void WebRequest::SetMaxBodyBytes(std::size_t bytes) {
    if (transfer_) transfer_->maxBody = bytes;
}

void WebRequest::SetOnComplete(std::function<void(WebRequest&)> callback) {
    if (transfer_) transfer_->onComplete = std::move(callback);
}

// Works once per transfer: a failed attempt also leaves a result other than NotSent, so a retry
// needs a new request. When this returns false the completion callback is not called, as the pump
// does not hold the transfer. After a move the object gets a blank transfer, whose empty address
// is refused.
bool WebRequest::Send() {
    if (!transfer_) {
        transfer_ = std::make_shared<Transfer>();
        transfer_->owner = this;
    }
    Transfer& t = *transfer_;
    if (t.result != WebResult::NotSent) {
        Log::Error("[WebRequest] {} {} was already sent", t.method, ForLog(t.url));
        return false;
    }
    auto fail = [&](std::string why) {
        t.result = WebResult::NetworkError;
        t.error = std::move(why);
        t.ReleaseHandles();
        Log::Error("[WebRequest] Cannot send {} {}: {}", t.method, ForLog(t.url), t.error);
        return false;
    };
    std::string why;
    if (!IsWebAddress(t.url, why)) return fail(why);

    // Written back into the transfer because OnFetchProgress and Finish compare against it later.
    if (t.maxBody == 0) {
        const int bound = Settings::Global().GetInt("web_max_body_bytes", kDefaultMaxBodyBytes);
        t.maxBody = bound > 0 ? static_cast<std::size_t>(bound) : static_cast<std::size_t>(kDefaultMaxBodyBytes);
    }
    float timeout = t.timeout;
    if (timeout <= 0) {
        timeout = Settings::Global().GetFloat("web_timeout_seconds", kDefaultTimeoutSeconds);
        if (!std::isfinite(timeout) || timeout <= 0) timeout = kDefaultTimeoutSeconds;
    }

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", t.method.c_str());
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(std::lround(timeout * 1000.0));
    // A raw pointer that holds no reference; the pump's shared_ptr keeps the transfer alive until
    // the fetch has ended.
    attr.userData = &t;
    attr.onsuccess = &OnFetchEnded;
    attr.onerror = &OnFetchEnded;
    attr.onprogress = &OnFetchProgress;
    t.headerStrings.clear();
    for (const auto& [name, value] : t.requestHeaders) {
        t.headerStrings.push_back(name);
        t.headerStrings.push_back(value);
    }
    t.headerArray.clear();
    // A second loop, because the first one's push_back may move the strings, and a short string's
    // characters move with it. The result is name, value, name, value and a closing null.
    for (const auto& s : t.headerStrings) t.headerArray.push_back(s.c_str());
    t.headerArray.push_back(nullptr);
    attr.requestHeaders = t.headerArray.data();
    if (t.method == "POST") {
        attr.requestData = t.postBody.data();
        attr.requestDataSize = t.postBody.size();
    }
    t.result = WebResult::InProgress;
    // Before the fetch starts, so that Ended finds the transfer however early a callback comes.
    TransferPump::Get().Add(transfer_);
    t.fetch = emscripten_fetch(&attr, t.url.c_str());
    if (!t.fetch) {
        TransferPump::Get().Remove(t);
        t.result = WebResult::NotSent;
        return fail("cannot start the fetch");
    }
    return true;
}

// Does nothing unless the request is running, which includes one that has ended but waits for the
// next frame. Cancelling makes no callback.
void WebRequest::Abort() {
    if (!transfer_ || transfer_->result != WebResult::InProgress) return;
    // Must come before the release: closing a running fetch calls OnFetchEnded, which would
    // otherwise queue the cancelled transfer as ended.
    TransferPump::Get().Remove(*transfer_);
    transfer_->ReleaseHandles();
    transfer_->result = WebResult::Cancelled;
    transfer_->error = "cancelled";
    transfer_->body.clear();
    transfer_->onComplete = nullptr;
}

// Failed and cancelled requests count as done too.
bool WebRequest::IsDone() const {
    const WebResult r = Result();
    return r != WebResult::InProgress && r != WebResult::NotSent;
}

WebResult WebRequest::Result() const { return transfer_ ? transfer_->result : WebResult::NotSent; }

namespace {
// Returned by reference from the accessors when the request was moved from, so they must outlive
// the call.
const std::string kEmpty;
const WebHeaders kNoHeaders;
}  // namespace

const std::string& WebRequest::url() const { return transfer_ ? transfer_->url : kEmpty; }
const std::string& WebRequest::method() const { return transfer_ ? transfer_->method : kEmpty; }
long WebRequest::ResponseCode() const { return transfer_ ? transfer_->status : 0; }
const std::string& WebRequest::Error() const { return transfer_ ? transfer_->error : kEmpty; }
const WebHeaders& WebRequest::ResponseHeaders() const { return transfer_ ? transfer_->responseHeaders : kNoHeaders; }

std::string WebRequest::ResponseHeader(std::string_view name) const {
    const auto& headers = ResponseHeaders();
    // Searched from the end, so the last of several equal names wins: "X: 1" followed by "x: 2"
    // gives "2".
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (EqualsNoCase(it->first, name)) return it->second;
    return {};
}

// A view into the stored body, valid until TakeBody, Abort or the end of the transfer.
std::string_view WebRequest::Text() const { return transfer_ ? std::string_view(transfer_->body) : std::string_view(); }

std::span<const std::uint8_t> WebRequest::Bytes() const {
    if (!transfer_) return {};
    const auto& b = transfer_->body;
    return {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()};
}

// Leaves the body empty, so Picture must be called before this if both are wanted.
std::string WebRequest::TakeBody() { return transfer_ ? std::exchange(transfer_->body, {}) : std::string(); }

// Decodes on the first call and keeps the outcome, even a null one; call it only when the body has
// arrived.
std::shared_ptr<const PixelBuffer> WebRequest::Picture() const {
    if (!transfer_) return nullptr;
    if (!transfer_->pictureTried) {
        transfer_->pictureTried = true;
        transfer_->picture = PictureDecoder::Decode(Bytes());
    }
    return transfer_->picture;
}

// Leaves out fetches that have ended but whose results wait for the next frame.
std::size_t WebRequest::InFlightCount() { return TransferPump::Get().Count(); }

}  // namespace Tessary
