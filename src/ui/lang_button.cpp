/*
 * Follows the screen manager's switch event to show or hide the button; Start only subscribes, so
 * visibility first changes at the next switch.
 */
#include "ui/lang_button.h"

#include "ui/screen_manager.h"

namespace Tessary::Glyphfall {

void LangButton::Start() {
    ScreenManager* screens = ScreenManager::Exists() ? ScreenManager::Instance() : nullptr;
    if (!screens) return;
    switchSubscription = screens->OnSwitchingScreens.Subscribe(
        [this](const std::string& from, const std::string& to) { OnSwitchingScreens(from, to); });
}

void LangButton::OnSwitchingScreens(const std::string&, const std::string& toScreenId) {
    ScreenManager* screens = ScreenManager::Exists() ? ScreenManager::Instance() : nullptr;
    Object* target = button ? button.get() : &GetObject();
    // Without a screen manager the home screen can't be told, so the button is hidden.
    target->SetActive(screens && toScreenId == screens->HomeScreenId());
}

}  // namespace Tessary::Glyphfall
