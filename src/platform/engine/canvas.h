#pragma once
// The reference canvas: a fixed 1080 x 1920 design space. World origin is the canvas centre
// (y-up); screen points are canvas coordinates from the top-left corner (y-down). The window
// back end maps real pixels onto this space.

#include "platform/base/math.h"

namespace Tessary {

class Canvas {
public:
    static constexpr float kReferenceWidth = 1080;
    static constexpr float kReferenceHeight = 1920;

    static Vec2 ScreenToWorld(Vec2 screen) { return {screen.x - kReferenceWidth / 2, kReferenceHeight / 2 - screen.y}; }
    static Vec2 WorldToScreen(Vec2 world) { return {world.x + kReferenceWidth / 2, kReferenceHeight / 2 - world.y}; }
    static Rect WorldRect() { return {-kReferenceWidth / 2, -kReferenceHeight / 2, kReferenceWidth, kReferenceHeight}; }
};

}  // namespace Tessary
