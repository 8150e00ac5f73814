// Store and studio pages: the app address when an app takes it, else the web address, and a
// record of every request either way.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/device/device_services.h"
#include "support/fake_device_services.h"
#include "support/temp_folder.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;

// The data field is the address offered to an app, and its scheme, bazaar, decides whether an app
// takes it. The action and package are only checked for arriving unchanged in the request record.
const AppIntent kBazaar{"android.intent.action.EDIT", "bazaar://details?id=com.tessary.glyphfall", "com.farsitel.bazaar"};

// Three outcomes: with an app for bazaar the app address opens; with one for market only, the web
// address opens; with neither an app nor a web address nothing opens, the call returns false and
// the record shows an empty opened field.
TEST(DevicePages, TheAppAddressWinsWhenAnAppTakesItElseTheWebAddress) {
    struct Case {
        std::vector<std::string> schemes;
        std::string web;
        std::string opened;
    };
    for (const Case& c : {Case{{"bazaar"}, "https://cafebazaar.ir/app/x", kBazaar.data},
                          Case{{"market"}, "https://cafebazaar.ir/app/x", "https://cafebazaar.ir/app/x"},
                          Case{{}, "", ""}}) {
        // A new device for each case, so its record starts empty and holds exactly one request
        // after the call.
        FakeDeviceServices device;
        device.appSchemes = c.schemes;
        EXPECT_EQ(device.OpenInStore(kBazaar, c.web), !c.opened.empty());
        ASSERT_EQ(device.PageRequests().size(), 1u);
        const PageRequest& r = device.PageRequests()[0];
        EXPECT_EQ(r.kind, "store");
        EXPECT_EQ(r.intent.action, kBazaar.action);
        EXPECT_EQ(r.intent.data, kBazaar.data);
        EXPECT_EQ(r.intent.package, kBazaar.package);
        EXPECT_EQ(r.webUrl, c.web);
        EXPECT_EQ(r.opened, c.opened);
    }
}

TEST(DevicePages, AnAddressThatCouldRunLocalThingsIsNeverHandedToAnApp) {
    struct Case { const char* address; bool ok; };
    // An address needs a scheme followed by ://, so bazaar:x fails. Spaces, line breaks and a
    // leading dash are refused, and file is refused in capitals too.
    for (const Case c : {Case{"bazaar://details?id=a.b", true}, Case{"instagram://user?username=x", true},
                         Case{"market://details?id=a", true}, Case{"file:///bin/sh", false},
                         Case{"javascript://x", false}, Case{"FILE:///etc", false}, Case{"-bazaar://x", false},
                         Case{"bazaar://x y", false}, Case{"bazaar://x\n--help", false}, Case{"bazaar:x", false},
                         Case{"", false}}) {
        EXPECT_EQ(IsAppAddress(c.address), c.ok) << c.address;
    }
    // A refused app address still falls back to the page's web address.
    FakeDeviceServices device;
    // The fake claims that an app takes file addresses, so the refusal can only come from the
    // address check and not from a lack of handlers.
    device.appSchemes = {"file"};
    EXPECT_TRUE(device.OpenStudioPage("file:///bin/sh", "https://example.org/studio"));
    EXPECT_TRUE(device.openedAppAddresses.empty());
    EXPECT_EQ(device.openedUrls, (std::vector<std::string>{"https://example.org/studio"}));
    EXPECT_EQ(device.PageRequests().at(0).kind, "studio");
}

// The desktop asks xdg-mime whether an app takes the scheme and hands the address to xdg-open;
// both are stand-ins on PATH here that write down their arguments.
class DesktopPages : public ::testing::Test {
protected:
    void SetUp() override {
        // getenv returns null when PATH is unset, and a string must not be built from null.
        oldPath = getenv("PATH") ? getenv("PATH") : "";
        // Logs its arguments on one line, then looks at the third, the handler type. It prints a
        // desktop entry for bazaar and nothing for other schemes, still ending with success, so a
        // missing handler shows only as empty output.
        Script("xdg-mime", "printf '%s\\n' \"$*\" >> " + (dir.path() / "mime.log").string() +
                               "\ncase \"$3\" in x-scheme-handler/bazaar) echo bazaar.desktop;; esac\n");
        Script("xdg-open", "printf '%s\\n' \"$1\" >> " + (dir.path() / "open.log").string() + "\n");
        setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    void Script(const std::string& name, const std::string& body) {
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete on disk before its mode is changed and before it can run.
        std::ofstream(dir.path() / name) << "#!/bin/sh\n" << body;
        fs::permissions(dir.path() / name, fs::perms::owner_all);
    }
    // The opener runs on its own; wait for its line.
    std::string Opened(size_t lines) const {
        std::string text;
        // Up to 250 tries 20 ms apart, about five seconds. After that the text is returned as it
        // stands, and the caller's comparison shows what was missing.
        for (int i = 0; i < 250; ++i) {
            // A new stream each time: reading a log that does not exist yet sets the fail state,
            // which would block later tries.
            std::stringstream s;
            s << std::ifstream(dir.path() / "open.log").rdbuf();
            text = s.str();
            // Counting line ends rather than text means a half-written last line is not taken as
            // finished.
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return text;
    }

    TempFolder dir{"desktop-pages"};
    std::string oldPath;
};

TEST_F(DesktopPages, OpensTheAppAddressWithAHandlerAndTheWebAddressWithout) {
    DesktopDeviceServices device;
    EXPECT_TRUE(device.OpenInStore(kBazaar, "https://cafebazaar.ir/app/com.tessary.glyphfall"));
    // Waiting here before the second request also fixes the order of the log, since the openers
    // run independently.
    EXPECT_EQ(Opened(1), kBazaar.data + "\n");
    const AppIntent play{"android.intent.action.VIEW", "market://details?id=com.tessary.glyphfall", "com.android.vending"};
    EXPECT_TRUE(device.OpenInStore(play, "https://play.google.com/store/apps/details?id=com.tessary.glyphfall"));
    EXPECT_EQ(Opened(2), kBazaar.data + "\nhttps://play.google.com/store/apps/details?id=com.tessary.glyphfall\n");
    ASSERT_EQ(device.PageRequests().size(), 2u);
    EXPECT_EQ(device.PageRequests()[1].opened, "https://play.google.com/store/apps/details?id=com.tessary.glyphfall");
    // The handler query names the scheme alone.
    std::stringstream mime;
    mime << std::ifstream(dir.path() / "mime.log").rdbuf();
    EXPECT_EQ(mime.str(), "query default x-scheme-handler/bazaar\nquery default x-scheme-handler/market\n");
}

TEST_F(DesktopPages, WithoutTheDesktopToolsNothingOpensAndTheRequestIsStillRecorded) {
    setenv("PATH", (dir.path() / "none").c_str(), 1);
    DesktopDeviceServices device;
    EXPECT_FALSE(device.OpenStudioPage("instagram://user?username=velmora", ""));
    ASSERT_EQ(device.PageRequests().size(), 1u);
    EXPECT_EQ(device.PageRequests()[0].opened, "");
}

}  // namespace
}  // namespace Tessary::Testing
