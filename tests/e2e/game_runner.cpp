/*
 * Turns a script into one shell command that runs the game under a time limit, then turns its
 * output into a GameRun. Runs of one GameRunner get numbered script and log files but share the
 * same data directory, so saved progress passes from one Run to the next.
 */
#include "e2e/game_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace Tessary::Testing {
namespace fs = std::filesystem;

namespace {
// A single quote cannot be escaped inside single quotes, so it closes, adds \' and reopens: it's
// becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}
}  // namespace

// The reference points into lines, so the GameRun must outlive it.
const JsonValue& GameRun::LastState() const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if ((*it)["state"].IsObject()) return (*it)["state"];
    return JsonValue::NullNode();
}

GameRunner::GameRunner() {
    // Null outside a running test, so a GameRunner can only be built inside one or as a fixture
    // member.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = TempFolder(std::string("e2e-") + info->test_suite_name() + "-" + info->name());
    dataDir_ = folder_.path();
}

GameRunner::~GameRunner() = default;

GameRun GameRunner::Run(const std::string& script, const std::vector<std::string>& extraArgs) {
    const fs::path scriptFile = dataDir_ / ("script-" + std::to_string(++runs_) + ".txt");
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before the game starts.
    std::ofstream(scriptFile) << script;
    GameRun run;
    run.logFile = dataDir_ / ("log-" + std::to_string(runs_) + ".txt");
    // The game never reaches the desktop's own session: no session bus and a runtime folder of
    // its own, so no run schedules reminders with the user's service manager.
    const fs::path runtime = dataDir_ / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // timeout(1) sends TERM at the limit and KILL a few seconds later if the game ignores it.
    std::string command = "env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" + ShellQuote(runtime.string()) + " ";
    // env looks up timeout with the PATH given here, so a replaced PATH must still contain the
    // system's folders.
    for (const auto& [name, value] : environment_) command += name + "=" + ShellQuote(value) + " ";
    command += "timeout --kill-after=5 " + std::to_string(timeLimit_.count()) + " " + ShellQuote(GLYPHFALL_BINARY) +
               " --script " + ShellQuote(scriptFile.string()) + " --data-dir " + ShellQuote((dataDir_ / "data").string());
    for (const auto& a : extraArgs) command += " " + ShellQuote(a);
    command += " 2>" + ShellQuote(run.logFile.string());

    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.stdoutText.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // timeout(1) returns 124 after stopping the game at the limit, and 137 (128 + signal 9) when
    // KILL was needed.
    run.timedOut = run.exitCode == 124 || run.exitCode == 137;
    std::istringstream lines(run.stdoutText);
    for (std::string line; std::getline(lines, line);) {
        auto parsed = JsonReader::Parse(line);
        // Output that is not JSON is left out of lines and their indexes, but stays in stdoutText.
        if (parsed.document) run.lines.push_back(std::move(*parsed.document));
    }
    return run;
}

}  // namespace Tessary::Testing
