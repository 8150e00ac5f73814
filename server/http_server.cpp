#include "http_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/log.h"

namespace Tessary::Server {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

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
    for (const char ch : text.substr(0, 512)) {
        const auto c = static_cast<unsigned char>(ch);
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

bool IsFormBody(const HttpRequest& request) {
    const std::string* type = request.Header("content-type");
    return type && Lower(*type).starts_with("application/x-www-form-urlencoded");
}

}  // namespace

std::string PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

Pairs ParseUrlEncoded(std::string_view text) {
    Pairs pairs;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('&'), text.size());
        const std::string_view item = text.substr(0, end);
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
const std::string* HttpRequest::Header(std::string_view lowerName) const { return First(headers, lowerName); }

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
    struct RouteEntry {
        std::string method;
        std::string prefix;
        HttpHandler handler;
        std::size_t maxBodyBytes;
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

    // Everything between a complete request and its answer, transport aside.
    HttpResponse Dispatch(HttpRequest& request) const {
        if (request.path == "/healthz" && (request.method == "GET" || request.method == "HEAD"))
            return HttpResponse::Text(200, "ok\n");
        bool pathKnown = false;
        const RouteEntry* route = Find(request.method, request.path, pathKnown);
        if (!route) return HttpResponse::Text(pathKnown ? 405 : 404, pathKnown ? "method not allowed\n" : "not found\n");
        if (request.body.size() > route->maxBodyBytes) return HttpResponse::Text(413, "request body too large\n");
        if (IsFormBody(request)) request.form = ParseUrlEncoded(request.body);
        try {
            return route->handler(request);
        } catch (const std::exception& e) {
            Log::Error("[Server] {} {} failed: {}", request.method, Printable(request.path), e.what());
        } catch (...) {
            Log::Error("[Server] {} {} failed", request.method, Printable(request.path));
        }
        return HttpResponse::Text(500, "internal error\n");
    }

    static void LogRequest(const HttpRequest& request, int status, std::size_t bytes,
                           std::chrono::steady_clock::time_point began) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
        Log::Info("[Server] {} {} {} {} {} {:.1f}ms", request.clientAddress, Printable(request.method), Printable(request.path),
                  status, bytes, static_cast<double>(micros) / 1000.0);
    }

    HttpLimits limits;
    std::vector<RouteEntry> routes;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

HttpServer::HttpServer(HttpLimits limits) {
    if (limits.threads == 0) limits.threads = std::max(2u, std::thread::hardware_concurrency());
    impl_ = std::make_unique<Impl>(limits);
}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Route(std::string method, std::string pathPrefix, HttpHandler handler) {
    Route(std::move(method), std::move(pathPrefix), std::move(handler), impl_->limits.maxBodyBytes);
}

void HttpServer::Route(std::string method, std::string pathPrefix, HttpHandler handler, std::size_t maxBodyBytes) {
    impl_->routes.push_back({std::move(method), std::move(pathPrefix), std::move(handler),
                             std::min(maxBodyBytes, impl_->limits.maxBodyBytes)});
}

const HttpLimits& HttpServer::limits() const { return impl_->limits; }

bool HttpServer::Start(const std::string& host, int port) {
    Impl& impl = *impl_;
    auto handler = [&impl](const httplib::Request& req, httplib::Response& res) {
        const auto began = std::chrono::steady_clock::now();
        HttpRequest request;
        request.method = req.method;
        request.path = req.path;
        for (const auto& [name, value] : req.headers) request.headers.emplace_back(Lower(name), value);
        request.body = req.body;
        // This transport mixes a form body into the query parameters: take the form's keys out.
        const Pairs form = IsFormBody(request) ? ParseUrlEncoded(request.body) : Pairs{};
        for (const auto& [key, value] : req.params)
            if (!First(form, key)) request.query.emplace_back(key, value);
        request.clientAddress = req.remote_addr;
        HttpResponse answer = impl.Dispatch(request);
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        const std::size_t bytes = answer.body.size();
        if (answer.status != 304) res.set_content(std::move(answer.body), answer.contentType);
        Impl::LogRequest(request, answer.status, bytes, began);
    };
    const std::string all = R"([\s\S]*)";  // "." stops at a decoded newline
    impl.server.Get(all, handler);
    impl.server.Post(all, handler);
    impl.server.Put(all, handler);
    impl.server.Delete(all, handler);
    impl.server.Patch(all, handler);
    impl.server.Options(all, handler);
    impl.server.set_payload_max_length(impl.limits.maxBodyBytes);
    impl.server.set_keep_alive_timeout(impl.limits.idleTimeoutSeconds);
    impl.server.set_read_timeout(impl.limits.headerTimeoutSeconds);

    if (port == 0) {
        impl.port = impl.server.bind_to_any_port(host);
        if (impl.port <= 0) {
            Log::Error("[Server] Cannot bind {}", host);
            return false;
        }
    } else {
        if (port < 0 || port > 65535 || !impl.server.bind_to_port(host, port)) {
            Log::Error("[Server] Cannot bind {}:{}", host, port);
            return false;
        }
        impl.port = port;
    }
    impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
    while (!impl.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

int HttpServer::port() const { return impl_->port; }

void HttpServer::Stop() {
    if (!impl_->thread.joinable()) return;
    impl_->server.stop();
    impl_->thread.join();
}

bool HttpServer::IsRunning() const { return impl_->thread.joinable() && impl_->server.is_running(); }

}  // namespace Tessary::Server
