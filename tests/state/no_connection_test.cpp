// The no-connection popup as a failed level download opens it: closable, and a retry that
// keeps it open with the spinner up until the network answers.

#include <gtest/gtest.h>

#include <atomic>

#include "platform/engine/button.h"
#include "platform/base/log.h"
#include "state/catalogue_fixture.h"
#include "ui/no_connection_panel.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall::Testing {
namespace {

const std::string kWords21 = "191-319***\u0643\u062A\u0627\u0628\r\n189-689***\u0633\u06CC\u0628\r\n";

// Sets up a host on which everything level 21 needs is present except, at first, its word list, so
// a failed start can be put down to that one request.
class NoConnectionTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        Serve("/arorvalen.json", R"({"LevelCount":60})");
        Serve("/probe", "ok");
        Serve("/arpic/21.jpg", "PICT", 200, "image/jpeg");
        server->Get("/arpic/21.png", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the availability check, so refused requests count too. The retry
            // tests rely on this to tell the first attempt from the second.
            Hit("/arpic/21.png");
            if (!wordsOnHost) {
                res.status = 404;
                return;
            }
            res.set_content(kWords21, "text/plain");
        });
        // The default probe succeeds. Tests that need a dead or silent network set probe_url again
        // after this.
        Set("probe_url=" + server.Url("/probe"));
        panel = &BuildNoConnectionPanel(Object::Create("Canvas"), true, busy);
        popup = &panel->GetObject();  // the game manager's InternetPopUp
        manager = &BuildPopupManager(Object::Create("Managers"), {{"internet_checker", panel}}, nullptr);
    }

    // Level 21's words are not on the host: its start ends on the popup.
    void FailLevel21() {
        // With 20 as the last completed level, the next one to start is 21.
        game->SetLastCompletedLevel(20);
        game->StartNextLevel();
        ASSERT_TRUE(StepUntil([this] { return panel->IsShowing(); }));
        // The flag stays set after the failure: the start is still waiting, and a retry can pick
        // it up.
        ASSERT_TRUE(game->isOnNext);
    }
    Tessary::Button& PanelButton(const char* name) {
        Object* object = panel->GetObject().Find(name);
        EXPECT_NE(object, nullptr) << name;
        return *object->GetComponent<Tessary::Button>();
    }
    // Requires exactly one active popup, so opening the panel twice fails this check as well.
    bool Open() const { return manager->activePopups.size() == 1 && manager->activePopups[0].get() == panel; }

    Popup* panel = nullptr;
    PopupManager* manager = nullptr;
    // Atomic because the test thread writes it while the server's handler reads it on another
    // thread.
    std::atomic<bool> wordsOnHost{false};
};

TEST_F(NoConnectionTest, TheBackKeyAndTheCloseButtonCloseIt) {
    StartAndBuild();
    FailLevel21();
    EXPECT_TRUE(Open()) << "opened through the popup manager";
    EXPECT_TRUE(manager->CloseActivePopup());  // the back key
    EXPECT_FALSE(panel->IsShowing());
    // IsShowing turns false at once, but the object may stay active a little longer, so time has
    // to pass before activeSelf is checked.
    StepFor(0.5);
    EXPECT_FALSE(panel->GetObject().activeSelf());
    EXPECT_TRUE(manager->activePopups.empty());

    // The next failure opens it again, once; its × closes it.
    game->StartNextLevel();
    ASSERT_TRUE(StepUntil([this] { return panel->IsShowing(); }));
    EXPECT_TRUE(Open());
    PanelButton("Close").Press();
    EXPECT_FALSE(panel->IsShowing());
    EXPECT_TRUE(manager->activePopups.empty());
}

TEST_F(NoConnectionTest, ARetryWithoutNetworkLeavesItOpenAndTheSpinnerShowsMeanwhile) {
    // Nothing listens on this port, so the probe fails.
    Set("probe_url=http://127.0.0.1:" + std::to_string(Tessary::Testing::ClosedPort()) + "/");
    StartAndBuild();
    FailLevel21();
    Log::Capture capture;
    PanelButton("okButton").Press();
    EXPECT_TRUE(busy->GetObject().activeSelf());
    EXPECT_EQ(busy->CurrentTrigger(), "Show");
    // The log line marks the end of the probe. Before it the spinner is expected to be up, after
    // it to be gone.
    ASSERT_TRUE(StepUntil([&] { return capture.Contains(LogLevel::Error, "Internet Not Connected"); }));
    EXPECT_TRUE(panel->IsShowing());
    EXPECT_TRUE(Open());
    EXPECT_FALSE(busy->GetObject().activeSelf());
    EXPECT_TRUE(game->isOnNext);
    // No level was set up: the failed probe must not let the waiting start go ahead.
    EXPECT_TRUE(controller->setups.empty());
}

TEST_F(NoConnectionTest, ARetryThatReachesTheNetworkStartsTheWaitingLevel) {
    StartAndBuild();
    FailLevel21();
    // Switched on after the first failure, so the same address that answered 404 now delivers the
    // words.
    wordsOnHost = true;
    PanelButton("okButton").Press();
    StepFor(0.1);
    EXPECT_TRUE(panel->IsShowing()) << "open while the probe runs";
    ASSERT_TRUE(StepUntil([this] { return !controller->setups.empty(); }));
    EXPECT_EQ(controller->setups, std::vector<int>{21});
    EXPECT_FALSE(panel->IsShowing());
    EXPECT_TRUE(manager->activePopups.empty());
    // The spinner stays up until the level's picture is in, then goes.
    ASSERT_TRUE(StepUntil([this] { return !busy->GetObject().activeSelf(); }));
    EXPECT_FALSE(game->isOnNext);
    // One request from the failed start and one from the retry.
    EXPECT_EQ(Hits("/arpic/21.png"), 2);
}

// Here the probe succeeds but the words are still missing, so the retry gets past the network
// check and fails in the download.
TEST_F(NoConnectionTest, ARetryStartThatFailsAgainTakesTheSpinnerAwayFromThePopup) {
    StartAndBuild();
    FailLevel21();
    PanelButton("okButton").Press();
    // The popup is already showing from the first failure, so waiting for it alone could end at
    // once. The second hit proves that the retry reached the host.
    ASSERT_TRUE(StepUntil([this] { return Hits("/arpic/21.png") == 2 && panel->IsShowing(); }));
    // The host counts the hit before it replies, so the game needs a few more steps to handle the
    // 404.
    StepFor(0.1);
    EXPECT_TRUE(Open());
    EXPECT_FALSE(busy->GetObject().activeSelf()) << "the spinner would cover the popup";
    EXPECT_TRUE(game->isOnNext);
}

TEST_F(NoConnectionTest, ClosingItDuringTheProbeTakesTheSpinnerAway) {
    Tessary::Testing::SilentHost silent;
    Set("probe_url=" + silent.Url("/"));
    StartAndBuild();
    FailLevel21();
    PanelButton("okButton").Press();
    PanelButton("okButton").Press();  // a second press while the first probe runs does nothing more
    StepFor(0.1);
    EXPECT_TRUE(busy->GetObject().activeSelf());
    // The probe is still unanswered at this point, so closing the popup has to take the spinner
    // down without waiting for a result.
    EXPECT_TRUE(manager->CloseActivePopup());
    StepFor(0.5);
    EXPECT_FALSE(panel->GetObject().activeSelf());
    EXPECT_FALSE(busy->GetObject().activeSelf());
}

TEST_F(NoConnectionTest, CheckInternetRaisesOnNetAvailableOrOpensThePopup) {
    StartAndBuild();
    int available = 0;
    game->OnNetAvailable.AddListener([&] { ++available; });
    game->CheckInternet();
    ASSERT_TRUE(StepUntil([&] { return available == 1; }));
    EXPECT_FALSE(panel->IsShowing());

    // Changing the address between two checks works because the second check uses the new value.
    Set("probe_url=http://127.0.0.1:" + std::to_string(Tessary::Testing::ClosedPort()) + "/");
    game->CheckInternet();
    ASSERT_TRUE(StepUntil([this] { return panel->IsShowing(); }));
    EXPECT_TRUE(Open());
    // Still 1: the failed check opened the popup and did not raise the event.
    EXPECT_EQ(available, 1);
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
