#pragma once
// glyphfall-server: the studio's services for local play and tests, on one cpp-httplib server.
// Each role registers its routes; today the content host (ContentHost) is the only one. A
// later role (account endpoints, gift codes, configuration documents) adds a route file and a
// Register call in ServerApp::Setup, before the content host's catch-all.
//
// Every request gets one log line: client address, method, path, status and body size.

#include <filesystem>
#include <memory>
#include <string>

#include "content_host.h"

namespace httplib {
class Server;
}

namespace Tessary::Server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0 picks a free one
    std::filesystem::path content = "content";
};

class ServerApp {
public:
    ServerApp();
    ~ServerApp();
    ServerApp(const ServerApp&) = delete;
    ServerApp& operator=(const ServerApp&) = delete;

    // Sets up the roles and binds the socket; false (logged) when either fails.
    bool Setup(const ServerOptions& options);
    int port() const { return port_; }
    std::string BaseUrl() const;  // "http://127.0.0.1:PORT/"

    // Serves until Stop; call after Setup. Stop may come from any thread.
    bool Run();
    void Stop();
    bool IsRunning() const;

private:
    std::unique_ptr<httplib::Server> server_;
    ContentHost content_;
    std::string host_;
    int port_ = 0;
};

}  // namespace Tessary::Server
