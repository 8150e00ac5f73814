#pragma once
// Loopback servers for tests.
//
//   HttpTestServer server;                       // bound to 127.0.0.1 on a free port
//   server->Get("/hello", [](auto&, auto& res) { res.set_content("hi", "text/plain"); });
//   server.Start();                              // serves on its own thread
//   WebRequest::Get(server.Url("/hello"));
//   // the destructor stops the server and joins its thread
//
//   SilentHost host;      // accepts connections (kernel backlog) and never answers a byte
//   ClosedPort()          // a loopback port that nothing listens on
//
// Routes must be added before Start. Link the suite with PkgConfig::HTTPLIB.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace Tessary::Testing {

inline constexpr const char* kLoopback = "127.0.0.1";

class HttpTestServer {
public:
    HttpTestServer() {
        port_ = server_.bind_to_any_port(kLoopback);
        if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
        // Tests never wait long on a client that went away.
        server_.set_read_timeout(2, 0);
        server_.set_write_timeout(2, 0);
        // One request per connection: stopping then never waits on an idle kept-alive client.
        server_.set_keep_alive_max_count(1);
        server_.set_keep_alive_timeout(1);
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;
    ~HttpTestServer() { Stop(); }

    httplib::Server* operator->() { return &server_; }
    httplib::Server& server() { return server_; }
    int port() const { return port_; }
    std::string Url(const std::string& path = "/") const {
        return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + path;
    }

    void Start() {
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() is ignored until the accept loop runs, so wait for it (bounded).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void Stop() {
        if (!thread_.joinable()) return;
        server_.stop();
        thread_.join();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A listening socket that is never accepted from: connections complete in the kernel's
// backlog, requests go out, and no answer ever comes.
class SilentHost {
public:
    SilentHost() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = 0;
        ::inet_pton(AF_INET, kLoopback, &addr.sin_addr);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot open a silent loopback host");
        port_ = ntohs(addr.sin_port);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;
    ~SilentHost() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }
    std::string Url(const std::string& path = "/") const {
        return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + path;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port that was free a moment ago and has nothing listening on it now.
inline int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, kLoopback, &addr.sin_addr);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace Tessary::Testing
