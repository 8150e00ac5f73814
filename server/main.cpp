// glyphfall-server: the studio's server. Serves the content folder, and with a database every
// other role too; its subcommands are the admin commands on that database.
//
//   glyphfall-server --content content --port 0
//   glyphfall-server --content content --db play/studio.db --port 0
//   listening on http://127.0.0.1:PORT/
//   glyphfall-server gift add WELCOME --coins 50 --uses 1 --db play/studio.db

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "admin_commands.h"
#include "platform/application.h"
#include "platform/log.h"
#include "server_app.h"

using Tessary::Log;
using Tessary::Server::ServerApp;
using Tessary::Server::ServerOptions;

int main(int argc, char** argv) {
    ServerOptions options;
    CLI::App cli{"Glyphfall content host and studio services"};
    cli.set_version_flag("--version", "glyphfall-server " + Tessary::Application::version(), "Print the version and exit");
    // Behind a reverse proxy every client has the proxy's address: raise the cap there.
    cli.add_option("--max-connections-per-address", options.limits.maxConnectionsPerAddress,
                   "Open connections one client address may hold")
        ->check(CLI::Range(1u, 100000u))
        ->capture_default_str();
    cli.add_option("--trusted-proxy", options.trustedProxies,
                   "Address of a load balancer whose X-Real-IP header names the client (repeatable); the"
                   " header is ignored from anyone else");
    cli.add_option("--max-connections", options.limits.maxConnections, "Open connections in all")
        ->check(CLI::Range(1u, 1000000u))
        ->capture_default_str();
    cli.add_option("--threads", options.limits.threads, "HTTP worker threads; 0: one per core")->capture_default_str();
    cli.add_option("--host", options.host, "Address to listen on")->capture_default_str();
    cli.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    cli.add_option("--content", options.content, "Content folder to serve")->capture_default_str();
    cli.add_option("--db", options.db,
                   "Studio database: a SQLite file (made on first start) or a postgresql:// address; serves every"
                   " role");
    cli.add_option("--db-connections", options.dbConnections,
                   "Connections this process keeps to a PostgreSQL database (0: 16)")
        ->check(CLI::Range(0u, 1000u))
        ->capture_default_str();
    cli.add_option("--smtp", options.smtp,
                   "SMTP relay for login codes (smtp://host:587 or smtps://host:465); without it they are written to"
                   " the folder \"outbox\" beside the database");
    cli.add_option("--outbox", options.outbox,
                   "Folder for the login-code mails without --smtp (default: \"outbox\" beside a database file, else"
                   " in the working folder)");
    cli.add_option("--web", options.web, "Folder of the web build (scripts/web) to serve at /play/")
        ->check(CLI::ExistingDirectory);
    cli.add_option("--studio", options.studio, "Folder with wall.json and its pictures (else from the database)")
        ->check(CLI::ExistingDirectory);
    std::string sync = "full";
    cli.add_option("--db-sync", sync, "full: sync on every commit; normal: at checkpoints")
        ->check(CLI::IsMember({"full", "normal"}))
        ->capture_default_str();
    Tessary::Server::AdminCommands admin(cli);
    cli.require_subcommand(0, 1);
    CLI11_PARSE(cli, argc, argv);
    if (admin.Chosen()) return admin.Run();
    options.fullSync = sync == "full";

    // Signals are taken by one thread with sigwait, so stopping never runs in a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ServerApp app;
    if (!app.Setup(options)) return 1;

    std::atomic<bool> finished{false};
    std::thread signalWaiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        Log::Info("[Server] Stopping on signal {}", signal);
        // The accept loop may not have started yet; stop() only takes once it runs.
        while (!app.IsRunning() && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app.Stop();
    });

    std::printf("listening on %s\n", app.BaseUrl().c_str());
    std::fflush(stdout);
    const bool ok = app.Run();
    if (!ok) {
        Log::Error("[Server] Stopped unexpectedly");
        finished = true;
        pthread_kill(signalWaiter.native_handle(), SIGTERM);
    }
    signalWaiter.join();
    Log::Info("[Server] Stopped");
    return ok ? 0 : 1;
}
