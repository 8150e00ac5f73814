#include "ui/popup.h"

#include "platform/device/application.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/base/settings.h"
#include "state/connectivity_probe.h"
#include "platform/net/web_request.h"
#include "state/game_manager.h"
#include "ui/comfort_settings.h"
#include "ui/main_screen.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"
#include "toolkit/ui_animation.h"

namespace Tessary::Glyphfall {

namespace {
constexpr float kRetrySettleSeconds = 2.0f;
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

    if (animContainer && ComfortSettings::ReduceMotion()) {
        // Less motion: the card only fades in, at its full size.
        UIAnimation::DestroyAllAnimations(animContainer->GetObject());
        animContainer->localScale = {1, 1};
    } else if (animContainer) {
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
    OnClosed.Invoke(cancelled);

    auto& fade = UIAnimation::Alpha(GetObject(), 1, 0, animDuration);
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
    if (retry_.IsRunning()) return;  // one probe at a time
    if (Animator* busy = BusyIndicator.get()) {
        busy->GetObject().SetActive(true);
        busy->SetTrigger("Show");
    }
    retry_ = StartRoutine(RetryConnection());
}

namespace {
// Hides the busy indicator when the retry ends, also when it is cut short (the popup closed
// with × or the back key while the probe runs), unless it is kept for the level start.
struct BusyUntilDone {
    Ref<Animator> busy;
    bool keep = false;
    ~BusyUntilDone() {
        if (keep) return;
        if (Animator* a = busy.get()) {
            a->SetTrigger("Hide");
            a->GetObject().SetActive(false);
        }
    }
};
}  // namespace

Routine Popup::RetryConnection() {
    BusyUntilDone busy{BusyIndicator};
    WebRequest request = WebRequest::Get(CheckNetUtil::ProbeUrl());
    request.Send();
    co_await request;
    co_await WaitSeconds(kRetrySettleSeconds);

    // Closes this popup at once; it also leaves the manager's open list, so that it can be
    // opened again the next time the connection drops.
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
        co_return;  // the popup stays open for another try
    }
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    if (game && game->isOnNext) {
        // The indicator stays up until the level's picture arrives (or the start fails again).
        busy.keep = true;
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
}

}  // namespace Tessary::Glyphfall
