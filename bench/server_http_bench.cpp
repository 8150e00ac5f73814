// The studio server's HTTP layer under hostile and heavy load, on loopback, next to the
// cpp-httplib server it replaced (thread per connection, no TCP_NODELAY, unbounded headers),
// built here the way the content host used to build it. Each case runs one timed scenario:
//
//   SlowClients      1,000 clients each trickling one header byte every 2 s stay connected
//                    while 16 others fetch a content file on new connections: their p50/p99
//   KeepAlive        200 clients, each on one connection, fetching for 3 s: requests/s
//   NewConnections   200 clients opening a connection per request for 3 s: requests/s
//   HeaderFlood      one request with 3 million header lines: the server's resident growth,
//                    and how many lines the client got out before the server stopped reading
//
// Clients come from several loopback addresses (127.0.0.x), as they would from the internet,
// so the per-address cap applies as it does there. Run with --benchmark_filter=Http.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "server_app.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Tessary::Server::ServerApp;
using Tessary::Server::ServerOptions;

constexpr const char* kFile = "/arorvalen.json";

// A small content folder shared by every case.
fs::path ContentFolder() {
    static const fs::path folder = [] {
        std::random_device rd;
        fs::path f = fs::temp_directory_path() / ("glyphfall-http-bench-" + std::to_string(rd()));
        fs::create_directories(f / "arpic");
        std::ofstream(f / "arorvalen.json") << "{\"LevelCount\":600}";
        return f;
    }();
    return folder;
}

// The server under test, behind one interface: port() and a destructor that stops it.
class Target {
public:
    virtual ~Target() = default;
    virtual int port() const = 0;
};

class LayerTarget : public Target {
public:
    explicit LayerTarget(int headerTimeoutSeconds = 10) {
        ServerOptions options;
        options.port = 0;
        options.content = ContentFolder();
        options.limits.headerTimeoutSeconds = headerTimeoutSeconds;
        app_.Setup(options);
    }
    int port() const override { return app_.port(); }

private:
    ServerApp app_;
};

// The content host as it was served before: cpp-httplib's defaults plus the old settings.
class OldTarget : public Target {
public:
    OldTarget() {
        server_.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
            std::ifstream in(ContentFolder() / "arorvalen.json");
            res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "application/json");
        });
        server_.set_keep_alive_timeout(5);
        server_.set_payload_max_length(1024 * 1024);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~OldTarget() override {
        server_.stop();
        thread_.join();
    }
    int port() const override { return port_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

std::unique_ptr<Target> MakeTarget(bool old, int headerTimeoutSeconds = 10) {
    if (old) return std::make_unique<OldTarget>();
    return std::make_unique<LayerTarget>(headerTimeoutSeconds);
}

std::string SourceAddress(int i) { return "127.0.0." + std::to_string(2 + i % 40); }

int Connect(int port, const std::string& from) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

// One GET on an open connection; true when a whole 200 answer came back in time.
bool Fetch(int fd, bool keepAlive) {
    const std::string request = std::string("GET ") + kFile + " HTTP/1.1\r\nHost: bench\r\n" +
                                (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    std::string answer;
    char buffer[4096];
    while (true) {
        const auto headerEnd = answer.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            std::string lower = answer.substr(0, headerEnd);
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const auto at = lower.find("content-length:");
            if (at == std::string::npos) return false;
            const size_t length = std::stoul(lower.substr(at + 15));
            if (answer.size() >= headerEnd + 4 + length) return answer.starts_with("HTTP/1.1 200");
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        answer.append(buffer, static_cast<size_t>(n));
    }
}

struct Figures {
    std::vector<double> millis;
    long errors = 0;
};

// `clients` threads fetching for `duration`, each on one connection or one per request.
Figures Load(int port, int clients, bool keepAlive, std::chrono::milliseconds duration, int firstAddress = 0) {
    std::vector<Figures> each(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    const auto end = Clock::now() + duration;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            Figures& mine = each[static_cast<size_t>(i)];
            const std::string from = SourceAddress(firstAddress + i);
            int fd = -1;
            while (Clock::now() < end) {
                const auto began = Clock::now();
                if (fd < 0) fd = Connect(port, from);
                const bool ok = fd >= 0 && Fetch(fd, keepAlive);
                mine.millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
                if (!ok) ++mine.errors;
                if (!ok || !keepAlive) {
                    if (fd >= 0) close(fd);
                    fd = -1;
                }
            }
            if (fd >= 0) close(fd);
        });
    }
    for (auto& t : threads) t.join();
    Figures all;
    for (auto& f : each) {
        all.millis.insert(all.millis.end(), f.millis.begin(), f.millis.end());
        all.errors += f.errors;
    }
    std::sort(all.millis.begin(), all.millis.end());
    return all;
}

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

void Report(benchmark::State& state, const Figures& f, std::chrono::milliseconds duration) {
    state.counters["requests_per_s"] = static_cast<double>(f.millis.size()) / (static_cast<double>(duration.count()) / 1000.0);
    state.counters["p50_ms"] = Percentile(f.millis, 0.50);
    state.counters["p99_ms"] = Percentile(f.millis, 0.99);
    state.counters["errors"] = static_cast<double>(f.errors);
}

void BM_HttpSlowClients(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    const bool old = state.range(0) == 1;
    const int slowCount = static_cast<int>(state.range(1));
    const auto duration = 3s;
    for (auto _ : state) {
        auto target = MakeTarget(old, 60);  // a deadline past the run, so the slow stay connected
        std::vector<int> slow;
        for (int i = 0; i < slowCount; ++i) {
            const int fd = Connect(target->port(), SourceAddress(i));
            if (fd < 0) continue;
            send(fd, "GET / HTTP/1.1\r\nX-Slow: ", 24, MSG_NOSIGNAL);
            fcntl(fd, F_SETFL, O_NONBLOCK);
            slow.push_back(fd);
        }
        std::atomic<bool> stop{false};
        std::thread trickle([&] {
            // Every slow client gets one byte every 2 s, spread over the interval.
            while (!stop) {
                for (size_t i = 0; i < slow.size() && !stop; ++i) {
                    send(slow[i], "a", 1, MSG_NOSIGNAL);
                    std::this_thread::sleep_for(std::chrono::microseconds(2'000'000 / std::max<size_t>(slow.size(), 1)));
                }
            }
        });
        std::this_thread::sleep_for(200ms);
        const Figures f = Load(target->port(), 16, false, duration, 100);
        // Still connected at the end: the server's side is open if a peek does not see EOF.
        long open = 0;
        for (const int fd : slow) {
            char c;
            const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++open;
        }
        stop = true;
        trickle.join();
        for (const int fd : slow) close(fd);
        Report(state, f, duration);
        state.counters["slow_open"] = static_cast<double>(open);
    }
}
BENCHMARK(BM_HttpSlowClients)
    ->ArgNames({"old", "slow"})
    ->Args({0, 1000})
    ->Args({1, 14})
    ->Args({1, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_HttpClients(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    const bool old = state.range(0) == 1;
    const bool keepAlive = state.range(1) == 1;
    const auto duration = 3s;
    for (auto _ : state) {
        auto target = MakeTarget(old);
        const Figures f = Load(target->port(), 200, keepAlive, duration);
        Report(state, f, duration);
    }
}
BENCHMARK(BM_HttpClients)
    ->ArgNames({"old", "keepalive"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

void BM_HttpHeaderFlood(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    const bool old = state.range(0) == 1;
    for (auto _ : state) {
        auto target = MakeTarget(old);
        const long before = ResidentKiB();
        const int fd = Connect(target->port(), "127.0.0.2");
        timeval timeout{30, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string block = "GET / HTTP/1.1\r\nHost: bench\r\n";
        std::string lines;
        for (int i = 0; i < 10000; ++i) lines += "X-Flood: b\r\n";
        long sentLines = 0;
        bool refused = false;
        send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        for (int i = 0; i < 300 && !refused; ++i) {
            refused = send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(lines.size());
            if (!refused) sentLines += 10000;
        }
        if (!refused) send(fd, "\r\n", 2, MSG_NOSIGNAL);
        char answer[64] = {};
        recv(fd, answer, sizeof answer - 1, 0);
        const long peak = ResidentKiB();
        close(fd);
        state.counters["lines_sent"] = static_cast<double>(sentLines);
        state.counters["rss_growth_MB"] = static_cast<double>(peak - before) / 1024.0;
        state.counters["status"] = std::strncmp(answer, "HTTP/1.1 ", 9) == 0 ? std::atof(answer + 9) : 0;
    }
}
BENCHMARK(BM_HttpHeaderFlood)->ArgNames({"old"})->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
