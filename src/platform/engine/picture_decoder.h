#pragma once
// Turns downloaded bytes (PNG, JPEG) into pixels. The engine layer has no image codec of its
// own: the SDL back end installs one at start-up, tests install their own.
//
//   PictureDecoder::Install(fn)   fn returns false when the bytes are not a picture it reads
//   PictureDecoder::Decode(bytes) the pixels, or null (not a picture, or no decoder installed);
//                                 safe on any thread. Running out of memory while decoding
//                                 gives null with an error, never an exception.
//   PictureDecoder::ReadSize      a PNG's or JPEG's format and size, from its header alone
//   PictureDecoder::MaxSize       the largest picture a codec may decode: the settings
//                                 "max_picture_width" and "max_picture_height", 4096 each
//
// A picture's pixels take width × height × 4 bytes whatever its file size, so a codec reads
// the header first and refuses anything over MaxSize before it allocates.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/engine/sprite.h"

namespace Tessary {

class PictureDecoder {
public:
    using Function = std::function<bool(std::span<const std::uint8_t> bytes, PixelBuffer& out)>;

    static constexpr int kDefaultMaxSide = 4096;
    static constexpr const char* kMaxWidthSetting = "max_picture_width";
    static constexpr const char* kMaxHeightSetting = "max_picture_height";

    enum class Format { Png, Jpeg };
    struct Header {
        Format format;
        int width;
        int height;
    };

    static void Install(Function decoder);  // an empty function removes the decoder
    static bool IsInstalled();
    static std::shared_ptr<const PixelBuffer> Decode(std::span<const std::uint8_t> bytes);

    // None for anything that is not a PNG or a baseline, extended or progressive JPEG, or whose
    // header is cut short or names no size.
    static std::optional<Header> ReadSize(std::span<const std::uint8_t> bytes);
    static bool WithinMaxSize(const Header& header);
    struct Size {
        int width;
        int height;
    };
    static Size MaxSize();
};

}  // namespace Tessary
