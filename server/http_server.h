#pragma once
// The studio server's HTTP layer: one listening socket, routes by path prefix, and everything a
// server on the open internet needs before a role sees a request.
//
//   HttpRequest / HttpResponse   what a handler reads and returns (decoded, bounded)
//   HttpHandler                  runs on a worker thread, possibly many at once: be thread-safe
//   HttpLimits                   time-outs, header/body bounds and connection caps
//   HttpServer                   Route, then Start; Stop from any thread
//
// The layer itself answers `GET /healthz` ("ok"), unknown paths (404), requests over a limit
// (413 body, 431 headers; a client too slow to send its request is cut off) and handlers that
// throw (500, logged). It writes one log line per request: client address, method, path
// without the query string, status, body size and duration. Query values, bodies and the
// headers `authorization`, `x-ticket` and `cookie` never reach the log.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessary::Server {

struct HttpRequest {
    std::string method;                                        // "GET", "POST", "HEAD", ...
    std::string path;                                          // percent-decoded, no query
    std::vector<std::pair<std::string, std::string>> query;    // decoded, in order, repeats kept
    std::vector<std::pair<std::string, std::string>> form;     // decoded urlencoded body (POST)
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;                                          // raw body (bounded by the layer)
    std::string clientAddress;                                 // peer IP as text (see TrustProxies)

    // First value of a key or nullptr; Count tells repeats apart (a repeated key is bad input).
    const std::string* Query(std::string_view key) const;
    std::size_t QueryCount(std::string_view key) const;
    const std::string* Form(std::string_view key) const;
    std::size_t FormCount(std::string_view key) const;
    const std::string* Header(std::string_view lowerName) const;
};

// A file answered from its descriptor (sent with sendfile, never copied); closed with the last
// response that holds it.
class HttpFile {
public:
    HttpFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~HttpFile();
    HttpFile(const HttpFile&) = delete;
    HttpFile& operator=(const HttpFile&) = delete;
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    int Release();  // the descriptor, now the caller's to close

private:
    int fd_;
    std::uint64_t size_;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::shared_ptr<HttpFile> file;  // when set, the body is this file's bytes and `body` is unused
    std::shared_ptr<const std::string> shared;  // else when set, the body: bytes kept by a cache, sent uncopied
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers (ETag, ...)
    static HttpResponse Text(int status, std::string body);
    static HttpResponse Json(int status, std::string body);  // application/json; charset=utf-8
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// What the request log says of one answered request, for the metrics.
struct HttpRecord {
    std::string_view route;   // the matched route's prefix; "" when none matched
    std::string_view method;
    int status = 0;
    std::size_t bytes = 0;
    double seconds = 0;       // from the request line to the answer being queued
};
using HttpObserver = std::function<void(const HttpRecord&)>;

struct HttpLimits {
    std::size_t maxHeaderBytes = 16 * 1024;  // all header lines together
    std::size_t maxHeaderCount = 100;
    std::size_t maxBodyBytes = 256 * 1024;  // per request; roles may ask for less
    // Body bytes held at once across every connection: past it a request gets 503 rather than
    // the server taking memory without end from many clients each sending a large body.
    std::size_t maxBufferedBodyBytes = 64 * 1024 * 1024;
    int headerTimeoutSeconds = 10;          // slow-loris bound
    int idleTimeoutSeconds = 30;            // keep-alive idle
    unsigned maxConnections = 4096;
    unsigned maxConnectionsPerAddress = 64;
    unsigned threads = 0;  // 0: hardware concurrency
    int drainSeconds = 20;  // Stop waits this long for the requests in flight
};

class HttpServer {
public:
    explicit HttpServer(HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routes are matched by longest path prefix; method "" matches any. Register before Start.
    void Route(std::string method, std::string pathPrefix, HttpHandler handler);
    // The same with a smaller body bound for this route (a larger one is capped by the limits).
    void Route(std::string method, std::string pathPrefix, HttpHandler handler, std::size_t maxBodyBytes);
    // Peers whose X-Real-IP header names the client: a load balancer on these addresses sets it
    // to the address it was connected from. From anyone else the header is ignored, so no client
    // can pick the address its limits are counted on. IP literals; false (nothing changed) if
    // one is not. Call before Start.
    bool TrustProxies(const std::vector<std::string>& addresses);
    // Called on the worker thread for every request logged; set before Start.
    void Observe(HttpObserver observer);
    // Open connections now.
    std::size_t OpenConnections() const;
    bool Start(const std::string& host, int port);  // port 0 picks one; false (logged) on failure
    int port() const;
    // From any thread but a handler's: stops accepting, lets the requests in flight finish and
    // send their answers (up to limits().drainSeconds), closes idle connections, then stops.
    void Stop();
    bool IsDraining() const;  // Stop has begun
    bool IsRunning() const;

    const HttpLimits& limits() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Percent-decoding and urlencoded pairs ("a=1&b=x%20y"), shared with the roles' tests.
std::string PercentDecode(std::string_view text, bool plusIsSpace);
std::vector<std::pair<std::string, std::string>> ParseUrlEncoded(std::string_view text);

}  // namespace Tessary::Server
