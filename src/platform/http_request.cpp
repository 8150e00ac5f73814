/*
 * Runs a GET request that tries the disk cache before the network. Send loads the entry for the
 * address and then either answers from it at the next frame start or starts a transfer, adding
 * validators when the entry has them. Both ways fill the same State and end in Complete, which
 * calls the callback at most once. State sits on the heap, so callbacks that refer to it survive a
 * move of the request. Settings are read by Send or later, and a request can be sent only once.
 */
#include "platform/http_request.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <optional>

#include "platform/engine.h"
#include "platform/http_date.h"
#include "platform/log.h"
#include "platform/picture_decoder.h"

namespace Tessary {

namespace {

// Only what serving and revalidating need; cookies and the like never reach the disk.
constexpr std::string_view kStoredHeaders[] = {"Content-Type", "Content-Language", "ETag", "Last-Modified",
                                               "Cache-Control", "Expires", "Date"};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The value of a Cache-Control directive ("" when present without one); nullopt when absent.
std::optional<std::string> Directive(std::string_view cacheControl, std::string_view name) {
    // The list is lowered, so name must be passed in lower case. For "public, Max-Age=\"60\"" and
    // "max-age" the result is "60".
    const std::string lower = Lower(cacheControl);
    size_t pos = 0;
    while (pos <= lower.size()) {
        const size_t end = std::min(lower.find(',', pos), lower.size());
        std::string_view item = std::string_view(lower).substr(pos, end - pos);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        const auto eq = item.find('=');
        // Without '=', eq is npos and substr takes the whole item, so bare directives match as
        // well.
        if (item.substr(0, eq) == name) {
            if (eq == std::string_view::npos) return std::string();
            std::string value(item.substr(eq + 1));
            std::erase(value, '"');
            return value;
        }
        pos = end + 1;
    }
    return std::nullopt;
}

// no-cache and no-store outrank everything, and max-age outranks Expires even when its number is
// malformed, which counts as stale. An entry stored at 1000 with max-age=60 is fresh up to 1059
// and stale at 1060. With neither lifetime given it is stale.
bool IsFresh(const HttpCacheEntry& entry, std::int64_t now) {
    const std::string cc = entry.Header("Cache-Control");
    if (Directive(cc, "no-cache") || Directive(cc, "no-store")) return false;
    if (const auto maxAge = Directive(cc, "max-age")) {
        char* end = nullptr;
        const long long seconds = std::strtoll(maxAge->c_str(), &end, 10);
        // The number must use up the whole value, so "60x" is not read as 60.
        return end && *end == '\0' && !maxAge->empty() && now - entry.storedAt < seconds;
    }
    const std::string expires = entry.Header("Expires");
    if (expires.empty()) return false;
    const time_t when = ParseHttpDate(expires);
    return when != -1 && now < static_cast<std::int64_t>(when);
}

WebHeaders Keep(const WebHeaders& headers) {
    WebHeaders kept;
    for (const auto& h : headers)
        if (std::any_of(std::begin(kStoredHeaders), std::end(kStoredHeaders),
                        [&](std::string_view name) { return EqualsNoCase(name, h.first); }))
            kept.push_back(h);
    return kept;
}

// Cuts the query and fragment, which may carry private values, before an address is logged:
// "a/b?k=1" becomes "a/b".
std::string ForLog(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

}  // namespace

// Everything a running request needs, at an address that does not change while callbacks hold
// references to it. The owner pointer is the part that has to follow a move.
struct HttpRequest::State {
    HttpRequest* owner = nullptr;
    std::string url;
    HttpCache cache;
    CacheMode mode = CacheMode::Normal;
    bool keepBody = true;
    float timeout = 0;
    WebHeaders headers;
    std::function<void(HttpRequest&)> onComplete;

    WebRequest net;
    std::optional<HttpCacheEntry> entry;  // as found at Send: validators, and the stale fallback
    Subscription delivery;
    std::function<void()> pending;

    WebResult result = WebResult::NotSent;
    long status = 0;
    bool fromCache = false;
    std::string error, body;
    WebHeaders responseHeaders;
    // Filled by the first call to Picture(). The flag also remembers a failed decode, so a body
    // that is no picture is not tried again.
    mutable std::shared_ptr<const PixelBuffer> picture;
    mutable bool pictureTried = false;

    State(std::string u, HttpCache c) : url(std::move(u)), cache(std::move(c)) {}

    // Takes the result from the stored status, since CacheOnly may serve an entry that is not a
    // 200. With keepBody off the body stays on disk, and fromCache tells FullBody and Picture to
    // fetch it there.
    void Serve(const HttpCacheEntry& e) {
        fromCache = true;
        status = e.status;
        responseHeaders = e.headers;
        body = keepBody ? e.body : std::string();
        result = status >= 400 ? WebResult::HttpError : WebResult::Success;
    }

    void Fail(WebResult r, std::string why) {
        result = r;
        error = std::move(why);
    }

    // Answers at the start of the next frame, like a transfer would.
    void Deliver(std::function<void()> action) {
        result = WebResult::InProgress;
        pending = std::move(action);
        // Waiting for the frame start means the callback does not run inside Send, so a callback
        // set just after Send still takes effect.
        delivery = Engine::OnFrameStart().Subscribe([this] {
            // Unsubscribes first, so later frames do not answer again.
            delivery.Reset();
            auto act = std::move(pending);
            act();
            Complete();
        });
    }

    void Complete() {
        if (!owner || !onComplete) return;
        // Moved out before the call, so the function outlives a callback that destroys the
        // request, and a second Complete finds nothing to call.
        auto callback = std::move(onComplete);
        callback(*owner);  // may destroy this state: nothing after it
    }

    void OnNetwork(WebRequest& r) {
        // A 304 has no new content: the body comes from the loaded entry and only headers and
        // storage time are renewed. Without an entry, a 304 is treated as an ordinary response
        // below.
        if (r.Result() == WebResult::Success && r.ResponseCode() == 304 && entry) {
            HttpCacheEntry refreshed = std::move(*entry);
            entry.reset();
            for (auto& h : Keep(r.ResponseHeaders())) {
                // Removes the old header of that name before adding the new one; if the response
                // repeats a name, its last value remains.
                std::erase_if(refreshed.headers, [&](auto& old) { return EqualsNoCase(old.first, h.first); });
                refreshed.headers.push_back(h);
            }
            // Zero makes Store stamp the current time, from which max-age then counts anew.
            refreshed.storedAt = 0;
            cache.Store(refreshed);
            Serve(refreshed);
        } else if (r.Result() == WebResult::Success) {
            status = r.ResponseCode();
            responseHeaders = r.ResponseHeaders();
            result = WebResult::Success;
            body = r.TakeBody();
            const bool noStore = Directive(r.ResponseHeader("Cache-Control"), "no-store").has_value();
            if (mode == CacheMode::Normal && status == 200 && !noStore) {
                // Only the listed headers go to disk, while responseHeaders keeps the full set for
                // the caller. The body is moved into the entry to spare a copy.
                HttpCacheEntry fresh{url, status, Keep(responseHeaders), 0, std::move(body)};
                const bool stored = cache.Store(fresh);
                // A body that could not be stored stays in memory rather than being lost.
                fromCache = stored && !keepBody;
                // Stored with keepBody off: the body is dropped and read from disk on demand. In
                // the other cases it moves back into memory and fromCache stays false.
                body = fromCache ? std::string() : std::move(fresh.body);
            }
        } else if (r.Result() == WebResult::NetworkError && mode == CacheMode::Normal && entry) {
            // Only an unreachable network brings back the stale copy; an HTTP error is passed on
            // as the server gave it.
            Log::Warning("[HttpRequest] {} unreachable ({}); serving the cached copy", ForLog(url), r.Error());
            Serve(*entry);
        } else {
            status = r.ResponseCode();
            responseHeaders = r.ResponseHeaders();
            body = r.TakeBody();
            Fail(r.Result(), r.Error());
        }
        // Released before the callback, because after Complete this state may no longer exist.
        entry.reset();
        Complete();
    }
};

HttpRequest::HttpRequest(std::string url) : HttpRequest(std::move(url), HttpCache::Default()) {}

HttpRequest::HttpRequest(std::string url, HttpCache cache)
    : state_(std::make_unique<State>(std::move(url), std::move(cache))) {
    state_->owner = this;
}

// The source is left without a state; its accessors then return empty values and its setters do
// nothing.
HttpRequest::HttpRequest(HttpRequest&& other) noexcept : state_(std::move(other.state_)) {
    if (state_) state_->owner = this;
}

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    if (this != &other) {
        // The target's own running request is cancelled before its state is replaced.
        Abort();
        state_ = std::move(other.state_);
        if (state_) state_->owner = this;
    }
    return *this;
}

// Destroying a running request cancels it, and its callback is not called.
HttpRequest::~HttpRequest() { Abort(); }

void HttpRequest::SetCacheMode(CacheMode mode) {
    if (state_) state_->mode = mode;
}
void HttpRequest::SetKeepBodyInMemory(bool keep) {
    if (state_) state_->keepBody = keep;
}
void HttpRequest::SetTimeout(float seconds) {
    if (state_) state_->timeout = seconds;
}
void HttpRequest::SetHeader(std::string name, std::string value) {
    if (state_) state_->headers.emplace_back(std::move(name), std::move(value));
}
void HttpRequest::SetOnComplete(std::function<void(HttpRequest&)> callback) {
    if (state_) state_->onComplete = std::move(callback);
}

// True means an answer is on its way, be it from disk or network. False means the request has no
// state, was already sent, or could not start; in the last case Result() and Error() are set.
bool HttpRequest::Send() {
    if (!state_) return false;
    State& s = *state_;
    if (s.result != WebResult::NotSent) {
        Log::Error("[HttpRequest] {} was already sent", ForLog(s.url));
        return false;
    }
    // With NoCache the entry stays empty, so the checks below add no validators and find nothing
    // to serve.
    if (s.mode != CacheMode::NoCache) s.entry = s.cache.Load(s.url);

    // Freshness plays no part here: an old entry is served as well, and a missing one becomes a
    // network error without a transfer.
    if (s.mode == CacheMode::CacheOnly) {
        s.Deliver([&s] {
            if (s.entry) s.Serve(*s.entry);
            else s.Fail(WebResult::NetworkError, "not in the cache");
            s.entry.reset();
        });
        return true;
    }
    if (s.entry && s.entry->status == 200 && IsFresh(*s.entry, NowSeconds())) {
        s.Deliver([&s] {
            s.Serve(*s.entry);
            s.entry.reset();
        });
        return true;
    }

    s.net = WebRequest::Get(s.url);
    s.net.SetTimeout(s.timeout);
    for (auto& [name, value] : s.headers) s.net.SetHeader(name, value);
    // Validators let the server answer 304 instead of sending the body again. Entries with another
    // status are fetched anew.
    if (s.entry && s.entry->status == 200) {
        if (auto etag = s.entry->Header("ETag"); !etag.empty()) s.net.SetHeader("If-None-Match", etag);
        if (auto modified = s.entry->Header("Last-Modified"); !modified.empty())
            s.net.SetHeader("If-Modified-Since", modified);
    }
    s.net.SetOnComplete([&s](WebRequest& r) { s.OnNetwork(r); });
    // Set before the transfer starts, so it cannot overwrite a result that arrives while Send is
    // still running.
    s.result = WebResult::InProgress;
    if (!s.net.Send()) {
        s.Fail(WebResult::NetworkError, s.net.Error());
        s.entry.reset();
        return false;
    }
    return true;
}

// Works only on a running request; before Send and after completion it changes nothing. Dropping
// both subscription and callback means a cancelled request does not report back.
void HttpRequest::Abort() {
    if (!state_ || state_->result != WebResult::InProgress) return;
    state_->net.Abort();
    state_->delivery.Reset();
    state_->pending = nullptr;
    state_->onComplete = nullptr;
    state_->entry.reset();
    state_->body.clear();
    state_->Fail(WebResult::Cancelled, "cancelled");
}

bool HttpRequest::IsDone() const {
    const WebResult r = Result();
    return r != WebResult::NotSent && r != WebResult::InProgress;
}

WebResult HttpRequest::Result() const { return state_ ? state_->result : WebResult::NotSent; }

bool HttpRequest::HasResponse() const {
    const WebResult r = Result();
    return r == WebResult::Success || r == WebResult::HttpError;
}

bool HttpRequest::IsSuccess() const { return Result() == WebResult::Success; }
// Zero unless the request ended with a response, even if a failed transfer left a code in status.
long HttpRequest::StatusCode() const { return state_ && HasResponse() ? state_->status : 0; }
bool HttpRequest::IsFromCache() const { return state_ && state_->fromCache; }

namespace {
// Error() and url() return references, so a request without state needs a string that outlives the
// call.
const std::string kEmpty;
}

const std::string& HttpRequest::Error() const { return state_ ? state_->error : kEmpty; }
const std::string& HttpRequest::url() const { return state_ ? state_->url : kEmpty; }

// Shows only what is in memory: empty when the body was left on disk, where FullBody() can still
// reach it. The view points into the request's state and must not outlive it.
std::string_view HttpRequest::Text() const { return state_ ? std::string_view(state_->body) : std::string_view(); }

std::span<const std::uint8_t> HttpRequest::Bytes() const {
    if (!state_) return {};
    return {reinterpret_cast<const std::uint8_t*>(state_->body.data()), state_->body.size()};
}

// Decodes on the first call after a response and hands out the same picture afterwards. Calls made
// before the response do not use up the one attempt.
std::shared_ptr<const PixelBuffer> HttpRequest::Picture() const {
    if (!state_ || !HasResponse()) return nullptr;
    State& s = *state_;
    if (!s.pictureTried) {
        s.pictureTried = true;
        // An empty body together with fromCache means it was left on disk. If the entry has been
        // deleted since, the result stays null.
        if (!s.body.empty() || !s.fromCache) {
            s.picture = PictureDecoder::Decode(Bytes());
        } else if (auto e = s.cache.Load(s.url)) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(e->body.data());
            s.picture = PictureDecoder::Decode({data, e->body.size()});
        }
    }
    return s.picture;
}

// Returns a copy of the body in memory, or reads the entry again at each call. An entry that has
// vanished gives an empty string, just like an empty body.
std::string HttpRequest::FullBody() const {
    if (!state_ || !HasResponse()) return {};
    if (!state_->body.empty() || !state_->fromCache) return state_->body;
    if (auto e = state_->cache.Load(state_->url)) return std::move(e->body);
    return {};
}

// The last header of a repeated name wins, as in HttpCacheEntry::Header.
std::string HttpRequest::ResponseHeader(std::string_view name) const {
    if (!state_) return {};
    const auto& headers = state_->responseHeaders;
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (EqualsNoCase(it->first, name)) return it->second;
    return {};
}

const HttpCache& HttpRequest::cache() const {
    // Gives a request without state something to refer to.
    static const HttpCache none{std::filesystem::path()};
    return state_ ? state_->cache : none;
}
std::filesystem::path HttpRequest::CacheEntryPath() const { return state_ ? state_->cache.EntryPath(state_->url) : std::filesystem::path(); }
bool HttpRequest::DeleteCacheEntry() const { return state_ && state_->cache.Delete(state_->url); }

}  // namespace Tessary
