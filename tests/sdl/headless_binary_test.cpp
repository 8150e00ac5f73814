// Runs the built game binary, which sits at the top of the build folder beside tests/.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/sdl/sdl_handles.h"

namespace Tessary {
namespace {

namespace fs = std::filesystem;

// Follows the link to the running test program and goes up two folders, from build/tests/name to
// build. If the link can't be read the path is empty, which SetUp treats as not built.
fs::path GameBinary() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path().parent_path() / "glyphfall";
}

struct Result {
    // Stays -1 if the command could not be started or did not exit normally.
    int code = -1;
    std::string output;
};

Result RunCommand(const std::string& command) {
    Result r;
    // Error output is merged in, so messages printed there can be searched too.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class HeadlessBinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        binary = GameBinary();
        if (!fs::exists(binary)) GTEST_SKIP() << "the game binary is not built: " << binary;
        // The process id keeps test programs running at the same time out of each other's folders.
        folder = fs::temp_directory_path() / ("glyphfall-headless-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string Command(const std::string& args) const {
        // A data folder of its own keeps the run away from real saves; the quotes allow spaces in
        // paths.
        return "'" + binary.string() + "' --data-dir '" + (folder / "data").string() + "' " + args;
    }
    fs::path binary, folder;
};

TEST_F(HeadlessBinaryTest, WritesTheLastFrameAsPng) {
    const fs::path shot = folder / "out.png";
    const Result r = RunCommand(Command("--headless --frames 5 --screenshot '" + shot.string() + "'"));
    ASSERT_EQ(r.code, 0) << r.output;
    SurfacePtr image(IMG_Load(shot.string().c_str()));
    ASSERT_TRUE(image) << IMG_GetError();
    EXPECT_EQ(image->w, 1080);
    EXPECT_EQ(image->h, 1920);
}

TEST_F(HeadlessBinaryTest, UnwritableScreenshotFails) {
    const Result r = RunCommand(Command("--headless --frames 1 --screenshot '" + (folder / "no/such/dir/x.png").string() + "'"));
    EXPECT_EQ(r.code, 1) << r.output;
}

TEST_F(HeadlessBinaryTest, WithoutDisplayItAsksForHeadless) {
    // Removes the display variables for this command alone, so the result is the same on a desktop
    // as on a server.
    const Result r = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + Command("--frames 1"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace Tessary
