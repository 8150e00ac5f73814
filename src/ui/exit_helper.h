#pragma once
// The exit confirmation on the home screen: the back key opens ExitPop while the home screen
// is current and nothing stands over it, and closes it again. The panels here are plain
// objects, not managed popups; the screen manager decides who takes each press.

#include "platform/component.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/ref.h"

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

private:
    Subscription switchSubscription;
};

// The exit helper on a new object under `canvas` and its confirmation panel (inactive): leave
// or stay, and a close button. SharePopup and GetCoinsPopup are set by the scene.
ExitHelper& BuildExitPanel(Object& canvas, bool persian);

}  // namespace Tessary::Glyphfall
