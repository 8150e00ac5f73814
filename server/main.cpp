// glyphfall-server: serves the content folder (and, later, the studio's other services).
//
//   glyphfall-server --content content --port 0
//   listening on http://127.0.0.1:PORT/

#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/log.h"
#include "server_app.h"

using Tessary::Log;
using Tessary::Server::ServerApp;
using Tessary::Server::ServerOptions;

int main(int argc, char** argv) {
    ServerOptions options;
    CLI::App cli{"Glyphfall content host and studio services"};
    cli.add_option("--host", options.host, "Address to listen on")->capture_default_str();
    cli.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    cli.add_option("--content", options.content, "Content folder to serve")->capture_default_str();
    CLI11_PARSE(cli, argc, argv);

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
