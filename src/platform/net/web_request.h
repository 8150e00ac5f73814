#pragma once
// One HTTP(S) request: GET or form-encoded POST, advanced by the engine once per frame.
//
//   auto request = WebRequest::Get(Url::WithQuery(base, {{"deviceid", id}}));
//   request.SetTimeout(3);
//   request.SetHeader("Accept", "application/json");
//   request.Send();
//   co_await request;                       // in a routine: resumes once it has ended
//   if (request.IsNetworkError()) ...       // no connection, time-out, failed look-up
//   else if (request.IsHttpError()) ...     // the server answered with status 400 or above
//   else use(request.Text());
//
// Transfers run on libcurl's multi interface, advanced at the start of every frame on the main
// thread, so completions (the callback and IsDone turning true) always come on the main thread
// and never inside Send. Certificates are always verified. Only http and https are spoken, also
// after a redirect; at most kMaxRedirects redirects are followed (a loop is a network error).
// A body larger than the bound (setting "web_max_body_bytes", 16 MiB by default) stops the
// transfer as soon as it passes the bound and fails it as a DataError with no body.
// Without a time-out of its own a request ends after "web_timeout_seconds" (30 by default).
//
// Destroying a request in flight cancels it; so does Abort. A cancelled request is done, its
// result is Cancelled and its callback is never called. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/sprite.h"
#include "platform/base/url.h"

namespace Tessary {

enum class WebResult {
    NotSent,
    InProgress,
    Success,       // a response with a status below 400
    HttpError,     // a response with a status of 400 or above; its body is kept
    NetworkError,  // no response: no connection, time-out, failed look-up, TLS, redirect loop
    DataError,     // a response that could not be taken: body over the bound
    Cancelled,
};

const char* ToString(WebResult result);

using WebHeaders = std::vector<std::pair<std::string, std::string>>;

class WebRequest {
public:
    static constexpr int kMaxRedirects = 5;
    static constexpr int kDefaultMaxBodyBytes = 16 * 1024 * 1024;
    static constexpr float kDefaultTimeoutSeconds = 30;

    static WebRequest Get(std::string url);
    static WebRequest Post(std::string url, const UrlFields& form);
    // A POST with a body of its own (JSON, say), sent with the given Content-Type.
    static WebRequest PostBody(std::string url, std::string body, std::string contentType);

    WebRequest();
    WebRequest(WebRequest&& other) noexcept;
    WebRequest& operator=(WebRequest&& other) noexcept;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest();

    // Before Send. A header whose name or value holds a line break is refused with an error.
    void SetHeader(std::string name, std::string value);
    void SetTimeout(float seconds);            // whole transfer; 0 takes the default
    void SetMaxBodyBytes(std::size_t bytes);   // replaces the setting for this request
    void SetOnComplete(std::function<void(WebRequest&)> callback);

    // Starts the transfer. False (and done, as a NetworkError) when it cannot start: an address
    // that does not parse or is not http/https, or a request already sent.
    bool Send();
    void Abort();

    bool IsDone() const;  // awaitable: `co_await request;`
    WebResult Result() const;
    bool Succeeded() const { return Result() == WebResult::Success; }
    bool IsNetworkError() const { return Result() == WebResult::NetworkError; }
    bool IsHttpError() const { return Result() == WebResult::HttpError; }

    const std::string& url() const;
    const std::string& method() const;
    long ResponseCode() const;  // 0 without a response
    const std::string& Error() const;  // why it failed, for log lines
    const WebHeaders& ResponseHeaders() const;
    std::string ResponseHeader(std::string_view name) const;  // last of that name, any case; "" if none

    std::string_view Text() const;
    std::span<const std::uint8_t> Bytes() const;
    std::string TakeBody();  // moves the body out, leaving it empty
    // Decoded by the installed PictureDecoder on first call; null when not a picture.
    std::shared_ptr<const PixelBuffer> Picture() const;

    // Requests in flight in the whole process.
    static std::size_t InFlightCount();

    struct Transfer;

private:
    explicit WebRequest(std::shared_ptr<Transfer> transfer);
    std::shared_ptr<Transfer> transfer_;
};

}  // namespace Tessary
