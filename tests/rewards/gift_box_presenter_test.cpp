// The flying gift box: scheduled after level set-ups from level 10 on, shown and hidden at the
// engine's fixed step, and a tap that pays once.

#include "rewards/gift_box_presenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/settings.h"
#include "platform/engine/time.h"
#include "rewards/reward_popups.h"
#include "ui/widget_fixture.h"

namespace Tessary::Glyphfall {
namespace {

// Runs the gift box on scripted rolls and stepped game time, and checks when its animator triggers
// fire. A level set-up is announced through OnNextLevel, on which the presenter rolls for a chance
// and a show time; its timer then leads to the show and hide triggers. The last completed level
// must be set before that event, as it decides whether a box is scheduled at all.
class GiftBoxPresenterTest : public Testing::WidgetTest {
protected:
    // A presenter whose rolls come from `rolls` in turn and whose triggers are noted with the
    // game time they fired at.
    GiftBoxPresenter& Presenter(std::vector<int> rolls) {
        Object& o = canvas->CreateChild("Box");
        auto& animator = o.AddComponent<Animator>();
        for (const char* trigger : {"HideStart", "ShowGift", "HideGift"})
            animator.AddClip(trigger, 0, [this, trigger](Object&, float t) {
                // A clip may call back more than once, so only the call at time zero is noted and
                // each trigger is counted once.
                if (t == 0) fired.push_back({trigger, Time::time});  // the trigger itself, not its clip's end
            });
        auto& p = o.AddComponent<GiftBoxPresenter>();
        // Each set-up takes two rolls, first the chance and then the show time in seconds. When
        // the list runs out the lowest allowed value is returned. The position is kept inside the
        // lambda, hence mutable.
        p.roll = [this, rolls = std::move(rolls), next = size_t{0}](int lo, int hi) mutable {
            const int r = next < rolls.size() ? rolls[next++] : lo;
            EXPECT_TRUE(r >= lo && r <= hi);
            return r;
        };
        return p;
    }
    struct Fired {
        std::string trigger;
        double at;
    };
    std::vector<Fired> fired;
};

// The box needs level 10 or later and a chance roll of at most 850: 850 schedules it and 851 does
// not. Without a schedule no trigger fires at all, not even HideStart.
TEST_F(GiftBoxPresenterTest, NeverScheduledBelowLevelTenAndWithTheChanceFromThere) {
    struct Case {
        int lastCompleted;
        int chanceRoll;
        bool scheduled;
    } cases[] = {{0, 0, false}, {9, 0, false}, {10, 0, true}, {10, 850, true}, {10, 851, false}, {250, 999, false},
                 {250, 500, true}};
    for (const Case& c : cases) {
        Engine::Shutdown();
        canvas = &Object::Create("Canvas");
        GameManager& game = Game();
        GiftBoxPresenter& box = Presenter({c.chanceRoll, 15});
        Engine::Step(Engine::kHeadlessStep);
        game.SetLastCompletedLevel(c.lastCompleted);
        game.OnNextLevel.Invoke();
        EXPECT_EQ(box.canShow, c.scheduled) << c.lastCompleted << " " << c.chanceRoll;
        Engine::StepSeconds(60);
        EXPECT_EQ(fired.empty(), !c.scheduled) << c.lastCompleted << " " << c.chanceRoll;
        // The list belongs to the fixture and outlives the engine shutdown, so one case's triggers
        // would count in the next.
        fired.clear();
    }
}

TEST_F(GiftBoxPresenterTest, ABoxDueAtTwelveSecondsShowsThenAndHidesTenSecondsLater) {
    GameManager& game = Game();
    GiftBoxPresenter& box = Presenter({0, 12});
    Engine::Step(Engine::kHeadlessStep);
    game.SetLastCompletedLevel(12);
    const double setUp = Time::time;
    game.OnNextLevel.Invoke();
    EXPECT_EQ(box.showTime, 12);
    // Not the seconds from set-up to hiding: the box shows at 12 and the hide trigger is expected
    // about 10 seconds later, near 22.
    EXPECT_EQ(box.hideTime, 32);
    Engine::StepSeconds(40);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].trigger, "HideStart");
    EXPECT_EQ(fired[1].trigger, "ShowGift");
    EXPECT_NEAR(fired[1].at - setUp, 12, 0.1);
    EXPECT_EQ(fired[2].trigger, "HideGift");
    EXPECT_NEAR(fired[2].at - fired[1].at, 10, 0.1);
    EXPECT_FALSE(box.canShow);  // idle until the next set-up

    // A slower frame rate changes nothing: the timing is the fixed step's.
    fired.clear();
    // The chance roll is the one whose range starts at 0, so it gets 0 and the show time gets 12.
    box.roll = [](int lo, int) { return lo == 0 ? 0 : 12; };
    game.OnNextLevel.Invoke();
    const double again = Time::time;
    Engine::StepSeconds(40, 1.0f / 24);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_NEAR(fired[1].at - again, 12, 0.1);
    EXPECT_NEAR(fired[2].at - fired[1].at, 10, 0.1);
}

TEST_F(GiftBoxPresenterTest, ANewLevelWhileTheBoxIsOutStartsAFreshSchedule) {
    GameManager& game = Game();
    // Two pairs of rolls, one for each set-up: shown after 10 seconds, then after 25.
    GiftBoxPresenter& box = Presenter({0, 10, 0, 25});
    Engine::Step(Engine::kHeadlessStep);
    game.SetLastCompletedLevel(10);
    game.OnNextLevel.Invoke();
    // Past the show time of 10 and before the box would hide by itself.
    Engine::StepSeconds(11);
    ASSERT_TRUE(box.IsShowing());
    game.OnNextLevel.Invoke();
    EXPECT_FALSE(box.IsShowing());
    EXPECT_TRUE(box.canShow);
    EXPECT_EQ(box.showTime, 25);
    EXPECT_EQ(fired.back().trigger, "HideStart");
    // The second wait counts from the new set-up, with nothing carried over from the 11 seconds
    // already run.
    EXPECT_FLOAT_EQ(box.timer, 0);
}

TEST_F(GiftBoxPresenterTest, TappingTheShownBoxPaysItsCoinsOnceAndHidesIt) {
    ASSERT_TRUE(Settings::Global().LoadText(R"({"gift_box_coins": 15})", "test settings"));
    GameManager& game = Game();
    Object& screen = canvas->CreateChild("GameScreen");
    screen.transform().StretchToParent();
    GiftBoxPresenter& box = BuildFlyingGiftBox(screen, true);
    box.roll = [](int lo, int) { return lo == 0 ? 0 : 10; };
    Button& tap = *box.GetComponent<Button>();
    Engine::Step(Engine::kHeadlessStep);
    game.SetLastCompletedLevel(10);
    game.OnNextLevel.Invoke();

    tap.Press();  // not out yet: nothing
    EXPECT_EQ(game.NumCoins(), 100);
    Engine::StepSeconds(11);
    ASSERT_TRUE(box.IsShowing());
    EXPECT_GT(box.GetComponent<CanvasGroup>()->alpha, 0.9f);
    tap.Press();
    tap.Press();
    // From 100 to 115: the first tap pays the configured 15 and the second, made in the same
    // frame, pays nothing.
    EXPECT_EQ(game.NumCoins(), 115);
    EXPECT_FALSE(box.canShow);
    Engine::StepSeconds(1);
    EXPECT_FLOAT_EQ(box.GetComponent<CanvasGroup>()->alpha, 0);
    // Once hidden, the box must not take taps meant for the screen beneath it.
    EXPECT_FALSE(box.GetComponent<CanvasGroup>()->interactable);
}

}  // namespace
}  // namespace Tessary::Glyphfall
