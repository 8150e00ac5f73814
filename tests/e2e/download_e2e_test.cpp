// Levels beyond the built-in twenty, downloaded from the real content host over loopback and
// played by the real game binary.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <zlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/game_runner.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kContent = fs::path(GLYPHFALL_SOURCE_DIR) / "content";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Tail(const std::string& text, size_t n = 3000) {
    return text.size() <= n ? text : "..." + text.substr(text.size() - n);
}

// glyphfall-server over one content folder on a free port. The destructor stops it; should this
// test process die first, the kernel stops it (PR_SET_PDEATHSIG).
class ContentServer {
public:
    ContentServer(const fs::path& content, fs::path log) : log_(std::move(log)) {
        const std::string binary = GLYPHFALL_SERVER_BINARY;
        const std::string folder = content.string();
        const std::string logPath = log_.string();
        std::vector<const char*> argv = {binary.c_str(), "--content", folder.c_str(), "--port", "0", nullptr};
        int out[2];
        if (::pipe(out) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(out[1], STDOUT_FILENO);
            const int err = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(binary.c_str(), const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        ::close(out[1]);
        stdout_ = out[0];
        if (pid_ < 0) return;

        // The address comes on the first line once the socket is bound; a sanitizer build
        // takes a moment to start.
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
            if (n <= 0) break;  // the server exited
            text.append(buffer, static_cast<size_t>(n));
        }
        std::smatch match;
        if (std::regex_search(text, match, std::regex(R"(listening on (http://127\.0\.0\.1:[0-9]+/))")))
            base_ = match[1];
    }

    ~ContentServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            bool reaped = false;
            for (int i = 0; i < 100 && !reaped; ++i) {
                reaped = ::waitpid(pid_, &status, WNOHANG) == pid_;
                if (!reaped) std::this_thread::sleep_for(50ms);
            }
            if (!reaped) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
        if (stdout_ >= 0) ::close(stdout_);
    }

    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    const std::string& base() const { return base_; }  // "http://127.0.0.1:PORT/", empty on failure
    std::string Log() const { return ReadText(log_); }

    // Requests answered with `status` for `path`, from the server's one-line-per-request log.
    int Count(const std::string& path, int status) const {
        const std::string needle = " GET " + path + " " + std::to_string(status) + " ";
        const std::string log = Log();
        int count = 0;
        for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
        return count;
    }

    std::vector<std::string> GameArgs() const {
        std::vector<std::string> args = {"--set", "content_url=" + base_ + "arpic/",
                                         "--set", "level_count_url=" + base_ + "arorvalen.json",
                                         "--set", "probe_url=" + base_ + "arorvalen.json"};
#ifdef GLYPHFALL_DEV_BUILD
        args.insert(args.end(), {"--set", "dev.start_on_level=21"});
#endif
        return args;
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string base_;
};

// A downloaded level is on the game screen with its board, or the no-connection popup is up.
// Downloads take real time, which headless frames outrun: these wait on the game's state.
std::string AwaitLevel(int level) { return "await level " + std::to_string(level) + " 60\nawait board 60\n"; }
constexpr const char* kAwaitNoConnection = "await popup internet_checker 60\n";

// From the main screen to level `target`, up to `arrival`: the development start level where the
// build honours it (the caller's GameArgs set it), otherwise by solving the levels before it.
std::string ToLevel(int target, const std::string& arrival) {
    std::string script = "await screen main\n" + kWelcomed + "await catalogue 60\n";
    script += "press playButton\n";
#ifndef GLYPHFALL_DEV_BUILD
    for (int level = 1; level < target; ++level)
        script += AwaitLevel(level) + "solve\nawait last_completed " + std::to_string(level) +
                  "\nwait 1\npress NextLevelButton\n";
#else
    (void)target;
#endif
    return script + arrival + "state\n";
}

std::string ToLevel21(const std::string& arrival = AwaitLevel(21)) { return ToLevel(21, arrival); }

// The words of a content-host words file, in file order: the text after "***" on each line.
std::vector<std::string> WordsOf(const fs::path& file) {
    std::vector<std::string> words;
    std::istringstream text(ReadText(file));
    for (std::string line; std::getline(text, line, '\r');) {
        const auto stars = line.find("***");
        if (stars == std::string::npos) continue;
        std::string word = line.substr(stars + 3);
        word.erase(0, word.find_first_not_of(" \t"));
        word.erase(word.find_last_not_of(" \t") + 1);
        words.push_back(word);
    }
    return words;
}

std::vector<std::string> Strings(const JsonValue& list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.Size(); ++i) out.push_back(list[i].AsString());
    return out;
}

// The `state` objects of a run, in order.
std::vector<const JsonValue*> States(const GameRun& run) {
    std::vector<const JsonValue*> states;
    for (const auto& line : run.lines)
        if (line["state"].IsObject()) states.push_back(&line["state"]);
    return states;
}

std::string Explain(const GameRun& run, const ContentServer& server) {
    return "exit " + std::to_string(run.exitCode) + (run.timedOut ? " (time limit)" : "") + "\nscript output:\n" +
           Tail(run.stdoutText) + "\ngame log:\n" + Tail(ReadText(run.logFile)) + "\nserver log:\n" +
           Tail(server.Log());
}

TEST(DownloadedLevels, Level21WordsComeFromTheContentHostAndTheLevelPlaysThrough) {
    GameRunner runner;
    runner.SetTimeLimit(240s);
    ContentServer server(kContent, runner.dataDir() / "server.log");
    ASSERT_FALSE(server.base().empty()) << "the content host printed no address\n" << server.Log();

    const std::string script =
        ToLevel21() + "solve\nawait last_completed 21\nwait 1\nstate\n" + "press NextLevelButton\n" + AwaitLevel(22) +
        "state\n";
    const GameRun run = runner.Run(script, server.GameArgs());
    ASSERT_EQ(run.exitCode, 0) << Explain(run, server);
    const auto states = States(run);
    ASSERT_EQ(states.size(), 3u) << Explain(run, server);

    const auto words21 = WordsOf(kContent / "arpic" / "21.png");
    ASSERT_FALSE(words21.empty());
    const JsonValue& started = *states[0];
    EXPECT_EQ(started["screen"].AsString(), "game") << Explain(run, server);
    EXPECT_EQ(started["level"].AsInt(), 21) << Explain(run, server);
    EXPECT_EQ(Strings(started["level_words"]), words21);
    EXPECT_FALSE(started["board"].Size() == 0) << "level 21 has no board";
    EXPECT_EQ(server.Count("/arorvalen.json", 200), 1) << server.Log();
    EXPECT_EQ(server.Count("/arpic/21.png", 200), 1) << "level 21's words should be fetched once\n" << server.Log();

    const JsonValue& solved = *states[1];
    EXPECT_EQ(solved["last_completed"].AsInt(), 21) << Explain(run, server);

    // The level-complete overlay leads on to the next downloaded level.
    const JsonValue& next = *states[2];
    EXPECT_EQ(next["screen"].AsString(), "game") << Explain(run, server);
    EXPECT_EQ(next["level"].AsInt(), 22) << Explain(run, server);
    EXPECT_EQ(Strings(next["level_words"]), WordsOf(kContent / "arpic" / "22.png"));
    EXPECT_EQ(server.Count("/arpic/22.png", 200), 1) << server.Log();
}

TEST(DownloadedLevels, MissingWordsFileKeepsThePlayerOffTheLevelUntilTheHostHasIt) {
    GameRunner runner;
    runner.SetTimeLimit(240s);
    // A host that knows the level count and has level 21's picture but not yet its words (the
    // main screen's picture of level 21 loads; only the level start fails).
    const fs::path content = runner.dataDir() / "content";
    fs::create_directories(content / "arpic");
    fs::copy_file(kContent / "arorvalen.json", content / "arorvalen.json");
    fs::copy_file(kContent / "arpic" / "21.jpg", content / "arpic" / "21.jpg");
    ContentServer server(content, runner.dataDir() / "server.log");
    ASSERT_FALSE(server.base().empty()) << "the content host printed no address\n" << server.Log();

    // okButton is the no-connection popup's retry: it can only be pressed while that popup is up.
    // The retry probes with the popup open and the spinner up, closes the popup and tries the
    // level again, which opens it again.
    const GameRun offline = runner.Run(ToLevel21(kAwaitNoConnection) + "press okButton\nstate\n" +
                                           "await no-popup internet_checker 60\n" + kAwaitNoConnection + "state\n",
                                       server.GameArgs());
    ASSERT_EQ(offline.exitCode, 0) << Explain(offline, server);
    const auto states = States(offline);
    ASSERT_EQ(states.size(), 3u) << Explain(offline, server);
    EXPECT_EQ(Strings((*states[1])["popups"]), std::vector<std::string>{"internet_checker"}) << Explain(offline, server);
    EXPECT_TRUE((*states[1])["busy"].AsBool(false)) << Explain(offline, server);
    EXPECT_EQ(Strings((*states[2])["popups"]), std::vector<std::string>{"internet_checker"}) << Explain(offline, server);
    EXPECT_FALSE((*states[2])["busy"].AsBool(true)) << "the spinner must not cover the popup\n" << Explain(offline, server);
    // Level 21 never starts: from the main screen (the development start level) the player stays
    // there; from level 20's complete overlay (solving the way there) they stay on level 20.
    for (const JsonValue* state : States(offline)) {
        EXPECT_NE((*state)["level"].AsInt(0), 21) << Explain(offline, server);
#ifdef GLYPHFALL_DEV_BUILD
        EXPECT_NE((*state)["screen"].AsString(), "game") << Explain(offline, server);
#endif
        EXPECT_EQ((*state)["last_completed"].AsInt(), 20);
    }
    // The first attempt and the retry each asked for the file.
    EXPECT_EQ(server.Count("/arpic/21.png", 404), 2) << Explain(offline, server);

    // Once the host has the files, the same player gets the level: the failure was not kept.
    fs::copy_file(kContent / "arpic" / "21.png", content / "arpic" / "21.png");
    const GameRun online =
        runner.Run("await screen main\n" + kWelcomed + "await catalogue 60\npress playButton\n" + AwaitLevel(21) + "state\n", server.GameArgs());
    ASSERT_EQ(online.exitCode, 0) << Explain(online, server);
    const JsonValue& state = online.LastState();
    EXPECT_EQ(state["screen"].AsString(), "game") << Explain(online, server);
    EXPECT_EQ(state["level"].AsInt(), 21) << Explain(online, server);
    EXPECT_EQ(Strings(state["level_words"]), WordsOf(kContent / "arpic" / "21.png"));
}

// A real PNG of 20000 x 20000 grey pixels, all black: under 400 KB on the wire, 1.6 GB once decoded.
std::string PictureBomb() {
    constexpr std::uint32_t side = 20000;
    auto chunk = [](const char* type, const std::string& data) {
        std::string out;
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 255);
        const std::string body = type + data;
        out += body;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 255);
        return out;
    };
    std::string header;
    for (int i = 0; i < 2; ++i)
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((side >> shift) & 255);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace

    z_stream z{};
    deflateInit(&z, 9);
    const std::string row(side + 1, '\0');  // filter byte, then the row
    std::string idat;
    std::string out(1 << 16, '\0');
    for (std::uint32_t y = 0; y <= side; ++y) {
        const bool last = y == side;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(last ? "" : row.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", "");
}

TEST(DownloadedLevels, APictureBombLeavesTheGameRunningOnTheNoConnectionPath) {
    GameRunner runner;
    runner.SetTimeLimit(240s);
    const fs::path content = runner.dataDir() / "content";
    fs::create_directories(content / "arpic");
    fs::copy_file(kContent / "arorvalen.json", content / "arorvalen.json");
    fs::copy_file(kContent / "arpic" / "21.png", content / "arpic" / "21.png");
    const std::string bomb = PictureBomb();
    ASSERT_LT(bomb.size(), 500'000u);
    std::ofstream(content / "arpic" / "21.jpg", std::ios::binary) << bomb;
    ContentServer server(content, runner.dataDir() / "server.log");
    ASSERT_FALSE(server.base().empty()) << "the content host printed no address\n" << server.Log();

    const GameRun run = runner.Run(ToLevel21() + "wait 1\nstate\n", server.GameArgs());
    ASSERT_EQ(run.exitCode, 0) << Explain(run, server);
    EXPECT_GE(server.Count("/arpic/21.jpg", 200), 1) << server.Log();
    const JsonValue& state = run.LastState();
    EXPECT_EQ(state["screen"].AsString(), "game") << Explain(run, server);
    EXPECT_EQ(state["level"].AsInt(), 21) << Explain(run, server);
    const std::string log = ReadText(run.logFile);
    EXPECT_NE(log.find("20000x20000 is larger than 4096x4096"), std::string::npos) << Explain(run, server);
    EXPECT_NE(log.find("The picture of level 21 could not be downloaded"), std::string::npos) << Explain(run, server);
}

TEST(DownloadedLevels, AfterTheLastLevelTheEndGamePopupLeadsHome) {
    GameRunner runner;
    runner.SetTimeLimit(240s);
    // The host says there are 20 levels: the built-in ones are all there is.
    const fs::path content = runner.dataDir() / "content";
    fs::create_directories(content / "arpic");
    std::ofstream(content / "arorvalen.json", std::ios::binary) << R"({"count":20})";
    ContentServer server(content, runner.dataDir() / "server.log");
    ASSERT_FALSE(server.base().empty()) << "the content host printed no address\n" << server.Log();
    std::vector<std::string> args = server.GameArgs();
#ifdef GLYPHFALL_DEV_BUILD
    args.insert(args.end(), {"--set", "dev.start_on_level=20"});
#endif

    // okButton is the end_game popup's one button while it is the only popup up.
    const GameRun run = runner.Run(ToLevel(20, AwaitLevel(20)) + "solve\nawait popup end_game 30\nstate\n" +
                                       "press okButton\nawait screen main 20\nstate\n",
                                   args);
    ASSERT_EQ(run.exitCode, 0) << Explain(run, server);
    const auto states = States(run);
    ASSERT_EQ(states.size(), 3u) << Explain(run, server);
    EXPECT_EQ((*states[0])["level"].AsInt(), 20) << Explain(run, server);
    EXPECT_EQ((*states[1])["last_completed"].AsInt(), 20) << Explain(run, server);
    EXPECT_EQ(Strings((*states[1])["popups"]), std::vector<std::string>{"end_game"}) << Explain(run, server);
    EXPECT_EQ((*states[2])["screen"].AsString(), "main") << Explain(run, server);
    EXPECT_TRUE((*states[2])["popups"].Items().empty()) << Explain(run, server);
}

}  // namespace
}  // namespace Tessary::Testing
