/*
 * Ties a back arrow to the screen manager: clicks call Back(), and each screen switch may start a
 * fade. Start sets up both subscriptions, and the switch event then drives OnSwitchingScreens with
 * the ids of the screens left and entered.
 */
#include "ui/screen_back_button.h"

#include "platform/engine/button.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "ui/screen_manager.h"
#include "toolkit/ui_animation.h"

namespace Tessary {

void ScreenBackButton::Start() {
    if (auto* button = GetComponent<Button>()) {
        clickSubscription = button->onClick.Subscribe([] {
            if (ScreenManager* screens = ScreenManager::Instance()) screens->Back();
        });
    } else {
        Log::Warning("[ScreenBackButton] No button on " + GetObject().name() + "; clicks do nothing");
    }
    // Starts invisible because the game opens on the home screen, and that first show raises no
    // switch event that could fade the arrow out.
    CG()->alpha = 0;
    if (ScreenManager* screens = ScreenManager::Instance())
        switchSubscription = screens->OnSwitchingScreens.Subscribe(
            [this](const std::string& from, const std::string& to) { OnSwitchingScreens(from, to); });
}

void ScreenBackButton::OnSwitchingScreens(const std::string& fromScreenId, const std::string& toScreenId) {
    ScreenManager* screens = ScreenManager::Instance();
    const std::string home = screens ? screens->HomeScreenId() : std::string("main");
    // Stays null for a switch between two screens other than home, where the arrow is already
    // visible and needs no fade.
    UIAnimation* fade = nullptr;
    if (toScreenId == home)
        fade = &UIAnimation::Alpha(GetObject(), 1, 0, fadeDuration);
    else if (fromScreenId == home)
        fade = &UIAnimation::Alpha(GetObject(), 0, 1, fadeDuration);
    if (fade) {
        fade->style = UIAnimation::Style::EaseOut;
        fade->startOnFirstFrame = true;
        fade->Play();
    }
    if (ParticleSystem* particles = winParticles.get()) {
        particles->Stop();
        particles->GetObject().SetActive(false);
    }
}

}  // namespace Tessary
