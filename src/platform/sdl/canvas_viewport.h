#pragma once
// Where the 1080 x 1920 reference canvas lies in an output of some pixel size: scaled to fit
// whole, centred, the rest letterboxed. Converts between canvas screen points (y-down from the
// canvas's top-left) and output pixels.

#include "platform/engine/canvas.h"
#include "platform/base/math.h"

namespace Tessary {

struct CanvasViewport {
    float scale = 1;        // output pixels per canvas unit
    Vec2 offset{0, 0};      // output pixel of the canvas's top-left corner
    int outputWidth = static_cast<int>(Canvas::kReferenceWidth);
    int outputHeight = static_cast<int>(Canvas::kReferenceHeight);

    static CanvasViewport Fit(int outputWidth, int outputHeight);

    Vec2 CanvasToOutput(Vec2 canvas) const { return offset + canvas * scale; }
    Vec2 OutputToCanvas(Vec2 pixel) const { return scale > 0 ? (pixel - offset) / scale : Vec2{}; }
    // The canvas area in output pixels (integers, for clipping).
    void PixelRect(int& x, int& y, int& w, int& h) const;
};

}  // namespace Tessary
