#pragma once
// An editable curve: keys with in and out tangents, cubic Hermite between neighbouring keys,
// held flat at the first and last key outside their range. Scenes build them in code:
//
//   AnimationCurve overshoot{{0, 0, 0, 2}, {0.8f, 1.2f}, {1, 1}};
//   float v = overshoot.Evaluate(0.5f);

#include <initializer_list>
#include <vector>

namespace Tessary {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving the key

    Keyframe() = default;
    Keyframe(float t, float v, float in = 0, float out = 0) : time(t), value(v), inTangent(in), outTangent(out) {}
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> keys);

    // A straight line between two keys.
    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // Flat at both ends, smooth in between.
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

    // Inserts a key in time order and returns its index; a key at an existing time replaces it.
    int AddKey(Keyframe key);
    void Clear() { keys_.clear(); }
    const std::vector<Keyframe>& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }

    // The curve's value at `time`; 0 for a curve without keys.
    float Evaluate(float time) const;

private:
    std::vector<Keyframe> keys_;  // sorted by time, no two at the same time
};

}  // namespace Tessary
