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
// player comes from 127.0.0.1.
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

void Play(int port, int index, Steady::time_point until, PlayerResult& result) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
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

// Plays the load against the port for the configured time and reports it on `state`.
void Measure(benchmark::State& state, int port) {
    const auto start = Steady::now();
    const auto until = start + std::chrono::seconds(LoadSeconds());
    std::vector<PlayerResult> results(kPlayers);
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i) players.emplace_back(Play, port, i, until, std::ref(results[i]));
    for (auto& p : players) p.join();
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();

    std::vector<double> all;
    long errors = 0;
    for (auto& r : results) {
        all.insert(all.end(), r.latencies.begin(), r.latencies.end());
        errors += r.errors;
    }
    std::sort(all.begin(), all.end());
    auto percentile = [&](double p) { return all.empty() ? 0.0 : all[std::size_t(p * double(all.size() - 1))]; };
    state.SetIterationTime(seconds);
    state.counters["requests_per_s"] = double(all.size()) / seconds;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["errors"] = double(errors);
    state.counters["requests"] = double(all.size());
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
        Tessary::Server::ServerApp app;
        if (!app.Setup(options)) {
            state.SkipWithError("the server did not start");
            break;
        }
        Measure(state, app.port());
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
    for (auto _ : state) Measure(state, std::atoi(port));
}

void BM_StudioLoad_FullSync(benchmark::State& state) { StudioLoad(state, true); }
void BM_StudioLoad_NormalSync(benchmark::State& state) { StudioLoad(state, false); }

BENCHMARK(BM_StudioLoad_FullSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StudioLoad_NormalSync)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StudioLoad_Balanced)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
