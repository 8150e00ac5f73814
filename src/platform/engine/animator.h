#pragma once
// An animation controller with named triggers. Each trigger plays a small authored tween: a
// function of normalised time applied to the object every frame for the clip's duration.
//
//   animator.AddClip("Show", 0.3f, [](Object& o, float t) { o.transform().localScale = {t, t}; });
//   animator.SetTrigger("Show");

#include <functional>
#include <map>
#include <string>

#include "platform/engine/component.h"

namespace Tessary {

class Animator : public Component {
public:
    using Clip = std::function<void(Object&, float t)>;  // t runs 0..1

    void AddClip(const std::string& trigger, float duration, Clip clip);
    // Plays the trigger's clip from its start; an unknown trigger only logs a warning.
    void SetTrigger(const std::string& trigger);
    bool IsPlaying() const { return !current_.empty(); }
    const std::string& CurrentTrigger() const { return current_; }
    void Update() override;

private:
    struct Entry {
        float duration;
        Clip clip;
    };
    std::map<std::string, Entry> clips_;
    std::string current_;
    float elapsed_ = 0;
};

}  // namespace Tessary
