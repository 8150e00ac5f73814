// The game outside its build tree: a copy of the real binary in a throw-away prefix, with the
// assets beside it, under the prefix's share/glyphfall, named by GLYPHFALL_ASSETS, or nowhere.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;

struct Output {
    int exitCode = -1;
    std::string text;  // stdout and stderr together
};

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Output RunCommand(const std::string& command) {
    Output out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.text.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

const fs::path kAssets = fs::path(GLYPHFALL_SOURCE_DIR) / "assets";

class InstallLayoutE2E : public ::testing::Test {
protected:
    fs::path prefix;
    fs::path binary;
    void SetUp() override {
        prefix = fs::temp_directory_path() / ("glyphfall-prefix-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(prefix);
        fs::create_directories(prefix / "bin");
        binary = prefix / "bin" / "glyphfall";
        // A copy, not a link: the game finds its folder through the real path of its executable.
        fs::copy_file(GLYPHFALL_BINARY, binary);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(prefix, ec);
    }
    Output Start(const std::string& assetsVariable) const {
        const std::string env = assetsVariable.empty() ? "env -u GLYPHFALL_ASSETS"
                                                        : "env GLYPHFALL_ASSETS=" + Quote(assetsVariable);
        // From another folder, so nothing is found relative to the working directory.
        return RunCommand("cd / && " + env + " " + Quote(binary.string()) + " --headless --frames 1 --data-dir " +
                   Quote((prefix / "data").string()));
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
        fs::remove_all(prefix / "bin" / "assets");
        fs::remove_all(prefix / "share");
        if (c.beside) fs::create_directory_symlink(kAssets, prefix / "bin" / "assets");
        if (c.besideEmpty) fs::create_directories(prefix / "bin" / "assets" / "fonts");
        if (c.underPrefix) {
            fs::create_directories(prefix / "share");
            fs::create_directory_symlink(kAssets, prefix / "share" / "glyphfall");
        }
        const Output out = Start(c.variable ? elsewhere.string() : "");
        EXPECT_EQ(out.exitCode, 0) << out.text;
        const fs::path expected = std::string(c.expected) == "$" ? elsewhere : prefix / c.expected;
        EXPECT_NE(out.text.find("[App] Assets folder: " + expected.string() + "\n"), std::string::npos) << out.text;
    }
}

TEST_F(InstallLayoutE2E, NoAssetsAnywhereIsOneLineNamingEachPlaceAndExitOne) {
    const Output out = Start((prefix / "missing").string());
    EXPECT_EQ(out.exitCode, 1);
    ASSERT_EQ(out.text.rfind("glyphfall: no assets folder", 0), 0u) << out.text;
    EXPECT_EQ(out.text.find('\n'), out.text.size() - 1) << "more than one line:\n" << out.text;
    for (const fs::path& place : {prefix / "bin" / "assets", prefix / "share" / "glyphfall", prefix / "missing"})
        EXPECT_NE(out.text.find(place.string()), std::string::npos) << place << " not named in: " << out.text;

    const Output unset = Start("");
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_NE(unset.text.find("$GLYPHFALL_ASSETS (not set)"), std::string::npos) << unset.text;
}

TEST(VersionE2E, GameAndServerPrintTheProjectVersion) {
    for (const auto& [binary, name] : {std::pair{GLYPHFALL_BINARY, "glyphfall"}, {GLYPHFALL_SERVER_BINARY, "glyphfall-server"}}) {
        const Output out = RunCommand(Quote(binary) + " --version");
        EXPECT_EQ(out.exitCode, 0) << name;
        EXPECT_EQ(out.text, std::string(name) + " " GLYPHFALL_VERSION "\n");
    }
}

}  // namespace
}  // namespace Tessary::Testing
