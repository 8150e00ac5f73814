// The studio server as it is deployed: nginx in front of three processes over one PostgreSQL
// cluster, all started by scripts/cluster, with players playing while a process dies, the
// database restarts, or two processes see the same redeem at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <thread>

#include "platform/json.h"
#include "server_process.h"

#ifndef GLYPHFALL_SOURCE_DIR
#error "GLYPHFALL_SOURCE_DIR names the source tree with scripts/cluster"
#endif

namespace Tessary::Server::Testing {
namespace {

using Steady = std::chrono::steady_clock;

JsonValue Json(const std::string& text) {
    auto parsed = JsonReader::Parse(text);
    return parsed ? *parsed.document : JsonValue();
}

// Why the set cannot run here, or empty.
std::string MissingTools() {
    std::error_code ec;
    bool postgres = false;
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ec))
        postgres = postgres || fs::exists(version.path() / "bin" / "initdb");
    if (!postgres) return "the PostgreSQL server (Debian package postgresql) is not installed";
    if (!fs::exists("/usr/sbin/nginx")) return "nginx is not installed";
    return {};
}

// Runs a command to its end with stdout and stderr into `output`; its exit code. A file, not a
// pipe: the processes the scripts leave running keep the descriptor open.
int RunToFile(std::vector<std::string> args, const fs::path& output) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = output.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) _exit(126);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs one of the source tree's scripts; its exit code and everything it printed.
CommandResult Script(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {"/bin/bash", std::string(GLYPHFALL_SOURCE_DIR) + "/scripts/" + name});
    const fs::path output = fs::temp_directory_path() / ("glyphfall-script-" + std::to_string(getpid()) + ".out");
    CommandResult result;
    result.exitCode = RunToFile(args, output);
    std::ifstream in(output);
    result.out.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(output);
    return result;
}

struct Answer {
    int status = 0;  // 0: no answer at all
    std::string body;
};

// One player on one keep-alive connection.
class Player {
public:
    Player(int port, std::string customId) : client_("127.0.0.1", port), customId_(std::move(customId)) {
        client_.set_keep_alive(true);
        client_.set_connection_timeout(5);
        client_.set_read_timeout(20);
    }
    Answer Post(const std::string& path, const std::string& body) {
        httplib::Headers headers;
        if (!ticket.empty()) headers.emplace("X-Ticket", ticket);
        auto res = client_.Post(path, headers, body, "application/json");
        return res ? Answer{res->status, res->body} : Answer{};
    }
    bool Login() {
        const Answer answer =
            Post("/backend/login", R"({"titleId":"glyphfall","customId":")" + customId_ + R"(","createAccount":true})");
        const JsonValue doc = Json(answer.body);
        id = doc["playerId"].AsString();
        ticket = doc["ticket"].AsString();
        return answer.status == 200 && !ticket.empty();
    }
    Answer AddCoin() { return Post("/backend/currency/add", R"({"currency":"CN","amount":1})"); }
    std::int64_t Balance(const char* currency) {
        const Answer answer = Post("/backend/inventory", "{}");
        return answer.status == 200 ? Json(answer.body)["virtualCurrency"][currency].AsInt64(-1) : -1;
    }

    std::string id;
    std::string ticket;

private:
    httplib::Client client_;
    std::string customId_;
};

// What one player saw during a run.
struct Record {
    long acked = 0;       // adds answered 200
    long ambiguous = 0;   // adds without a 200: they may or may not have been applied
    long okSince = 0;     // answers 200 since the last mark
    std::vector<Answer> failures;
};

class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = MissingTools(); !missing.empty()) GTEST_SKIP() << "skipped: " << missing;
        folder = FreshFolder("cluster");
        const auto started = Script("cluster", {"start", "3", "--dir", (folder / "set").string(), "--server",
                                     GLYPHFALL_SERVER_BINARY, "--no-sync", "--workers", "2", "--threads", "16"});
        ASSERT_EQ(started.exitCode, 0) << started.out;
        const auto env = Script("cluster", {"status", "--dir", (folder / "set").string()});
        ASSERT_EQ(env.exitCode, 0) << env.out;
        const auto values = RunShell("source " + (folder / "set" / "cluster.env").string() +
                                     " && echo $NGINX_PORT && echo $PORTS && echo $PIDS && echo $DB");
        std::istringstream lines(values);
        lines >> balancerPort;
        ports.resize(3);
        pids.resize(3);
        for (int& p : ports) lines >> p;
        for (pid_t& p : pids) lines >> p;
        lines >> db;
        ASSERT_GT(balancerPort, 0) << values;
        ASSERT_GT(pids.back(), 0) << values;
    }

    void TearDown() override {
        if (folder.empty()) return;
        const auto stopped = Script("cluster", {"stop", "--dir", (folder / "set").string()});
        EXPECT_EQ(stopped.exitCode, 0) << stopped.out;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    static std::string RunShell(const std::string& command) {
        const fs::path output = fs::temp_directory_path() / ("glyphfall-shell-" + std::to_string(getpid()) + ".out");
        RunToFile({"/bin/bash", "-c", command}, output);
        std::ifstream in(output);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        fs::remove(output);
        return text;
    }

    fs::path database() const { return folder / "set" / "postgres"; }

    std::string Logs() const {
        std::string text;
        for (int i = 1; i <= 3; ++i) {
            std::ifstream in(folder / "set" / ("server-" + std::to_string(i) + ".log"));
            std::string all((std::istreambuf_iterator<char>(in)), {});
            text += "--- process " + std::to_string(i) + " (last lines)\n" + all.substr(all.size() > 3000 ? all.size() - 3000 : 0);
        }
        return text;
    }

    // Players log in through nginx and add a coin at a time until `done` says so; `mark`
    // restarts their okSince counts. Every record is read under `mutex`.
    void Play(int count, const std::string& name) {
        records.assign(std::size_t(count), Record{});
        for (int i = 0; i < count; ++i) {
            players.emplace_back([this, i, name] {
                Player player(balancerPort, name + "-" + std::to_string(i));
                while (!stop && !player.Login()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                {
                    std::lock_guard lock(mutex);
                    ids.resize(records.size());
                    ids[std::size_t(i)] = player.id + " " + player.ticket;
                }
                while (!stop) {
                    const Answer answer = player.AddCoin();
                    std::lock_guard lock(mutex);
                    Record& r = records[std::size_t(i)];
                    if (answer.status == 200) {
                        ++r.acked;
                        ++r.okSince;
                    } else {
                        ++r.ambiguous;
                        r.okSince = 0;
                        if (r.failures.size() < 50) r.failures.push_back(answer);
                    }
                    if (answer.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
        }
    }

    // Waits until every player has `each` answers 200 in a row since the last Mark.
    bool AwaitEveryone(long each, std::chrono::seconds limit) {
        const auto deadline = Steady::now() + limit;
        while (Steady::now() < deadline) {
            {
                std::lock_guard lock(mutex);
                if (std::all_of(records.begin(), records.end(), [&](const Record& r) { return r.okSince >= each; }))
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Mark() {
        std::lock_guard lock(mutex);
        for (Record& r : records) r.okSince = 0;
    }

    void Finish() {
        stop = true;
        for (auto& t : players) t.join();
        players.clear();
    }

    // Each player's balance against what the players were told: nothing acknowledged is
    // missing, and nothing appears that was never sent.
    void ExpectBalancesMatchAcknowledgedAdds() {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto space = ids[i].find(' ');
            Player player(ports[0], "");
            player.ticket = ids[i].substr(space + 1);
            const std::int64_t balance = player.Balance("CN");
            EXPECT_GE(balance, records[i].acked) << "player " << i << ": an acknowledged add is lost";
            EXPECT_LE(balance, records[i].acked + records[i].ambiguous) << "player " << i << ": an add counted twice";
        }
    }

    // The newest login-code mail the processes wrote (they share one outbox on this machine).
    std::string NewestMail() const {
        fs::path newest;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(folder / "set", ec))
            if (entry.path().extension() == ".eml" && (newest.empty() || entry.path().filename() > newest.filename()))
                newest = entry.path();
        std::ifstream in(newest);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    fs::path folder;
    std::string db;
    int balancerPort = 0;
    std::vector<int> ports;
    std::vector<pid_t> pids;

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<Record> records;
    std::vector<std::string> ids;
    std::vector<std::thread> players;
};

TEST_F(ClusterTest, AKilledProcessIsPassedOverAndNoAcknowledgedAddIsLost) {
    Play(16, "kill");
    ASSERT_TRUE(AwaitEveryone(5, std::chrono::seconds(60))) << Logs();
    ASSERT_EQ(kill(pids[1], SIGKILL), 0);
    Mark();
    // Only an add that was on the killed process when it died may fail; the next ones go to
    // the other two.
    const bool recovered = AwaitEveryone(20, std::chrono::seconds(60));
    Finish();
    ASSERT_TRUE(recovered) << Logs();
    long failed = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_LE(records[i].failures.size(), 1u) << "player " << i << " failed more than the add in flight";
        for (const Answer& f : records[i].failures) EXPECT_EQ(f.status, 502) << "player " << i << ": " << f.body;
        failed += long(records[i].failures.size());
    }
    ExpectBalancesMatchAcknowledgedAdds();
    RecordProperty("adds_failed_at_kill", std::to_string(failed));
    for (int i : {0, 2}) EXPECT_EQ(kill(pids[std::size_t(i)], 0), 0) << "process " << i + 1 << " died too";
}

TEST_F(ClusterTest, RequestsFailCleanlyWhileTheDatabaseIsDownAndRecoverAfter) {
    Play(12, "restart");
    ASSERT_TRUE(AwaitEveryone(5, std::chrono::seconds(60))) << Logs();
    const auto down = Script("pg-temp", {"stop", database().string()});
    ASSERT_EQ(down.exitCode, 0) << down.out;
    // Every player meets the outage before the database comes back.
    const auto deadline = Steady::now() + std::chrono::seconds(30);
    bool everyoneFailed = false;
    while (!everyoneFailed && Steady::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        everyoneFailed = std::all_of(records.begin(), records.end(), [](const Record& r) { return !r.failures.empty(); });
    }
    const auto up = Script("pg-temp", {"start", database().string()});
    ASSERT_EQ(up.exitCode, 0) << up.out;
    Mark();
    const bool recovered = AwaitEveryone(10, std::chrono::seconds(60));
    Finish();
    EXPECT_TRUE(everyoneFailed);
    ASSERT_TRUE(recovered) << "the processes did not recover\n" << Logs();
    for (std::size_t i = 0; i < records.size(); ++i)
        for (const Answer& f : records[i].failures) {
            // The backend's own answer for an unavailable database, which the game retries.
            EXPECT_EQ(f.status, 503) << "player " << i << ": " << f.body;
            EXPECT_EQ(Json(f.body)["error"].AsString(), "ServiceUnavailable") << "player " << i << ": " << f.body;
        }
    ExpectBalancesMatchAcknowledgedAdds();
    for (std::size_t i = 0; i < pids.size(); ++i) {
        EXPECT_EQ(kill(pids[i], 0), 0) << "process " << i + 1 << " stopped";
        EXPECT_EQ(Http(ports[i]).Get("/healthz").status, 200) << "process " << i + 1;
    }
}

TEST_F(ClusterTest, TwoRedeemsOfOneReferralOnTwoProcessesAtOnceGrantItOnce) {
    constexpr int kRedeemers = 12;
    Player owner(ports[0], "race-owner");
    ASSERT_TRUE(owner.Login());
    const std::string call =
        R"({"name":"RedeemReferral","parameter":{"referralCode":")" + owner.id + R"("},"generateEvent":true})";
    std::vector<std::unique_ptr<Player>> sides;  // two per redeemer: one on process 1, one on process 2
    for (int i = 0; i < kRedeemers; ++i) {
        for (int process : {0, 1}) {
            sides.push_back(std::make_unique<Player>(ports[std::size_t(process)], "race-" + std::to_string(i)));
            ASSERT_TRUE(sides.back()->Login());
            // A warm connection, so both requests leave together.
            ASSERT_GE(sides.back()->Balance("GM"), 0);
        }
    }
    std::vector<Answer> answers(sides.size());
    std::latch ready(std::ptrdiff_t(sides.size()));
    std::vector<std::thread> threads;
    for (std::size_t s = 0; s < sides.size(); ++s)
        threads.emplace_back([&, s] {
            ready.arrive_and_wait();
            answers[s] = sides[s]->Post("/backend/function", call);
        });
    for (auto& t : threads) t.join();

    for (int i = 0; i < kRedeemers; ++i) {
        const Answer& a = answers[std::size_t(2 * i)];
        const Answer& b = answers[std::size_t(2 * i + 1)];
        EXPECT_EQ((a.status == 200) + (b.status == 200), 1) << "redeemer " << i << ": " << a.body << " / " << b.body;
        const Answer& refused = a.status == 200 ? b : a;
        EXPECT_EQ(refused.status, 409) << refused.body;
        EXPECT_EQ(Json(refused.body)["error"].AsString(), "ReferralAlreadyRedeemed") << refused.body;
        const Answer items = sides[std::size_t(2 * i)]->Post("/backend/inventory", "{}");
        EXPECT_EQ(Json(items.body)["items"].Size(), 1u) << items.body;
    }
    EXPECT_EQ(owner.Balance("GM"), 100 * kRedeemers) << "the owner's reward per redeemer, once each";
}

// A crowd logging in at once on every process: each gets its ticket, none a refusal because
// the others were logging in too.
TEST_F(ClusterTest, ACrowdLoggingInAtOnceAllGetIn) {
    // They all come through nginx from this machine's address.
    ASSERT_EQ(RunBinary({"setting", "set", "accounts_per_client_per_hour", "100000", "--db", db}).exitCode, 0);
    constexpr int kPlayers = 120;
    constexpr int kRounds = 6;
    std::vector<std::vector<int>> statuses(kPlayers);
    std::latch ready(kPlayers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i)
        threads.emplace_back([&, i] {
            Player player(balancerPort, "crowd-" + std::to_string(i));
            ready.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                const Answer answer = player.Post("/backend/login", R"({"titleId":"glyphfall","customId":"crowd-)" +
                                                                        std::to_string(i) + R"(","createAccount":true})");
                statuses[std::size_t(i)].push_back(answer.status);
            }
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kPlayers; ++i)
        for (int status : statuses[std::size_t(i)]) EXPECT_EQ(status, 200) << "player " << i;
}

// Whatever one process wrote, another honours at once: nothing lives in one process's memory.
// Stands in for a process that takes a request, commits it (by passing it to a real process)
// and dies before it answers: reads one request per connection, forwards it, closes unanswered.
class DiesAfterCommit {
public:
    DiesAfterCommit(int port, int realPort) : realPort_(realPort) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
        listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd_, 64) == 0;
        thread_ = std::thread([this] { Serve(); });
    }
    ~DiesAfterCommit() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    bool listening() const { return listening_; }
    int taken() const { return taken_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            std::size_t end = std::string::npos;
            while (end == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, std::size_t(n));
                end = request.find("\r\n\r\n");
            }
            if (end != std::string::npos) {
                std::istringstream line(request.substr(0, request.find("\r\n")));
                std::string method, target;
                line >> method >> target;
                httplib::Client real("127.0.0.1", realPort_);
                if (method == "GET") real.Get(target);
                else real.Post(target, request.substr(end + 4), "application/x-www-form-urlencoded");
                ++taken_;
            }
            close(client);  // committed, never answered
        }
    }

    int fd_ = -1;
    int realPort_;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> taken_{0};
    std::thread thread_;
};

TEST_F(ClusterTest, AGiftCodeAProcessTookIsNeverSentToAnotherAndStaysOutOfTheErrorLog) {
    constexpr int kCodes = 6;
    for (int i = 0; i < kCodes; ++i)
        ASSERT_EQ(RunBinary({"gift", "add", "SECRET-" + std::to_string(i), "--coins", "5", "--uses", "2", "--db", db})
                      .exitCode,
                  0);
    ASSERT_EQ(kill(pids[0], SIGKILL), 0);
    waitpid(pids[0], nullptr, WNOHANG);
    std::unique_ptr<DiesAfterCommit> dying;
    for (int attempt = 0; attempt < 50 && !(dying && dying->listening()); ++attempt) {
        dying.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        dying = std::make_unique<DiesAfterCommit>(ports[0], ports[1]);
    }
    ASSERT_TRUE(dying->listening());
    // Older game clients send a GET with the code in the query; ours a POST form.
    httplib::Client balancer("127.0.0.1", balancerPort);
    for (int i = 0; i < kCodes; ++i) {
        const std::string code = "SECRET-" + std::to_string(i);
        if (i % 2 == 0) balancer.Get("/account/gift.php?gid=" + code);
        else balancer.Post("/account/gift.php", "gid=" + code, "application/x-www-form-urlencoded");
    }
    EXPECT_GE(dying->taken(), 1) << "the balancer never chose the dying process";
    const std::string list = RunBinary({"gift", "list", "--db", db}).out;
    for (int i = 0; i < kCodes; ++i) {
        std::istringstream lines(list);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("SECRET-" + std::to_string(i) + " ") != std::string::npos) {
                EXPECT_NE(line.find(" 1/2"), std::string::npos) << "one request spent two uses: " << line;
            }
        }
    }
    std::ifstream in(folder / "set" / "nginx" / "error.log");
    const std::string errors((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(errors.find("SECRET-"), std::string::npos) << errors;
}

TEST_F(ClusterTest, WhatOneProcessKeepsEveryOtherProcessHonours) {
    auto at = [&](int process) { return Http(ports[std::size_t(process)]); };

    // A ticket from process 1 opens process 2.
    Player player(ports[0], "stateless");
    ASSERT_TRUE(player.Login());
    Player elsewhere(ports[1], "");
    elsewhere.ticket = player.ticket;
    EXPECT_EQ(elsewhere.Balance("CN"), 0);

    // An address named on 1, its code mailed by 2 and proven on 3 (the processes share the key
    // the codes are hashed with); then a second phone joins the account the same way.
    ASSERT_EQ(at(0).Get("/account/register.php?deviceid=phone-1&email=sara%40example.com&arabic=False").status, 200);
    ASSERT_EQ(at(0).PostForm("/account/saveuserdata.php?deviceid=phone-1", "data=%7B%22coins%22%3A5%7D").body, "done");
    for (const char* phone : {"phone-1", "phone-2"}) {
        ASSERT_EQ(at(1).Get("/account/login.php?deviceid=" + std::string(phone) + "&email=sara%40example.com&arabic=False").body,
                  "emailed");
        const std::string code = LoginCodeInMail(NewestMail());
        ASSERT_EQ(code.size(), 6u);
        EXPECT_EQ(at(2).Get("/account/login.php?deviceid=" + std::string(phone) + "&email=sara%40example.com&code=" + code +
                            "&arabic=False")
                      .body,
                  R"({"coins":5})");
    }

    // Gift-code guesses counted on one process hold the guesser back on the others.
    ASSERT_EQ(RunBinary({"setting", "set", "gift_failures_per_window", "2", "--db", db}).exitCode, 0);
    httplib::Headers guesser = {{"X-Real-IP", "198.51.100.20"}};
    auto guess = [&](int process) {
        httplib::Client client("127.0.0.1", ports[std::size_t(process)]);
        auto res = client.Get("/account/gift.php?gid=NOPE", guesser);
        return res ? res->status : 0;
    };
    EXPECT_EQ(guess(0), 200);
    EXPECT_EQ(guess(1), 200);
    EXPECT_EQ(guess(2), 429);

    // A setting changed while they run reaches every process.
    Player owner(ports[2], "stateless-owner");
    ASSERT_TRUE(owner.Login());
    ASSERT_EQ(RunBinary({"setting", "set", "referral_reward", "7", "--db", db}).exitCode, 0);
    const Answer redeemed = player.Post("/backend/function", R"({"name":"RedeemReferral","parameter":{"referralCode":")" +
                                                                  owner.id + R"("}})");
    ASSERT_EQ(redeemed.status, 200) << redeemed.body;
    EXPECT_EQ(owner.Balance("GM"), 7);
}

// A process killed by `kill I` stays a zombie until whoever adopted it reaps it; here the test
// adopts the set's processes and does not reap them, as a slow init would. `revive I` right after
// must still start it again.
TEST(ClusterScript, ReviveRightAfterKillStartsTheProcessAgain) {
    if (!fs::exists("/usr/sbin/nginx")) GTEST_SKIP() << "skipped: nginx is not installed";
    const fs::path folder = FreshFolder("cluster-revive");
    const std::string dir = (folder / "set").string();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto started = Script("cluster", {"start", "1", "--db", "sqlite", "--dir", dir, "--server", GLYPHFALL_SERVER_BINARY,
                                            "--workers", "1", "--threads", "2"});
    ASSERT_EQ(started.exitCode, 0) << started.out;
    auto pidOf = [&] {
        std::ifstream in(folder / "set" / "cluster.env");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("PIDS=", 0) == 0) return static_cast<pid_t>(std::atoi(line.c_str() + 5));
        return pid_t{0};
    };
    const pid_t first = pidOf();
    ASSERT_GT(first, 0);

    const auto killed = Script("cluster", {"kill", "1", "--dir", dir});
    EXPECT_EQ(killed.exitCode, 0) << killed.out;
    const auto revived = Script("cluster", {"revive", "1", "--dir", dir});
    EXPECT_EQ(revived.exitCode, 0) << revived.out;
    const pid_t second = pidOf();
    EXPECT_NE(second, first);
    const auto status = Script("cluster", {"status", "--dir", dir});
    EXPECT_EQ(status.exitCode, 0) << status.out;

    const auto stopped = Script("cluster", {"stop", "--dir", dir});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.out;
    // Reap what this test adopted, then stop adopting.
    for (int i = 0; i < 50; ++i) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace Tessary::Server::Testing
