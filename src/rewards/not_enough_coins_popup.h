#pragma once
// "not_enough_coins": a hint cost more coins than the player has. Besides its OK it leads on:
// a video for coins while one is loaded, and the store once it is unlocked; each closes the
// popup and opens what it names. The buttons it shows are looked at again every frame, so a
// video that loads while the popup is open is offered.

#include "platform/object.h"
#include "platform/ref.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class NotEnoughCoinsPopup : public Popup {
public:
    Ref<Object> videoButton;
    Ref<Object> storeButton;
    Ref<Object> okButton;

    static bool VideoReady();
    void WatchVideo();
    void OpenStore();

    void OnShowing(const PopupData& inData) override;
    void Update() override;

private:
    void Arrange();
};

// The popup under `layer` (inactive), with its title, text and buttons.
NotEnoughCoinsPopup& BuildNotEnoughCoinsPopup(Object& layer, bool persian);

}  // namespace Tessary::Glyphfall
