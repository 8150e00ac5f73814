#pragma once
// GiftBoxPresenter: from level 10 on, a gift box may fly into the game screen for a while some
// seconds after a level has been set up.
//
//   OnNextLevel()   after each level set-up: below LastCompletedLevel 10 nothing; otherwise,
//                   with a chance of 851 in 1000, "HideStart", Reset, and a showing scheduled
//                   showTime (10..29 s) after now, hiding at hideTime = showTime + 20
//   FixedUpdate()   at the engine's fixed step while a showing is scheduled: the timer runs,
//                   "ShowGift" fires at showTime, and from then on the timer runs at twice the
//                   rate, so the box hides ("HideGift") about ten seconds after it appeared
//   Take()          the box was tapped while showing: it hides and the schedule ends; true
//                   when the tap counts (the scene pays for it)
//
// `animator` is the object's own Animator with the triggers "HideStart", "ShowGift" and
// "HideGift". `roll` draws an integer uniformly from lo to hi; tests and development builds
// replace it.

#include <functional>
#include <random>

#include "platform/engine/animator.h"
#include "platform/engine/component.h"
#include "platform/base/event.h"
#include "platform/engine/ref.h"

namespace Tessary::Glyphfall {

class GiftBoxPresenter : public Component {
public:
    static constexpr int kFirstLevel = 10;       // LastCompletedLevel from which the box may come
    static constexpr int kChanceAbove = 850;     // a roll of 0..999 above this schedules nothing

    Ref<Animator> animator;
    int showTime = 0;
    int hideTime = 0;
    float timer = 0;
    bool animTriggered = false;
    bool canShow = false;
    std::function<int(int lo, int hi)> roll;

    GiftBoxPresenter();

    void OnNextLevel();
    void Reset();
    void HideBox();
    bool Take();
    bool IsShowing() const { return canShow && animTriggered; }

    void Start() override;
    void FixedUpdate() override;

private:
    void Fire(const char* trigger);
    Subscription nextLevel;
    std::mt19937 random{std::random_device{}()};
};

}  // namespace Tessary::Glyphfall
