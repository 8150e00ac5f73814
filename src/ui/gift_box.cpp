/*
 * Plays the gift's opening as a routine built from position and opacity animations, each stage
 * started by waiting on the one before. Every opening first goes through ResetClosed, which ends
 * leftover animations and puts back the stored closed layout, so the box can be opened again and
 * again.
 */
#include "ui/gift_box.h"

#include <string>

#include "toolkit/ui_animation.h"

namespace Tessary::Glyphfall {

namespace {

// Gives the object's own fader, adding one when it has none, so the callers can set alpha without
// a check.
CanvasGroup& Fader(Object& o) {
    CanvasGroup* group = o.GetComponent<CanvasGroup>();
    return group ? *group : o.AddComponent<CanvasGroup>();
}

// A missing, destroyed or finished animation all count as not running, which lets the waiting
// loops end in each case.
bool Running(const Ref<UIAnimation>& a) { return a && !a->IsDestroyed() && a->IsPlaying(); }

}  // namespace

Transform* GiftBox::CoinMarker() const {
    Image* image = giftImage.get();
    return image ? &image->transform() : nullptr;
}

void GiftBox::ResetClosed() {
    // The layout is recorded once. Recording it again after an opening would take the lifted lid
    // and raised gift for the closed box.
    if (!closedKnown) {
        if (Object* top = giftTop.get()) closed.topPosition = top->transform().anchoredPosition;
        if (Object* container = giftContainer.get()) closed.containerPosition = container->transform().anchoredPosition;
        closedKnown = true;
    }
    // Own faders: the animations' added ones go away when they end, taking their opacity along.
    if (Object* top = giftTop.get()) {
        // Animations go first; one still running could overwrite the position and opacity set
        // below.
        UIAnimation::DestroyAllAnimations(*top);
        top->SetActive(true);
        top->transform().anchoredPosition = closed.topPosition;
        Fader(*top).alpha = 1;
    }
    if (Object* base = giftBase.get()) {
        UIAnimation::DestroyAllAnimations(*base);
        base->SetActive(true);
        Fader(*base).alpha = 1;
    }
    if (Object* container = giftContainer.get()) {
        UIAnimation::DestroyAllAnimations(*container);
        container->transform().anchoredPosition = closed.containerPosition;
        Fader(*container).alpha = 0;
    }
}

Routine GiftBox::PlayOpenAnimation(SpritePtr giftSprite, int giftAmount) {
    ResetClosed();
    if (Image* image = giftImage.get()) image->sprite = std::move(giftSprite);
    if (Text* text = giftAmountText.get()) text->text = "x" + std::to_string(giftAmount);

    if (Object* top = giftTop.get()) {
        auto& lift = UIAnimation::PositionY(top->transform(), kLidTopY, kOpenSeconds);
        lift.style = UIAnimation::Style::EaseOut;
        lift.Play();
        auto& fade = UIAnimation::Alpha(*top, 0, kOpenSeconds);
        fade.style = UIAnimation::Style::EaseOut;
        // The faded lid is switched off; ResetClosed switches it on again for the next opening.
        fade.OnAnimationFinished += [](Object& o) { o.SetActive(false); };
        fade.Play();
        // Frame by frame, not WaitUntil: GCC 12 destroys captures of co_await temporaries twice.
        for (const Ref<UIAnimation> running(&fade); Running(running);) co_await NextFrame();
    }

    if (Object* container = giftContainer.get()) {
        auto& rise = UIAnimation::PositionY(container->transform(), kGiftTopY, kOpenSeconds);
        rise.style = UIAnimation::Style::EaseOut;
        rise.Play();
        auto& appear = UIAnimation::Alpha(*container, 0, 1, kOpenSeconds);
        appear.style = UIAnimation::Style::EaseOut;
        appear.startOnFirstFrame = true;  // no flash of the gift at its old opacity
        appear.Play();
    }
    // The lid's fade is over by now and the gift has begun to rise. The box starts to fade 0.15 s
    // into that 0.5 s rise, so it is gone about 0.15 s after the gift arrives.
    co_await WaitSeconds(0.15f);

    if (Object* base = giftBase.get()) {
        auto& fade = UIAnimation::Alpha(*base, 0, kOpenSeconds);
        fade.style = UIAnimation::Style::EaseOut;
        fade.OnAnimationFinished += [](Object& o) { o.SetActive(false); };
        fade.Play();
        for (const Ref<UIAnimation> running(&fade); Running(running);) co_await NextFrame();
    }
}

}  // namespace Tessary::Glyphfall
