/*
 * Runs HTTP requests on one libcurl multi handle that advances at the start of a frame. Send
 * checks the address, sets up an easy handle and gives the shared Transfer to TransferPump;
 * OnHeader and OnBody fill it, and Advance settles the result through Finish before it runs the
 * callback. A WebRequest is a movable handle, and Transfer::owner follows it through moves and
 * turns null when it is destroyed. No lock guards this state, so requests belong on the thread
 * that raises the frame event.
 */
#include "platform/net/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/engine/picture_decoder.h"
#include "platform/base/settings.h"

namespace Tessary {

// Shared between the WebRequest and, while in flight, the pump's list. curl holds raw pointers to
// the object and its error buffer, so its address must not change; moving a request moves only the
// shared pointer.
struct WebRequest::Transfer {
    WebRequest* owner = nullptr;
    std::string url, method = "GET", postBody;
    WebHeaders requestHeaders;
    float timeout = 0;
    std::size_t maxBody = 0;  // 0: read the setting at Send
    std::function<void(WebRequest&)> onComplete;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    // Marks a stop made by OnBody, which curl reports as a plain write error.
    bool tooLarge = false;

    WebResult result = WebResult::NotSent;
    long status = 0;
    std::string error, body;
    WebHeaders responseHeaders;
    mutable std::shared_ptr<const PixelBuffer> picture;
    mutable bool pictureTried = false;

    // The destructor body runs before the members go, so the easy handle is freed while the error
    // buffer it points to still exists.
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

// A line break would start another header line, and a zero byte would cut the line short when it
// is passed to curl as a C string.
bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != std::string_view::npos; }

std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The multi handle, shared by every request and pumped once per frame by the engine. It lives
// until the process ends, so a request may be dropped at any time.
class TransferPump {
public:
    static TransferPump& Get() {
        static TransferPump pump;
        return pump;
    }

    // The list's reference keeps the Transfer alive while curl works with raw pointers to it.
    bool Add(const std::shared_ptr<WebRequest::Transfer>& t) {
        if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) return false;
        active.push_back(t);
        return true;
    }

    // Detaches the handle before the caller frees it, as curl requires. The caller must hold its
    // own reference to t, since the list's one is dropped here.
    void Remove(WebRequest::Transfer& t) {
        if (t.easy) curl_multi_remove_handle(multi, t.easy);
        std::erase_if(active, [&](auto& a) { return a.get() == &t; });
    }

    std::size_t Count() const { return active.size(); }

private:
    TransferPump() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        frameHook = Engine::OnFrameStart().Subscribe([this] { Advance(); });
    }
    // Handles leave the multi handle before they are freed, and the multi handle goes last.
    // ReleaseHandles leaves null pointers, so a Transfer that outlives the pump does not free them
    // twice.
    ~TransferPump() {
        for (auto& t : active) {
            curl_multi_remove_handle(multi, t->easy);
            t->ReleaseHandles();
        }
        active.clear();
        curl_multi_cleanup(multi);
    }

    void Advance() {
        if (active.empty()) return;
        int running = 0;
        curl_multi_perform(multi, &running);

        // Callbacks wait until the message queue is drained, because a callback may send or abort
        // requests and so change active and the multi handle in the middle of the loop.
        std::vector<std::shared_ptr<WebRequest::Transfer>> finished;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            const CURL* easy = msg->easy_handle;
            // Copied now, since msg is no longer valid once its easy handle is removed below.
            const CURLcode code = msg->data.result;
            auto it = std::find_if(active.begin(), active.end(), [&](auto& a) { return a->easy == easy; });
            if (it == active.end()) continue;
            auto t = *it;
            active.erase(it);
            curl_multi_remove_handle(multi, t->easy);
            Finish(*t, code);
            finished.push_back(std::move(t));
        }
        // A callback may destroy its own request or any other; the transfer outlives both.
        for (auto& t : finished) {
            // Checked right before the call: a callback earlier in this batch may have destroyed
            // this request, which sets owner to null.
            if (!t->owner || !t->onComplete) continue;
            // Moved out so that the function object survives if the callback destroys its request
            // or sets a new callback, and so that it runs only once.
            auto callback = std::move(t->onComplete);
            callback(*t->owner);
        }
    }

    // Turns curl's code into a final result. A completed 404 becomes HttpError and keeps its body
    // and headers; a time-out becomes NetworkError with status 0 and neither of them. Call it
    // after the handle has left the multi handle, because it frees the handle at the end.
    static void Finish(WebRequest::Transfer& t, CURLcode code) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (code == CURLE_OK) {
            t.status = status;
            t.result = status >= 400 ? WebResult::HttpError : WebResult::Success;
            if (t.result == WebResult::HttpError) t.error = "HTTP status " + std::to_string(status);
        } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            // Tested before the general failure, as the write error caused by OnBody would
            // otherwise pass for a network error. The status and headers are kept, and the partial
            // body is dropped.
            t.result = WebResult::DataError;
            t.status = status;
            t.error = "body larger than " + std::to_string(t.maxBody) + " bytes";
            t.body.clear();
        } else {
            t.result = WebResult::NetworkError;
            // The buffer holds the more detailed text; when curl left it empty, the general text
            // for the code is used.
            t.error = t.errorBuffer[0] ? std::string(t.errorBuffer.data()) : curl_easy_strerror(code);
            t.body.clear();
            t.responseHeaders.clear();
        }
        if (t.result != WebResult::Success)
            Log::Warning("[WebRequest] {} {} failed: {}", t.method, ForLog(t.url), t.error);
        t.ReleaseHandles();
    }

    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<WebRequest::Transfer>> active;
    Subscription frameHook;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<WebRequest::Transfer*>(user);
    const size_t n = size * count;
    // A body of exactly maxBody bytes passes. With a bound of 1000 and 900 bytes held, a piece of
    // 200 would make 1100, so it is refused whole.
    if (t.body.size() + n > t.maxBody) {
        t.tooLarge = true;
        return 0;  // anything short of n aborts the transfer
    }
    t.body.append(data, n);
    return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<WebRequest::Transfer*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    // Every response of a redirect chain starts with a status line; keep the last one's headers.
    if (line.starts_with("HTTP/")) {
        t.responseHeaders.clear();
        return n;
    }
    // The blank line that ends the headers has no colon and is skipped. Repeated names are kept in
    // order of arrival.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        std::string name = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
        // Growing the body once instead of doubling it through a large download.
        unsigned long long length = 0;
        // The announced length is only a hint, capped at maxBody so that a huge number cannot
        // reserve more than the bound. For a compressed body it is the packed size, and append may
        // still grow the string.
        if (EqualsNoCase(name, "Content-Length") && std::sscanf(value.c_str(), "%llu", &length) == 1)
            t.body.reserve(static_cast<std::size_t>(std::min<unsigned long long>(length, t.maxBody)));
        t.responseHeaders.emplace_back(std::move(name), std::move(value));
    }
    return n;
}

// With flags 0 curl assumes no scheme, so "host/a" is refused. On failure, why receives the text
// that Send reports.
bool IsWebAddress(const std::string& url, std::string& why) {
    CURLU* parsed = curl_url();
    if (!parsed) {
        why = "out of memory";
        return false;
    }
    bool ok = false;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        why = "malformed address";
    } else {
        char* scheme = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme) {
            const std::string_view s(scheme);
            ok = s == "http" || s == "https";
            if (!ok) why = "unsupported scheme " + std::string(s);
        } else {
            why = "address without a scheme";
        }
        curl_free(scheme);
    }
    curl_url_cleanup(parsed);
    return ok;
}

}  // namespace

void WebRequest::Transfer::ReleaseHandles() {
    // The easy handle goes first because it still refers to the header list. The exchange leaves
    // null behind, so calling this again does nothing.
    if (easy) curl_easy_cleanup(std::exchange(easy, nullptr));
    if (headerList) curl_slist_free_all(std::exchange(headerList, nullptr));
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

WebRequest::WebRequest(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {
    transfer_->owner = this;
}

// The source is left without a Transfer, which is why the other methods check transfer_ for null.
WebRequest::WebRequest(WebRequest&& other) noexcept : transfer_(std::move(other.transfer_)) {
    if (transfer_) transfer_->owner = this;
}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    if (this != &other) {
        // Cancels a request still in flight without a callback. Clearing owner afterwards covers
        // one that has finished but still waits for its callback in Advance.
        Abort();
        if (transfer_) transfer_->owner = nullptr;
        transfer_ = std::move(other.transfer_);
        if (transfer_) transfer_->owner = this;
    }
    return *this;
}

WebRequest::~WebRequest() {
    if (!transfer_) return;
    Abort();
    // Abort does nothing for a finished transfer, so this is what keeps Advance from calling back
    // into a destroyed request.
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
    return WebRequest(std::move(t));
}

WebRequest WebRequest::PostBody(std::string url, std::string body, std::string contentType) {
    auto t = std::make_shared<Transfer>();
    t->url = std::move(url);
    t->method = "POST";
    t->postBody = std::move(body);
    WebRequest request(std::move(t));
    // Goes through the checks in SetHeader, so a content type with a line break is refused and the
    // request is left without that header.
    request.SetHeader("Content-Type", std::move(contentType));
    return request;
}

void WebRequest::SetHeader(std::string name, std::string value) {
    if (!transfer_) return;
    // A colon in the name would move the point where the line splits into name and value.
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value) || name.find(':') != std::string::npos) {
        Log::Error("[WebRequest] Refused header \"{}\": names and values may not hold line breaks", ForLog(name));
        return;
    }
    auto& headers = transfer_->requestHeaders;
    // Names match without regard to case, so setting "content-type" replaces an earlier
    // "Content-Type" instead of sending both.
    std::erase_if(headers, [&](auto& h) { return EqualsNoCase(h.first, name); });
    headers.emplace_back(std::move(name), std::move(value));
}

void WebRequest::SetTimeout(float seconds) {
    // Zero, negative, infinite and NaN values become 0, which makes Send read the setting.
    if (transfer_) transfer_->timeout = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void WebRequest::SetMaxBodyBytes(std::size_t bytes) {
    if (transfer_) transfer_->maxBody = bytes;
}

void WebRequest::SetOnComplete(std::function<void(WebRequest&)> callback) {
    if (transfer_) transfer_->onComplete = std::move(callback);
}

// Works once per Transfer: even a failed attempt leaves a final result, and a second call is
// refused. When it returns false, the callback is not run. A moved-from request gets a new
// Transfer with an empty address, which the check below turns down.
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

    if (t.maxBody == 0) {
        const int bound = Settings::Global().GetInt("web_max_body_bytes", kDefaultMaxBodyBytes);
        // A setting of zero or less falls back to the default, so the bound cannot be switched off
        // by the setting.
        t.maxBody = bound > 0 ? static_cast<std::size_t>(bound) : static_cast<std::size_t>(kDefaultMaxBodyBytes);
    }
    float timeout = t.timeout;
    if (timeout <= 0) {
        timeout = Settings::Global().GetFloat("web_timeout_seconds", kDefaultTimeoutSeconds);
        if (!std::isfinite(timeout) || timeout <= 0) timeout = kDefaultTimeoutSeconds;
    }

    t.easy = curl_easy_init();
    if (!t.easy) return fail("cannot create a transfer");
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer.data());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // IsWebAddress saw only the first address; this holds redirect targets to the same two
    // schemes.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    // Limits the whole transfer, redirects included, and not just idle time; 2.5 seconds becomes
    // 2500.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::lround(timeout * 1000.0)));
    // Lets curl refuse a body whose announced length is over the bound; OnBody counts the bytes
    // that really arrive.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBody));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // what curl can inflate; the bound counts inflated bytes
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Glyphfall/" GLYPHFALL_VERSION);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    if (t.method == "POST") {
        // The size must be set before the copy, which takes that many bytes at once. Otherwise
        // curl would measure the body as a C string and stop at the first zero byte.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postBody.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, t.postBody.c_str());
    }
    for (const auto& [name, value] : t.requestHeaders) {
        // "Name;" is curl's way of sending a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // A failed append returns null and leaves the old list intact, so headerList is replaced
        // only after the check and fail can still free it.
        curl_slist* grown = curl_slist_append(t.headerList, line.c_str());
        if (!grown) return fail("out of memory");
        t.headerList = grown;
    }
    if (t.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

    t.result = WebResult::InProgress;
    if (!TransferPump::Get().Add(transfer_)) {
        t.result = WebResult::NotSent;
        // The multi handle did not take the easy handle, so fail can free it without detaching it
        // first.
        return fail("cannot start the transfer");
    }
    return true;
}

void WebRequest::Abort() {
    if (!transfer_ || transfer_->result != WebResult::InProgress) return;
    // Detaching comes before the release, since a handle may not be freed while it is still in the
    // multi handle.
    TransferPump::Get().Remove(*transfer_);
    transfer_->ReleaseHandles();
    transfer_->result = WebResult::Cancelled;
    transfer_->error = "cancelled";
    transfer_->body.clear();
    transfer_->onComplete = nullptr;
}

// A request not yet sent counts as not done, while one whose Send failed on the address or setup
// is done, with NetworkError.
bool WebRequest::IsDone() const {
    const WebResult r = Result();
    return r != WebResult::InProgress && r != WebResult::NotSent;
}

WebResult WebRequest::Result() const { return transfer_ ? transfer_->result : WebResult::NotSent; }

namespace {
// Give the getters that return references something to refer to when the request was moved from.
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
    // Searched from the end, so the last of several headers with the same name wins. An absent
    // header and an empty one both give an empty string.
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (EqualsNoCase(it->first, name)) return it->second;
    return {};
}

// The view points into the Transfer, so it does not outlast TakeBody, an Abort in flight or the
// request itself.
std::string_view WebRequest::Text() const { return transfer_ ? std::string_view(transfer_->body) : std::string_view(); }

std::span<const std::uint8_t> WebRequest::Bytes() const {
    if (!transfer_) return {};
    const auto& b = transfer_->body;
    return {reinterpret_cast<const std::uint8_t*>(b.data()), b.size()};
}

// Leaves the body empty, so Text and Bytes return nothing afterwards; a picture has to be decoded
// first.
std::string WebRequest::TakeBody() { return transfer_ ? std::exchange(transfer_->body, {}) : std::string(); }

std::shared_ptr<const PixelBuffer> WebRequest::Picture() const {
    if (!transfer_) return nullptr;
    if (!transfer_->pictureTried) {
        // Remembers the attempt and not just the picture, so bytes that fail to decode are not
        // tried again. For the same reason, call this only once the body is complete.
        transfer_->pictureTried = true;
        transfer_->picture = PictureDecoder::Decode(Bytes());
    }
    return transfer_->picture;
}

// Transfers leave the list before their callbacks run, so a callback does not find its own request
// in this count.
std::size_t WebRequest::InFlightCount() { return TransferPump::Get().Count(); }

}  // namespace Tessary
