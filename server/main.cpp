// glyphfall-server: the studio's server. Serves the content folder, and with a database every
// other role too; its subcommands are the admin commands on that database.
//
//   glyphfall-server --content content --port 0
//   glyphfall-server --content content --db play/studio.db --port 0
//   listening on http://127.0.0.1:PORT/
//   glyphfall-server gift add WELCOME --coins 50 --uses 1 --db play/studio.db
//   glyphfall-server --config /etc/glyphfall/server.toml config-check

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "admin_commands.h"
#include "log_setup.h"
#include "platform/application.h"
#include "platform/log.h"
#include "server_app.h"
#include "server_config.h"

using Tessary::Log;
using Tessary::Server::ServerApp;
using Tessary::Server::ServerOptions;

int main(int argc, char** argv) {
    ServerOptions options;
    Tessary::Server::LoggingOptions logging;
    CLI::App cli{"Glyphfall content host and studio services"};
    Tessary::Server::AddServerOptions(cli, options, logging);
    Tessary::Server::AdminCommands admin(cli, options.db);
    auto* configCheck = Tessary::Server::AddConfigCheck(cli);
    cli.require_subcommand(0, 1);
    CLI11_PARSE(cli, argc, argv);

    // Every line from here on, the admin commands' too, carries the UTC time.
    Tessary::Server::LogSetup logs;
    if (!logs.Start(logging.format, logging.file)) return 1;
    if (configCheck->parsed()) return Tessary::Server::RunConfigCheck(cli, options);
    if (admin.Chosen()) return admin.Run();

    // Signals are taken by one thread with sigwait, so stopping never runs in a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);  // what log rotation sends: reopen the log file
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    ServerApp app;
    if (!app.Setup(options)) return 1;

    std::atomic<bool> finished{false};
    std::thread signalWaiter([&] {
        int signal = 0;
        while (sigwait(&signals, &signal) == 0 && signal == SIGHUP) logs.Reopen();
        Log::Info("[Server] Stopping on signal {}: finishing the requests in flight (up to {} s)", signal,
                  options.limits.drainSeconds);
        // The accept loop may not have started yet; stop() only takes once it runs.
        while (!app.IsRunning() && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        app.Stop();
    });

    std::printf("listening on %s\n", app.BaseUrl().c_str());
    std::fflush(stdout);
    Log::Info("[Server] glyphfall-server {} listening on {}", Tessary::Application::versionLine(), app.BaseUrl());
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
