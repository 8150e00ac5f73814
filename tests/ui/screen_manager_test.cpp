/*
 * Checks how screens are switched, remembered and animated, and who gets the back key.
 * ScreenManagerTest builds three screens without animation, so a switch is complete as soon as
 * Show, Back or Home returns, and it records each switch as from>to. BackKeyTest adds popups and
 * an exit panel to the same scene, where one press may act on one thing only. The swipe test
 * builds a bare screen by hand and needs no manager.
 */
#include "ui/screen_manager.h"

#include <gtest/gtest.h>

#include "ui/exit_helper.h"
#include "ui/screen_fixture.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::ExitHelper;
using Glyphfall::Popup;

class ScreenManagerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        main = &MakeScreen("main");
        game = &MakeScreen("game");
        themes = &MakeScreen("themes");
        manager = &MakeScreenManager({main, game, themes});
        // Added once the manager exists and stands on its home screen, so switches holds just what
        // the test itself causes.
        manager->OnSwitchingScreens.AddListener(
            [this](const std::string& from, const std::string& to) { switches.push_back(from + ">" + to); });
    }

    // Both helpers ask for an exact end state, so a screen caught in the middle of a fade is
    // neither visible nor hidden.
    static bool Visible(Screen& s) {
        auto* group = s.GetComponent<CanvasGroup>();
        return group->alpha == 1 && group->interactable && group->blocksRaycasts;
    }
    // A hidden screen keeps its object active and is put out of reach by its CanvasGroup alone:
    // transparent, not interactable and no longer blocking touches meant for the screen behind it.
    static bool Hidden(Screen& s) {
        auto* group = s.GetComponent<CanvasGroup>();
        return group->alpha == 0 && !group->interactable && !group->blocksRaycasts && s.GetObject().activeSelf();
    }

    Screen* main = nullptr;
    Screen* game = nullptr;
    Screen* themes = nullptr;
    ScreenManager* manager = nullptr;
    std::vector<std::string> switches;
};

TEST_F(ScreenManagerTest, StartsOnTheHomeScreenWithEveryOtherScreenHiddenButActive) {
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    EXPECT_TRUE(Visible(*main));
    EXPECT_TRUE(Hidden(*game));
    EXPECT_TRUE(Hidden(*themes));
    // Opening the home screen at start-up is not a step in the history, so there is nothing to go
    // back to.
    EXPECT_TRUE(manager->backStack.empty());
}

// Show pushes the screen being left, Back pops the top entry without pushing anything, and Home
// empties the stack. Here the stack goes [main], [main, game], [main], [main, game], then empty.
TEST_F(ScreenManagerTest, BackReturnsThroughTheHistoryAndHomeForgetsIt) {
    manager->Show("game");
    manager->Show("themes");
    EXPECT_EQ(manager->backStack, (std::vector<std::string>{"main", "game"}));
    EXPECT_TRUE(Visible(*themes));
    EXPECT_TRUE(Hidden(*game));

    manager->Back();
    EXPECT_EQ(manager->CurrentScreenId(), "game");
    EXPECT_EQ(manager->backStack, (std::vector<std::string>{"main"}));
    EXPECT_TRUE(Visible(*game));
    EXPECT_TRUE(Hidden(*themes));

    manager->Show("themes");
    manager->Home();
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    EXPECT_TRUE(manager->backStack.empty());
    // Back and Home are reported like any other switch: five calls give five entries, the third
    // from Back and the fifth from Home.
    EXPECT_EQ(switches, (std::vector<std::string>{"main>game", "game>themes", "themes>game", "game>themes", "themes>main"}));

    Log::Capture capture;
    manager->Back();
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "[ScreenController] There is no screen on the back stack to go back to."));
    EXPECT_EQ(manager->CurrentScreenId(), "main");
}

TEST_F(ScreenManagerTest, UnknownScreenLogsBothErrorsAndChangesNothing) {
    manager->Show("game");
    // Counting starts after the switch to game, so a refused Show leaves this at 0, while switches
    // keeps the single entry from that earlier call.
    int shown = 0;
    manager->OnShowingScreen.AddListener([&](const std::string&) { ++shown; });
    Log::Capture capture;
    manager->Show("shop");
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[ScreenTransitionController] No Screen exists with the id shop"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[ScreenController] Could not find screen with the given screenId: shop"));
    EXPECT_EQ(manager->CurrentScreenId(), "game");
    EXPECT_EQ(manager->backStack, (std::vector<std::string>{"main"}));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(switches.size(), 1u);
    EXPECT_TRUE(Visible(*game));
}

TEST_F(ScreenManagerTest, ShowingTheCurrentScreenDoesNothingUnlessForced) {
    manager->Show("main");
    EXPECT_TRUE(manager->backStack.empty());
    EXPECT_TRUE(switches.empty());
    // The full overload has no guard: it re-shows the screen and remembers it.
    manager->Show("main", false, false);
    // Main is left for main, so it is pushed like any other screen and the history now names the
    // screen that is also on show.
    EXPECT_EQ(manager->backStack, (std::vector<std::string>{"main"}));
    EXPECT_TRUE(Visible(*main));
}

TEST_F(ScreenManagerTest, BackKeyGoesBackOneScreenButNeverLeavesTheHomeScreen) {
    manager->Show("game");
    manager->Show("themes");
    PressBack();
    EXPECT_EQ(manager->CurrentScreenId(), "game");
    PressBack();
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    Log::Capture capture;
    PressBack();
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    // Back on an empty stack logs a warning, so its absence shows that the key stops at the home
    // screen without trying to go back.
    EXPECT_FALSE(capture.Contains(LogLevel::Warning, "back stack"));
}

TEST_F(ScreenManagerTest, FadeOutEndsHiddenAndAFadeInInterruptingItStaysVisible) {
    for (Screen* s : {main, game}) {
        s->showTransition.animate = s->hideTransition.animate = true;
        s->showTransition.animationDuration = s->hideTransition.animationDuration = 0.3f;
    }
    manager->Show("game");
    // A third of the way into the 0.3 s fade. Only a value strictly between the ends is asked for,
    // not a certain curve.
    Engine::StepSeconds(0.1f);
    EXPECT_GT(main->GetComponent<CanvasGroup>()->alpha, 0);
    EXPECT_LT(main->GetComponent<CanvasGroup>()->alpha, 1);

    // Back before the fade-out ended: the main screen must not be hidden by the old fade.
    manager->Back();
    // Half a second outlasts both the new fade-in and the 0.2 s left of the old fade-out, so an
    // old fade still running would have hidden main by now.
    Engine::StepSeconds(0.5f);
    EXPECT_TRUE(Visible(*main));
    EXPECT_TRUE(Hidden(*game));
}

TEST(ScreenTransitionSwipe, MovesByTheScreenWidthInTheDirectionOfTravel) {
    struct Case {
        bool show, back;
        float from, to;
    };
    // 1080 is the canvas width, which the stretched screen takes over. Going forward, the new
    // screen comes in from +1080 while the old one leaves to -1080, so both travel left; going
    // back, both travel right.
    const Case cases[] = {{true, false, 1080, 0}, {true, true, -1080, 0}, {false, false, 0, -1080}, {false, true, 0, 1080}};
    for (const Case& c : cases) {
        Engine::Shutdown();
        Object& canvas = Object::Create("Canvas");
        canvas.transform().sizeDelta = {1080, 1920};
        Object& object = canvas.CreateChild("Screen");
        object.transform().StretchToParent();
        auto& screen = object.AddComponent<Screen>();
        for (TransitionInfo* t : {&screen.showTransition, &screen.hideTransition}) {
            t->animate = true;
            t->animationType = TransitionInfo::Type::Swipe;
            t->animationDuration = 0.2f;
        }
        c.show ? screen.Show(c.back, false) : screen.Hide(c.back, false);
        // Checked before any frame is stepped: the call itself must put the screen at its starting
        // offset, or it would show for a moment in the wrong place.
        EXPECT_FLOAT_EQ(object.transform().anchoredPosition.x, c.from) << c.show << c.back;
        Engine::StepSeconds(0.3f);
        EXPECT_FLOAT_EQ(object.transform().anchoredPosition.x, c.to) << c.show << c.back;
        // Sliding does not replace the change of alpha: a screen that was swiped out still ends
        // transparent.
        EXPECT_EQ(object.GetComponent<CanvasGroup>()->alpha, c.show ? 1.0f : 0.0f);
    }
    Engine::Shutdown();
}

// The back key's three listeners: popups first, then one screen back, and the exit panel on
// the home screen.
class BackKeyTest : public ScreenManagerTest {
protected:
    void SetUp() override {
        ScreenManagerTest::SetUp();
        dialog = &MakePopup("Dialog");
        sticky = &MakePopup("Sticky");
        sticky->canAndroidBackClose = false;
        popups = &MakePopupManager({{"dialog", dialog}, {"sticky", sticky}});
        exitPop = &canvas->CreateChild("ExitPop");
        exitPop->SetActive(false);
        auto& helper = canvas->CreateChild("ExitHelper").AddComponent<ExitHelper>();
        helper.ExitPop = exitPop;
        // Gives the components added above a frame to start before the first press.
        Engine::Step(Engine::kHeadlessStep);
    }

    Popup* dialog = nullptr;
    Popup* sticky = nullptr;
    PopupManager* popups = nullptr;
    Object* exitPop = nullptr;
};

TEST_F(BackKeyTest, OnTheHomeScreenOpensTheExitPanelAndASecondPressClosesIt) {
    PressBack();
    EXPECT_TRUE(exitPop->activeSelf());
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    PressBack();
    EXPECT_FALSE(exitPop->activeSelf());
    EXPECT_EQ(manager->CurrentScreenId(), "main");
}

TEST_F(BackKeyTest, ClosesTheTopPopupBeforeGoingBack) {
    manager->Show("game");
    popups->Show("dialog");
    PressBack();
    EXPECT_FALSE(dialog->IsShowing());
    EXPECT_TRUE(popups->activePopups.empty());
    EXPECT_EQ(manager->CurrentScreenId(), "game");
    // The popup leaves the active list at once, but its object may still be playing its hide
    // animation, so its active flag is read only after a wait.
    Engine::StepSeconds(0.5f);
    EXPECT_FALSE(dialog->GetObject().activeSelf());
    PressBack();
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    EXPECT_FALSE(exitPop->activeSelf());  // it opens on a press made on the home screen only
}

TEST_F(BackKeyTest, APopupTheBackKeyMayNotCloseSwallowsIt) {
    manager->Show("game");
    popups->Show("sticky");
    PressBack();
    EXPECT_TRUE(sticky->IsShowing());
    EXPECT_EQ(popups->activePopups.size(), 1u);
    // The press ends at the popup even though it did nothing there; the screen below must not go
    // back instead.
    EXPECT_EQ(manager->CurrentScreenId(), "game");
}

TEST_F(BackKeyTest, OnTheHomeScreenOnePressActsOnceOnWhatIsOnTop) {
    popups->Show("sticky");
    PressBack();
    EXPECT_TRUE(sticky->IsShowing());
    EXPECT_FALSE(exitPop->activeSelf()) << "the popup on top swallows the key";

    sticky->Hide(true);
    popups->Show("dialog");
    PressBack();
    EXPECT_FALSE(dialog->IsShowing());
    EXPECT_FALSE(exitPop->activeSelf()) << "closing the popup was the whole press";
    PressBack();
    EXPECT_TRUE(exitPop->activeSelf());
}

TEST_F(BackKeyTest, ATakerOverThePopupsGetsThePressAlone) {
    // As a full-screen ad does: it takes every press while it shows.
    Object& cover = canvas->CreateChild("Cover");
    auto& owner = cover.AddComponent<Image>();
    int taken = 0;
    // Returning true uses the press up, so neither the popup nor the screen below sees it.
    ScreenManager::AddBackTaker(owner, ScreenManager::kFullScreenAdOrder, [&] {
        ++taken;
        return true;
    });
    manager->Show("game");
    popups->Show("dialog");
    PressBack();
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(dialog->IsShowing());
    EXPECT_EQ(manager->CurrentScreenId(), "game");

    // The taker is not removed by hand. Switching off the object that owns it is enough, which is
    // why taken stays at 1.
    cover.SetActive(false);  // gone: the key reaches the popup again
    PressBack();
    EXPECT_EQ(taken, 1);
    EXPECT_FALSE(dialog->IsShowing());
}

TEST_F(BackKeyTest, TheExitPanelFollowsTheCurrentScreen) {
    manager->Show("game");
    PressBack();  // back to main: the panel does not open on the press that left the game
    EXPECT_EQ(manager->CurrentScreenId(), "main");
    EXPECT_FALSE(exitPop->activeSelf());
    manager->Show("themes");
    manager->Home();
    // The home screen was reached through Home, not by this key, so the press both starts and ends
    // there and opens the panel.
    PressBack();
    EXPECT_TRUE(exitPop->activeSelf());
}

}  // namespace
}  // namespace Tessary::Testing
