#include "http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "platform/json.h"
#include "platform/log.h"

namespace Tessary::Server {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// With duplicate keys the first one wins; CountOf lets a caller notice the others. The pointer
// leads into the vector and lasts only while that is left unchanged.
const std::string* First(const Pairs& pairs, std::string_view key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return &v;
    return nullptr;
}

std::size_t CountOf(const Pairs& pairs, std::string_view key) {
    return static_cast<std::size_t>(std::count_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == key; }));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Request paths come from anyone: keep them on one printable line in the log.
std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The cap counts input bytes: an escaped byte grows to four characters, so the output can
    // reach 2048.
    for (const char ch : text.substr(0, 512)) {
        const auto c = static_cast<unsigned char>(ch);
        // The byte 0x1B comes out as \x1B. Bytes from 0x80 up pass unchanged, which keeps UTF-8
        // paths readable.
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// An IP literal in its canonical spelling (IPv4-mapped IPv6 as IPv4), or empty if it is none.
std::string CanonicalAddress(std::string_view text) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
    in6_addr v6{};
    if (inet_pton(AF_INET6, copy.c_str(), &v6) != 1) return {};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, &v6.s6_addr[12], 4);
        return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
    }
    return inet_ntop(AF_INET6, &v6, out, sizeof out) ? out : "";
}

// A body whose length two headers tell differently is how a request is smuggled past a proxy
// that read the other one: refused, and the connection closed, since its framing is unknown.
bool AmbiguousFraming(const HttpRequest& request) {
    std::size_t lengths = 0;
    bool chunked = false;
    for (const auto& [name, value] : request.headers) {
        lengths += name == "content-length";
        chunked = chunked || name == "transfer-encoding";
    }
    return lengths > 1 || (lengths == 1 && chunked);
}

bool IsFormBody(const HttpRequest& request) {
    const std::string* type = request.Header("content-type");
    // A prefix test, so a type followed by parameters such as "; charset=utf-8" still counts.
    return type && Lower(*type).starts_with("application/x-www-form-urlencoded");
}

}  // namespace

// Decodes once, left to right: "%2F" becomes "/", but "%252F" becomes "%2F" and is not decoded
// again. A "%" without two hex digits after it stays as it is. The result may hold any byte, NUL
// included, so checks on a path belong after this call.
std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // Appended directly, past the plus rule below, so "%2B" gives a real plus sign
                // even where "+" means a space.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

// Splits before decoding, so an escaped "&" or "=" stays inside its name or value. "a=1&&b&c=x=y"
// gives a="1", b="" and c="x=y": empty items are skipped, a missing "=" means an empty value, and
// only the first "=" separates. Order and duplicates are kept.
Pairs ParseUrlEncoded(std::string_view text) {
    Pairs pairs;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('&'), text.size());
        const std::string_view item = text.substr(0, end);
        // The last item has no "&" behind it, so end + 1 would run past the text without the
        // clamp.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            pairs.emplace_back(PercentDecode(item, true), std::string());
        else
            pairs.emplace_back(PercentDecode(item.substr(0, eq), true), PercentDecode(item.substr(eq + 1), true));
    }
    return pairs;
}

const std::string* HttpRequest::Query(std::string_view key) const { return First(query, key); }
std::size_t HttpRequest::QueryCount(std::string_view key) const { return CountOf(query, key); }
const std::string* HttpRequest::Form(std::string_view key) const { return First(form, key); }
std::size_t HttpRequest::FormCount(std::string_view key) const { return CountOf(form, key); }
// Names are stored in lower case by OnRequest, and the lookup is exact, so "Content-Type" would
// find nothing.
const std::string* HttpRequest::Header(std::string_view lowerName) const { return First(headers, lowerName); }

HttpFile::~HttpFile() {
    if (fd_ >= 0) close(fd_);
}

int HttpFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

HttpResponse HttpResponse::Text(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

HttpResponse HttpResponse::Json(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = std::move(body);
    return r;
}

struct HttpServer::Impl {
    using Clock = std::chrono::steady_clock;

    // An empty method accepts every method. The prefix is compared as plain text, so "/api" also
    // matches "/apix".
    struct RouteEntry {
        std::string method;
        std::string prefix;
        HttpHandler handler;
        std::size_t maxBodyBytes;
    };

    // One per connection, from MHD's connect notice to its close notice. A connection carries one
    // request at a time, so the request being read lives here too.
    struct Connection {
        // Borrowed from MHD, which closes it; the sweeper only shuts it down.
        MHD_socket fd = MHD_INVALID_SOCKET;
        std::string address;
        // The client must have sent its whole request by then, or the sweeper cuts it off.
        std::atomic<Clock::rep> deadline{0};

        std::string target;  // raw request target, from the URI callback
        // From the request's first line to the end of sending its answer; a draining server
        // waits for these and closes the others.
        std::atomic<bool> busy{false};
        bool started = false;
        bool logged = false;
        bool bodyTooLarge = false;
        std::optional<HttpResponse> early;  // decided from the headers, sent once the body is drained
        std::size_t drained = 0;
        const RouteEntry* route = nullptr;
        std::size_t bodyLimit = 0;
        HttpRequest request;
        Clock::time_point began;
        std::size_t held = 0;  // body bytes counted in Impl::buffered

        // Clears what belongs to one request. The socket, address and deadline belong to the
        // connection and stay.
        void Reset() {
            target.clear();
            started = logged = bodyTooLarge = false;
            early.reset();
            drained = 0;
            route = nullptr;
            bodyLimit = 0;
            request = HttpRequest{};
        }
    };

    explicit Impl(HttpLimits l) : limits(l) {}

    // The route for a request, or nullptr; `pathKnown` tells 405 from 404.
    const RouteEntry* Find(const std::string& method, const std::string& path, bool& pathKnown) const {
        const RouteEntry* best = nullptr;
        pathKnown = false;
        for (const auto& route : routes) {
            if (!path.starts_with(route.prefix)) continue;
            pathKnown = true;
            const bool methodOk = route.method.empty() || route.method == method ||
                                  (method == "HEAD" && route.method == "GET");
            if (!methodOk) continue;
            // The longest prefix wins, whatever the order of registration. At equal length an
            // exact method beats a wildcard, or a GET route standing in for HEAD; otherwise the
            // first one registered stays. For "/a/b", a GET route on "/a/" beats one on "/".
            if (!best || route.prefix.size() > best->prefix.size() ||
                (route.prefix.size() == best->prefix.size() && route.method == method))
                best = &route;
        }
        return best;
    }

    // Splits the raw request target into the decoded path and query.
    static void ParseTarget(std::string_view target, HttpRequest& request) {
        const std::size_t q = target.find('?');
        request.path = PercentDecode(target.substr(0, q), false);
        if (q != std::string_view::npos) request.query = ParseUrlEncoded(target.substr(q + 1));
    }

    // The answer for a complete request whose route was found (or not) when its headers came.
    HttpResponse Dispatch(Connection& c) const {
        // Called either from Early's caller, for requests that need no body, or after the body is
        // complete. An exception from a handler ends here as a 500, so it never unwinds through
        // MHD's C code.
        HttpRequest& request = c.request;
        if (request.path == "/healthz" && (request.method == "GET" || request.method == "HEAD"))
            return HttpResponse::Text(200, "ok\n");
        if (!c.route) {
            bool pathKnown = false;
            // OnRequest did not keep pathKnown, so the search runs again just to choose between
            // 405 and 404.
            Find(request.method, request.path, pathKnown);
            return HttpResponse::Text(pathKnown ? 405 : 404, pathKnown ? "method not allowed\n" : "not found\n");
        }
        if (IsFormBody(request)) request.form = ParseUrlEncoded(request.body);
        try {
            return c.route->handler(request);
        } catch (const std::exception& e) {
            Log::Error("[Server] {} {} failed: {}", request.method, Printable(request.path), e.what());
        } catch (...) {
            Log::Error("[Server] {} {} failed", request.method, Printable(request.path));
        }
        return HttpResponse::Text(500, "internal error\n");
    }

    // The client a trusted balancer names, else the peer itself.
    std::string ClientAddress(const std::string& peer, const HttpRequest& request) const {
        // Any client can send X-Real-IP, so it counts only when the peer itself is on the list. A
        // missing or malformed value falls back to the peer's address.
        if (std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end()) return peer;
        const std::string* named = request.Header("x-real-ip");
        const std::string client = named ? CanonicalAddress(*named) : std::string();
        return client.empty() ? peer : client;
    }

    void LogRequest(Connection& c, int status, std::size_t bytes) const {
        c.logged = true;
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.began).count();
        const double ms = static_cast<double>(micros) / 1000.0;
        const std::string& from = c.request.clientAddress.empty() ? c.address : c.request.clientAddress;
        const std::string method = Printable(c.request.method), path = Printable(c.request.path);
        const std::string_view route = c.route ? std::string_view(c.route->prefix) : std::string_view();
        std::string fields = "\"method\":";
        JsonWriter::AppendEscaped(fields, method);
        fields += ",\"path\":";
        JsonWriter::AppendEscaped(fields, path);
        fields += ",\"route\":";
        JsonWriter::AppendEscaped(fields, route);
        fields += fmt::format(",\"status\":{},\"bytes\":{},\"ms\":{:.1f},\"client\":", status, bytes, ms);
        JsonWriter::AppendEscaped(fields, from);
        Log::Write(LogLevel::Info, fmt::format("[Server] {} {} {} {} {} {:.1f}ms", from, method, path, status, bytes, ms),
                   fields);
        if (observer) observer({route, c.request.method, status, bytes, ms / 1000.0});
    }

    static std::string AddressText(const sockaddr* addr) {
        char text[INET6_ADDRSTRLEN] = {};
        if (!addr) return "-";
        if (addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
        } else if (addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
            if (std::string_view(text).starts_with("::ffff:") && std::string_view(text).find('.') != std::string_view::npos)
                return text + 7;
        }
        return text;
    }

    // The body bytes every connection holds together stay under the bound.
    bool Hold(Connection& c, std::size_t bytes) {
        std::size_t now = buffered.load();
        do {
            if (now + bytes > limits.maxBufferedBodyBytes) return false;
        } while (!buffered.compare_exchange_weak(now, now + bytes));
        c.held += bytes;
        return true;
    }
    void Let(Connection& c) {
        buffered.fetch_sub(c.held);
        c.held = 0;
    }

    // MHD keeps a record per query parameter in the connection's pool; a query with more than
    // the pool holds would leave the connection hanging unanswered.
    bool TooManyParameters(std::string_view target) const {
        const std::size_t q = target.find('?');
        if (q == std::string_view::npos) return false;
        const auto pairs = std::count(target.begin() + std::ptrdiff_t(q), target.end(), '&') + 1;
        return std::size_t(pairs) > limits.maxHeaderCount * 2;
    }
    // Answers before MHD reads any further (nothing of this request has been sent) and closes.
    void RefuseAtOnce(Connection& c, int status, std::string_view reason) {
        if (c.fd == MHD_INVALID_SOCKET) return;
        const std::string body = std::string(reason) + "\n";
        const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                                   "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)!::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(c.fd, SHUT_RDWR);
        c.logged = true;
        Log::Info("[Server] {} - {} {} {} 0.0ms", c.address, Printable(c.target.substr(0, c.target.find('?'))), status,
                  body.size());
    }

    // Deadlines are raw steady-clock ticks, so a change of the wall clock neither cuts clients off
    // nor spares them, and the sweeper can read them atomically.
    void Arm(Connection& c, int seconds) {
        c.deadline = (Clock::now() + std::chrono::seconds(seconds)).time_since_epoch().count();
    }
    // The largest tick value never comes due, so the sweeper passes over this connection until Arm
    // is called again.
    static void Disarm(Connection& c) { c.deadline = Clock::duration::max().count(); }

    // --- MHD callbacks ---

    static void OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        auto& self = *static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto c = std::make_unique<Connection>();
            const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo* addr = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            c->fd = fd ? fd->connect_fd : MHD_INVALID_SOCKET;
            c->address = AddressText(addr ? addr->client_addr : nullptr);
            // Small answers go out at once instead of waiting for the peer's delayed ACK.
            const int one = 1;
            if (c->fd != MHD_INVALID_SOCKET) setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            self.Arm(*c, self.limits.headerTimeoutSeconds);
            std::lock_guard lock(self.connectionsMutex);
            *socketContext = c.get();
            self.connections.insert(c.release());
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto* c = static_cast<Connection*>(*socketContext);
            if (!c) return;
            // MHD closes the socket only after this notice, so the sweeper never shuts down a
            // descriptor that was reused.
            std::lock_guard lock(self.connectionsMutex);
            self.connections.erase(c);
            *socketContext = nullptr;
            self.Let(*c);
            delete c;
        }
    }

    static Connection* ConnectionOf(MHD_Connection* connection) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Connection*>(info->socket_context) : nullptr;
    }

    static void* OnUri(void* cls, const char* uri, MHD_Connection* connection) {
        auto& self = *static_cast<Impl*>(cls);
        Connection* c = ConnectionOf(connection);
        if (!c) return nullptr;
        self.Let(*c);
        c->Reset();
        // The request line is in: its headers get the header time-out, also on a kept-alive
        // connection whose idle time-out is longer.
        self.Arm(*c, self.limits.headerTimeoutSeconds);
        c->busy = true;
        c->began = Clock::now();
        c->target = uri ? uri : "";
        if (self.TooManyParameters(c->target)) self.RefuseAtOnce(*c, 414, "URI Too Long");
        return c;
    }

    static void OnCompleted(void* cls, MHD_Connection*, void** requestContext, MHD_RequestTerminationCode code) {
        auto& self = *static_cast<Impl*>(cls);
        auto* c = static_cast<Connection*>(*requestContext);
        if (!c) return;
        if (!c->logged && !c->target.empty()) {
            // Refused by MHD itself (a header flood) or cut off by the sweeper: still one line.
            if (!c->started) ParseTarget(c->target, c->request);
            Log::Info("[Server] {} {} {} {}", c->address, c->started ? Printable(c->request.method) : "-",
                      Printable(c->request.path), code == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED ? "timed out" : "cut off");
        }
        self.Let(*c);
        c->Reset();
        // An idle keep-alive connection has the idle time-out to send its next request.
        self.Arm(*c, self.limits.idleTimeoutSeconds);
        *requestContext = nullptr;
        c->busy = false;
    }

    MHD_Result Queue(MHD_Connection* connection, Connection& c, HttpResponse answer) {
        // While draining, a keep-alive connection ends with this answer.
        if (draining) answer.headers.emplace_back("Connection", "close");
        std::size_t bytes = answer.body.size();
        MHD_Response* response = nullptr;
        if (answer.file) {
            // MHD closes the descriptor it is given.
            bytes = static_cast<std::size_t>(answer.file->size());
            const int fd = answer.file.use_count() == 1 ? answer.file->Release() : dup(answer.file->fd());
            if (fd >= 0) response = MHD_create_response_from_fd64(answer.file->size(), fd);
            if (!response && fd >= 0) close(fd);
        } else if (answer.shared) {
            bytes = answer.shared->size();
            // MHD holds a reference to the bytes until it has sent them.
            using Held = std::shared_ptr<const std::string>;
            auto held = std::make_unique<Held>(std::move(answer.shared));
            response = MHD_create_response_from_buffer_with_free_callback_cls(
                (*held)->size(), const_cast<char*>((*held)->data()),
                [](void* cls) { std::unique_ptr<Held>(static_cast<Held*>(cls)); }, held.get());
            if (response) held.release();
        } else {
            response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
        }
        if (!response) return MHD_NO;
        if (!answer.contentType.empty()) MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
        for (const auto& [name, value] : answer.headers) {
            // A value with a line break would split the header: drop it rather than send it.
            if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) continue;
            MHD_add_response_header(response, name.c_str(), value.c_str());
        }
        Disarm(c);  // sending is bounded by the idle time-out, not the request deadline
        const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
        MHD_destroy_response(response);
        LogRequest(c, answer.status, bytes);
        return queued;
    }

    static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*, const char* method, const char*,
                                const char* uploadData, std::size_t* uploadSize, void** requestContext) {
        auto& self = *static_cast<Impl*>(cls);
        auto* c = static_cast<Connection*>(*requestContext);
        if (!c) return MHD_NO;
        HttpRequest& request = c->request;

        if (!c->started) {
            // The headers are in: the body gets its own time, then the whole request is late.
            c->started = true;
            self.Arm(*c, self.limits.headerTimeoutSeconds);
            request.method = method ? method : "";
            request.clientAddress = c->address;
            ParseTarget(c->target, request);
            MHD_get_connection_values(
                connection, MHD_HEADER_KIND,
                [](void* out, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
                    auto& headers = *static_cast<Pairs*>(out);
                    headers.emplace_back(Lower(key ? key : ""), value ? value : "");
                    return MHD_YES;
                },
                &request.headers);
            request.clientAddress = self.ClientAddress(c->address, request);
            std::size_t headerBytes = c->target.size();
            for (const auto& [name, value] : request.headers) headerBytes += name.size() + value.size() + 4;
            if (request.headers.size() > self.limits.maxHeaderCount || headerBytes > self.limits.maxHeaderBytes)
                return self.Queue(connection, *c, HttpResponse::Text(431, "request header fields too large\n"));
            if (AmbiguousFraming(request)) {
                HttpResponse refused = HttpResponse::Text(400, "ambiguous request length\n");
                refused.headers.emplace_back("Connection", "close");
                return self.Queue(connection, *c, std::move(refused));
            }

            bool pathKnown = false;
            c->route = self.Find(request.method, request.path, pathKnown);
            c->bodyLimit = c->route ? c->route->maxBodyBytes : 0;
            // Answers that need no body, and a declared length over the bound, are decided now.
            if (!c->route || request.path == "/healthz") return self.Early(connection, *c, self.Dispatch(*c));
            if (DeclaredLength(request) > c->bodyLimit)
                return self.Early(connection, *c, HttpResponse::Text(413, "request body too large\n"));
            return MHD_YES;
        }

        if (*uploadSize != 0) {
            // A chunked body has no declared length: keep reading (up to the deadline) but
            // never keep more than the bound.
            if (!c->early && !c->bodyTooLarge && request.body.size() + *uploadSize <= c->bodyLimit &&
                !self.Hold(*c, *uploadSize)) {
                // Everyone's bodies together are over the bound: this one is drained, not kept.
                if (self.busyLogged.exchange(true) == false)
                    Log::Warning("[Server] Request bodies held at once are over {} bytes: answering 503",
                                 self.limits.maxBufferedBodyBytes);
                c->early = HttpResponse::Text(503, "server busy\n");
            }
            if (!c->early && !c->bodyTooLarge && request.body.size() + *uploadSize <= c->bodyLimit) {
                request.body.append(uploadData, *uploadSize);
            } else {
                c->bodyTooLarge = !c->early;
                c->drained += *uploadSize;
                if (c->drained > kDrainBytes) return MHD_NO;  // enough: close on it
            }
            *uploadSize = 0;
            return MHD_YES;
        }

        Disarm(*c);  // the request is in; a slow handler is not the client's fault
        if (c->early) return self.Queue(connection, *c, std::move(*c->early));
        if (c->bodyTooLarge) return self.Queue(connection, *c, HttpResponse::Text(413, "request body too large\n"));
        return self.Queue(connection, *c, self.Dispatch(*c));
    }

    // A client still sending its body when the connection closes under it would never read the
    // answer (the close turns into a reset), so a body of modest size is read and dropped first.
    static constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;

    static unsigned long long DeclaredLength(const HttpRequest& request) {
        const std::string* length = request.Header("content-length");
        // No header, or one that does not start with a number, counts as 0. A number too large for
        // the type becomes its maximum, which still exceeds the limit.
        return length ? std::strtoull(length->c_str(), nullptr, 10) : 0;
    }

    MHD_Result Early(MHD_Connection* connection, Connection& c, HttpResponse answer) {
        const unsigned long long declared = DeclaredLength(c.request);
        const bool chunked = c.request.Header("transfer-encoding") != nullptr;
        const std::string* expect = c.request.Header("expect");
        // A client waiting for "100 Continue" has sent nothing yet: answer it at once.
        const bool waiting = expect && Lower(*expect) == "100-continue";
        if (waiting || (declared == 0 && !chunked) || declared > kDrainBytes) return Queue(connection, c, std::move(answer));
        c.early = std::move(answer);
        return MHD_YES;
    }

    static void OnMhdLog(void*, const char* format, va_list args) {
        char text[512];
        // Longer messages are cut to 511 characters plus the terminator.
        std::vsnprintf(text, sizeof text, format, args);
        // The trailing line break has to go before Printable, which would show it as \x0A.
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        Log::Warning("[Server] {}", Printable(line));
    }

    // Cuts off clients that are too slow sending their request: MHD's own time-out counts from
    // the last byte, so a client that sends one byte every few seconds would never meet it.
    void Sweep() {
        std::unique_lock lock(sweeperMutex);
        while (!sweeperStop) {
            // Gives up sweeperMutex while waiting, so Stop can set its flag. A late client is cut
            // off up to about 200 ms after its deadline.
            sweeperWake.wait_for(lock, std::chrono::milliseconds(200));
            const Clock::rep now = Clock::now().time_since_epoch().count();
            // Lives for one round only, so connections can open and close while the sweeper waits.
            std::lock_guard connectionsLock(connectionsMutex);
            for (Connection* c : connections) {
                if (c->deadline.load() > now || c->fd == MHD_INVALID_SOCKET) continue;
                // Cleared so that the next rounds do not shut down and count the same connection
                // again before MHD has closed it.
                c->deadline = Clock::duration::max().count();
                // Shutdown rather than close: the descriptor stays MHD's own, and its worker sees
                // the end of the stream and goes through the usual completion and close notices.
                shutdown(c->fd, SHUT_RDWR);
                ++cutOff;
            }
        }
    }

    // Stopping the daemon at once would drop the answers of requests whose work is done (a
    // committed write, its reply lost). Stop accepting, let every request in flight send its
    // answer, end idle keep-alive connections, and give up after the drain bound.
    // Returns the listening socket, now ours to close, or none when MHD keeps it.
    MHD_socket Drain() {
        draining = true;
        const MHD_socket quiesced = MHD_quiesce_daemon(daemon);
        // Refused at once rather than left in the backlog: a balancer tries the next process.
        if (quiesced != MHD_INVALID_SOCKET) shutdown(quiesced, SHUT_RDWR);
        const auto deadline = Clock::now() + std::chrono::seconds(std::max(limits.drainSeconds, 0));
        std::size_t waiting = 0;
        for (;;) {
            waiting = 0;
            {
                std::lock_guard lock(connectionsMutex);
                for (Connection* c : connections) {
                    if (c->busy) ++waiting;
                    else if (c->fd != MHD_INVALID_SOCKET) shutdown(c->fd, SHUT_RDWR);
                }
            }
            if (waiting == 0 || Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (waiting) Log::Warning("[Server] Stopping with {} request(s) unfinished after {} s", waiting, limits.drainSeconds);
        return quiesced;
    }

    // A listening socket of our own, so a bind failure is reported plainly and port 0 works.
    MHD_socket Listen(const std::string& host, int port) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        // With an empty host, AI_PASSIVE yields the wildcard address, so the server listens on all
        // interfaces.
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(port);
        if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
            return MHD_INVALID_SOCKET;
        MHD_socket fd = MHD_INVALID_SOCKET;
        // A name may resolve to several addresses; the first that can be bound and listened on is
        // used, and the others are left alone.
        for (addrinfo* a = found; a && fd == MHD_INVALID_SOCKET; a = a->ai_next) {
            fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) continue;
            const int one = 1;
            // Lets a restarted server bind again while old connections on the port are still in
            // TIME_WAIT.
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 4096) != 0) {
                close(fd);
                fd = MHD_INVALID_SOCKET;
            }
        }
        freeaddrinfo(found);
        if (fd == MHD_INVALID_SOCKET) return fd;
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        // For port 0 the kernel picks the port, and only the bound socket knows which. For a fixed
        // port this gives the same number back.
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        this->port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                       : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        return fd;
    }

    HttpLimits limits;
    std::vector<std::string> trustedProxies;  // canonical
    std::vector<RouteEntry> routes;
    HttpObserver observer;
    MHD_Daemon* daemon = nullptr;  // under stopMutex
    std::atomic<bool> running{false};
    std::atomic<bool> draining{false};
    int port = 0;
    std::mutex stopMutex;

    // Guards the set and the lifetime of the records in it. Sweep takes it while holding
    // sweeperMutex, so code holding this one must not go on to take sweeperMutex.
    std::mutex connectionsMutex;
    std::unordered_set<Connection*> connections;

    std::thread sweeper;
    std::mutex sweeperMutex;
    std::condition_variable sweeperWake;
    bool sweeperStop = false;
    std::atomic<unsigned long> cutOff{0};
    std::atomic<std::size_t> buffered{0};
    std::atomic<bool> busyLogged{false};
};

HttpServer::HttpServer(HttpLimits limits) {
    // hardware_concurrency may report 0 when it cannot tell, so at least two threads are used: 0
    // or 1 gives 2, and 8 gives 8.
    if (limits.threads == 0) limits.threads = std::max(2u, std::thread::hardware_concurrency());
    impl_ = std::make_unique<Impl>(limits);
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Route(std::string method, std::string pathPrefix, HttpHandler handler) {
    Route(std::move(method), std::move(pathPrefix), std::move(handler), impl_->limits.maxBodyBytes);
}

void HttpServer::Route(std::string method, std::string pathPrefix, HttpHandler handler, std::size_t maxBodyBytes) {
    // A route can lower the server's body limit but not raise it: with a limit of 1000, asking for
    // 5000 gives 1000 and asking for 200 gives 200.
    impl_->routes.push_back({std::move(method), std::move(pathPrefix), std::move(handler),
                             std::min(maxBodyBytes, impl_->limits.maxBodyBytes)});
}

const HttpLimits& HttpServer::limits() const { return impl_->limits; }

void HttpServer::Observe(HttpObserver observer) { impl_->observer = std::move(observer); }

std::size_t HttpServer::OpenConnections() const {
    std::lock_guard lock(impl_->connectionsMutex);
    return impl_->connections.size();
}

bool HttpServer::TrustProxies(const std::vector<std::string>& addresses) {
    // Collected aside and swapped in only when every address parses, so one bad entry leaves the
    // earlier list in force. An empty list trusts nobody.
    std::vector<std::string> canonical;
    for (const std::string& address : addresses) {
        canonical.push_back(CanonicalAddress(address));
        if (canonical.back().empty()) {
            Log::Error("[Server] \"{}\" is no IP address to trust as a proxy", Printable(address));
            return false;
        }
    }
    impl_->trustedProxies = std::move(canonical);
    return true;
}

bool HttpServer::Start(const std::string& host, int port) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.stopMutex);
    if (impl.daemon) return true;
    if (port < 0 || port > 65535) {
        Log::Error("[Server] Cannot bind {}:{}", host, port);
        return false;
    }
    // Every connection is a descriptor: make room for the cap if the hard limit allows it.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const rlim_t wanted = static_cast<rlim_t>(impl.limits.maxConnections) + 256;
        if (files.rlim_cur < wanted) {
            files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
            if (setrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < wanted)
                Log::Warning("[Server] Only {} open files allowed: fewer than {} connections fit",
                             static_cast<unsigned long long>(files.rlim_cur), impl.limits.maxConnections);
        }
    }
    const MHD_socket listener = impl.Listen(host, port);
    if (listener == MHD_INVALID_SOCKET) {
        Log::Error("[Server] Cannot bind {}:{} ({})", host, port, std::strerror(errno));
        return false;
    }
    const HttpLimits& l = impl.limits;
    // The connection's memory pool holds the request line and headers (plus MHD's bookkeeping
    // per header) and the answer's header block: bounding it bounds what a header flood costs.
    const std::size_t pool = l.maxHeaderBytes + l.maxHeaderCount * 64 + 16 * 1024;
    MHD_OptionItem options[] = {
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&Impl::OnMhdLog), &impl},  // first, to catch all
        {MHD_OPTION_LISTEN_SOCKET, static_cast<intptr_t>(listener), nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(l.threads), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(l.maxConnections), nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(l.maxConnectionsPerAddress), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(std::max(l.idleTimeoutSeconds, 1)), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(pool), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_INCREMENT, 1024, nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::OnConnection), &impl},
        {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Impl::OnUri), &impl},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::OnCompleted), &impl},
        {MHD_OPTION_END, 0, nullptr},
    };
    // MHD_USE_ITC lets Stop quiesce the daemon (stop accepting) while requests finish.
    impl.daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG,
                                   0, nullptr,
                                   nullptr, &Impl::OnRequest, &impl, MHD_OPTION_ARRAY, options, MHD_OPTION_END);
    if (!impl.daemon) {
        close(listener);
        Log::Error("[Server] Cannot start the HTTP daemon on {}:{}", host, impl.port);
        return false;
    }
    impl.draining = false;
    impl.sweeperStop = false;
    impl.sweeper = std::thread([&impl] { impl.Sweep(); });
    impl.running = true;
    return true;
}

int HttpServer::port() const { return impl_->port; }

void HttpServer::Stop() {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.stopMutex);
    if (!impl.daemon) return;
    impl.running = false;
    const MHD_socket listener = impl.Drain();
    {
        std::lock_guard sweeperLock(impl.sweeperMutex);
        impl.sweeperStop = true;
    }
    impl.sweeperWake.notify_all();
    impl.sweeper.join();
    MHD_stop_daemon(impl.daemon);  // joins the workers, so running handlers finish first
    impl.daemon = nullptr;
    // MHD's threads may use the listening socket until they are joined.
    if (listener != MHD_INVALID_SOCKET) close(listener);
}

bool HttpServer::IsDraining() const { return impl_->draining; }

bool HttpServer::IsRunning() const { return impl_->running; }

}  // namespace Tessary::Server
