/*
 * Checks the button that shows progress towards the extra-word reward: a ring filled to letters
 * found over letters needed, a plus-one that floats up, and a pulse. Start sets the saved letter
 * count and builds the hint bar, then finding a word through the game sets the ring and plus-one
 * moving. The tests sample those values over engine steps.
 */
#include "ui/extra_words_button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "ui/widget_fixture.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class ExtraWordsButtonTest : public Testing::WidgetTest {
protected:
    // The letter count is set before the bar is built, so the ring opens at that fraction: 3 of 10
    // gives 0.3. The other helpers read bar, so this has to run first.
    GameManager& Start(int lettersFound) {
        GameManager& game = Game([](GameManager& g) {
            g.extraWordsAmount = 10;
            g.extraWordsReward = 25;
        });
        game.SetNumExtraWordLettersFound(lettersFound);
        game.ActiveLevelSaveData = &game.GetLevelSaveData(1);
        bar.emplace(BuildHintBar(*canvas, true));
        Engine::Step(Engine::kHeadlessStep);
        return game;
    }
    float Ring() const { return bar->extraWords.progressRing->fillImage->fillAmount; }
    // The ring's fill after every frame for `seconds`.
    std::vector<float> Watch(float seconds) {
        std::vector<float> out;
        // Works at 60 steps a second and drops any part of a frame, so 1.5 seconds gives 90
        // samples.
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            Engine::Step(Engine::kHeadlessStep);
            out.push_back(Ring());
        }
        return out;
    }

    std::optional<HintBarParts> bar;
};

TEST_F(ExtraWordsButtonTest, RingStartsAtTheFoundFractionAndEasesToTheNext) {
    GameManager& game = Start(3);
    EXPECT_FLOAT_EQ(Ring(), 0.3f);
    // Four letters take the count from 3 to 7 of 10, hence the target of 0.7.
    game.ExtraWordFound(u"کتاب");
    EXPECT_TRUE(bar->extraWords.isAnimating);
    const std::vector<float> fills = Watch(0.7f);
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    EXPECT_FLOAT_EQ(fills.back(), 0.7f);
    EXPECT_FALSE(bar->extraWords.isAnimating);
}

TEST_F(ExtraWordsButtonTest, AFoundExtraWordShowsAPlusOneThatRisesAndFades) {
    GameManager& game = Start(3);
    Object* plus = bar->extraWords.plusOne.get();
    ASSERT_NE(plus, nullptr);
    auto alpha = [&] { return plus->GetComponent<CanvasGroup>()->alpha; };
    EXPECT_EQ(alpha(), 0) << "hidden until a word is found";
    const float restY = plus->transform().anchoredPosition.y;
    game.ExtraWordFound(u"کتاب");
    Engine::StepSeconds(0.2f);
    EXPECT_GT(alpha(), 0.5f);
    EXPECT_GT(plus->transform().anchoredPosition.y, restY);
    Engine::StepSeconds(0.8f);
    EXPECT_NEAR(alpha(), 0, 1e-3);
    game.ExtraWordFound(u"دفتر");  // a second one starts again from the button
    Engine::StepSeconds(0.05f);
    // Had the second rise begun where the first ended, the label would be well above this limit.
    EXPECT_LT(plus->transform().anchoredPosition.y, restY + 20);
    EXPECT_GT(alpha(), 0.8f);
}

TEST_F(ExtraWordsButtonTest, FullRingIsShownThenDrainsAfterTheReward) {
    GameManager& game = Start(8);
    game.ExtraWordFound(u"سلامت");  // 13 of 10: one reward, 3 carried over
    EXPECT_EQ(game.NumExtraWordLettersFound(), 3);
    const std::vector<float> fills = Watch(1.5f);
    // max_element returns the first full sample. The fills must climb up to it and not rise again
    // after it; a pause at 1.0 is allowed, since equal neighbours still count as sorted.
    const auto peak = std::max_element(fills.begin(), fills.end());
    EXPECT_FLOAT_EQ(*peak, 1.0f);
    EXPECT_TRUE(std::is_sorted(fills.begin(), peak + 1));
    EXPECT_TRUE(std::is_sorted(peak, fills.end(), std::greater<float>()));
    EXPECT_FLOAT_EQ(fills.back(), 0.3f);
    EXPECT_FLOAT_EQ(bar->extraWords.currentPercent, 0.3f);
}

TEST_F(ExtraWordsButtonTest, RepeatedPulsesComeBackToTheRestScale) {
    Start(0);
    ExtraWordsButton& button = bar->extraWords;
    button.Pulse();
    Engine::StepFrames(4);
    button.Pulse();  // mid-pulse: must not take the swollen scale as its rest
    Engine::StepFrames(3);
    button.Pulse();
    // Long enough for the last pulse to finish, so any scale left over from the interrupted ones
    // would show.
    Engine::StepSeconds(0.5f);
    EXPECT_FALSE(button.IsPulsing());
    EXPECT_FLOAT_EQ(button.transform().localScale.x, 1.0f);
    EXPECT_FLOAT_EQ(button.transform().localScale.y, 1.0f);
}

}  // namespace
}  // namespace Tessary::Glyphfall
