#pragma once
// The SDL2_image codec behind PictureDecoder: PNG, JPEG and the other formats SDL2_image reads,
// turned into RGBA pixels. The back end installs it once at start-up.

#include <cstdint>
#include <span>

#include "platform/sprite.h"

namespace Tessary::Sdl {

class ImageDecoder {
public:
    // Makes PictureDecoder::Decode use SDL2_image.
    static void Install();
    // False, with nothing written, when SDL2_image cannot read the bytes.
    static bool Decode(std::span<const std::uint8_t> bytes, PixelBuffer& out);
};

}  // namespace Tessary::Sdl
