/*
 * Asks the player to confirm before the game quits. Start follows screen switches to keep isInMain
 * current and registers two takers for the back key, one that closes an open panel and one that
 * opens it on the home screen. BuildExitPanel creates the helper, the popup and its buttons, and
 * links them by setting ExitPop; until that is set, both takers pass the key on.
 */
#include "ui/exit_helper.h"

#include "platform/application.h"
#include "ui/screen_manager.h"
#include "ui/ui_prefabs.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"

namespace Tessary::Glyphfall {

void ExitHelper::Start() {
    if (ScreenManager* screens = ScreenManager::Instance()) {
        // isInMain starts out true, so the home screen counts as current until the first switch is
        // reported.
        switchSubscription = screens->OnSwitchingScreens.Subscribe([this](const std::string&, const std::string& to) {
            ScreenManager* manager = ScreenManager::Instance();
            isInMain = manager && to == manager->HomeScreenId();
        });
    }
    // The screen manager hands the back key on: the open panel closes on it like any popup,
    // and on the home screen with nothing over it the key opens the panel.
    ScreenManager::AddBackTaker(*this, ScreenManager::kPanelOrder, [this] {
        Object* panel = ExitPop.get();
        // False leaves the key press for another taker; true means it has been used here.
        if (!panel || !panel->activeSelf()) return false;
        ClosePop();
        return true;
    });
    ScreenManager::AddBackTaker(*this, ScreenManager::kHomeOrder, [this] {
        Object* panel = ExitPop.get();
        if (!isInMain || !panel) return false;
        // Moved to the end of its siblings so that it is drawn over them.
        panel->transform().SetAsLastSibling();
        panel->SetActive(true);
        return true;
    });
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

ExitHelper& BuildExitPanel(Object& canvas, bool persian) {
    Object& holder = canvas.CreateChild("ExitHelper");
    auto& helper = holder.AddComponent<ExitHelper>();

    PopupParts parts = BuildPopupFrame(canvas, "ExitPop", 700, persian ? "خروج" : "الخروج");
    Text& body = BuildLabel(parts.card.GetObject(), "Body",
                            persian ? "می‌خواهی از بازی بیرون بروی؟" : "هل تريد الخروج من اللعبة؟", UiType::kBody,
                            FontWeight::Regular, UiPalette::Ink());
    body.transform().anchoredPosition = {0, 60};
    // The card's width less one margin on each side.
    body.transform().sizeDelta = {UiMetrics::kCardWidth - 2 * UiMetrics::kMargin, 160};
    FitText(body, TextFit::Mode::Balanced);
    // The one primary action is to stay; leaving is the quieter choice beside it.
    Button& stay = BuildPrimaryButton(parts.card.GetObject(), "Stay", persian ? "ادامهٔ بازی" : "متابعة اللعب",
                                      {0, -130}, {560, 140});
    Button& leave = BuildPrimaryButton(parts.card.GetObject(), "Leave", persian ? "خروج" : "خروج", {0, -280},
                                       {400, 110});
    if (auto* image = leave.GetComponent<Image>()) image->color = UiPalette::Muted();
    // The line above colours the button now; this one ties it to the theme's muted colour as well.
    FollowThemeColor(leave.GetObject(), ThemeCatalogue::kMuted);
    if (Text* label = ButtonCaption(leave)) {
        label->color = UiPalette::Ink();
        label->fontSize = UiType::kCaption;
    }

    // The button handlers may outlive the helper, so they capture a Ref and do nothing once it is
    // gone.
    Ref<ExitHelper> ref(&helper);
    auto close = [ref] {
        if (ref) ref->ClosePop();
    };
    stay.onClick.AddListener(close);
    parts.close.onClick.AddListener(close);
    leave.onClick.AddListener([ref] {
        if (ref) ref->ExitGame();
    });
    helper.ExitPop = &parts.root;
    return helper;
}

}  // namespace Tessary::Glyphfall
