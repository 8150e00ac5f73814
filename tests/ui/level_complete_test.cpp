/*
 * Completes levels through the game manager and follows what comes up: captions, reward bar,
 * coins, rate prompt, themes and the chapter toast. The manager advances first and returns whether
 * the level was new, and the overlay is given that answer along with the level. Engine time is
 * stepped by hand against the two durations set in SetUp, half a second of fade and then half a
 * second of bar. Tests that change the static language put it back.
 */
#include "ui/level_complete_handler.h"

#include <gtest/gtest.h>

#include "lang/language_manager.h"
#include "platform/animator.h"
#include "ui/last_level_toaster.h"
#include "ui/screen_fixture.h"
#include "ui/theme_manager.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::LevelCompleteHandler;

class RecordingRatePrompt : public Component, public Glyphfall::RatePrompt {
public:
    int opened = 0;
    void ActivatePop() override { ++opened; }
};

class LevelCompleteTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        game = &MakeGameManager(50, 0);
        endGame = &MakePopup("EndGame");
        popups = &MakePopupManager({{"end_game", endGame}});
        // Null entries are kept as well: a completed level is reported as a showing with no popup.
        popups->OnPopupShow.AddListener([this](Glyphfall::Popup* p) { shown.push_back(p); });
        rate = &canvas->CreateChild("Rate").AddComponent<RecordingRatePrompt>();
        overlay = &Glyphfall::BuildLevelCompleteOverlay(*canvas, true, {});
        overlay->fadeInAnimDuration = 0.5f;
        overlay->progressBarAnimDuration = 0.5f;
        overlay->Hide();
        Engine::StepFrames(2);  // the catalogue
    }

    // Completes level n as the game controller does.
    void Complete(int n) {
        const bool advanced = game->LevelCompleted(n);
        overlay->ShowLevelComplete(n, advanced);
    }
    CanvasGroup& Group() { return *overlay->GetComponent<CanvasGroup>(); }
    Object& RewardBar() { return overlay->rewardProgressSlider->GetObject(); }

    Glyphfall::GameManager* game = nullptr;
    Glyphfall::Popup* endGame = nullptr;
    PopupManager* popups = nullptr;
    RecordingRatePrompt* rate = nullptr;
    LevelCompleteHandler* overlay = nullptr;
    std::vector<Glyphfall::Popup*> shown;
};

TEST_F(LevelCompleteTest, TheTenthLevelFillsTheBarAndPaysThePackRewardAfterTheAnimations) {
    game->SetLastCompletedLevel(9);
    const int coins = game->NumCoins();
    Complete(10);

    EXPECT_EQ(overlay->nextLevelText->text, "مرحلهٔ 11");
    EXPECT_EQ(overlay->rewardProgressText->text, "10 / 10");
    EXPECT_EQ(overlay->coinAmountText->text, "x" + std::to_string(game->PackCompleteReward()));
    EXPECT_TRUE(RewardBar().activeSelf());
    // The bar starts one step short, at 9, and is animated to 10 after the fade.
    EXPECT_FLOAT_EQ(overlay->rewardProgressSlider->value(), 9);
    EXPECT_EQ(shown, (std::vector<Glyphfall::Popup*>{nullptr}));  // counted for interstitials
    EXPECT_EQ(rate->opened, 0);

    // The balance moves at once; the coins fly in after the fade and the bar.
    EXPECT_EQ(game->NumCoins(), coins + game->PackCompleteReward());
    // 0.4 s is inside the 0.5 s fade, so input stays blocked. At 0.7 s the fade is done and the
    // bar has left 9, at 1.2 s it has reached 10, and at 1.8 s the coins are gone.
    Engine::StepSeconds(0.4f);
    EXPECT_FALSE(Group().interactable);
    Engine::StepSeconds(0.3f);
    EXPECT_TRUE(Group().interactable && Group().blocksRaycasts);
    EXPECT_FLOAT_EQ(Group().alpha, 1);
    EXPECT_TRUE(overlay->particles->GetObject().activeSelf());
    EXPECT_GT(overlay->rewardProgressSlider->value(), 9);

    Engine::StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(overlay->rewardProgressSlider->value(), 10);
    EXPECT_EQ(game->NumCoins(), coins + game->PackCompleteReward());
    Engine::StepSeconds(0.6f);
    EXPECT_FALSE(overlay->coinContainer->activeSelf());
    EXPECT_EQ(game->NumCoins(), coins + game->PackCompleteReward());  // paid once
}

TEST_F(LevelCompleteTest, AFirstCompletionInsideATenMovesTheBarOneStepWithoutCoins) {
    // Completing a pack first leaves the coin container switched off, which the next completion
    // must undo.
    game->SetLastCompletedLevel(9);
    Complete(10);
    Engine::StepSeconds(3);
    game->SetLastCompletedLevel(12);
    const int coins = game->NumCoins();
    Complete(13);
    // Level 13 is the third of its ten; the text puts the total first and the step second.
    EXPECT_EQ(overlay->rewardProgressText->text, "10 / 3");
    EXPECT_TRUE(overlay->coinContainer->activeSelf());
    EXPECT_FLOAT_EQ(overlay->coinContainer->GetComponent<CanvasGroup>()->alpha, 1);  // back after the last pack
    EXPECT_FLOAT_EQ(overlay->rewardProgressSlider->value(), 2);
    Engine::StepSeconds(2);
    EXPECT_FLOAT_EQ(overlay->rewardProgressSlider->value(), 3);
    EXPECT_EQ(game->NumCoins(), coins);
}

TEST_F(LevelCompleteTest, AReplayedLevelShowsNoRewardBarAndPaysNothing) {
    game->SetLastCompletedLevel(25);
    const int coins = game->NumCoins();
    Complete(20);
    EXPECT_FALSE(RewardBar().activeSelf());
    // The caption follows the last completed level, 25, and not the replayed 20.
    EXPECT_EQ(overlay->nextLevelText->text, "مرحلهٔ 26");
    Engine::StepSeconds(2);
    EXPECT_FLOAT_EQ(Group().alpha, 1);
    EXPECT_EQ(game->NumCoins(), coins);
    EXPECT_EQ(game->LastCompletedLevel(), 25);
}

TEST_F(LevelCompleteTest, TheLastLevelOpensTheEndGamePopupAndStillAnimates) {
    game->SetLastCompletedLevel(49);
    Complete(50);
    EXPECT_TRUE(endGame->IsShowing());
    EXPECT_EQ(shown, (std::vector<Glyphfall::Popup*>{endGame, nullptr}));
    Engine::StepSeconds(2);
    EXPECT_FLOAT_EQ(Group().alpha, 1);
    // 200 is the starting balance; level 50 also ends a ten, so the pack reward is added.
    EXPECT_EQ(game->NumCoins(), 200 + game->PackCompleteReward());
}

TEST_F(LevelCompleteTest, HideStopsAFadeInThatIsStillRunning) {
    game->SetLastCompletedLevel(2);
    Complete(3);
    // Stops inside the 0.5 s fade. Two seconds on, a fade still running would have brought alpha
    // to 1 and switched input on.
    Engine::StepSeconds(0.2f);
    overlay->Hide();
    Engine::StepSeconds(2);
    EXPECT_FLOAT_EQ(Group().alpha, 0);
    EXPECT_FALSE(Group().interactable);
    EXPECT_FALSE(overlay->particles->GetObject().activeSelf());
}

TEST_F(LevelCompleteTest, TheRatePromptOpensOnItsLevelsWhileNotRated) {
    struct Case {
        int level;
        bool opens;
    };
    const Case cases[] = {{6, true}, {17, true}, {40, true}, {10, false}, {30, false}, {35, false}, {16, false}};
    for (const Case& c : cases) {
        rate->opened = 0;
        // The level before is set as completed so that each case is a first completion, even when
        // the table goes back from 40 to 10.
        game->SetLastCompletedLevel(c.level - 1);
        Complete(c.level);
        EXPECT_EQ(rate->opened, c.opens ? 1 : 0) << c.level;
    }
    KeyValueStore::Default().Save("Rated", true);
    rate->opened = 0;
    Complete(40);
    EXPECT_EQ(rate->opened, 0);
}

TEST(LevelCompleteRules, FollowPromptLevels) {
    // Going on to 60 makes sure that the prompt does not recur after 25.
    for (int n = 1; n <= 60; ++n) EXPECT_EQ(LevelCompleteHandler::IsFollowPromptLevel(n), n == 10 || n == 25) << n;
}

// The result's unlock holds the index of each theme whose level has been reached; activate is set
// on an exact match and is -1 otherwise. With 0, 5 and 12, level 7 gives themes 0 and 1 without a
// switch, while level 12 gives all three and switches to 2.
TEST(LevelCompleteRules, ThemesUnlockUpToTheLevelAndTheExactOneBecomesActive) {
    struct Case {
        int level;
        std::vector<int> unlock;
        int activate;
    };
    const std::vector<int> levels{0, 5, 12};
    const Case cases[] = {{0, {0}, 0}, {4, {0}, -1}, {5, {0, 1}, 1}, {7, {0, 1}, -1}, {12, {0, 1, 2}, 2}, {90, {0, 1, 2}, -1}};
    for (const Case& c : cases) {
        auto result = LevelCompleteHandler::ThemesUnlockedBy(levels, c.level);
        EXPECT_EQ(result.unlock, c.unlock) << c.level;
        EXPECT_EQ(result.activate, c.activate) << c.level;
    }
    EXPECT_TRUE(LevelCompleteHandler::ThemesUnlockedBy({}, 10).unlock.empty());
}

TEST_F(LevelCompleteTest, CompletingAnUnlockLevelUnlocksAndActivatesThroughTheThemeManager) {
    Object& holder = canvas->CreateChild("ThemeManager");
    // The holder stays inactive while the themes are added, so the manager starts up with the full
    // list when it is switched on.
    holder.SetActive(false);
    auto& themes = holder.AddComponent<ThemeManager>();
    for (const char* name : {"a", "b", "c"}) {
        Theme theme;
        theme.name = name;
        theme.isLocked = true;
        themes.themes.push_back(theme);
    }
    holder.SetActive(true);
    // One level per theme, by index: 7 passes 5 but not 12, so theme 1 opens and theme 2 stays
    // locked, and as 7 is no unlock level the active theme stays 0.
    overlay->ThemeUnlockLevels = {0, 5, 12};

    game->SetLastCompletedLevel(6);
    Complete(7);
    EXPECT_FALSE(themes.IsThemeLocked(1));
    EXPECT_TRUE(themes.IsThemeLocked(2));
    EXPECT_EQ(themes.ActiveThemeIndex, 0);
    Complete(5);  // a replay still unlocks and switches
    EXPECT_EQ(themes.ActiveThemeIndex, 1);
}

TEST_F(LevelCompleteTest, TheArabicNextLevelCaptionIsArabic) {
    const Glyphfall::GameLanguage before = Glyphfall::LanguageManager::CurrentLanguage;
    Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::Arabic;
    game->SetLastCompletedLevel(16);
    Complete(17);
    EXPECT_EQ(overlay->nextLevelText->text, "المستوى 18");
    Glyphfall::LanguageManager::CurrentLanguage = before;
}

TEST_F(LevelCompleteTest, TheChapterToastShowsBeforeTheLastLevelOfATen) {
    auto& toaster = Glyphfall::BuildLastLevelToaster(*canvas);
    // One step lets the toaster start and listen to OnNextLevel before the event is raised.
    Engine::Step(Engine::kHeadlessStep);
    struct Case {
        Glyphfall::GameLanguage language;
        int lastCompleted;
        const char* text;
    };
    using Glyphfall::GameLanguage;
    // After 9 comes level 10, the last of chapter 1, and after 19 comes 20, the last of chapter 2.
    // After 10 or 0 the next level opens a chapter, so nothing is shown.
    const Case cases[] = {{GameLanguage::Persian, 9, "آخرین مرحلهٔ فصل 1"},
                          {GameLanguage::Arabic, 19, "المستوى الأخير من الفصل 2"},
                          {GameLanguage::Persian, 10, ""},
                          {GameLanguage::Arabic, 0, ""}};
    const GameLanguage before = Glyphfall::LanguageManager::CurrentLanguage;
    for (const Case& c : cases) {
        Glyphfall::LanguageManager::CurrentLanguage = c.language;
        // Cleared so that an empty text means no toast was written in this case.
        toaster.InfoText->text.clear();
        game->SetLastCompletedLevel(c.lastCompleted);
        game->OnNextLevel.Invoke();
        EXPECT_EQ(toaster.InfoText->text, c.text) << c.lastCompleted;
        EXPECT_EQ(toaster.animator->IsPlaying(), *c.text != '\0') << c.lastCompleted;
        // Lets the toast play out, or the next case could find its animator still running.
        Engine::StepSeconds(3);
    }
    Glyphfall::LanguageManager::CurrentLanguage = before;
}

}  // namespace
}  // namespace Tessary::Testing
