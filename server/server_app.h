#pragma once
// glyphfall-server: the studio's services for local play and tests, on one HttpServer.
// Each role registers its routes under its own path prefix in ServerApp::Setup; the content
// host takes the root, so the longer prefixes of the other roles win.
//
// The HTTP layer (http_server.h) writes the request log and enforces the limits.
//
// With a database the studio's roles join the content host: the account server (/account/),
// the configuration host (/studio/), the game backend (/backend/) and house ads (/ads/).

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "content_host.h"
#include "web_host.h"
#include "http_server.h"
#include "storage.h"

namespace Tessary::Server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0 picks a free one
    std::filesystem::path content = "content";
    HttpLimits limits;
    std::vector<std::string> trustedProxies;  // balancers whose X-Real-IP names the client
    std::filesystem::path db;      // the studio's database; empty: the content host alone
    unsigned dbConnections = 0;    // a PostgreSQL database's pool per process; 0: the default
    std::string smtp;              // SMTP relay for login codes; empty: .eml files in `outbox`
    std::filesystem::path outbox;  // empty: "outbox" beside a database file, or in the working folder
    std::filesystem::path keyFile; // the login codes' key; empty: "server.key" beside a database file, or in the working folder
    std::filesystem::path studio;  // wall and its pictures from this folder instead of the database
    std::filesystem::path web;     // the web build (scripts/web) to serve at /play/; empty: none
    bool fullSync = true;          // sync the database on every commit (see README)
    // /metrics: on a listener of its own when metricsPort >= 0 (0 picks one), else on the main
    // port when metricsToken is set (as a bearer token); otherwise not at all.
    std::string metricsHost = "127.0.0.1";
    int metricsPort = -1;
    std::string metricsToken;
    Clock clock;                   // seconds since the epoch; empty: the system clock
};

class AccountRole;
class Metrics;
class AdsRole;
class BackendRole;
class Mailer;
class StudioRole;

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
    bool SetupRoles(const ServerOptions& options);
    bool SetupMetrics(const ServerOptions& options);

    std::unique_ptr<HttpServer> server_;
    std::unique_ptr<Metrics> metrics_;  // outlives the storage and mailer that count into it
    std::unique_ptr<HttpServer> metricsServer_;
    ContentHost content_;
    WebHost web_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<Mailer> mailer_;
    std::unique_ptr<AccountRole> account_;
    std::unique_ptr<StudioRole> studio_;
    std::unique_ptr<BackendRole> backend_;
    std::unique_ptr<AdsRole> ads_;
    std::string host_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopRequested_ = false;
};

}  // namespace Tessary::Server
