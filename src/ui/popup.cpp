#include "ui/popup.h"

#include "platform/application.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/web_request.h"
#include "state/game_manager.h"
#include "ui/main_screen.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"
#include "ui/ui_animation.h"

namespace Tessary::Glyphfall {

namespace {
constexpr float kRetrySettleSeconds = 2.0f;
constexpr const char* kProbeUrlSetting = "probe_url";
constexpr const char* kDefaultProbeUrl = "https://www.google.com/";
}  // namespace

void Popup::Show(const PopupData& inData, PopupClosed closed) {
    callback = std::move(closed);
    if (isShowing) return;
    isShowing = true;
    GetObject().SetActive(true);

    auto& fade = UIAnimation::Alpha(GetObject(), 0, 1, animDuration);
    fade.style = UIAnimation::Style::EaseOut;
    fade.startOnFirstFrame = true;
    // Reopened during its fade-out: the fade-out's deactivation must not close it again.
    fade.OnAnimationFinished.Clear();
    fade.Play();

    if (animContainer) {
        for (auto* scale : {&UIAnimation::ScaleX(*animContainer, 0, 1, animDuration),
                            &UIAnimation::ScaleY(*animContainer, 0, 1, animDuration)}) {
            scale->style = UIAnimation::Style::Custom;
            scale->animationCurve = animCurve;
            scale->startOnFirstFrame = true;
            scale->Play();
        }
    }
    OnShowing(inData);
}

void Popup::Hide(bool cancelled, const PopupData& outData) {
    if (!isShowing) return;
    isShowing = false;
    if (callback) {
        PopupClosed closed = callback;  // the handler may open this popup again
        closed(cancelled, outData);
    }

    auto& fade = UIAnimation::Alpha(GetObject(), 1, 0, hideAnimDuration < 0 ? animDuration : hideAnimDuration);
    fade.style = UIAnimation::Style::EaseOut;
    fade.startOnFirstFrame = true;
    Ref<Popup> self(this);
    fade.OnAnimationFinished += [self](Object& object) {
        if (self && !self->isShowing) object.SetActive(false);
    };
    fade.Play();
    OnHiding();
}

void Popup::OnHiding() {
    if (PopupManager* manager = PopupManager::Exists() ? PopupManager::Instance() : nullptr) manager->OnPopupHiding(*this);
}

void Popup::WelcomHide() {
    Hide(true);
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    if (game && game->ShowInviteFriend) {
        if (auto* referral = Scene::Current().FindObjectOfType<ReferralFlow>(true)) referral->UnlockUI();
    }
}

void Popup::onHideEndGame(bool cancelled) {
    Hide(cancelled);
    if (ScreenManager* screens = ScreenManager::Instance()) screens->Show("main");
}

void Popup::OnCloseGame() { Application::Quit(); }

void Popup::OnRetry() {
    if (Animator* busy = BusyIndicator.get()) {
        busy->GetObject().SetActive(true);
        busy->SetTrigger("Show");
    }
    StartRoutine(RetryConnection());
}

Routine Popup::RetryConnection() {
    WebRequest request = WebRequest::Get(Settings::Global().GetString(kProbeUrlSetting, kDefaultProbeUrl));
    request.Send();
    co_await request;
    co_await WaitSeconds(kRetrySettleSeconds);

    auto hideBusy = [this] {
        if (Animator* busy = BusyIndicator.get()) {
            busy->SetTrigger("Hide");
            busy->GetObject().SetActive(false);
        }
    };
    // Closes this popup at once; one opened through the manager also leaves its open list,
    // so that it can be opened again the next time the connection drops.
    auto closeNow = [this] {
        if (isShowing) {
            isShowing = false;
            if (callback) {
                PopupClosed closed = callback;
                closed(false, {});
            }
            OnHiding();
        }
        GetObject().SetActive(false);
    };

    if (!request.Succeeded()) {
        Log::Error("Internet Not Connected");
        hideBusy();
        co_return;
    }
    GameManager* game = GameManager::Instance();
    if (game && game->isOnNext) {
        closeNow();
        game->StartNextLevel();
        co_return;
    }
    if (game) game->CreateLevelDatas();
    if (MainScreen* main = MainScreen::instance.get()) {
        main->SetMenuLevelPicture();
        main->SetPlayButtonText();
    }
    closeNow();
    hideBusy();
}

}  // namespace Tessary::Glyphfall
