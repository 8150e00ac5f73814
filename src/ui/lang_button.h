#pragma once
// The button that opens the language popup: shown only while the player is on the home screen.
// It watches the screen manager from an object that stays active (the button itself is switched
// off), so `button` names the object it shows and hides; none means its own object.

#include <string>

#include "platform/engine/component.h"
#include "platform/base/event.h"
#include "platform/engine/ref.h"

namespace Tessary::Glyphfall {

class LangButton : public Component {
public:
    Ref<Object> button;

    void Start() override;

private:
    void OnSwitchingScreens(const std::string& fromScreenId, const std::string& toScreenId);
    Subscription switchSubscription;
};

}  // namespace Tessary::Glyphfall
