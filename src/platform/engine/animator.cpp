/*
 * Plays one tween at a time: SetTrigger picks a clip and applies it at t = 0, then Update advances
 * it by scaled game time until t reaches 1. An empty current_ means nothing is playing.
 */
#include "platform/engine/animator.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/engine/time.h"

namespace Tessary {

void Animator::AddClip(const std::string& trigger, float duration, Clip clip) {
    clips_[trigger] = Entry{duration, std::move(clip)};
}

void Animator::SetTrigger(const std::string& trigger) {
    auto it = clips_.find(trigger);
    if (it == clips_.end()) {
        Log::Warning("[Animator] No clip for trigger '{}' on '{}'", trigger, name());
        return;
    }
    current_ = trigger;
    elapsed_ = 0;
    if (it->second.clip) it->second.clip(GetObject(), 0);
}

void Animator::Update() {
    if (current_.empty()) return;
    auto it = clips_.find(current_);
    if (it == clips_.end()) {
        current_.clear();
        return;
    }
    elapsed_ += Time::deltaTime;
    const float d = it->second.duration;
    // 0.15 s into a 0.3 s clip gives 0.5; a duration of zero or less finishes on the first Update.
    const float t = d > 0 ? std::min(1.0f, elapsed_ / d) : 1.0f;
    if (t >= 1) current_.clear();  // cleared first: the clip may set another trigger
    if (it->second.clip) it->second.clip(GetObject(), t);
}

}  // namespace Tessary
