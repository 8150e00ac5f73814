#pragma once
// The SDL2_image codec behind PictureDecoder: PNG and JPEG within PictureDecoder::MaxSize (read
// from the header first), turned into RGBA pixels. Any thread; the back end installs it once.

#include <cstdint>
#include <span>

#include "platform/engine/sprite.h"

namespace Tessary::Sdl {

class ImageDecoder {
public:
    // Makes PictureDecoder::Decode use SDL2_image.
    static void Install();
    // False, with nothing written, when SDL2_image cannot read the bytes.
    static bool Decode(std::span<const std::uint8_t> bytes, PixelBuffer& out);
};

}  // namespace Tessary::Sdl
