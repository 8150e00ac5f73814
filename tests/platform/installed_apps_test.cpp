// Whether another app is installed on the desktop, and what a share hands to the desktop.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/device/device_services.h"
#include "support/temp_folder.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;

// An id needs at least two parts joined by dots. Each part starts with an ASCII letter and
// continues with letters, digits, '_' or '-', and the whole is at most 255 characters: "com." plus
// 251 letters is exactly 255 and passes, one more fails. The strictness matters because the id
// becomes part of a file path.
TEST(PackageIdTest, OnlyReverseDnsNamesAreIds) {
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"com.tessary.glyphfall", true},
        {"org.example.app_2", true},
        {"io.github.some-app.Viewer", true},
        {"com", false},                      // one part
        {"", false},
        {"../../etc/passwd", false},
        {"com..example", false},
        {".com.example", false},
        {"com.example.", false},
        {"com/example.app", false},
        {"com.example.app;rm", false},
        {"com.example app", false},
        {"com.1example", false},             // a part starts with a letter
        {"com.exämple", false},
        {"com.example\n.app", false},
        {"com." + std::string(252, 'a'), false},  // 256 characters
        {"com." + std::string(251, 'a'), true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPackageId(c.id), c.valid) << c.id;
}

// Builds a fake home and system tree in a temporary folder and passes the lookup a map in place of
// the real environment, so apps installed on the machine running the tests cannot affect the
// result.
class DesktopAppsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = TempFolder("desktop-apps");
        env["HOME"] = (folder.path() / "home").string();
        // A colon-separated list with two folders; one of the cases below puts its file in the
        // second, so the search has to go past the first.
        env["XDG_DATA_DIRS"] = (folder.path() / "usr/local/share").string() + ":" + (folder.path() / "usr/share").string();
        env["FLATPAK_SYSTEM_DIR"] = (folder.path() / "var/lib/flatpak").string();
    }

    // Writes the same text for every case, Flatpak metadata included, so the tests rest on a file
    // being present at the right path. Missing parent folders are created first.
    static void Touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=Test\n";
    }

    bool Installed(const std::string& id) {
        // Behaves like getenv: nullptr for a variable that is not set, which differs from an empty
        // value. The returned pointer refers into env and stays valid while that item is
        // unchanged.
        return DesktopAppInstalled(id, [this](const char* name) -> const char* {
            const auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        });
    }

    TempFolder folder;
    std::map<std::string, std::string> env;
};

TEST_F(DesktopAppsTest, AnAppCountsWhereverTheDesktopKeepsIt) {
    const fs::path root = folder.path();
    const struct {
        const char* where;
        fs::path file;
        bool withDataHome;
    } cases[] = {
        {"XDG_DATA_HOME", root / "data/applications/com.example.one.desktop", true},
        {"~/.local/share without XDG_DATA_HOME", root / "home/.local/share/applications/com.example.one.desktop", false},
        {"the second of XDG_DATA_DIRS", root / "usr/share/applications/com.example.one.desktop", true},
        {"a user Flatpak", root / "data/flatpak/app/com.example.one/current/active/metadata", true},
        {"a system Flatpak", root / "var/lib/flatpak/app/com.example.one/current/active/metadata", true},
    };
    for (const auto& c : cases) {
        // Empties all the places searched, so a hit can come only from this case's own file.
        // remove_all does not fail on a folder that is not there.
        fs::remove_all(root / "data");
        fs::remove_all(root / "home");
        fs::remove_all(root / "usr");
        fs::remove_all(root / "var");
        if (c.withDataHome) env["XDG_DATA_HOME"] = (root / "data").string();
        else env.erase("XDG_DATA_HOME");
        // Checked before the file exists as well as after, which proves that this one file makes
        // the difference.
        EXPECT_FALSE(Installed("com.example.one")) << c.where;
        Touch(c.file);
        EXPECT_TRUE(Installed("com.example.one")) << c.where;
        EXPECT_FALSE(Installed("com.example.other")) << c.where;
    }
}

TEST_F(DesktopAppsTest, NamesThatAreNotIdsAreNeverLookedUp) {
    // A file where a path built from the name would lead.
    env["XDG_DATA_HOME"] = (folder.path() / "data").string();
    // "../secret" looked up under data/applications would lead to this file, so a plain path join
    // would find it. The file for "x" exists too, but a name with one part is not an id.
    Touch(folder.path() / "data/secret.desktop");
    Touch(folder.path() / "data/applications/x.desktop");
    EXPECT_FALSE(Installed("../secret"));
    EXPECT_FALSE(Installed("applications/../secret"));
    EXPECT_FALSE(Installed("x"));
}

TEST_F(DesktopAppsTest, RelativeFoldersInTheEnvironmentAreIgnored) {
    // Relative to wherever the game runs: the test's own folder here.
    const fs::path before = fs::current_path();
    // The working folder is shared by the whole process. It is changed so that "rel" really leads
    // to a matching file, and it is restored before the result is checked, so a failure cannot
    // leave later tests in the wrong folder.
    fs::current_path(folder.path());
    Touch(folder.path() / "rel/applications/com.example.one.desktop");
    env["XDG_DATA_HOME"] = "rel";
    env["XDG_DATA_DIRS"] = "rel";
    const bool found = Installed("com.example.one");
    fs::current_path(before);
    EXPECT_FALSE(found);
}

TEST(DesktopShareTest, ATextGoesToTheClipboardAndEveryShareIsKept) {
    DesktopDeviceServices device;
    DeviceServices::ShareIntent text;
    text.type = "text/plain";
    text.text = "play with me\nhttps://example.org";
    EXPECT_TRUE(device.Share(text));
    EXPECT_EQ(device.GetClipboardText(), text.text);

    DeviceServices::ShareIntent picture;
    picture.type = "image/png";
    picture.stream = "/tmp/shot.png";
    // A share that finds no taker returns false but is still recorded, and the text already on the
    // clipboard stays.
    EXPECT_FALSE(device.Share(picture));  // nothing on the desktop takes it
    EXPECT_EQ(device.GetClipboardText(), text.text);
    // Stops the test here if the count is wrong, since the next line reads the second element.
    ASSERT_EQ(device.Shares().size(), 2u);
    EXPECT_EQ(device.Shares()[1].stream, fs::path("/tmp/shot.png"));
}

}  // namespace
}  // namespace Tessary::Testing
