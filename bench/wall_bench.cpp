// The promotion wall with a long document: reading 10,000 entries, opening the wall on a
// document served by the studio server on loopback until its first views stand (real time and
// frames), and one frame with the wall open after the list has been scrolled to `range(0)` views.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/base/json.h"
#include "platform/storage/key_value_store.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/base/settings.h"
#include "rewards/more_apps_wall.h"


namespace {

using namespace Tessary;
using namespace Tessary::Glyphfall;

std::string LongWall(int entries) {
    std::string document = "[";
    for (int i = 0; i < entries; ++i) {
        const std::string id = std::to_string(i);
        document += std::string(i ? "," : "") + R"({"Icon":"","Title":"App )" + id +
                    R"(","Desc":"A game of words and pictures","Package":"com.studio.app)" + id +
                    R"(","Gift":25,"CafeUrl":"https://cafebazaar.ir/app/com.studio.app)" + id + R"(","GoogleUrl":""})";
    }
    return document + "]";
}

void BM_WallDocumentRead(benchmark::State& state) {
    Log::SetQuiet(true);
    const std::string document = LongWall(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto parsed = JsonReader::Parse(document);
        benchmark::DoNotOptimize(ReadWallDocument(*parsed.document));
    }
    state.counters["bytes"] = static_cast<double>(document.size());
}
BENCHMARK(BM_WallDocumentRead)->Arg(10000)->Unit(benchmark::kMillisecond);

// A studio server serving the long wall from a folder, started once for the whole run and
// stopped when it ends.
struct LongWallServer {
    std::filesystem::path folder;
    pid_t pid = -1;
    std::string url;

    LongWallServer() {
        char pattern[] = "/tmp/glyphfall-wall-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        std::filesystem::create_directories(folder / "studio");
        std::ofstream(folder / "studio/wall.json") << LongWall(10000);
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            if (FILE* quiet = std::fopen("/dev/null", "w")) dup2(fileno(quiet), 2);
            const std::string db = (folder / "studio.db").string(), studio = (folder / "studio").string(),
                              content = (folder / "content").string();
            std::filesystem::create_directories(content);
            execl(GLYPHFALL_SERVER_BINARY, GLYPHFALL_SERVER_BINARY, "--port", "0", "--db", db.c_str(), "--content",
                  content.c_str(), "--studio", studio.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // The server prints its address once it listens.
        std::string seen;
        char buffer[256];
        for (ssize_t n; seen.find('\n') == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        const auto at = seen.find("http://127.0.0.1:");
        if (at != std::string::npos) url = seen.substr(at, seen.find('/', at + 17) + 1 - at) + "studio/wall.json";
    }
    ~LongWallServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

const std::string& LongWallUrl() {
    static LongWallServer server;
    return server.url;
}

// Opens the wall and steps frames until its document is read and the first views stand.
int openFrames = 0;
MoreAppsWall& OpenWall(const std::string& url) {
    openFrames = 0;
    Settings::Global().ApplyOverride("wall_url=" + url);
    Settings::Global().ApplyOverride("market=cafe_bazaar");
    Object& layer = Object::Create("Popups");
    MoreAppsWall& wall = BuildMoreAppsWall(layer, true);
    wall.Show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (wall.Loading() && std::chrono::steady_clock::now() < deadline) {
        Engine::Step(Engine::kHeadlessStep);
        ++openFrames;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return wall;
}

void BM_WallOpen(benchmark::State& state) {
    Log::SetQuiet(true);
    const std::string url = LongWallUrl();
    for (auto _ : state) {
        MoreAppsWall& wall = OpenWall(url);
        benchmark::DoNotOptimize(wall.CreatedViews());
        state.counters["frames"] = openFrames;
        state.PauseTiming();
        Engine::Shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WallOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WallFrame(benchmark::State& state) {
    Log::SetQuiet(true);
    MoreAppsWall& wall = OpenWall(LongWallUrl());
    // Scrolled down until the wanted number of views stands.
    while (wall.CreatedViews() < state.range(0)) {
        wall.scroll->content->anchoredPosition.y = wall.CreatedViews() * wall.rowHeight;
        Engine::Step(Engine::kHeadlessStep);
    }
    for (auto _ : state) Engine::Step(Engine::kHeadlessStep);
    state.counters["views"] = wall.CreatedViews();
    Engine::Shutdown();
}
BENCHMARK(BM_WallFrame)->Arg(8)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
