#pragma once
// The rate prompt's faces, one per star count, painted here from circles, arcs and strokes:
// 1 cross, 2 sad, 3 level, 4 smiling, 5 beaming with star eyes.

#include <memory>

#include "platform/engine/sprite.h"

namespace Tessary::Glyphfall {

// A square face `size` pixels across for `stars` 1 to 5 (clamped), on a transparent ground.
std::shared_ptr<const PixelBuffer> PaintEmojiFace(int stars, int size);
// A white five-pointed star, to be tinted (the rate prompt's stars).
std::shared_ptr<const PixelBuffer> PaintStarShape(int size);
// The same as sprites, painted once per run and shared by every scene that shows them.
SpritePtr EmojiFaceSprite(int stars, int size = 256);
SpritePtr StarShapeSprite(int size = 160);
// Paints the prompt's five faces (256) and its star (160) on a worker, so the scene that shows
// them does not paint them in its first frame; the sprites above then wait for it if need be.
void PreloadRatePictures();

}  // namespace Tessary::Glyphfall
