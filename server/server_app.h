#pragma once
// glyphfall-server: the studio's services for local play and tests, on one HttpServer.
// Each role registers its routes under its own path prefix in ServerApp::Setup; the content
// host takes the root, so the longer prefixes of the other roles win.
//
// The HTTP layer (http_server.h) writes the request log and enforces the limits.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "content_host.h"
#include "http_server.h"

namespace Tessary::Server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0 picks a free one
    std::filesystem::path content = "content";
    HttpLimits limits;
};

class ServerApp {
public:
    ServerApp();
    ~ServerApp();
    ServerApp(const ServerApp&) = delete;
    ServerApp& operator=(const ServerApp&) = delete;

    // Sets up the roles and starts listening; false (logged) when either fails.
    bool Setup(const ServerOptions& options);
    int port() const { return port_; }
    std::string BaseUrl() const;  // "http://127.0.0.1:PORT/"

    // Blocks until Stop; call after Setup. Stop may come from any thread.
    bool Run();
    void Stop();
    bool IsRunning() const;

private:
    std::unique_ptr<HttpServer> server_;
    ContentHost content_;
    std::string host_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopRequested_ = false;
};

}  // namespace Tessary::Server
