#pragma once
// Pictures the game paints itself (faces, a pointing hand), painted ahead on a worker while
// the loading bar runs instead of in the frame that builds the scene showing them.
//
//   PaintAhead("hand", paint)        starts painting, once per key
//   TakePainted("hand", paint)       the picture: from the worker (waited for if need be),
//                                    else painted now; kept for later builds

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/sprite.h"

namespace Tessary {

using Painter = std::function<std::shared_ptr<const PixelBuffer>()>;

void PaintAhead(const std::string& key, Painter paint);
std::shared_ptr<const PixelBuffer> TakePainted(const std::string& key, const Painter& paint);

}  // namespace Tessary
