#include "ui/exit_helper.h"

#include "platform/application.h"
#include "platform/input.h"
#include "ui/screen_manager.h"

namespace Tessary::Glyphfall {

void ExitHelper::Start() {
    if (ScreenManager* screens = ScreenManager::Instance()) {
        switchSubscription = screens->OnSwitchingScreens.Subscribe([this](const std::string&, const std::string& to) {
            ScreenManager* manager = ScreenManager::Instance();
            isInMain = manager && to == manager->HomeScreenId();
        });
    }
}

void ExitHelper::Update() {
    if (!Input::BackKeyDown() || !isInMain) return;
    if (Object* panel = ExitPop.get(); panel && !panel->activeSelf()) panel->SetActive(true);
}

void ExitHelper::ClosePop() {
    if (Object* panel = ExitPop.get()) panel->SetActive(false);
}

void ExitHelper::ExitGame() { Application::Quit(); }

void ExitHelper::ShowInstaPopup() {
    if (Object* panel = SharePopup.get()) panel->SetActive(true);
}

void ExitHelper::ShowGetCoins() {
    if (Object* panel = GetCoinsPopup.get()) panel->SetActive(true);
}

}  // namespace Tessary::Glyphfall
