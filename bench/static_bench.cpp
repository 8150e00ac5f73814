// Static content next to nginx: 200 keep-alive clients on loopback fetch one file for
// GLYPHFALL_STATIC_SECONDS (default 3) from the content host, from nginx serving the same
// folder (sendfile on, no access log; one worker per core), and from a libmicrohttpd
// hello-world, the ceiling of this client. Reported: requests/s, p50 and p99 in ms, errors.
//
//   build/release/bench/glyphfall_bench --benchmark_filter=Static
//
// file 0 is a 13-byte document, file 1 a 30 KB picture. nginx is /usr/sbin/nginx (or
// GLYPHFALL_NGINX); without it those cases are skipped. GLYPHFALL_LOAD_THREADS sets the content
// host's HTTP threads (default: one per core).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hello_server.h"
#include "platform/log.h"
#include "server_app.h"

// Has 200 threads repeat one GET, each over its own socket, against whichever of three servers
// BM_Static starts for the case, then pools their latencies into one report. Folder() writes the
// files once per process, so the content host and nginx read the same bytes. Nginx runs as a child
// process on a port picked beforehand, and lives for one measurement. Connect and Fetch speak
// HTTP/1.1 straight over sockets; after a failure the client drops its connection and opens a new
// one on its next round.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kClients = 200;
// Indexed by the benchmark's second argument; each path must match a file that Folder() writes
// under content.
const char* const kPaths[] = {"/arorvalen.json", "/arpic/7.jpg"};

// atoi gives 0 for text that is no number, so "abc", "0" and "-5" all fall back to 3.
int Seconds() {
    const char* text = std::getenv("GLYPHFALL_STATIC_SECONDS");
    const int seconds = text ? std::atoi(text) : 3;
    return seconds > 0 ? seconds : 3;
}

// The static local is built on the first call and later calls return the same path, which is why
// Nginx and BM_Static agree on it. The random suffix keeps separate runs apart.
fs::path Folder() {
    static const fs::path folder = [] {
        std::random_device rd;
        fs::path f = fs::temp_directory_path() / ("glyphfall-static-bench-" + std::to_string(rd()));
        fs::create_directories(f / "content" / "arpic");
        std::ofstream(f / "content" / "arorvalen.json", std::ios::binary) << R"({"Level":600})";
        std::string picture = "\xFF\xD8\xFF\xE0";
        // The fixed seed gives the same picture on every run: 4 literal bytes and 30,716 generated
        // ones, 30,720 in all.
        std::mt19937 random(7);
        while (picture.size() < 30 * 1024) picture += static_cast<char>(random() & 0xFF);
        std::ofstream(f / "content" / "arpic" / "7.jpg", std::ios::binary) << picture;
        return f;
    }();
    return folder;
}

// Binds with sin_port left at 0, so the kernel picks a free port, and getsockname reads back which
// one. The socket is closed so that nginx can bind that number itself.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// Returns a connected socket that the caller must close, or -1 when nothing accepts the
// connection.
int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A server silent for 5 seconds makes recv fail, so Fetch returns false and the thread gets
    // back to its time check instead of blocking the join in Measure.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// nginx serving the folder on a port of its own, for as long as this lives.
class Nginx {
public:
    Nginx() {
        const char* binary = std::getenv("GLYPHFALL_NGINX");
        const std::string nginx = binary ? binary : "/usr/sbin/nginx";
        if (access(nginx.c_str(), X_OK) != 0) return;
        port_ = FreePort();
        const fs::path dir = Folder() / "nginx";
        fs::create_directories(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before nginx is started on it. The pid, log and temp paths all lie in this
        // folder, so the system's own nginx directories are not needed. keepalive_requests is
        // raised because nginx otherwise closes a connection after a set number of requests, which
        // Fetch would report as errors.
        std::ofstream(dir / "nginx.conf")
            << "worker_processes auto;\npid " << (dir / "nginx.pid").string() << ";\nerror_log "
            << (dir / "error.log").string() << " error;\nevents { worker_connections 4096; }\nhttp {\n"
            << "  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 1000000;\n"
            << "  client_body_temp_path " << dir.string() << "/body;\n  proxy_temp_path " << dir.string()
            << "/proxy;\n  fastcgi_temp_path " << dir.string() << "/fastcgi;\n  uwsgi_temp_path " << dir.string()
            << "/uwsgi;\n  scgi_temp_path " << dir.string() << "/scgi;\n"
            << "  types { application/json json; image/jpeg jpg; }\n"
            << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << (Folder() / "content").string()
            << ";\n    etag on;\n  }\n}\n";
        const std::string conf = (dir / "nginx.conf").string(), prefix = dir.string();
        // With "daemon off;" nginx stays the direct child, so pid_ is the process the destructor
        // signals and waits for.
        std::vector<std::string> args = {nginx, "-p", prefix, "-c", conf, "-g", "daemon off;"};
        // These pointers reach into the strings of args, which must stay unchanged until the
        // spawn; the list ends with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, nginx.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            // A failed spawn leaves the pid unspecified; -1 makes port() return 0 and the
            // destructor do nothing.
            pid_ = -1;
            return;
        }
        // A successful connect shows that nginx is listening. 200 tries with 10 ms between them
        // allow about 2 seconds for it.
        for (int i = 0; i < 200; ++i) {
            const int fd = Connect(port_);
            if (fd >= 0) {
                close(fd);
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    ~Nginx() {
        if (pid_ <= 0) return;
        // SIGQUIT is nginx's graceful stop. Waiting for the child reaps it and keeps it from
        // running on into the next case.
        kill(pid_, SIGQUIT);
        waitpid(pid_, nullptr, 0);
    }
    int port() const { return pid_ > 0 ? port_ : 0; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// One GET on an open connection; true when a whole 200 answer came back.
bool Fetch(int fd, const std::string& request, std::string& answer) {
    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return;
    // SIGPIPE would end the whole benchmark.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    answer.clear();
    char buffer[65536];
    std::size_t headerEnd = std::string::npos, length = 0;
    while (true) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        answer.append(buffer, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            // Searches everything received so far, so a blank line split between two reads is
            // still found.
            headerEnd = answer.find("\r\n\r\n");
            if (headerEnd == std::string::npos) continue;
            std::string lower = answer.substr(0, headerEnd);
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const auto at = lower.find("content-length:");
            // The end of the body is known only from its length, so an answer without one, such as
            // a chunked one, counts as failed.
            if (at == std::string::npos) return false;
            // 15 is the length of "content-length:"; stoul skips the space and stops at the line's
            // end.
            length = std::stoul(lower.substr(at + 15));
        }
        // With headers ending at 150 and a 13-byte body, 150 + 4 + 13 = 167 bytes make the answer
        // whole. The client sends its next request only after that, so no later answer can be
        // mixed in.
        if (answer.size() >= headerEnd + 4 + length) return answer.starts_with("HTTP/1.1 200");
    }
}

void Measure(benchmark::State& state, int port, const char* path) {
    const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: bench\r\n\r\n";
    // Each thread writes only to its own slot, so no lock is needed; the slots are read after the
    // join.
    std::vector<std::vector<double>> millis(kClients);
    std::vector<long> errors(kClients);
    const auto start = Steady::now();
    const auto end = start + std::chrono::seconds(Seconds());
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            millis[i].reserve(100000);
            std::string answer;
            int fd = -1;
            while (Steady::now() < end) {
                // Taken before a possible reconnect, so the cost of connecting counts in that
                // request's latency. Failed requests are recorded too.
                const auto began = Steady::now();
                if (fd < 0) fd = Connect(port);
                const bool ok = fd >= 0 && Fetch(fd, request, answer);
                millis[i].push_back(std::chrono::duration<double, std::milli>(Steady::now() - began).count());
                if (!ok) {
                    ++errors[i];
                    // The rest of a broken answer could still arrive on this socket and be taken
                    // for the next one, so the connection is given up.
                    if (fd >= 0) close(fd);
                    fd = -1;
                }
            }
            if (fd >= 0) close(fd);
        });
    for (auto& t : threads) t.join();
    // Measured after the join, because requests begun before the end are still finished and
    // counted.
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    std::vector<double> all;
    long failed = 0;
    for (int i = 0; i < kClients; ++i) {
        all.insert(all.end(), millis[i].begin(), millis[i].end());
        failed += errors[i];
    }
    std::sort(all.begin(), all.end());
    // Takes the sample at the rounded-down index: for 1,000 samples p99 is index 0.99 * 999 = 989.
    auto percentile = [&](double p) { return all.empty() ? 0.0 : all[std::size_t(p * double(all.size() - 1))]; };
    state.SetIterationTime(seconds);
    state.counters["requests_per_s"] = double(all.size()) / seconds;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["errors"] = double(failed);
}

// target 0: the content host, 1: nginx, 2: the hello-world (any path).
void BM_Static(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    const char* path = kPaths[state.range(1)];
    for (auto _ : state) {
        if (state.range(0) == 0) {
            Tessary::Server::ServerOptions options;
            options.port = 0;
            options.content = Folder() / "content";
            // All clients share the loopback address, so the cap per address must exceed 200; this
            // makes it 400.
            options.limits.maxConnectionsPerAddress = kClients * 2;
            if (const char* threads = std::getenv("GLYPHFALL_LOAD_THREADS")) options.limits.threads = unsigned(std::atoi(threads));
            Tessary::Server::ServerApp app;
            if (!app.Setup(options)) {
                state.SkipWithError("the server did not start");
                break;
            }
            Measure(state, app.port(), path);
        } else if (state.range(0) == 1) {
            Nginx nginx;
            if (!nginx.port()) {
                state.SkipWithError("no nginx to compare with");
                break;
            }
            Measure(state, nginx.port(), path);
        } else {
            Tessary::Bench::HelloServer hello;
            Measure(state, hello.port(), path);
        }
    }
}
// Six cases, three targets by two files. One iteration is already a whole timed run, and manual
// time reports the span Measure sets, as the main thread mostly waits in join.
BENCHMARK(BM_Static)
    ->ArgNames({"target", "file"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
