#pragma once
// The extra-words button: a ring around it fills with the extra-word letters found towards the
// next reward. A new extra word eases the ring to the new fill; a full ring, once shown, drains
// to what is left after the reward. Tapping it opens the list of extra words (wired by the
// scene); an extra word found again pulses it.
//
//   ExtraWordFound()   the game manager's OnExtraWordFound: animate to the new fill
//   Pulse()            the pulse effect from the button's rest scale
//   Fraction()         letters found / letters per reward (0 without a game manager)

#include <optional>

#include "platform/base/event.h"
#include "platform/engine/ref.h"
#include "ui/progress_ring.h"
#include "toolkit/ui_effects_behaviour.h"

namespace Tessary::Glyphfall {

// What the controller asks of the extra-words button.
class IExtraWordsButton {
public:
    virtual ~IExtraWordsButton() = default;
    virtual void Pulse() = 0;
};

class ExtraWordsButton : public UIEffectsBehaviour, public IExtraWordsButton {
public:
    Ref<ProgressRing> progressRing;
    float ringAnimDuration = 0.5f;
    int pulseAmount = 1;
    float pulseForce = 1.15f;
    float pulseAnimDuration = 0.2f;
    // A short "+1" that rises from the button and fades when an extra word is found (its object
    // has a group fader; optional).
    Ref<Object> plusOne;
    float plusOneRise = 70;
    float plusOneDuration = 0.8f;

    float currentPercent = 0;
    float prevPercent = 0;
    float timer = 0;
    bool isAnimating = false;

    static float Fraction();
    void ExtraWordFound();
    void Pulse() override;
    using UIEffectsBehaviour::Pulse;

    void Start() override;
    void Update() override;

private:
    void SetRing(float percent);
    void ShowPlusOne();
    std::optional<float> plusOneRest;

    Subscription extraWordFound;
    Vec2 restScale{1, 1};
};

}  // namespace Tessary::Glyphfall
