#pragma once
// The real glyphfall-server binary on loopback, for tests of the studio's roles:
//
//   StorageBackend   how a test names its database to the server: a SQLite file here, a
//                    PostgreSQL schema in postgres_backend.h; the role tests are parameterised
//                    over both
//   ServerProcess    starts the binary with every role, reads its address, keeps its log in a
//                    file, stops it with SIGTERM or SIGKILL and starts it again on the same data
//   Admin            runs one admin command of the binary and returns its exit code and output
//   Http             a small blocking client (cpp-httplib) for the roles' requests

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifndef GLYPHFALL_SERVER_BINARY
#error "GLYPHFALL_SERVER_BINARY names the glyphfall-server binary under test"
#endif

namespace Tessary::Server::Testing {

namespace fs = std::filesystem;

struct StorageBackend {
    std::string name;
    // The --db value for a fresh database of the test whose folder is `folder`.
    std::string (*database)(const fs::path& folder);
    // Why this backend cannot run here (the test is skipped); empty when it can.
    std::string (*unavailable)() = [] { return std::string(); };
    // Removes what `database` made beyond the folder.
    void (*remove)(const fs::path& folder) = [](const fs::path&) {};
};

inline void PrintTo(const StorageBackend& backend, std::ostream* out) { *out << backend.name; }

inline StorageBackend SqliteBackend() {
    return {"sqlite", [](const fs::path& folder) { return (folder / "studio.db").string(); }};
}


inline std::string BackendName(const ::testing::TestParamInfo<StorageBackend>& info) { return info.param.name; }

// Forks and runs args[0] with stdout into the pipe's write end and stderr appended to `errFile`;
// everything the child needs is made before the fork. Closes the write end in the parent.
inline pid_t Spawn(std::vector<std::string>& args, const int pipeFds[2], const std::string& errFile) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) dup2(err, STDERR_FILENO);
        close(pipeFds[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    return pid;
}

struct CommandResult {
    int exitCode = -1;
    std::string out;
};

// Runs the binary with `args` to its end; stdout captured, stderr into `errFile` (or dropped).
inline CommandResult RunBinary(const std::vector<std::string>& args, const fs::path& errFile = {}) {
    std::vector<std::string> all = {GLYPHFALL_SERVER_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    const std::string err = errFile.empty() ? "/dev/null" : errFile.string();
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = Spawn(all, pipeFds, err);
    CommandResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct HttpAnswer {
    int status = 0;  // 0: no answer (connection failed)
    std::string body;
};

class Http {
public:
    explicit Http(int port) : client_("127.0.0.1", port) {
        client_.set_connection_timeout(5);
        client_.set_read_timeout(15);
    }
    HttpAnswer Get(const std::string& pathAndQuery) { return Of(client_.Get(pathAndQuery)); }
    HttpAnswer Head(const std::string& pathAndQuery) { return Of(client_.Head(pathAndQuery)); }
    HttpAnswer PostForm(const std::string& pathAndQuery, const std::string& formBody) {
        return Of(client_.Post(pathAndQuery, formBody, "application/x-www-form-urlencoded"));
    }
    // A POST with headers of the test's choosing (X-Request-Id, X-Ticket).
    HttpAnswer PostWith(const std::string& path, const std::string& body, const std::string& contentType,
                        const std::vector<std::pair<std::string, std::string>>& headers) {
        httplib::Headers all;
        for (const auto& [name, value] : headers) all.emplace(name, value);
        return Of(client_.Post(path, all, body, contentType));
    }
    HttpAnswer PostJson(const std::string& path, const std::string& json, const std::string& ticket = {}) {
        httplib::Headers headers;
        if (!ticket.empty()) headers.emplace("X-Ticket", ticket);
        return Of(client_.Post(path, headers, json, "application/json"));
    }

private:
    static HttpAnswer Of(const httplib::Result& result) {
        if (!result) return {};
        return {result->status, result->body};
    }
    httplib::Client client_;
};

class ServerProcess {
public:
    ServerProcess(const StorageBackend& backend, fs::path folder) : folder_(std::move(folder)) {
        fs::create_directories(folder_ / "content");
        std::ofstream(folder_ / "content" / "arorvalen.json") << R"({"LevelCount":600})";
        db_ = backend.database(folder_);
    }
    ~ServerProcess() { Kill(); }

    const std::string& db() const { return db_; }
    const fs::path& folder() const { return folder_; }
    fs::path logFile() const { return folder_ / "server.log"; }
    int port() const { return port_; }
    Http Client() const { return Http(port_); }

    // Starts the binary; false when it printed no address within 10 s.
    bool Start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {GLYPHFALL_SERVER_BINARY, "--port", "0", "--content",
                                         (folder_ / "content").string(), "--db", db_};
        // A database file has its outbox beside it; an address has none.
        if (db_.find("://") != std::string::npos) {
            args.push_back("--outbox");
            args.push_back((folder_ / "outbox").string());
            args.push_back("--key-file");
            args.push_back((folder_ / "server.key").string());
        }
        args.insert(args.end(), extra.begin(), extra.end());
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return false;
        pid_ = Spawn(args, pipeFds, logFile().string());
        out_ = pipeFds[0];
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, std::size_t(n));
            const auto at = seen.find("http://127.0.0.1:");
            if (at != std::string::npos && seen.find('/', at + 17) != std::string::npos) {
                port_ = std::stoi(seen.substr(at + 17));
                return true;
            }
        }
        return false;
    }

    void Kill() { Signal(SIGKILL); }
    // SIGTERM, and the exit code of a clean stop.
    int Stop() { return Signal(SIGTERM); }
    // Sends a signal without waiting; Wait then reaps the process (its exit code, -1 if killed).
    void Send(int signal) const {
        if (pid_ > 0) kill(pid_, signal);
    }
    int Wait() { return Signal(0); }
    // Whether the process is still running (not reaped, not a zombie).
    bool Alive() const {
        if (pid_ <= 0) return false;
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    std::string Log() const {
        std::ifstream in(logFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CommandResult Admin(std::vector<std::string> args) const {
        args.push_back("--db");
        args.push_back(db_);
        return RunBinary(args, folder_ / "admin.log");
    }

    // The newest .eml in the outbox beside the database.
    std::string NewestMail() const {
        fs::path newest;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder_ / "outbox", ec))
            if (entry.path().extension() == ".eml" && (newest.empty() || entry.path() > newest)) newest = entry.path();
        if (newest.empty()) return {};
        std::ifstream in(newest);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    int Signal(int signal) {
        if (pid_ <= 0) return -1;
        if (signal != 0) kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (out_ >= 0) close(out_);
        out_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder_;
    std::string db_;
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
};

// The six-digit login code in a mail's base64 body, as its reader sees it; empty if none.
inline std::string LoginCodeInMail(const std::string& mail) {
    const auto split = mail.find("\r\n\r\n");
    if (split == std::string::npos) return {};
    static const std::string kTable = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string body;
    int bits = 0, buffer = 0;
    for (const char c : mail.substr(split + 4)) {
        const auto v = kTable.find(c);
        if (v == std::string::npos) continue;
        buffer = ((buffer << 6) | int(v)) & 0xFFFFFF;
        if ((bits += 6) >= 8) body += char((buffer >> (bits -= 8)) & 0xFF);
    }
    std::smatch match;
    static const std::regex code(R"((^|[^0-9])([0-9]{6})([^0-9]|$))");
    return std::regex_search(body, match, code) ? match[2].str() : std::string();
}

// A fresh folder per test, removed afterwards.
inline fs::path FreshFolder(const std::string& name) {
    std::random_device rd;
    const fs::path folder = fs::temp_directory_path() / ("glyphfall-" + name + "-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(folder);
    return folder;
}

// A test with the real server on a fresh database of the parameter's backend.
class ServerTest : public ::testing::TestWithParam<StorageBackend> {
protected:
    void SetUp() override {
        if (const std::string why = GetParam().unavailable(); !why.empty()) GTEST_SKIP() << why;
        folder = FreshFolder("roles");
        server = std::make_unique<ServerProcess>(GetParam(), folder);
        ASSERT_TRUE(server->Start()) << server->Log();
    }
    void TearDown() override {
        server.reset();
        if (folder.empty()) return;
        GetParam().remove(folder);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    Http Client() const { return server->Client(); }

    fs::path folder;
    std::unique_ptr<ServerProcess> server;
};

}  // namespace Tessary::Server::Testing
