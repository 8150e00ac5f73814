#pragma once
// Plays a named sound of the sound manager when its button is clicked.

#include <string>

#include "platform/base/event.h"
#include "platform/engine/component.h"

namespace Tessary {

class ButtonSound : public Component {
public:
    std::string soundId;

    void PlaySound();
    void Awake() override;

private:
    Subscription click_;
};

}  // namespace Tessary
