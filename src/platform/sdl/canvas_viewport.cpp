/*
 * Works out the scale and margins that place the whole reference canvas in the middle of an
 * output.
 */
#include "platform/sdl/canvas_viewport.h"

#include <algorithm>
#include <cmath>

namespace Tessary {

CanvasViewport CanvasViewport::Fit(int outputWidth, int outputHeight) {
    CanvasViewport v;
    v.outputWidth = std::max(outputWidth, 0);
    v.outputHeight = std::max(outputHeight, 0);
    // The smaller ratio wins, so neither side overflows. An output of 1080 x 2400 gives min(1,
    // 1.25) = 1 and an offset of (0, 240).
    v.scale = std::min(v.outputWidth / Canvas::kReferenceWidth, v.outputHeight / Canvas::kReferenceHeight);
    v.offset = {(v.outputWidth - Canvas::kReferenceWidth * v.scale) / 2,
                (v.outputHeight - Canvas::kReferenceHeight * v.scale) / 2};
    return v;
}

void CanvasViewport::PixelRect(int& x, int& y, int& w, int& h) const {
    x = static_cast<int>(std::lround(offset.x));
    y = static_cast<int>(std::lround(offset.y));
    w = static_cast<int>(std::lround(Canvas::kReferenceWidth * scale));
    h = static_cast<int>(std::lround(Canvas::kReferenceHeight * scale));
}

}  // namespace Tessary
