#pragma once
// Small helpers the scene renderer's files share (not part of its interface).

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/base/math.h"
#include "platform/engine/graphic.h"

namespace Tessary::RendererDetail {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

inline Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

inline SDL_Color ToSdl(Color c, float alpha) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a * alpha)}; }

inline Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// No rotation, no mirroring: the quad can go through the renderer's fast rectangle paths.
inline bool AxisAligned(const Affine& m) {
    return std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f && m.a > 0 && m.d > 0;
}

// Of the 16 samples (four a side) of pixel (x, y), how many lie in the disc of radius r centred
// on (r, r): the top-left quarter's coverage. The distance only falls from the sample farthest
// from the centre to the nearest (rounding keeps that order), so those two settle every pixel
// off the rim.
inline int QuarterDiscCoverage(float r, int x, int y) {
    const auto in = [&](int sx, int sy) {
        const float dx = r - (x + (sx + 0.5f) / 4), dy = r - (y + (sy + 0.5f) / 4);
        return dx * dx + dy * dy <= r * r;
    };
    if (!in(3, 3)) return 0;
    if (in(0, 0)) return 16;
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) inside += in(sx, sy);
    return inside;
}

}  // namespace Tessary::RendererDetail
