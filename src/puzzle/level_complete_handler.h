#pragma once
// The level-complete overlay on the game screen. Shown once per completed level: it names the
// next level, fills the ten-level reward bar (a first completion only), pays the pack reward
// on every tenth level, celebrates, unlocks themes by progress, may ask for a rating or a page
// follow, and tells the interstitial flow (the popup manager's OnPopupShow with no popup).
// Hidden again when the next level is set up.
//
//   ShowLevelComplete(n, advanced)   advanced: the first completion of n, progress moved on
//   Hide()                           opacity 0, input off, particles stopped and hidden

#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/particle_system.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"
#include "puzzle/game_controller.h"
#include "toolkit/ui_effects_behaviour.h"

namespace Tessary::Glyphfall {

// What the overlay asks of the rating component, which lives elsewhere; found in the scene and
// skipped when absent.
class RatePrompt {
public:
    virtual ~RatePrompt() = default;
    virtual void ActivatePop() = 0;
};

class LevelCompleteHandler : public UIEffectsBehaviour, public ILevelCompleteHandler {
public:
    Ref<Text> nextLevelText;
    Ref<Text> rewardProgressText;
    Ref<Slider> rewardProgressSlider;  // its object is the reward bar
    Ref<Object> coinContainer;
    RectTransform* coinMarker = nullptr;  // where reward coins fly from; part of this overlay
    Ref<Text> coinAmountText;
    float fadeInAnimDuration = 0.5f;
    float progressBarAnimDuration = 0.6f;
    Ref<ParticleSystem> particles;
    std::vector<int> ThemeUnlockLevels;  // ascending; entry i unlocks theme i

    void ShowLevelComplete(int completedLevelNumber, bool nextLevelCompleted) override;
    void Hide() override;

    // The theme indices level n unlocks, and the one it makes active (-1: none).
    struct ThemeUnlocks {
        std::vector<int> unlock;
        int activate = -1;
    };
    static ThemeUnlocks ThemesUnlockedBy(const std::vector<int>& unlockLevels, int levelNumber);
    // Whether finishing level n asks for a rating (while "Rated" is not stored).
    static bool IsRatePromptLevel(int levelNumber);
    // Whether finishing level n offers the page follow (while "InstagramFollowed" is not stored).
    static bool IsFollowPromptLevel(int levelNumber);

private:
    void CheckAndUnlockLevel(int levelNumber);
    Routine FadeIn();
    Routine AnimateRewardBar(float from, float to);
};

// Builds the overlay (inactive input, opacity 0) under `gameScreen`: next-level caption and
// button (which calls the game controller's NextLevel), reward bar with its label and coin
// badge, and the celebration particles.
LevelCompleteHandler& BuildLevelCompleteOverlay(Object& gameScreen, bool persian, std::vector<int> themeUnlockLevels);

}  // namespace Tessary::Glyphfall
