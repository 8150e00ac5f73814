#pragma once
// A full-screen page of the interface. Exactly one screen is current; the others stay active
// objects, faded out and closed to input. The screen manager drives Show and Hide.
//
//   Initialize()           once, when the screen manager starts (subclasses build their lists)
//   Show(back, immediate)  appear with showTransition; back: the player went back to it
//   Hide(back, immediate)  leave with hideTransition; immediate: no animation time
//   SetVisibility(bool)    opacity 1/0 with interactable and blocks-input following it

#include <string>

#include "toolkit/transition_info.h"
#include "toolkit/ui_effects_behaviour.h"

namespace Tessary {

class Screen : public UIEffectsBehaviour {
public:
    std::string id;  // compared by exact equality
    TransitionInfo showTransition;
    TransitionInfo hideTransition;

    virtual void Initialize() {}
    virtual void Show(bool back, bool immediate);
    virtual void Hide(bool back, bool immediate);

    void SetVisibility(bool visible);

private:
    void Transition(TransitionInfo& info, bool show, bool back, bool immediate);
};

}  // namespace Tessary
