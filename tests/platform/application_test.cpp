/*
 * Covers the device id kept in the data folder, pause and focus notices to components, the
 * addresses that may be handed to the system, and where the third-party notices are looked for.
 * The data path, the assets path and the installed device services are shared by the whole
 * process. The fixture therefore puts back the data path and takes out the services, while the
 * notices test restores the assets path itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/device/application.h"
#include "platform/device/device_services.h"
#include "platform/engine/engine.h"
#include "support/engine_fixture.h"
#include "support/fake_device_services.h"

namespace Tessary {
namespace {

namespace fs = std::filesystem;
using Testing::EngineTest;

class ApplicationTest : public EngineTest {
protected:
    fs::path folder;
    fs::path previous;
    void SetUp() override {
        EngineTest::SetUp();
        previous = Application::persistentDataPath();
        // The process id and test name keep parallel runs and neighbouring tests apart; the
        // removal below clears what an earlier run with the same id may have left.
        folder = fs::temp_directory_path() / ("glyphfall-app-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
    }
    void TearDown() override {
        // Restored before the folder is deleted, so the application is not left pointing at a path
        // that is gone.
        Application::SetPersistentDataPath(previous);
        fs::remove_all(folder);
        DeviceServices::Install(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(ApplicationTest, DeviceIdIsMadeOnceAndKept) {
    // Neither nested level exists yet, so this also covers a data path whose parents are missing.
    ASSERT_TRUE(Application::SetPersistentDataPath(folder / "nested" / "data"));
    const std::string id = Application::DeviceId();
    EXPECT_EQ(id.size(), 32u);
    // A new run reads the same id back from the data folder.
    Application::SetPersistentDataPath(folder / "nested" / "data");
    EXPECT_EQ(Application::DeviceId(), id);
    // A damaged id file is replaced, not trusted.
    std::ofstream(folder / "nested" / "data" / "device_id") << "not an id\n";
    // Setting the path again, even to the same folder, stands for a new start: the next call has
    // to go by the file and not by an id remembered from before.
    Application::SetPersistentDataPath(folder / "nested" / "data");
    const std::string fresh = Application::DeviceId();
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_NE(fresh, "not an id");
}

TEST_F(ApplicationTest, PauseAndFocusNotifyOnlyOnChange) {
    struct Listener : Component {
        int pauses = 0, resumes = 0, focusLost = 0;
        void OnApplicationPause(bool p) override { (p ? pauses : resumes)++; }
        // Counts losses only: false adds 1 and true adds 0, so the false, true pair below gives 1.
        void OnApplicationFocus(bool f) override { focusLost += !f; }
    };
    auto& l = Object::Create("l").AddComponent<Listener>();
    Application::SetPaused(true);
    // Repeats the state already set, so it must not reach the listener; pauses stays at 1.
    Application::SetPaused(true);
    Application::SetPaused(false);
    Application::SetFocused(false);
    Application::SetFocused(true);
    EXPECT_EQ(l.pauses, 1);
    EXPECT_EQ(l.resumes, 1);
    EXPECT_EQ(l.focusLost, 1);
}

TEST_F(ApplicationTest, OnlyWebAddressesAreHandedToTheSystem) {
    struct Case { const char* url; bool ok; };
    // The scheme is matched without regard to case. A line break spoils even an https address, and
    // a leading dash is refused because a command could take it for an option.
    for (const Case c : {Case{"https://example.org/page?a=1", true}, Case{"HTTP://x", true}, Case{"mailto:a@b", true},
                         Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                         Case{"https://x\n--new-window", false}, Case{"-h", false}}) {
        EXPECT_EQ(IsOpenableUrl(c.url), c.ok) << c.url;
    }
    auto fake = std::make_unique<FakeDeviceServices>();
    // Install takes ownership, so this plain pointer is kept for looking at the fake, and is good
    // only while the fake stays installed.
    auto* seen = fake.get();
    DeviceServices::Install(std::move(fake));
    Application::OpenURL("https://example.org");
    Application::SetClipboard("کد");
    EXPECT_EQ(seen->openedUrls, (std::vector<std::string>{"https://example.org"}));
    EXPECT_EQ(Application::GetClipboard(), "کد");
}

TEST_F(ApplicationTest, TheNoticesAreTheOnlyLocalFileHandedToTheSystem) {
    const fs::path assets = Application::assetsPath();
    // An installed layout, in a folder whose name needs encoding in an address.
    const fs::path prefix = folder / "a prefix";
    fs::create_directories(prefix / "share" / "glyphfall");
    fs::create_directories(prefix / "share" / "doc" / "glyphfall");
    std::ofstream(prefix / "share" / "doc" / "glyphfall" / "THIRD_PARTY.md") << "notices\n";
    // A file of the same name in the place used by the other layout. While the doc folder has its
    // copy, this one must be neither chosen nor openable.
    std::ofstream(prefix / "share" / "THIRD_PARTY.md") << "not these\n";
    Application::SetAssetsPath(prefix / "share" / "glyphfall");
    const fs::path notices = Application::ThirdPartyNoticesPath();
    EXPECT_EQ(notices, prefix / "share" / "doc" / "glyphfall" / "THIRD_PARTY.md");
    const std::string url = FileUrl(notices);
    EXPECT_EQ(url.find(' '), std::string::npos) << url;
    EXPECT_NE(url.find("/a%20prefix/share/doc/glyphfall/THIRD_PARTY.md"), std::string::npos) << url;
    EXPECT_TRUE(IsOpenableUrl(url));
    EXPECT_FALSE(IsOpenableUrl(FileUrl(prefix / "share" / "THIRD_PARTY.md")));
    // Comparing only the start of the address would let this through, since it begins with the
    // allowed one and then climbs out of the folder.
    EXPECT_FALSE(IsOpenableUrl(url + "/../../../../etc/passwd"));

    // A source tree or unpacked folder: the notices sit one level above the assets.
    fs::remove_all(prefix / "share" / "doc");
    // The file refused above is now the right answer, because the doc copy is gone.
    EXPECT_EQ(Application::ThirdPartyNoticesPath(), prefix / "share" / "THIRD_PARTY.md");
    fs::remove(prefix / "share" / "THIRD_PARTY.md");
    EXPECT_TRUE(Application::ThirdPartyNoticesPath().empty());
    // With no notices the path is empty, and a bare scheme must not count as a match for it.
    EXPECT_FALSE(IsOpenableUrl("file://"));
    Application::SetAssetsPath(assets);
}

}  // namespace
}  // namespace Tessary
