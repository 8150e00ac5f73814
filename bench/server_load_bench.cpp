// The studio server under a crowd of players, on loopback: 200 simulated players, each on its
// own keep-alive connection, play sessions of login, inventory, three currency adds and a
// level event, back to back, for GLYPHFALL_LOAD_SECONDS (default 30). Reported: requests/s,
// p50 and p99 latency in ms, and errors (any answer but 200). Once with the database synced
// on every commit (full), once with the write-ahead log synced at checkpoints (normal).
//
//   build/release/bench/glyphfall_bench --benchmark_filter=StudioLoad
//   GLYPHFALL_LOAD_SECONDS=5 build/release/bench/glyphfall_bench --benchmark_filter=StudioLoad
//
// The server runs in this process with the per-address cap raised, as behind a proxy: every
// player comes from 127.0.0.1. GLYPHFALL_LOAD_THREADS sets its HTTP threads (default: one per
// core); with every commit synced, the writes that wait together are what one sync carries.
//
// Before each figure the same players play against a libmicrohttpd hello-world for the same
// time (ceiling_per_s, of_ceiling): what this client and loopback can carry at most. Each player
// sends with TCP_NODELAY, or every POST body waits for the delayed ACK of its headers (~40 ms).
//
// StudioLoad_Balanced plays the same load against a server set already running elsewhere
// (nginx in front of several processes): GLYPHFALL_LOAD_PORT names its loopback port and
// GLYPHFALL_LOAD_LABEL what it is. `scripts/cluster load` starts each set in turn and runs it.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hello_server.h"
#include "platform/json.h"
#include "platform/log.h"
#include "server_app.h"
#include "studio_settings.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

constexpr int kPlayers = 200;

int LoadSeconds() {
    const char* text = std::getenv("GLYPHFALL_LOAD_SECONDS");
    const int seconds = text ? std::atoi(text) : 30;
    return seconds > 0 ? seconds : 30;
}

struct PlayerResult {
    std::vector<double> latencies;  // ms
    long errors = 0;
};

void Player(int port, int index, Steady::time_point until, PlayerResult& result) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(30);
    result.latencies.reserve(20000);
    const std::string login =
        R"({"titleId":"glyphfall","customId":"load-)" + std::to_string(index) + R"(","createAccount":true})";
    int level = 0;
    auto timed = [&](const std::string& path, const std::string& body, const httplib::Headers& headers) {
        const auto start = Steady::now();
        auto res = client.Post(path, headers, body, "application/json");
        result.latencies.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
        if (!res || res->status != 200) {
            ++result.errors;
            return std::string();
        }
        return res->body;
    };
    while (Steady::now() < until) {
        const auto answer = Tessary::JsonReader::Parse(timed("/backend/login", login, {}));
        const std::string ticket = answer ? (*answer.document)["ticket"].AsString() : std::string();
        const httplib::Headers headers = {{"X-Ticket", ticket}};
        timed("/backend/inventory", "{}", headers);
        for (int i = 0; i < 3; ++i) timed("/backend/currency/add", R"({"currency":"CN","amount":5})", headers);
        timed("/backend/events/player",
              R"({"name":"level_finished","body":{"level_finished":)" + std::to_string(++level) + R"(,"level_coins":100}})",
              headers);
    }
}

struct Figures {
    double seconds = 0;
    std::vector<double> latencies;  // sorted
    long errors = 0;
    double PerSecond() const { return seconds > 0 ? double(latencies.size()) / seconds : 0.0; }
    double Percentile(double p) const {
        return latencies.empty() ? 0.0 : latencies[std::size_t(p * double(latencies.size() - 1))];
    }
};

Figures Play(int port) {
    const auto start = Steady::now();
    const auto until = start + std::chrono::seconds(LoadSeconds());
    std::vector<PlayerResult> results(kPlayers);
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i) players.emplace_back(Player, port, i, until, std::ref(results[i]));
    for (auto& p : players) p.join();
    Figures figures;
    figures.seconds = std::chrono::duration<double>(Steady::now() - start).count();
    for (auto& r : results) {
        figures.latencies.insert(figures.latencies.end(), r.latencies.begin(), r.latencies.end());
        figures.errors += r.errors;
    }
    std::sort(figures.latencies.begin(), figures.latencies.end());
    return figures;
}

// The client's ceiling in these minutes: the same load against the hello-world.
Figures Ceiling() {
    Tessary::Bench::HelloServer hello;
    if (hello.port() == 0) return {};
    return Play(hello.port());
}

// Plays the load against the port for the configured time and reports it on `state`, with the
// ceiling measured just before.
void Measure(benchmark::State& state, int port, const Figures& ceiling) {
    const Figures figures = Play(port);
    state.SetIterationTime(figures.seconds);
    state.counters["requests_per_s"] = figures.PerSecond();
    state.counters["p50_ms"] = figures.Percentile(0.50);
    state.counters["p99_ms"] = figures.Percentile(0.99);
    state.counters["errors"] = double(figures.errors);
    state.counters["requests"] = double(figures.latencies.size());
    state.counters["ceiling_per_s"] = ceiling.PerSecond();
    state.counters["ceiling_p99_ms"] = ceiling.Percentile(0.99);
    state.counters["of_ceiling"] = ceiling.PerSecond() > 0 ? figures.PerSecond() / ceiling.PerSecond() : 0.0;
}

void StudioLoad(benchmark::State& state, bool fullSync) {
    Tessary::Log::SetQuiet(true);
    std::random_device rd;
    const fs::path folder = fs::temp_directory_path() / ("glyphfall-load-bench-" + std::to_string(rd()));
    fs::create_directories(folder / "content");
    for (auto _ : state) {
        Tessary::Server::ServerOptions options;
        options.port = 0;
        options.content = folder / "content";
        options.db = folder / (fullSync ? "full.db" : "normal.db");
        options.fullSync = fullSync;
        options.limits.maxConnectionsPerAddress = kPlayers * 2;
        // Every player comes from loopback: lift the new-player limit per address.
        Tessary::Server::OpenStorage(options.db.string(), fullSync)
            ->Run(Tessary::Server::TxKind::Write, "bench setting", [](Tessary::Server::StorageTx& tx) {
                Tessary::Server::StudioSettings::Set(tx, "accounts_per_client_per_hour", "1000000");
            });
        if (const char* threads = std::getenv("GLYPHFALL_LOAD_THREADS")) options.limits.threads = unsigned(std::atoi(threads));
        const Figures ceiling = Ceiling();
        Tessary::Server::ServerApp app;
        if (!app.Setup(options)) {
            state.SkipWithError("the server did not start");
            break;
        }
        Measure(state, app.port(), ceiling);
        app.Stop();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

void BM_StudioLoad_Balanced(benchmark::State& state) {
    const char* port = std::getenv("GLYPHFALL_LOAD_PORT");
    if (!port || std::atoi(port) <= 0) {
        state.SkipWithError("GLYPHFALL_LOAD_PORT names no running server set (scripts/cluster load)");
        return;
    }
    if (const char* label = std::getenv("GLYPHFALL_LOAD_LABEL")) state.SetLabel(label);
    for (auto _ : state) {
        const Figures ceiling = Ceiling();
        Measure(state, std::atoi(port), ceiling);
    }
}

void BM_StudioLoad_FullSync(benchmark::State& state) { StudioLoad(state, true); }
void BM_StudioLoad_NormalSync(benchmark::State& state) { StudioLoad(state, false); }

BENCHMARK(BM_StudioLoad_FullSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StudioLoad_NormalSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
// The hello-world alone, for the client's ceiling without a server run beside it.
void BM_StudioLoad_Ceiling(benchmark::State& state) {
    for (auto _ : state) {
        const Figures ceiling = Ceiling();
        if (ceiling.latencies.empty()) {
            state.SkipWithError("the hello-world did not start");
            break;
        }
        state.SetIterationTime(ceiling.seconds);
        state.counters["requests_per_s"] = ceiling.PerSecond();
        state.counters["p50_ms"] = ceiling.Percentile(0.50);
        state.counters["p99_ms"] = ceiling.Percentile(0.99);
        state.counters["errors"] = double(ceiling.errors);
    }
}

BENCHMARK(BM_StudioLoad_Ceiling)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StudioLoad_Balanced)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
