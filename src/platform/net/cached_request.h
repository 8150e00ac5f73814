#pragma once
// A GET through the disk cache (HttpCache): the HTTP client of the level downloads.
//
//   CachedRequest request(url);
//   request.SetKeepBodyInMemory(false);   // the body goes to the cache entry only
//   request.SetOnComplete([](CachedRequest& r) { ... });
//   request.Send();                       // or `co_await request;` in a routine
//
// Cache modes:
//   Normal    an entry that is still fresh (Cache-Control max-age, Expires) is served without
//             the network; otherwise the request goes out, conditional (If-None-Match,
//             If-Modified-Since) when the entry has validators, and a 304 is served from the
//             entry. A 200 answer is stored unless it says no-store. When the network fails
//             (no connection, time-out) an entry that exists is served anyway, stale, so content
//             already downloaded stays playable offline.
//   CacheOnly only the entry is read; without one the request fails as a NetworkError.
//   NoCache   the network only; nothing is read from or written to the cache.
//
// IsFromCache tells that the body was taken from (or, when not kept in memory, left in) the
// cache entry; CacheEntryPath names that file. With the body not kept in memory, a response
// that was stored has an empty Text and IsFromCache true: the body is read back from the entry.
//
// Completions come on the main thread at the start of a frame, never inside Send, also when
// the answer comes straight from the cache. Destroying or aborting a request in flight cancels
// it without a callback.

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/net/http_cache.h"
#include "platform/net/web_request.h"

namespace Tessary {

class CachedRequest {
public:
    enum class CacheMode { Normal, CacheOnly, NoCache };

    explicit CachedRequest(std::string url);
    CachedRequest(std::string url, HttpCache cache);
    CachedRequest(CachedRequest&& other) noexcept;
    CachedRequest& operator=(CachedRequest&& other) noexcept;
    CachedRequest(const CachedRequest&) = delete;
    CachedRequest& operator=(const CachedRequest&) = delete;
    ~CachedRequest();

    void SetCacheMode(CacheMode mode);
    void SetKeepBodyInMemory(bool keep);
    void SetTimeout(float seconds);
    void SetHeader(std::string name, std::string value);
    void SetOnComplete(std::function<void(CachedRequest&)> callback);

    bool Send();  // false when it cannot start (see WebRequest::Send)
    void Abort();

    bool IsDone() const;  // awaitable: `co_await request;`
    WebResult Result() const;
    bool HasResponse() const;  // an answer came, from the network or the cache
    bool IsSuccess() const;    // an answer with a status below 400
    long StatusCode() const;   // 0 without an answer
    bool IsFromCache() const;
    const std::string& Error() const;
    const std::string& url() const;

    std::string_view Text() const;
    std::span<const std::uint8_t> Bytes() const;
    std::shared_ptr<const PixelBuffer> Picture() const;  // decoded on first call; null if not one
    // The body, read back from the cache entry when it was not kept in memory: the bytes to
    // decode elsewhere (a worker thread) instead of through Picture().
    std::string FullBody() const;
    std::string ResponseHeader(std::string_view name) const;

    const HttpCache& cache() const;
    std::filesystem::path CacheEntryPath() const;
    bool DeleteCacheEntry() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace Tessary
