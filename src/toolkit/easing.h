#pragma once
// Easing: pure remaps of progress p in [0, 1] to eased t. Time is kept elsewhere (the
// animation's clock); these only shape it, so they can be named by data and tested alone.

namespace Tessary::Utilities {

inline float EaseIn(float t) { return t * t * t; }  // cubic, slow start

inline float EaseOut(float t) {  // cubic, slow end
    const float u = 1 - t;
    return 1 - u * u * u;
}

}  // namespace Tessary::Utilities
