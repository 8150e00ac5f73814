#pragma once
// Turns downloaded bytes (PNG, JPEG…) into pixels. The engine layer has no image codec of its
// own: the SDL back end installs one at start-up, tests install their own.
//
//   PictureDecoder::Install(fn)   fn returns false when the bytes are not a picture it reads
//   PictureDecoder::Decode(bytes) the pixels, or null (not a picture, or no decoder installed)

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/sprite.h"

namespace Tessary {

class PictureDecoder {
public:
    using Function = std::function<bool(std::span<const std::uint8_t> bytes, PixelBuffer& out)>;

    static void Install(Function decoder);  // an empty function removes the decoder
    static bool IsInstalled();
    static std::shared_ptr<const PixelBuffer> Decode(std::span<const std::uint8_t> bytes);
};

}  // namespace Tessary
