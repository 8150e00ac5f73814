/*
 * Shows the overlay after a solved level and runs what goes with it: the reward bar, the coin
 * flight, theme unlocks, prompts and the win sound. ShowLevelComplete sets the texts and starting
 * values at once, then leaves the fade and the bar to routines, with the coins timed to follow
 * them. Hide stops those routines and makes the overlay inert again. The builder creates the
 * object tree and hands the handler its parts.
 */
#include "ui/level_complete_handler.h"

#include <algorithm>

#include <fmt/format.h>

#include "lang/language_manager.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"
#include "ui/sound_manager.h"
#include "ui/theme_manager.h"
#include "ui/ui_animation.h"
#include "ui/theme_catalogue.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

namespace {
// Levels per coin reward. It is also the bar's maximum and the spacing of the later rating
// prompts.
constexpr int kPackSize = 10;
}  // namespace

// Counts the thresholds at or below the level and takes that many theme indexes from 0, so
// unlockLevels must be in ascending order. With {5, 12, 30} and level 12 the count is 2: themes 0
// and 1 are unlocked and 1 is activated, as its threshold is exactly 12. Level 13 unlocks the same
// two but activates none.
LevelCompleteHandler::ThemeUnlocks LevelCompleteHandler::ThemesUnlockedBy(const std::vector<int>& unlockLevels,
                                                                           int levelNumber) {
    ThemeUnlocks result;
    const int count = static_cast<int>(std::count_if(unlockLevels.begin(), unlockLevels.end(),
                                                     [&](int level) { return level <= levelNumber; }));
    for (int i = 0; i < count; ++i) result.unlock.push_back(i);
    if (count > 0 && unlockLevels[count - 1] == levelNumber) result.activate = count - 1;
    return result;
}

// True for 6 and 17, then for 40, 50, 60 and so on; 30 itself is left out by the strict
// comparison.
bool LevelCompleteHandler::IsRatePromptLevel(int n) {
    return n == 6 || n == 17 || (n > 30 && n % kPackSize == 0);
}

bool LevelCompleteHandler::IsFollowPromptLevel(int n) { return n == 10 || n == 25; }

// n is the level just solved; advanced tells whether the reward bar moves on and is shown. The
// theme check, prompts and sound below happen either way.
void LevelCompleteHandler::ShowLevelComplete(int n, bool advanced) {
    GameManager* game = GameManager::Instance();
    if (!game) {
        Log::Error("[LevelCompleteHandler] No game manager; the level-complete overlay is not shown");
        return;
    }
    const int last = game->LastCompletedLevel();
    // The end-of-game popup comes in addition to the overlay: the method carries on after it.
    if (game->LevelCount == last) {
        if (PopupManager* popups = PopupManager::Instance()) popups->Show("end_game");
    }

    if (Text* label = nextLevelText.get())
        label->text = LanguageManager::LevelCaption(last + 1);

    // The place within the pack of ten; 0 means that n finished the pack.
    const int k = n % kPackSize;
    Slider* bar = rewardProgressSlider.get();
    if (advanced) {
        const int reward = game->PackCompleteReward();
        // Level 23 gives 3 and level 20 gives 10 instead of 0, so a finished pack shows a full
        // bar.
        const int filled = k == 0 ? kPackSize : k;
        if (bar) bar->GetObject().SetActive(true);
        if (Object* coins = coinContainer.get()) {
            coins->SetActive(true);
            // The badge faded out at the end of the last pack; it comes back whole.
            if (auto* group = coins->GetComponent<CanvasGroup>()) group->alpha = 1;
        }
        if (Text* amount = coinAmountText.get()) amount->text = "x" + std::to_string(reward);
        if (Text* progress = rewardProgressText.get()) progress->text = fmt::format("{0} / {1}", kPackSize, filled);
        if (bar) {
            bar->minValue = 0;
            bar->maxValue = kPackSize;
            // The bar starts one step short, 9 of 10 for a finished pack, so the routine below has
            // that step to animate.
            bar->SetValueWithoutNotify(static_cast<float>(filled - 1));
        }
        // The lambda captures nothing on purpose: parameters are copied into the coroutine's
        // frame, while captures would live in the temporary lambda, which is gone once the routine
        // first waits.
        StartRoutine([](LevelCompleteHandler* self, float from, float to) -> Routine {
            co_await self->FadeIn();
            co_await self->AnimateRewardBar(from, to);
        }(this, static_cast<float>(filled - 1), static_cast<float>(filled)));

        if (k == 0) {
            // The fade-in and the bar's movement run one after the other, so their sum is the
            // moment the bar is full. The coin flight and the badge's fade both wait for it.
            const float delay = fadeInAnimDuration + progressBarAnimDuration;
            game->AnimatePaidCoins(reward, coinMarker, delay);  // LevelCompleted paid it with the level
            if (Object* coins = coinContainer.get()) {
                auto& fade = UIAnimation::Alpha(*coins, 0, progressBarAnimDuration);
                fade.startDelay = delay;
                fade.OnAnimationFinished += [](Object& object) { object.SetActive(false); };
                fade.Play();
            }
        }
    } else {
        if (bar) bar->GetObject().SetActive(false);
        StartRoutine(FadeIn());
    }

    CheckAndUnlockLevel(n);

    const KeyValueStore& store = KeyValueStore::Default();
    // The prompt is no longer offered once the store holds the "Rated" key, whatever its value.
    if (!store.KeyExists("Rated") && IsRatePromptLevel(n)) {
        if (auto* rate = Scene::Current().FindObjectOfType<RatePrompt>(true)) rate->ActivatePop();
    }
    if (IsFollowPromptLevel(n) && !store.KeyExists("InstagramFollowed")) {
        GameController* controller = GameController::Instance();
        if (Object* follow = controller ? controller->InstaPopUp.get() : nullptr) ShowOnTop(*follow);
    }

    if (SoundManager::Exists()) SoundManager::Instance()->Play("win");
    // The overlay is not a popup of the manager, so listeners are told with a null pointer and
    // have to accept one.
    if (PopupManager::Exists()) PopupManager::Instance()->OnPopupShow.Invoke(nullptr);
}

void LevelCompleteHandler::CheckAndUnlockLevel(int n) {
    const ThemeUnlocks themes = ThemesUnlockedBy(ThemeUnlockLevels, n);
    if (themes.unlock.empty()) return;
    if (!ThemeManager::Exists()) return;
    ThemeManager* manager = ThemeManager::Instance();
    // All themes earned up to this level are unlocked on each call, not just the newest, so one
    // missed earlier is caught up. Unlocking comes before activation.
    for (int index : themes.unlock) manager->UnlockTheme(index);
    if (themes.activate >= 0) manager->SetActiveTheme(themes.activate);
}

Routine LevelCompleteHandler::FadeIn() {
    auto& fade = UIAnimation::Alpha(GetObject(), 1, fadeInAnimDuration);
    fade.Play();
    // Waits out the fade before the overlay takes input, so a press made while it is still
    // appearing can't reach its buttons. The burst starts at the same moment.
    co_await WaitSeconds(fadeInAnimDuration);
    CanvasGroup* group = CG();
    group->interactable = true;
    group->blocksRaycasts = true;
    if (ParticleSystem* burst = particles.get()) {
        burst->GetObject().SetActive(true);
        burst->Play();
    }
}

Routine LevelCompleteHandler::AnimateRewardBar(float from, float to) {
    float elapsed = 0;
    // Moves in a straight line from one value to the other: from 9 to 10, half of the duration
    // gives 9.5. A duration of 0 skips the loop.
    while (elapsed < progressBarAnimDuration) {
        co_await EndOfFrame();
        elapsed += Time::deltaTime;
        const float t = std::min(1.0f, elapsed / progressBarAnimDuration);
        if (Slider* bar = rewardProgressSlider.get()) bar->SetValue(from + (to - from) * t);
    }
    // Sets the end value even when the loop never ran.
    if (Slider* bar = rewardProgressSlider.get()) bar->SetValue(to);
}

void LevelCompleteHandler::Hide() {
    // A fade-in still running would show the overlay again over the next level.
    StopAllRoutines();
    // The fade is an animation of its own and would go on after the routine that started it has
    // been stopped. Only opacity animations on this object are ended.
    for (UIAnimation* animation : GetObject().GetComponents<UIAnimation>())
        if (animation->type == UIAnimation::Type::Alpha) animation->Stop();
    CanvasGroup* group = CG();
    group->alpha = 0;
    group->interactable = false;
    group->blocksRaycasts = false;
    if (ParticleSystem* burst = particles.get()) {
        burst->Stop();
        burst->GetObject().SetActive(false);
    }
}

}  // namespace Tessary::Glyphfall

namespace Tessary::Glyphfall {

// Builds the overlay hidden and inert, the same state Hide leaves it in. The theme thresholds are
// taken over by the handler and must be in ascending order, as ThemesUnlockedBy needs.
LevelCompleteHandler& BuildLevelCompleteOverlay(Object& gameScreen, bool persian, std::vector<int> themeUnlockLevels) {
    Object& root = gameScreen.CreateChild("LevelCompleteOverlay");
    root.transform().StretchToParent();
    auto& group = root.AddComponent<CanvasGroup>();
    group.alpha = 0;
    group.interactable = false;
    group.blocksRaycasts = false;
    // The overlay takes every press, but dims only the board: the solved picture, with every
    // answer on it, stays in full view above the card.
    auto& catcher = root.AddComponent<Image>();
    catcher.color = Color::Clear();
    Object& veilObject = root.CreateChild("Veil");
    veilObject.transform().anchorMin = {0, 0};
    veilObject.transform().anchorMax = {1, 0};
    veilObject.transform().pivot = {0.5f, 0};
    // Anchored along the bottom edge with its pivot there, the veil reaches 1920 - 880 = 1040
    // units up and spans the full width.
    veilObject.transform().sizeDelta = {0, 1920 - 880};
    auto& veil = veilObject.AddComponent<Image>();
    veil.color = UiPalette::Dim();
    veil.raycastTarget = false;

    Image& card = BuildPopupCard(root, "Card", 820, persian ? "آفرین!" : "أحسنت!");
    Object& cardObject = card.GetObject();
    card.transform().anchoredPosition = {0, -490};

    Object& burst = root.CreateChild("Particles");
    burst.transform().anchoredPosition = {0, 420};
    auto& particles = burst.AddComponent<ParticleSystem>();
    particles.burstCount = 60;
    particles.colors = {UiPalette::Accent(), Color::FromHex("#FFB547"), Color::FromHex("#23744A"), Color::FromHex("#8C7AE6")};
    // Stays off until FadeIn switches it on and plays it.
    burst.SetActive(false);

    // The reward bar: its label and the coin badge go with it.
    Slider& bar = BuildProgressBar(cardObject, "RewardBar", {620, 40});
    bar.direction = Slider::Direction::RightToLeft;
    bar.transform().anchoredPosition = {80, 100};
    Text& progress = BuildLabel(bar.GetObject(), "RewardProgress", "", UiType::kCaption, FontWeight::Medium,
                                UiPalette::Ink());
    progress.transform().anchoredPosition = {0, 52};
    progress.transform().sizeDelta = {400, 56};

    // The reward badge: a coin and its amount.
    Object& coins = bar.GetObject().CreateChild("CoinContainer");
    // Left of the bar, where a right-to-left fill ends. Half of the bar is 310 and half of the
    // badge 90, so -420 leaves a gap of 20.
    coins.transform().anchoredPosition = {-420, 0};
    coins.transform().sizeDelta = {180, 90};
    // ShowLevelComplete restores the badge's opacity through this group after a pack's end has
    // faded it out.
    coins.AddComponent<CanvasGroup>();
    auto& badge = coins.AddComponent<Image>();
    badge.color = Color::FromHex("#FFB547");
    badge.cornerRadius = 45;
    badge.raycastTarget = false;
    BuildIcon(coins, "CoinIcon", "coin", 62).transform().anchoredPosition = {-48, 0};
    Text& amount = BuildLabel(coins, "Amount", "", UiType::kBadge, FontWeight::Bold, UiPalette::Ink());
    amount.transform().StretchToParent();
    amount.transform().anchoredPosition = {26, 0};
    amount.transform().sizeDelta = {-52, 0};

    Text& message = BuildLabel(cardObject, "Message", persian ? "هر ده مرحله یک جایزه" : "جائزة كل عشرة مستويات",
                               UiType::kCaption, FontWeight::Regular, UiPalette::Ink());
    message.transform().anchoredPosition = {0, 215};

    // Its handler plays the click: only once the next level is really on its way.
    Button& next = BuildPrimaryButton(cardObject, "NextLevelButton", "", {0, -90}, {720, 170}, false);
    next.onClick.AddListener([] {
        // The controller is looked up at the press, so it need not exist while the overlay is
        // being built.
        if (GameController* controller = GameController::Instance()) controller->NextLevel();
    });
    Button& home = BuildIconButton(cardObject, "HomeButton", "home", persian ? "خانه" : "الرئيسية", {0, -275}, 110,
                                   CaptionPlace::Below, false, ThemeCatalogue::kCardText, UiPalette::Muted());
    home.onClick.AddListener([] {
        if (ScreenManager* screens = ScreenManager::Instance()) screens->Home();
    });

    auto& handler = root.AddComponent<LevelCompleteHandler>();
    handler.nextLevelText = ButtonCaption(next);
    handler.rewardProgressText = &progress;
    handler.rewardProgressSlider = &bar;
    handler.coinContainer = &coins;
    handler.coinMarker = &coins.transform();
    handler.coinAmountText = &amount;
    handler.particles = &particles;
    handler.ThemeUnlockLevels = std::move(themeUnlockLevels);
    return handler;
}

}  // namespace Tessary::Glyphfall
