#pragma once
// The end-of-chapter toast: when the level about to be played is the last of its ten
// (10, 20, ...), it names the chapter and plays its "Show" animation. It listens to the game
// manager's OnNextLevel from its start until it is destroyed.

#include "platform/engine/animator.h"
#include "platform/engine/component.h"
#include "platform/base/event.h"
#include "platform/engine/ref.h"
#include "platform/engine/text.h"

namespace Tessary::Glyphfall {

class LastLevelToaster : public Component {
public:
    Ref<Text> InfoText;
    Ref<Animator> animator;  // found on the same object at start

    void OnLevelChange();

    void Start() override;

private:
    Subscription nextLevelSubscription;
};

// The toast under `gameScreen`: a rounded pill near the top with its text and "Show" clip.
LastLevelToaster& BuildLastLevelToaster(Object& gameScreen);

}  // namespace Tessary::Glyphfall
