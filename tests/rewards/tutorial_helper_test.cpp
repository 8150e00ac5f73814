/*
 * Checks which tutorial step appears at which level, when it goes away, and how the hand that
 * points at a button moves. A level start is imitated by filling in the game manager's state and
 * invoking OnNextLevel, to which the helper and ActivateOnLevel react; both must have started in
 * an engine frame before that event. The hand is tested apart from levels by asking for its
 * position at chosen times. Its picture is checked pixel by pixel against the pivot.
 */
#include "rewards/tutorial_helper.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/button.h"
#include "platform/engine.h"
#include "platform/graphic.h"
#include "platform/object.h"
#include "puzzle/level_data.h"
#include "rewards/tutorial_overlays.h"
#include "state/game_manager.h"
#include "state/game_seams.h"
#include "state/save_manager.h"
#include "state/state_fixture.h"
#include "ui/comfort_settings.h"
#include "ui/popup_manager.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

// Stands in for the board, so a level can be announced without a puzzle being built; its hints and
// shuffle report that nothing was done.
struct IdleController : Component, IGameController {
    void Initialize() override {}
    void SetupGame(LevelData&, LevelSaveData&) override {}
    bool ShuffleBoard() override { return false; }
    bool ShowLetterHint() override { return false; }
    bool ShowTileHint() override { return false; }
};

class TutorialTest : public Testing::StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        Object::Create("SaveManager").AddComponent<SaveManager>();
        Object::Create("GameController").AddComponent<IdleController>();
        Object& holder = Object::Create("GameManager");
        game = &holder.AddComponent<GameManager>();
    }
    // A level set-up as the game manager announces it.
    void StartLevel(int number, int lastCompleted) {
        // Data and progress are set before the event is invoked, because the listeners read them
        // while it runs. The two numbers are separate so that a replay can be staged:
        // StartLevel(2, 6) is level 2 played by someone who has completed six.
        level = LevelData(number);
        game->SetLastCompletedLevel(lastCompleted);
        game->ActiveLevelData = &level;
        game->OnNextLevel.Invoke();
    }
    // Builds five inactive steps, each with its button two levels down, and fills the list before
    // the frame in which the helper starts. The shared parent matters as well: the popup test
    // looks for the CanvasGroup on it.
    TutorialHelper& HelperWithSteps() {
        auto& helper = Object::Create("TutorialHelper").AddComponent<TutorialHelper>();
        Object& layer = Object::Create("Steps");
        for (int i = 0; i < 5; ++i) {
            Object& step = layer.CreateChild("Step" + std::to_string(i));
            step.CreateChild("Card").CreateChild("Ok").AddComponent<Button>();
            step.SetActive(false);
            helper.Steps.push_back(&step);
        }
        Engine::Step(Engine::kHeadlessStep);  // Start
        return helper;
    }

    GameManager* game = nullptr;
    // Kept in the fixture because ActiveLevelData points at it and must stay valid after
    // StartLevel returns.
    LevelData level{1};
};

TEST_F(TutorialTest, StepsBelongToLevelsOneTwoThreeSixAndEight) {
    TutorialHelper& helper = HelperWithSteps();
    // {level started, step shown}; every level is the player's next one.
    const std::vector<std::pair<int, int>> cases{{1, 0}, {2, 1}, {3, 2}, {4, -1}, {5, -1}, {6, 3},
                                                 {7, -1}, {8, 4}, {9, -1}, {21, -1}};
    for (const auto& [number, step] : cases) {
        // A step stays up until something puts it away, so without this reset level 4 would still
        // report step 2 from level 3.
        for (auto& s : helper.Steps) s->SetActive(false);
        StartLevel(number, number - 1);
        EXPECT_EQ(helper.ShownStep(), step) << "level " << number;
    }
}

TEST_F(TutorialTest, StepForCompletedLevels) {
    // The argument is the number of levels completed, one less than the level about to be played:
    // 5 completed means level 6 and step 3. With -1 there is no step.
    const std::vector<std::pair<int, int>> cases{{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, -1},
                                                 {4, -1}, {5, 3}, {6, -1}, {7, 4}, {8, -1}};
    for (const auto& [levels, step] : cases) EXPECT_EQ(TutorialHelper::StepForLevel(levels), step) << levels;
}

TEST_F(TutorialTest, ItsButtonPutsTheStepAwayAndAReplayShowsItAgain) {
    TutorialHelper& helper = HelperWithSteps();
    StartLevel(2, 1);
    ASSERT_EQ(helper.ShownStep(), 1);
    ASSERT_TRUE(helper.Steps[1]->GetComponentInChildren<Button>()->Press());
    EXPECT_EQ(helper.ShownStep(), -1);
    // Level 2 played again after reaching level 7: its own step, not the progress's.
    StartLevel(2, 6);
    EXPECT_EQ(helper.ShownStep(), 1);
    StartLevel(4, 6);
    EXPECT_EQ(helper.ShownStep(), 1) << "a step stays up until its button is pressed";
}

TEST_F(TutorialTest, APopupOverTheLevelHidesTheStepAndTheLevelsEndPutsItAway) {
    Object& canvas = Object::Create("Canvas");
    canvas.transform().sizeDelta = {1080, 1920};
    Popup& store = BuildPopup<Popup>(canvas, "StorePopup", "Store");
    PopupManager& popups = BuildPopupManager(canvas, {{"store", &store}}, nullptr);
    TutorialHelper& helper = HelperWithSteps();
    StartLevel(8, 7);
    ASSERT_EQ(helper.ShownStep(), 4);
    Object* layer = helper.Steps[4]->parent();
    // A layer without a CanvasGroup counts as drawn, as the group need not exist until a popup has
    // first covered the step.
    auto drawn = [&] {
        const auto* group = layer->GetComponent<CanvasGroup>();
        return !group || group->alpha > 0;
    };
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_TRUE(drawn());

    game->SetLastCompletedLevel(10);  // the store is open to this player
    popups.Show("store");
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_FALSE(drawn()) << "the hand and the card do not stand over the store";
    // Hiding by alpha alone would leave the invisible card catching presses meant for the store.
    EXPECT_FALSE(layer->GetComponent<CanvasGroup>()->blocksRaycasts);
    store.Hide(true);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_TRUE(drawn());
    // The layer is hidden and not the step itself, so the same step comes back without a new level
    // start.
    EXPECT_EQ(helper.ShownStep(), 4) << "back once the popup has gone";

    // A null popup in this event marks the end of the level. Unlike a popup over the level it puts
    // the step away for good, and at once, with no frame in between.
    popups.OnPopupShow.Invoke(nullptr);  // the level-complete card
    EXPECT_EQ(helper.ShownStep(), -1);
}

TEST_F(TutorialTest, ANewStepReplacesOneStillShowing) {
    TutorialHelper& helper = HelperWithSteps();
    StartLevel(1, 0);
    StartLevel(2, 1);
    EXPECT_EQ(helper.ShownStep(), 1);
    EXPECT_FALSE(helper.Steps[0]->activeSelf());
}

TEST_F(TutorialTest, ActivateOnLevelShowsItsObjectFromItsLevelOn) {
    Object& element = Object::Create("Element");
    element.AddComponent<ActivateOnLevel>().ActivationLevel = 5;
    // The component needs this frame to start listening before the first level is announced. It
    // must also keep listening while its object is inactive, or level 5 could not turn the object
    // on again.
    Engine::Step(Engine::kHeadlessStep);
    StartLevel(4, 3);
    EXPECT_FALSE(element.activeSelf());
    StartLevel(5, 4);
    EXPECT_TRUE(element.activeSelf());
    StartLevel(9, 8);
    EXPECT_TRUE(element.activeSelf());
}

TEST_F(TutorialTest, ActivateOnLevelMadeBeforeTheGameManagerStillFollowsIt) {
    // Clears the scene made by SetUp so that the element can be created before the game manager.
    // The game pointer is stale from here until it is assigned again below.
    Engine::Shutdown();
    Object& element = Object::Create("Element");
    element.AddComponent<ActivateOnLevel>().ActivationLevel = 3;
    Object::Create("SaveManager").AddComponent<SaveManager>();
    Object::Create("GameController").AddComponent<IdleController>();
    game = &Object::Create("GameManager").AddComponent<GameManager>();
    Engine::Step(Engine::kHeadlessStep);
    StartLevel(1, 0);
    EXPECT_FALSE(element.activeSelf());
    StartLevel(3, 2);
    EXPECT_TRUE(element.activeSelf());
}

TEST_F(TutorialTest, TapHandPressesOnItsButtonAndLiftsOffIt) {
    Object& button = Object::Create("Button");
    button.transform().sizeDelta = {150, 150};
    button.transform().anchoredPosition = {300, -700};
    Object& handObject = Object::Create("Hand");
    auto& hand = handObject.AddComponent<TutorialHand>();
    hand.target = &button;
    const Rect area = button.transform().WorldRect();
    bool pressedInside = false, liftedOff = false;
    // Samples one whole tap cycle in steps of 0.05 seconds. A pressed hand must be inside the
    // button at every sample, while one unpressed sample outside is enough to show that it lifts
    // off.
    for (float t = 0; t < TutorialHand::kTapCycle; t += 0.05f) {
        Vec2 tip;
        float pressed = 0;
        ASSERT_TRUE(hand.Place(t, tip, pressed));
        if (pressed > 0) {
            EXPECT_TRUE(area.Contains(tip)) << t;
            pressedInside = true;
        } else if (!area.Contains(tip)) {
            liftedOff = true;
        }
    }
    EXPECT_TRUE(pressedInside);
    EXPECT_TRUE(liftedOff);
    button.SetActive(false);
    Vec2 tip;
    float pressed;
    EXPECT_FALSE(hand.Place(0.5f, tip, pressed)) << "no hand over a hidden button";
}

TEST_F(TutorialTest, WithMotionReducedTheTapHandStaysOnItsButton) {
    auto& comfort = Object::Create("Comfort").AddComponent<ComfortSettings>();
    comfort.SetReduceMotion(true);
    Object& button = Object::Create("Button");
    button.transform().sizeDelta = {150, 150};
    auto& hand = Object::Create("Hand").AddComponent<TutorialHand>();
    hand.target = &button;
    const Rect area = button.transform().WorldRect();
    for (float t = 0; t < TutorialHand::kTapCycle; t += 0.05f) {
        Vec2 tip;
        float pressed = 0;
        ASSERT_TRUE(hand.Place(t, tip, pressed));
        // With motion reduced the position is checked at every sample, pressed or not, so there is
        // no lifting off at all.
        EXPECT_TRUE(area.Contains(tip)) << t;
    }
    comfort.SetReduceMotion(false);
}

TEST_F(TutorialTest, HandPictureHasItsFingertipAtThePivot) {
    const SpritePtr hand = PointingHandSprite(130);
    const auto& px = *hand->pixels();
    ASSERT_EQ(px.width, 130);
    ASSERT_EQ(px.height, 163);
    const Vec2 pivot = PointingHandTip();
    const int tipX = static_cast<int>(pivot.x * px.width);
    // The pivot is measured from the bottom and pixel rows are counted from the top, hence 1 - y.
    const int tipY = static_cast<int>((1 - pivot.y) * px.height);
    // Four bytes make a pixel and alpha is the last of them, hence the offset of 3.
    auto alpha = [&](int x, int y) { return px.rgba[(static_cast<size_t>(y) * px.width + x) * 4 + 3]; };
    // Solid just under the tip, clear above it and beside the finger.
    EXPECT_GT(alpha(tipX, tipY + 4), 200);
    EXPECT_EQ(alpha(tipX, 0), 0);
    // 25 pixels left of the tip lies beside the finger; the limit of 30 leaves room for a soft
    // edge.
    EXPECT_LT(alpha(tipX - 25, tipY + 10), 30);
}

}  // namespace
}  // namespace Tessary::Glyphfall
