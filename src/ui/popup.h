#pragma once
// A dialog panel opened by id through the popup manager. Closed popups are inactive objects;
// Show fades the popup in and scales its container up, Hide fades it out and deactivates it
// at the end of the fade. Subclasses fill in Initialize, OnShowing and OnHiding.
//
//   Show(inData, callback)    open (a second Show while open only replaces the callback)
//   Hide(cancelled, outData)  close; the callback hears (cancelled, outData)
//   WelcomHide, onHideEndGame, OnCloseGame, OnRetry   button handlers shared by several popups
//
// The data passed in and out is a list of values of any type; each popup documents its own.

#include <any>
#include <functional>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/base/event.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "toolkit/animation_curve.h"
#include "toolkit/scene_seams.h"
#include "toolkit/ui_effects_behaviour.h"

namespace Tessary::Glyphfall {

// What the popups ask of the referral flow, which lives elsewhere; found in the scene and
// skipped when absent.
class ReferralFlow {
public:
    virtual ~ReferralFlow() = default;
    virtual void UnlockUI() = 0;                        // the welcome popup closed
    virtual void SetLanguageButtonClicked(bool value) = 0;  // the language popup was asked for
};

class Popup : public UIEffectsBehaviour, public IPopup {
public:
    bool canAndroidBackClose = true;
    Ref<Animator> BusyIndicator;           // the retry flow's spinner ("Show" / "Hide")
    float animDuration = 0.35f;            // fade and scale in, and fade out, seconds
    AnimationCurve animCurve;              // scale-in easing (an overshoot)
    RectTransform* animContainer = nullptr;  // the card that scales in; part of this popup
    PopupClosed callback;
    // Raised by every Hide with its `cancelled`, whoever opened the popup (Show replaces
    // `callback`, never these listeners).
    Event<bool> OnClosed;

    bool CanAndroidBackClose() const { return canAndroidBackClose; }
    bool IsShowing() const override { return isShowing; }

    virtual void Initialize() {}
    virtual void OnShowing(const PopupData& /*inData*/) {}
    virtual void OnHiding();  // tells the popup manager

    void Show() override { Show({}, nullptr); }
    void Show(const PopupData& inData, PopupClosed closed);
    void Hide(bool cancelled) { Hide(cancelled, {}); }
    void Hide(bool cancelled, const PopupData& outData);

    void WelcomHide();
    void onHideEndGame(bool cancelled);
    void OnCloseGame();
    void OnRetry();

protected:
    bool isShowing = false;

private:
    Routine RetryConnection();
    RoutineHandle retry_;
};

}  // namespace Tessary::Glyphfall
