// Running the real server as an operator does: stopping it under load, rotating its log,
// asking whether it is ready, asking what it is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <thread>

#include "platform/base/json.h"
#include "server_process.h"

namespace Tessary::Server::Testing {
namespace {

JsonValue Json(const std::string& text) {
    auto parsed = JsonReader::Parse(text);
    return parsed ? *parsed.document : JsonValue();
}

std::string LoginTicket(Http& http, const std::string& customId) {
    return Json(http.PostJson("/backend/login",
                              R"({"titleId":"glyphfall","customId":")" + customId + R"(","createAccount":true})")
                    .body)["ticket"]
        .AsString();
}

// Holds SQLite's write lock from outside the server, as a long transaction of another process
// (an admin command, a backup) would.
class WriteLock {
public:
    explicit WriteLock(const std::string& file) {
        sqlite3_open(file.c_str(), &db_);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock() { Release(); sqlite3_close(db_); }
    bool held() const { return held_; }
    void Release() {
        if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        held_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = FreshFolder("ops");
        server = std::make_unique<ServerProcess>(SqliteBackend(), folder);
    }
    void TearDown() override {
        server.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(OperationsTest, SigtermLetsARequestInFlightSendItsAnswer) {
    ASSERT_TRUE(server->Start());
    Http http = server->Client();
    const std::string ticket = LoginTicket(http, "drain");
    ASSERT_FALSE(ticket.empty());

    WriteLock lock(server->db());
    ASSERT_TRUE(lock.held());
    auto add = std::async(std::launch::async, [&] {
        Http mine = server->Client();
        return mine.PostJson("/backend/currency/add", R"({"currency":"CN","amount":7})", ticket);
    });
    // The add waits on the lock inside the server; the stop comes while it does.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    server->Send(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(server->Alive()) << "stopped before the request in flight was answered";
    lock.Release();

    const HttpAnswer answer = add.get();
    EXPECT_EQ(answer.status, 200) << "the answer of a committed add was dropped";
    EXPECT_EQ(server->Wait(), 0);

    ASSERT_TRUE(server->Start());
    Http after = server->Client();
    const std::string again = LoginTicket(after, "drain");
    EXPECT_EQ(Json(after.PostJson("/backend/inventory", "{}", again).body)["virtualCurrency"]["CN"].AsInt(-1), 7);
}

TEST_F(OperationsTest, SigtermEndsIdleKeepAliveConnectionsWithoutWaitingForTheBound) {
    ASSERT_TRUE(server->Start({"--drain-seconds", "60"}));
    httplib::Client idle("127.0.0.1", server->port());
    idle.set_keep_alive(true);
    ASSERT_TRUE(idle.Get("/healthz"));
    const auto sent = std::chrono::steady_clock::now();
    server->Send(SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return !server->Alive(); }, std::chrono::seconds(20)))
        << "an idle connection held the stop";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(20));
    EXPECT_EQ(server->Wait(), 0);
}

TEST_F(OperationsTest, TheDrainBoundStopsWaitingForARequestThatTakesLonger) {
    ASSERT_TRUE(server->Start({"--drain-seconds", "1"}));
    Http http = server->Client();
    const std::string ticket = LoginTicket(http, "slow");
    WriteLock lock(server->db());
    auto add = std::async(std::launch::async, [&] {
        Http mine = server->Client();
        return mine.PostJson("/backend/currency/add", R"({"currency":"CN","amount":1})", ticket);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server->Send(SIGTERM);
    // The server gives up waiting after a second; the request itself ends at the busy time-out.
    EXPECT_TRUE(WaitFor([&] { return server->Log().find("unfinished after 1 s") != std::string::npos; },
                        std::chrono::seconds(4)))
        << server->Log();
    lock.Release();
    add.get();
    EXPECT_EQ(server->Wait(), 0);
}

TEST_F(OperationsTest, SighupReopensTheLogFileAndTheServerServesOn) {
    const fs::path log = folder / "glyphfall.log";
    ASSERT_TRUE(server->Start({"--log-file", log.string()}));
    Http http = server->Client();
    ASSERT_EQ(http.Get("/healthz").status, 200);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(log) && fs::file_size(log) > 0; }, std::chrono::seconds(5)));

    // What logrotate does: move the file away, then send SIGHUP.
    const fs::path rotated = folder / "glyphfall.log.1";
    fs::rename(log, rotated);
    server->Send(SIGHUP);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(log); }, std::chrono::seconds(5))) << "no new log file";
    ASSERT_TRUE(server->Alive()) << "SIGHUP ended the server";
    EXPECT_EQ(http.Get("/arorvalen.json").status, 200);
    EXPECT_TRUE(WaitFor(
        [&] {
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            return text.str().find("/arorvalen.json 200") != std::string::npos;
        },
        std::chrono::seconds(5)));
    std::ifstream old(rotated);
    std::stringstream oldText;
    oldText << old.rdbuf();
    EXPECT_EQ(oldText.str().find("/arorvalen.json"), std::string::npos) << "written to the rotated file";
    EXPECT_EQ(server->Stop(), 0);
}

TEST_F(OperationsTest, SighupWithoutALogFileIsNoStop) {
    ASSERT_TRUE(server->Start());
    server->Send(SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(server->Alive());
    EXPECT_EQ(server->Client().Get("/healthz").status, 200);
    EXPECT_EQ(server->Stop(), 0);
}

TEST_F(OperationsTest, ReadyzAnswers503WithTheReasonWhileHealthzStaysLive) {
    struct Case {
        std::string what;
        StorageBackend backend;
        bool damage;
        int ready;
    };
    const StorageBackend unreachable{"unreachable",
                                     [](const fs::path&) { return std::string("postgresql://glyphfall@127.0.0.1:1/none"); }};
    const std::vector<Case> cases = {
        {"a sound file", SqliteBackend(), false, 200},
        {"a damaged file", SqliteBackend(), true, 503},
        {"an unreachable database", unreachable, false, 503},
    };
    for (const Case& c : cases) {
        ServerProcess process(c.backend, folder / c.backend.name / std::to_string(c.damage));
        if (c.damage) std::ofstream(process.db(), std::ios::binary) << std::string(16384, '\x5a');
        ASSERT_TRUE(process.Start()) << c.what << "\n" << process.Log();
        Http http = process.Client();
        EXPECT_EQ(http.Get("/healthz").status, 200) << c.what;
        const HttpAnswer ready = http.Get("/readyz");
        EXPECT_EQ(ready.status, c.ready) << c.what << ": " << ready.body;
        if (c.ready != 200) {
            EXPECT_NE(ready.body.find("database"), std::string::npos) << ready.body;
        }
        EXPECT_EQ(process.Stop(), 0) << c.what << "\n" << process.Log();
    }
}

TEST_F(OperationsTest, NewConnectionsAreRefusedWhileDraining) {
    ASSERT_TRUE(server->Start());
    Http http = server->Client();
    const std::string ticket = LoginTicket(http, "ready");
    WriteLock lock(server->db());
    auto add = std::async(std::launch::async, [&] {
        Http mine = server->Client();
        return mine.PostJson("/backend/currency/add", R"({"currency":"CN","amount":1})", ticket);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server->Send(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // New connections are refused while the request in flight finishes.
    EXPECT_EQ(server->Client().Get("/readyz").status, 0);
    lock.Release();
    EXPECT_EQ(add.get().status, 200);
    EXPECT_EQ(server->Wait(), 0);
}

TEST_F(OperationsTest, VersionNamesTheCommitOnTheCommandLineAndOverHttp) {
    const CommandResult cli = RunBinary({"--version"});
    EXPECT_EQ(cli.exitCode, 0);
    const std::regex pattern(R"(glyphfall-server (\d+\.\d+\.\d+) \(commit ([0-9a-f]{7,40}(-dirty)?|unknown)\))");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(cli.out, match, pattern)) << cli.out;
    ASSERT_TRUE(server->Start());
    const HttpAnswer http = server->Client().Get("/version");
    EXPECT_EQ(http.status, 200);
    const JsonValue version = Json(http.body);
    EXPECT_EQ(version["version"].AsString(), match[1].str()) << http.body;
    EXPECT_EQ(version["commit"].AsString(), match[2].str()) << http.body;
}

}  // namespace
}  // namespace Tessary::Server::Testing

namespace Tessary::Server::Testing {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST_F(OperationsTest, EveryTextLogLineStartsWithTheUtcTimeAndItsZone) {
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(server->Client().Get("/arorvalen.json").status, 200);
    EXPECT_EQ(server->Stop(), 0);
    const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z [IWE] .*)");
    const auto lines = Lines(server->Log());
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
    // A fresh database says what its schema steps did.
    EXPECT_NE(server->Log().find("migrated from version 0 to "), std::string::npos) << server->Log();
}

TEST_F(OperationsTest, JsonLogsAreOneObjectALineWithTheRequestsFields) {
    ASSERT_TRUE(server->Start({"--log-format", "json"}));
    Http http = server->Client();
    EXPECT_EQ(http.Get("/backend/nowhere?code=SECRET").status, 404);
    EXPECT_EQ(http.Get("/arorvalen.json").status, 200);
    EXPECT_EQ(server->Stop(), 0);
    bool sawRequest = false;
    for (const std::string& line : Lines(server->Log())) {
        const auto parsed = JsonReader::Parse(line);
        ASSERT_TRUE(parsed) << line;
        const JsonValue& object = *parsed.document;
        EXPECT_TRUE(std::regex_match(object["time"].AsString(), std::regex(R"(\d{4}-\d\d-\d\dT[\d:.]+Z)"))) << line;
        EXPECT_FALSE(object["level"].AsString().empty()) << line;
        EXPECT_FALSE(object["message"].AsString().empty()) << line;
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        if (object["path"].AsString() != "/arorvalen.json") continue;
        sawRequest = true;
        EXPECT_EQ(object["tag"].AsString(), "Server");
        EXPECT_EQ(object["method"].AsString(), "GET");
        EXPECT_EQ(object["route"].AsString(), "/");
        EXPECT_EQ(object["status"].AsInt(-1), 200);
        EXPECT_GT(object["bytes"].AsInt(-1), 0);
        EXPECT_GE(object["ms"].AsDouble(-1), 0);
        EXPECT_EQ(object["client"].AsString(), "127.0.0.1");
    }
    EXPECT_TRUE(sawRequest) << server->Log();
}

}  // namespace
}  // namespace Tessary::Server::Testing

namespace Tessary::Server::Testing {
namespace {

// The value of one series ("name{labels}") in a Prometheus text exposition; -1 when absent.
double Sample(const std::string& text, const std::string& series) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(series + " ")) return std::stod(line.substr(series.size() + 1));
    return -1;
}

int MetricsPortIn(const std::string& log) {
    std::smatch match;
    static const std::regex line(R"(Metrics on http://127\.0\.0\.1:(\d+)/metrics)");
    return std::regex_search(log, match, line) ? std::stoi(match[1]) : 0;
}

TEST_F(OperationsTest, MetricsOnTheirOwnListenerCountRequestsAndTheGame) {
    ASSERT_TRUE(server->Start({"--metrics-port", "0"}));
    Http http = server->Client();
    const std::string ticket = LoginTicket(http, "metered");
    ASSERT_EQ(http.PostJson("/backend/events/player", R"({"name":"level_finished","body":{"level_finished":2}})", ticket)
                  .status,
              200);
    ASSERT_EQ(http.Get("/arorvalen.json").status, 200);
    ASSERT_EQ(http.Get("/arorvalen.json").status, 200);
    ASSERT_EQ(server->Admin({"gift", "add", "M", "--coins", "5", "--uses", "9"}).exitCode, 0);
    ASSERT_EQ(http.Get("/account/gift.php?gid=M").status, 200);
    // Not on the players' port.
    EXPECT_EQ(http.Get("/metrics").status, 404);

    const int port = MetricsPortIn(server->Log());
    ASSERT_NE(port, 0) << server->Log();
    const HttpAnswer scraped = Http(port).Get("/metrics");
    ASSERT_EQ(scraped.status, 200);
    const std::string& text = scraped.body;
    EXPECT_EQ(Sample(text, R"(glyphfall_http_requests_total{route="/",status="200"})"), 2) << text;
    EXPECT_EQ(Sample(text, R"(glyphfall_http_requests_total{route="/",status="404"})"), 1) << text;
    EXPECT_EQ(Sample(text, R"(glyphfall_http_request_duration_seconds_count{route="/backend/"})"), 2) << text;
    EXPECT_EQ(Sample(text, R"(glyphfall_http_request_duration_seconds_bucket{route="/backend/",le="+Inf"})"), 2);
    EXPECT_GE(Sample(text, "glyphfall_db_transactions_total"), 3);
    EXPECT_EQ(Sample(text, "glyphfall_db_transaction_failures_total"), 0);
    EXPECT_EQ(Sample(text, "glyphfall_players"), 1);
    EXPECT_EQ(Sample(text, "glyphfall_gift_code_uses"), 1);
    EXPECT_EQ(Sample(text, R"(glyphfall_level_funnel_players{level="1"})"), 1);
    EXPECT_EQ(Sample(text, R"(glyphfall_level_funnel_players{level="2"})"), 1);
    EXPECT_EQ(Sample(text, R"(glyphfall_level_funnel_players{level="3"})"), -1);
    // Every line is a comment or "name{labels} value".
    std::istringstream lines(text);
    const std::regex sample(R"(^[a-z_]+(\{[a-z_]+="[^"]*"(,[a-z_]+="[^"]*")*\})? [-+0-9.eE]+$)");
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("# ")) continue;
        EXPECT_TRUE(std::regex_match(line, sample)) << line;
    }
    EXPECT_EQ(server->Stop(), 0);
}

TEST_F(OperationsTest, MetricsOnTheMainPortNeedTheToken) {
    setenv("GLYPHFALL_METRICS_TOKEN", "scrape-secret-1", 1);
    const bool started = server->Start();
    unsetenv("GLYPHFALL_METRICS_TOKEN");
    ASSERT_TRUE(started);
    httplib::Client client("127.0.0.1", server->port());
    EXPECT_EQ(client.Get("/metrics")->status, 401);
    EXPECT_EQ(client.Get("/metrics", {{"Authorization", "Bearer scrape-secret-2"}})->status, 401);
    const auto ok = client.Get("/metrics", {{"Authorization", "Bearer scrape-secret-1"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_NE(ok->body.find("glyphfall_build_info{"), std::string::npos);
    EXPECT_EQ(server->Stop(), 0);
    EXPECT_EQ(server->Log().find("scrape-secret"), std::string::npos) << "the token reached the log";
}

}  // namespace
}  // namespace Tessary::Server::Testing

namespace Tessary::Server::Testing {
namespace {

TEST_F(OperationsTest, TheConfigFileSetsOptionsAndTheCommandLineWins) {
    const fs::path config = folder / "server.toml";
    // port 1 would fail to bind: the command line's --port 0 must win over it.
    std::ofstream(config) << "port = 1\nlog-format = \"json\"\n";
    ASSERT_TRUE(server->Start({"--config", config.string()})) << server->Log();
    EXPECT_EQ(server->Client().Get("/healthz").status, 200);
    EXPECT_EQ(server->Stop(), 0);
    const auto lines = Lines(server->Log());
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_TRUE(JsonReader::Parse(line)) << "not from the file's json: " << line;
}

TEST_F(OperationsTest, ConfigCheckPrintsTheSettingsWithSecretsMaskedAndRefusesWhatIsWrong) {
    const fs::path config = folder / "server.toml";
    std::ofstream(config) << "content = \"" << (folder / "content").string() << "\"\n"
                          << "db = \"postgresql://glyphfall:hunter2@db.internal:5432/glyphfall\"\n"
                          << "smtp = \"smtps://mailer:pw-77@relay.example:465\"\n"
                          << "metrics-token = \"scrape-77\"\n"
                          << "trusted-proxy = [\"10.0.0.2\", \"10.0.0.3\"]\n"
                          << "drain-seconds = 5\n";
    const CommandResult checked = RunBinary({"--config", config.string(), "config-check"});
    EXPECT_EQ(checked.exitCode, 0) << checked.out;
    for (const std::string& part :
         {std::string("db = postgresql://glyphfall@db.internal:5432/glyphfall\n"),
          std::string("smtp = smtps://***@relay.example:465\n"), std::string("metrics-token = (set)\n"),
          std::string("trusted-proxy = 10.0.0.2, 10.0.0.3\n"), std::string("drain-seconds = 5\n"),
          std::string("port = 8080    (default)\n"), std::string("configuration ok\n")})
        EXPECT_NE(checked.out.find(part), std::string::npos) << part << " missing in:\n" << checked.out;
    for (const char* secret : {"hunter2", "pw-77", "scrape-77", "mailer"})
        EXPECT_EQ(checked.out.find(secret), std::string::npos) << secret << " shown:\n" << checked.out;

    struct Bad {
        std::string what, text;
    };
    const std::vector<Bad> bad = {
        {"an unknown key", "drain-secnds = 5\n"},
        {"a value out of range", "port = 70000\n"},
        {"a missing content folder", "content = \"/nonexistent/content\"\n"},
        {"a format that is none", "log-format = \"xml\"\n"},
    };
    for (const Bad& b : bad) {
        // Each with a sound content folder first, so only its own fault can fail it.
        std::ofstream out(config);
        if (!b.text.starts_with("content")) out << "content = \"" << (folder / "content").string() << "\"\n";
        out << b.text;
        out.close();
        EXPECT_NE(RunBinary({"--config", config.string(), "config-check"}).exitCode, 0) << b.what;
    }
}

}  // namespace
}  // namespace Tessary::Server::Testing
