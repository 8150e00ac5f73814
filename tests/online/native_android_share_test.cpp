// Sharing: the invitation text with its reward for the first share, and the screen capture with
// the objects hidden and shown around it, also when the capture cannot be written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "online/native_android_share.h"
#include "platform/application.h"
#include "platform/device_services.h"
#include "platform/engine.h"
#include "platform/key_value_store.h"
#include "platform/object.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/settings.h"
#include "state/game_manager.h"
#include "support/engine_fixture.h"
#include "support/game_stores.h"

namespace Tessary::Glyphfall::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Tessary::Testing;

// Gives each test its own store folder, a fake device that records shares, and a screen capture
// that writes a real file. Tests may take away the focus, the capture or the folder's write
// permission, and TearDown undoes this.
class ShareTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder = OpenGameStores("share");
        auto fake = std::make_unique<FakeDeviceServices>();
        // Kept for reading the recorded shares and the clipboard; DeviceServices owns the fake
        // after the move.
        device = fake.get();
        DeviceServices::Install(std::move(fake));
        Application::SetScreenCapture([](const fs::path& file) { return WriteScreenCapture(file, nullptr); });
    }
    void TearDown() override {
        Engine::Shutdown();
        Application::SetScreenCapture(nullptr);
        // Focus belongs to the application and not to a scene, so a test that stopped while
        // unfocused would otherwise leave the next one waiting.
        Application::SetFocused(true);
        DeviceServices::Install(nullptr);
        // A test can end early with the folder still read-only. Write access has to be back before
        // the stores in it are closed.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        CloseGameStores(folder);
    }

    static GameManager& Game(int coins) { return StartGameManager(coins); }

    // The button, message and amount are set before the first step, so the component finds them
    // when it starts and a press on the button leads to a share.
    NativeAndroidShare& TextShare(const std::string& message, int amount) {
        Object& o = Object::Create("Share");
        auto& share = o.AddComponent<NativeAndroidShare>();
        share.shareButton = &o.CreateChild("Button").AddComponent<Button>();
        share.shareMessage = message;
        share.Amount = amount;
        Engine::Step(Engine::kHeadlessStep);
        return share;
    }

    static void Steps(int n) {
        for (int i = 0; i < n; ++i) Engine::Step(Engine::kHeadlessStep);
    }

    fs::path folder;
    FakeDeviceServices* device = nullptr;
};

// The store page depends on the market setting, so each case sets its own before expanding. Only
// the marker words are replaced: the spaces around NEWLINE stay, which gives "Play \n https", and
// two markers in a row give two line breaks.
TEST_F(ShareTest, MarkersBecomeALineBreakAndTheStorePage) {
    const struct {
        const char* market;
        std::string message, expanded;
    } cases[] = {
        {"cafe_bazaar", "Play NEWLINE LINK", "Play \n https://cafebazaar.ir/app/com.tessary.glyphfall"},
        {"google_play", "Play NEWLINE LINK", "Play \n https://play.google.com/store/apps/details?id=com.tessary.glyphfall"},
        {"cafe_bazaar", "NEWLINENEWLINE", "\n\n"},
        {"cafe_bazaar", "no markers", "no markers"},
    };
    for (const auto& c : cases) {
        Settings::Global().ApplyOverride(std::string("market=") + c.market);
        EXPECT_EQ(NativeAndroidShare::ExpandMessage(c.message), c.expanded) << c.market << " " << c.message;
    }
}

// The first press raises 100 coins by 50 to 150, stores that the reward was given and shows the
// thank-you text. The second press finds the stored flag and leaves the coins at 150, but still
// shares.
TEST_F(ShareTest, TheFirstSharePaysOnceAndEveryPressShares) {
    Settings::Global().ApplyOverride("market=cafe_bazaar");
    GameManager& game = Game(100);
    NativeAndroidShare& share = TextShare("Join me NEWLINE LINK", 50);
    Object& subtext = Object::Create("SubtextInvite");
    subtext.AddComponent<Text>();
    subtext.SetActive(false);
    share.SubtextInvite = &subtext;
    share.PersianReceivedText = "received-fa";

    share.shareButton->Press();
    // A share runs over more than one step, so its results are checked only after stepping.
    Steps(2);
    EXPECT_EQ(game.NumCoins(), 150);
    EXPECT_TRUE(KeyValueStore::Default().Load(NativeAndroidShare::kInviteFriendKey, false));
    EXPECT_TRUE(subtext.activeSelf());
    EXPECT_EQ(subtext.GetComponent<Text>()->text, "received-fa");
    share.shareButton->Press();
    Steps(2);
    EXPECT_EQ(game.NumCoins(), 150);

    ASSERT_EQ(device->Shares().size(), 2u);
    // The second share is the one inspected, which shows that an unpaid share carries the same
    // complete text as the paid one.
    const auto& intent = device->Shares()[1];
    EXPECT_EQ(intent.action, "android.intent.action.SEND");
    EXPECT_EQ(intent.type, "text/plain");
    EXPECT_EQ(intent.chooserTitle, share.primaryMessage);
    EXPECT_EQ(intent.subject, share.shareSubject);
    EXPECT_EQ(intent.text, "Join me \n https://cafebazaar.ir/app/com.tessary.glyphfall");
    EXPECT_EQ(device->clipboard, intent.text);
}

TEST_F(ShareTest, ASecondPressWaitsForTheFirstShareToReturn) {
    Game(0);
    NativeAndroidShare& share = TextShare("hi", 10);
    // Without focus the share can't finish, so isProcessing stays true however many steps run.
    Application::SetFocused(false);  // the share sheet has the screen
    share.ShareText();
    Steps(2);
    EXPECT_TRUE(share.isProcessing);
    share.ShareText();
    Steps(2);
    EXPECT_EQ(device->Shares().size(), 1u);
    Application::SetFocused(true);
    Steps(2);
    EXPECT_FALSE(share.isProcessing);
    share.ShareText();
    Steps(2);
    // Two and not three: the press made during the first share was dropped, not kept for later.
    EXPECT_EQ(device->Shares().size(), 2u);
}

class ScreenshotShareTest : public ShareTest {
protected:
    NativeAndroidScreenshotSharing& Sharing() {
        Object& o = Object::Create("ScreenshotSharing");
        auto& sharing = o.AddComponent<NativeAndroidScreenshotSharing>();
        chooser = &Object::Create("Chooser");
        buttons = &Object::Create("Buttons");
        banner = &Object::Create("Banner");
        banner->SetActive(false);
        // Listed among the objects to hide although it is hidden already. A share that simply
        // activated its whole list at the end would wrongly show it.
        hiddenAlready = &Object::Create("HiddenAlready");
        hiddenAlready->SetActive(false);
        // The chooser starts active, so finding it inactive at the end proves that the share
        // closed it.
        sharing.ChooserPop = chooser;
        sharing.ObjectsToDisableOnShare = {buttons, hiddenAlready};
        sharing.ObjectsToEnableOnShare = {banner};
        Engine::Step(Engine::kHeadlessStep);
        return sharing;
    }

    // Steps until the share is over, noting whether the objects were swapped at the capture.
    void RunShare(NativeAndroidScreenshotSharing& sharing) {
        // The limit of 120 steps keeps a share that never ends from hanging the run; the caller's
        // check of isProcessing then fails instead.
        for (int i = 0; i < 120 && sharing.isProcessing; ++i) {
            // Looked at before each step, because the swap lasts only for part of the share and
            // can't be seen once it is over.
            if (!buttons->activeSelf() && banner->activeSelf()) swappedDuringShare = true;
            Engine::Step(Engine::kHeadlessStep);
        }
    }

    // The state must match what Sharing() set up, apart from the chooser. The label names the
    // case, since the callers check several in one loop.
    void ExpectRestored(const char* what) const {
        EXPECT_TRUE(buttons->activeSelf()) << what;
        EXPECT_FALSE(banner->activeSelf()) << what;
        EXPECT_FALSE(hiddenAlready->activeSelf()) << what;  // hidden before, hidden after
        EXPECT_FALSE(chooser->activeSelf()) << what;
    }

    Object* chooser = nullptr;
    Object* buttons = nullptr;
    Object* banner = nullptr;
    Object* hiddenAlready = nullptr;
    bool swappedDuringShare = false;
};

TEST_F(ScreenshotShareTest, EachKindCapturesTheScreenAndHandsItToItsActivity) {
    const struct {
        InsShareType type;
        void (NativeAndroidScreenshotSharing::*share)();
        const char* activity;
    } cases[] = {
        {InsShareType::Story, &NativeAndroidScreenshotSharing::ShareToStory,
         "com.instagram.share.handleractivity.StoryShareHandlerActivity"},
        {InsShareType::Post, &NativeAndroidScreenshotSharing::ShareToPost,
         "com.instagram.share.handleractivity.ShareHandlerActivity"},
        {InsShareType::Direct, &NativeAndroidScreenshotSharing::ShareToDirect,
         "com.instagram.direct.share.handler.DirectExternalPhotoShareActivity"},
    };
    for (const auto& c : cases) {
        NativeAndroidScreenshotSharing& sharing = Sharing();
        // The fixture lives through all the cases, so a swap seen in the previous one would hide a
        // missing swap in this one.
        swappedDuringShare = false;
        // The fake device keeps its shares across the cases, so each case counts from here.
        const std::size_t before = device->Shares().size();
        (sharing.*c.share)();
        EXPECT_TRUE(sharing.isProcessing);
        // A second press while the first is under way does nothing.
        sharing.ShareToPost();
        RunShare(sharing);
        EXPECT_FALSE(sharing.isProcessing) << c.activity;
        EXPECT_TRUE(swappedDuringShare) << c.activity;
        ExpectRestored(c.activity);
        ASSERT_EQ(device->Shares().size(), before + 1) << c.activity;
        const auto& intent = device->Shares().back();
        EXPECT_EQ(sharing.InsShare, c.type);
        EXPECT_EQ(intent.type, "image/png");
        EXPECT_EQ(intent.targetPackage, "com.instagram.android");
        EXPECT_EQ(intent.targetActivity, c.activity);
        EXPECT_EQ(intent.stream, folder / "glyphfallScreen.png");
        EXPECT_EQ(intent.text, intent.subject);
        EXPECT_NE(intent.text.find("\nhttps://play.google.com/store/apps/details?id=com.tessary.glyphfall"),
                  std::string::npos);
        // An existing but empty or cut-off file would pass a plain check for existence, so the
        // size has to be that of a real picture.
        EXPECT_GT(fs::file_size(folder / "glyphfallScreen.png"), 1000u) << c.activity;
        // Removed so that the next case can't pass with this picture; the shutdown then clears the
        // scene for a fresh set of objects.
        fs::remove(folder / "glyphfallScreen.png");
        Engine::Shutdown();
    }
}

TEST_F(ScreenshotShareTest, ACaptureThatCannotBeWrittenSkipsTheShareAndRestoresTheObjects) {
    const struct {
        const char* what;
        std::function<bool(const fs::path& folder)> prepare;  // false: not possible here
    } cases[] = {
        {"a folder in the file's place", [](const fs::path& f) { return fs::create_directory(f / "glyphfallScreen.png"); }},
        {"a read-only data folder",
         [](const fs::path& f) {
             // Read and execute without write: the folder can still be entered and listed, but no
             // file can be created in it.
             fs::permissions(f, fs::perms::owner_read | fs::perms::owner_exec);
             return geteuid() != 0;  // root writes anyway
         }},
        {"no screen capture", [](const fs::path&) {
             // This case comes last because the capture stays removed until the next SetUp. Placed
             // earlier, it would make the cases after it fail for this reason instead of their
             // own.
             Application::SetScreenCapture(nullptr);
             return true;
         }},
    };
    for (const auto& c : cases) {
        NativeAndroidScreenshotSharing& sharing = Sharing();
        if (!c.prepare(folder)) {
            // The preparation may have changed the permissions before it reported that the case
            // can't run here, so they are restored before skipping.
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
            Engine::Shutdown();
            continue;
        }
        sharing.ShareToDirect();
        RunShare(sharing);
        EXPECT_FALSE(sharing.isProcessing) << c.what;
        ExpectRestored(c.what);
        // No count from before is needed here, since none of the cases may share anything.
        EXPECT_TRUE(device->Shares().empty()) << c.what;
        // Write access is needed again for the removal below, and the next case prepares the same
        // folder.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        // A failed capture must not leave its partly written file behind.
        EXPECT_FALSE(fs::exists(folder / "glyphfallScreen.png.part")) << c.what;
        // Removes the folder that the first case put in the file's place, and does nothing where
        // no such entry exists.
        fs::remove_all(folder / "glyphfallScreen.png");
        Engine::Shutdown();
    }
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
