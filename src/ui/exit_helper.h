#pragma once
// The exit confirmation on the home screen: the back key opens ExitPop while the home screen
// is current. The panels here are plain objects, not managed popups; the back key never
// closes ExitPop and open popups are not looked at. A press that has just brought the player
// back to the home screen is not also taken as a press on it.

#include "platform/engine/component.h"
#include "platform/base/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace Tessary::Glyphfall {

class ExitHelper : public Component {
public:
    Ref<Object> ExitPop;
    Ref<Object> SharePopup;
    Ref<Object> GetCoinsPopup;
    bool isInMain = true;

    void ClosePop();
    void ExitGame();
    void ShowInstaPopup();
    void ShowGetCoins();

    void Start() override;
    void Update() override;

private:
    Subscription switchSubscription;
    long switchedFrame = -1;
};

// The exit helper on a new object under `canvas` and its confirmation panel (inactive): leave
// or stay, and a close button. SharePopup and GetCoinsPopup are set by the scene.
ExitHelper& BuildExitPanel(Object& canvas, bool persian);

}  // namespace Tessary::Glyphfall
