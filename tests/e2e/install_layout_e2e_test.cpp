// The game outside its build tree: a copy of the real binary in a throw-away prefix, with the
// assets beside it, under the prefix's share/glyphfall, named by GLYPHFALL_ASSETS, or nowhere.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;

// What one shell command left behind. The exit code stays -1 when the shell could not be started
// or did not exit normally, so it never looks like a success.
struct Output {
    int exitCode = -1;
    std::string text;  // stdout and stderr together
};

// Wraps a string in single quotes, inside which the shell expands nothing. A quote in the string
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the command through the shell and blocks until its output ends. The appended 2>&1 binds to
// the last command of an && chain, which in Start is the game itself.
Output RunCommand(const std::string& command) {
    Output out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.text.append(buffer.data(), n);
    // pclose waits for the shell and returns a wait status, not an exit code: on Linux an exit
    // with 1 arrives as 256, hence the macros below.
    const int status = ::pclose(pipe);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

const fs::path kAssets = fs::path(GLYPHFALL_SOURCE_DIR) / "assets";

// Each test gets its own prefix holding only bin/glyphfall. The tests add assets, notices or tools
// around it, and Start runs that copy.
class InstallLayoutE2E : public ::testing::Test {
protected:
    fs::path prefix;
    fs::path binary;
    void SetUp() override {
        // The process id keeps test programs running side by side apart, the test name keeps the
        // tests of one program apart.
        prefix = fs::temp_directory_path() / ("glyphfall-prefix-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(prefix);
        fs::create_directories(prefix / "bin");
        binary = prefix / "bin" / "glyphfall";
        // A copy, not a link: the game finds its folder through the real path of its executable.
        fs::copy_file(GLYPHFALL_BINARY, binary);
    }
    void TearDown() override {
        // With an error code a failed removal does not throw out of the teardown. remove_all
        // deletes symbolic links without following them, so the source tree's assets linked into
        // the prefix survive.
        std::error_code ec;
        fs::remove_all(prefix, ec);
    }
    // An empty assetsVariable means the variable is unset, not set to nothing. arguments and
    // environment go into the shell line as they are, so the caller quotes them.
    Output Start(const std::string& assetsVariable, const std::string& arguments = "--headless --frames 1",
                 const std::string& environment = "") const {
        // The -u drops a value inherited from the shell that started the tests, which could
        // otherwise supply an assets folder.
        const std::string env = assetsVariable.empty() ? "env -u GLYPHFALL_ASSETS"
                                                        : "env GLYPHFALL_ASSETS=" + Quote(assetsVariable);
        // From another folder, so nothing is found relative to the working directory.
        return RunCommand("cd / && " + env + " " + environment + " " + Quote(binary.string()) + " " + arguments +
                          " --data-dir " + Quote((prefix / "data").string()));
    }
};

TEST_F(InstallLayoutE2E, AssetsAreSearchedBesideThenUnderThePrefixThenInTheVariable) {
    struct Case {
        const char* name;
        bool beside, besideEmpty, underPrefix, variable;
        const char* expected;  // relative to the prefix, or "$" for the variable's folder
    };
    const fs::path elsewhere = prefix / "elsewhere";
    fs::create_directory_symlink(kAssets, elsewhere);
    for (const Case c : {Case{"prefix only", false, false, true, false, "share/glyphfall"},
                         Case{"variable only", false, false, false, true, "$"},
                         Case{"all three", true, false, true, true, "bin/assets"},
                         Case{"prefix before variable", false, false, true, true, "share/glyphfall"},
                         Case{"empty folder beside is passed over", false, true, true, false, "share/glyphfall"}}) {
        SCOPED_TRACE(c.name);
        // Both places are cleared before each case, so a link from the case before cannot decide
        // this one.
        fs::remove_all(prefix / "bin" / "assets");
        fs::remove_all(prefix / "share");
        if (c.beside) fs::create_directory_symlink(kAssets, prefix / "bin" / "assets");
        // The folder exists but holds nothing except an empty fonts folder, so finding a directory
        // there must not be enough to choose it.
        if (c.besideEmpty) fs::create_directories(prefix / "bin" / "assets" / "fonts");
        if (c.underPrefix) {
            fs::create_directories(prefix / "share");
            fs::create_directory_symlink(kAssets, prefix / "share" / "glyphfall");
        }
        const Output out = Start(c.variable ? elsewhere.string() : "");
        EXPECT_EQ(out.exitCode, 0) << out.text;
        const fs::path expected = std::string(c.expected) == "$" ? elsewhere : prefix / c.expected;
        // The path is expected as the link's own, not the target's, and the newline after it rules
        // out a longer path that merely starts the same.
        EXPECT_NE(out.text.find("[App] Assets folder: " + expected.string() + "\n"), std::string::npos) << out.text;
    }
}

TEST_F(InstallLayoutE2E, NoAssetsAnywhereIsOneLineNamingEachPlaceAndExitOne) {
    const Output out = Start((prefix / "missing").string());
    EXPECT_EQ(out.exitCode, 1);
    // rfind from position 0 is a starts-with test. As an ASSERT it also stops on empty output,
    // where size() - 1 below would wrap around.
    ASSERT_EQ(out.text.rfind("glyphfall: no assets folder", 0), 0u) << out.text;
    // The first newline being the last character means exactly one line was printed.
    EXPECT_EQ(out.text.find('\n'), out.text.size() - 1) << "more than one line:\n" << out.text;
    for (const fs::path& place : {prefix / "bin" / "assets", prefix / "share" / "glyphfall", prefix / "missing"})
        EXPECT_NE(out.text.find(place.string()), std::string::npos) << place << " not named in: " << out.text;

    const Output unset = Start("");
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_NE(unset.text.find("$GLYPHFALL_ASSETS (not set)"), std::string::npos) << unset.text;
}

TEST_F(InstallLayoutE2E, CreditLineOpensTheInstalledNotices) {
    fs::create_directories(prefix / "share" / "doc" / "glyphfall");
    fs::create_directory_symlink(kAssets, prefix / "share" / "glyphfall");
    const fs::path notices = prefix / "share" / "doc" / "glyphfall" / "THIRD_PARTY.md";
    fs::copy_file(fs::path(GLYPHFALL_SOURCE_DIR) / "THIRD_PARTY.md", notices);
    // The system opener is replaced by one that writes down what it was asked to open.
    fs::create_directories(prefix / "opener");
    const fs::path opened = prefix / "opener" / "opened";
    // The script appends, so a second opening would add a line and fail the exact comparison at
    // the end.
    std::ofstream(prefix / "opener" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << Quote(opened.string())
                                                  << "\n";
    // A file written through a stream has no execute permission, and the shell's PATH search needs
    // it.
    fs::permissions(prefix / "opener" / "xdg-open", fs::perms::owner_all);
    std::ofstream(prefix / "script.txt") << "wait 3.5\npress SettingsButton\nwait 1\npress Credits\nwait 1\nquit\n";

    // These arguments replace the default ones, so the game runs until the script's quit instead
    // of stopping after one frame. The opener's folder comes first in PATH, and the shell expands
    // the old PATH behind it.
    const Output out = Start("", "--script " + Quote((prefix / "script.txt").string()),
                             "PATH=" + Quote((prefix / "opener").string()) + ":\"$PATH\"");
    EXPECT_EQ(out.exitCode, 0) << out.text;
    // The opener runs on its own and may still be starting when the game has quit.
    for (int i = 0; i < 250 && !fs::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After 250 waits of 20 ms, about five seconds, a file that never came leaves this empty and
    // the comparison fails.
    std::stringstream seen;
    seen << std::ifstream(opened).rdbuf();
    EXPECT_EQ(seen.str(), "file://" + notices.string() + "\n") << out.text;
}

// The whole output must match, so an extra log line fails too. The commit is 7 to 40 hex digits,
// with -dirty allowed after them, or the word unknown: (commit 1a2b3c4-dirty) passes, (commit
// 1a2b) does not.
TEST(VersionE2E, GameAndServerPrintTheProjectVersion) {
    for (const auto& [binary, name] : {std::pair{GLYPHFALL_BINARY, "glyphfall"}, {GLYPHFALL_SERVER_BINARY, "glyphfall-server"}}) {
        const Output out = RunCommand(Quote(binary) + " --version");
        EXPECT_EQ(out.exitCode, 0) << name;
        // Two builds of one version are told apart by the commit.
        EXPECT_TRUE(std::regex_match(out.text, std::regex(std::string(name) + " " GLYPHFALL_VERSION
                                                           R"( \(commit ([0-9a-f]{7,40}(-dirty)?|unknown)\)\n)")))
            << out.text;
    }
}

}  // namespace
}  // namespace Tessary::Testing
