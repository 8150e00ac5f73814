#pragma once
// The on-screen back arrow: a click goes back one screen. It fades out when the player arrives
// on the home screen and fades in when the player leaves it; only its opacity changes, it
// stays clickable. On every switch it also stops and hides the win particles, if set.

#include "platform/base/event.h"
#include "platform/engine/particle_system.h"
#include "platform/engine/ref.h"
#include "toolkit/ui_effects_behaviour.h"

namespace Tessary {

class ScreenBackButton : public UIEffectsBehaviour {
public:
    float fadeDuration = 0.5f;
    Ref<ParticleSystem> winParticles;  // optional

    void Start() override;

private:
    void OnSwitchingScreens(const std::string& fromScreenId, const std::string& toScreenId);

    Subscription clickSubscription;
    Subscription switchSubscription;
};

}  // namespace Tessary
