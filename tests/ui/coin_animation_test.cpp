/*
 * Checks how a gain in coins is shown as coins that fly from a source to the counter. The game's
 * balance changes at once, while the counter climbs as coins land, so the tests compare the two at
 * chosen moments. Time moves just when a test steps the engine, which makes each frame repeatable.
 * The fixture builds the counter and its manager, and the tests then either go through the game or
 * call the manager directly with totals of their own. Flying coins are counted as active children
 * of the fly layer.
 */
#include "ui/coin_animation_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/log.h"
#include "toolkit/ui_animation.h"
#include "ui/widget_fixture.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class CoinAnimationTest : public Testing::WidgetTest {
protected:
    void SetUp() override {
        // Has to come first: the canvas and the fly layer used below belong to the base fixture.
        WidgetTest::SetUp();
        Object& topBar = canvas->CreateChild("TopBar");
        topBar.transform().anchoredPosition = {-300, 860};
        Object& managers = Object::Create("Managers");
        CoinCounterParts parts = BuildCoinCounter(topBar, managers, *flyLayer);
        coins = &parts.manager;
        counter = &parts.text;
        icon = &parts.icon;
        source = &canvas->CreateChild("Source");
        source->transform().anchoredPosition = {200, -300};
        source->transform().sizeDelta = {120, 120};
        coins->extraWordsMarker = source;
        // A fixed worth of 10 is what the expected numbers rest on: 50 coins are five flying ones.
        coins->amountPerCoin = 10;
    }
    // Coins that have landed may stay in the layer as inactive children for later use, so the
    // number of children alone would be too high.
    int CoinsInFlight() const {
        int n = 0;
        for (auto& c : flyLayer->children())
            if (c->activeSelf()) ++n;
        return n;
    }
    // Steps until every coin has landed, recording each new value of the counter.
    std::vector<std::string> Land(int maxFrames = 240) {
        // Starts with the value on show, so back() is valid even when nothing flies. If maxFrames
        // runs out first, the list ends early and the caller's check of the last value should
        // catch it.
        std::vector<std::string> shown{counter->text};
        for (int i = 0; i < maxFrames && coins->numCoinsAnimating > 0; ++i) {
            Engine::Step(Engine::kHeadlessStep);
            if (counter->text != shown.back()) shown.push_back(counter->text);
        }
        return shown;
    }

    CoinAnimationManager* coins = nullptr;
    Text* counter = nullptr;
    Object* icon = nullptr;
    Object* source = nullptr;
};

TEST_F(CoinAnimationTest, FiftyCoinsAtTenEachClimbInStepsToTheTrueTotal) {
    SoundManager& sounds = Sounds();
    GameManager& game = Game();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(counter->text, "100");

    game.AddCoinsAnimate(50, &source->transform(), 0);
    EXPECT_EQ(game.NumCoins(), 150);
    EXPECT_EQ(coins->numCoinsAnimating, 5);
    EXPECT_EQ(counter->text, "100");  // the display waits for the coins
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(CoinsInFlight(), 5);
    // Counts the sound objects by name: five coins in one burst must make one sound, not five.
    size_t coinSounds = 0;
    for (auto& child : sounds.GetObject().children()) coinSounds += child->name() == "sound_coins-awarded";
    EXPECT_EQ(coinSounds, 1u);

    // Coins landing in the same frame show only the later step.
    const std::vector<std::string> shown = Land();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.back(), "150");
    // From 100 the values may skip, as in 110, 130, 150, but each must be higher than the one
    // before and a multiple of 10.
    for (size_t i = 1; i < shown.size(); ++i) {
        const int value = std::stoi(shown[i]);
        EXPECT_GT(value, std::stoi(shown[i - 1]));
        EXPECT_EQ(value % 10, 0) << "steps of one coin's worth";
    }
    EXPECT_EQ(coins->numCoinsAnimating, 0);
    // The count of animating coins reaches zero on landing; a few more frames let the coins
    // themselves be put away.
    Engine::StepFrames(3);
    EXPECT_EQ(CoinsInFlight(), 0);  // every coin went back to the pool
}

struct Burst {
    int from, to;
    int coinsSent;
    int step;  // coins per flying coin
};

TEST_F(CoinAnimationTest, BurstSizeDecidesHowManyCoinsFly) {
    // The gain picks the step, and the number of coins is the gain divided by the step, rounded
    // up: 55 / 10 gives 6, 1200 / 250 gives 5 and 3001 / 350 gives 9. The row from 100 to 1300
    // shows that the difference counts, not the total.
    const Burst cases[] = {
        {0, 50, 5, 10},     {0, 55, 6, 10},       {0, 500, 50, 10},    {0, 800, 8, 100},
        {0, 1200, 5, 250},  {100, 1300, 5, 250},  {0, 3001, 9, 350},   {0, 7000, 16, 450},
    };
    for (const Burst& b : cases) {
        SCOPED_TRACE(std::to_string(b.from) + " -> " + std::to_string(b.to));
        // A new burst adds to the coins already animating, so the count is cleared before each
        // case. Stopping the routines at the end keeps one case from running on into the next.
        coins->numCoinsAnimating = 0;
        coins->AnimateCoins(b.from, b.to, &source->transform(), 100, 0);
        EXPECT_EQ(coins->numCoinsAnimating, b.coinsSent);
        EXPECT_EQ(coins->CoinStep(), b.step);
        coins->StopAllRoutines();
    }
    // Above 7000 the step is whatever the last burst left.
    coins->numCoinsAnimating = 0;
    // 9000 / 450 = 20 coins, with 450 left over from the 7000 case, so this check depends on the
    // order of the table.
    coins->AnimateCoins(0, 9000, &source->transform(), 100, 0);
    EXPECT_EQ(coins->CoinStep(), 450);
    EXPECT_EQ(coins->numCoinsAnimating, 20);
}

TEST_F(CoinAnimationTest, CounterEndsOnTheTrueTotalWhenStepsOvershootOrBurstsOverlap) {
    GameManager& game = Game();
    Engine::Step(Engine::kHeadlessStep);
    game.AddCoinsAnimate(55, &source->transform(), 0);  // six coins of 10 would reach 160
    std::vector<std::string> shown = Land();
    EXPECT_EQ(shown.back(), "155");
    // The sixth coin would carry the counter from 150 to 160, so it has to be held at the true
    // total.
    for (const std::string& s : shown) EXPECT_LE(std::stoi(s), 155);

    game.AddCoinsAnimate(50, &source->transform(), 0);
    Engine::StepFrames(20);
    game.AddCoinsAnimate(1200, &source->transform(), 0.2f);  // overlaps: its step applies to all that land after
    // Five coins of the first burst are still flying after 20 frames, and 1200 / 250 adds five
    // more.
    EXPECT_EQ(coins->numCoinsAnimating, 10);
    shown = Land(400);
    EXPECT_EQ(shown.back(), std::to_string(155 + 50 + 1200));
    EXPECT_EQ(game.NumCoins(), 1405);
    for (const std::string& s : shown) EXPECT_LE(std::stoi(s), 1405);
}

TEST_F(CoinAnimationTest, CoinsBurstFromTheirSourceAndLandOnTheCounterIcon) {
    Game();
    Engine::Step(Engine::kHeadlessStep);
    // Without the offset the burst stays within the 100 passed to AnimateCoins; the check below
    // allows 101 for rounding. A gain of 10 sends a single coin, which is then easy to follow.
    coins->explodeForceOffset = 0;
    coins->AnimateCoins(100, 110, &source->transform(), 100, 0);
    Engine::Step(Engine::kHeadlessStep);
    ASSERT_EQ(CoinsInFlight(), 1);
    Object* coin = nullptr;
    for (auto& c : flyLayer->children())
        if (c->activeSelf()) coin = c.get();
    const Vec2 from = source->transform().position();
    EXPECT_LE(Vec2::Distance(coin->transform().position(), from), 101.0f);
    EXPECT_EQ(coin->transform().rect().Size(), source->transform().rect().Size());

    // The flight's animations, once the burst is over, all aim at the icon.
    auto flight = [&](UIAnimation::Type type) -> UIAnimation* {
        for (UIAnimation* a : coin->GetComponents<UIAnimation>())
            if (a->type == type && a->style == UIAnimation::Style::EaseIn && !a->IsDestroyed()) return a;
        return nullptr;
    };
    ASSERT_TRUE(Engine::StepUntil([&] { return flight(UIAnimation::Type::Height) != nullptr; }, 60));
    // The coin moves in the fly layer's own coordinates, while the icon sits under the top bar, so
    // the icon's position is converted before comparing.
    const Vec2 onIcon = flyLayer->transform().InverseTransformPoint(icon->transform().position());
    EXPECT_NEAR(flight(UIAnimation::Type::PositionX)->toValue, onIcon.x, 0.5f);
    EXPECT_NEAR(flight(UIAnimation::Type::PositionY)->toValue, onIcon.y, 0.5f);
    EXPECT_FLOAT_EQ(flight(UIAnimation::Type::Width)->toValue, icon->transform().rect().width);
    EXPECT_FLOAT_EQ(flight(UIAnimation::Type::Height)->toValue, icon->transform().rect().height);
    Land();
    EXPECT_FALSE(coin->activeSelf());  // back in the pool
}

TEST_F(CoinAnimationTest, ExtraWordRewardCoinsWaitTheirDelay) {
    GameManager& game = Game([](GameManager& g) {
        g.extraWordsAmount = 5;
        g.extraWordsReward = 20;
    });
    Engine::Step(Engine::kHeadlessStep);
    coins->delayBeforeExtraWordsCoins = 0.5f;
    game.ActiveLevelSaveData = &game.GetLevelSaveData(1);
    // One find of this five-letter word is enough to earn the reward of 20, which is two coins of
    // 10.
    game.ExtraWordFound(u"سلامت");
    EXPECT_EQ(coins->numCoinsAnimating, 2);
    // 0.4 s is still inside the delay of 0.5 s; the next 0.2 s brings the time to 0.6 s, when both
    // coins must be out.
    Engine::StepSeconds(0.4f);
    EXPECT_EQ(CoinsInFlight(), 0);
    Engine::StepSeconds(0.2f);
    EXPECT_EQ(CoinsInFlight(), 2);
    EXPECT_EQ(Land().back(), "120");
}

TEST_F(CoinAnimationTest, NothingToFlyShowsTheTotalAtOnce) {
    GameManager& game = Game();
    Engine::Step(Engine::kHeadlessStep);
    game.AddCoins(-30, false);
    // A total that falls sends no coins, and the counter takes the new value without waiting for a
    // frame.
    coins->AnimateCoins(100, 70, &source->transform(), 100, 0);
    EXPECT_EQ(coins->numCoinsAnimating, 0);
    EXPECT_EQ(counter->text, "70");

    Log::Capture capture;
    // With no source there is nowhere to fly from: an error is logged and nothing is left
    // animating.
    coins->AnimateCoins(70, 120, nullptr, 100, 0);
    EXPECT_EQ(coins->numCoinsAnimating, 0);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[CoinAnimationManager]"));
}

TEST_F(CoinAnimationTest, DisablingTheManagerMidFlightSettlesTheCounter) {
    GameManager& game = Game();
    Engine::Step(Engine::kHeadlessStep);
    game.AddCoinsAnimate(50, &source->transform(), 0);
    Engine::StepFrames(5);
    // No step follows before the checks, so the settling must happen within SetActive itself.
    // Otherwise the counter would be stuck below 150 with its coins stopped in the air.
    coins->GetObject().SetActive(false);
    EXPECT_EQ(coins->numCoinsAnimating, 0);
    EXPECT_EQ(counter->text, "150");
    EXPECT_EQ(CoinsInFlight(), 0);
    // The manager must work again once enabled, with no count left from the broken flight: 150 +
    // 20 = 170.
    coins->GetObject().SetActive(true);
    game.AddCoinsAnimate(20, &source->transform(), 0);
    EXPECT_EQ(Land().back(), "170");
}

}  // namespace
}  // namespace Tessary::Glyphfall
