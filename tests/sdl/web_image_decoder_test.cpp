/*
 * Runs pictures through PictureDecoder::Decode with the SDL decoder installed behind it and checks
 * both the pixels and the refusals. The inputs are small files that SDL writes to the temporary
 * folder and the helper reads back as bytes, plus a hand-built PNG header. The installed decoder
 * and the settings are shared by the whole process, so each test installs the decoder first and
 * puts null back at its end.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/engine/picture_decoder.h"
#include "platform/base/settings.h"
#include "platform/sdl/image_decoder.h"

namespace Tessary {
namespace {

namespace fs = std::filesystem;

enum class Saved { Png, Jpeg, Bmp };

// A 2x1 picture, red then half-transparent blue, written by SDL itself.
std::vector<std::uint8_t> TwoPixelPicture(Saved as) {
    // RGBA32 names the byte order in memory, red first, on either endianness, so the eight bytes
    // below can be copied in flat. With a single row, the surface's pitch plays no part.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
    auto* p = static_cast<std::uint8_t*>(s->pixels);
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 128};
    std::copy(std::begin(pixels), std::end(pixels), p);
    // The name has no extension, so the save function called below decides the format. The random
    // suffix keeps runs that share the temporary folder apart.
    const fs::path file = fs::temp_directory_path() / ("glyphfall-decoder-" + std::to_string(std::random_device{}()));
    if (as == Saved::Png) IMG_SavePNG(s, file.string().c_str());
    if (as == Saved::Jpeg) IMG_SaveJPG(s, file.string().c_str(), 90);
    if (as == Saved::Bmp) SDL_SaveBMP(s, file.string().c_str());
    SDL_FreeSurface(s);
    std::ifstream in(file, std::ios::binary);
    // When a save fails there is no file to read and the result is empty, which the callers assert
    // against before decoding.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file);
    return bytes;
}

TEST(WebImageDecoder, DecodesPicturesToRgbaAndRefusesText) {
    Sdl::ImageDecoder::Install();
    const auto png = TwoPixelPicture(Saved::Png);
    ASSERT_FALSE(png.empty());
    auto picture = PictureDecoder::Decode(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 1);
    // PNG is lossless, so the bytes must match exactly. The blue stays 255 beside an alpha of 128:
    // colour is not multiplied by alpha.
    EXPECT_EQ(picture->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));

    const std::string words = "1***word\r\n";
    EXPECT_FALSE(PictureDecoder::Decode({reinterpret_cast<const std::uint8_t*>(words.data()), words.size()}));
    // The first half still has the PNG signature but not the whole file; the decoder must give
    // null, not a partial picture.
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    EXPECT_FALSE(PictureDecoder::Decode(cut));
    PictureDecoder::Install(nullptr);
}

TEST(WebImageDecoder, OnlyPngAndJpegWithinTheBoundAreDecoded) {
    Sdl::ImageDecoder::Install();
    Settings::Global().Clear();
    // The signature and header of a 20000 x 20000 PNG: its pixels would take 1.6 GB.
    std::vector<std::uint8_t> bomb = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* maxWidth;  // null: the default bound
        const char* refusal;   // null: decodes
    };
    // The lowered bound changes the width alone, hence 1x4096 in the message. The last input ends
    // before the header's checksum and has no pixel data, so the size message can only come from
    // reading the header: 0x4E20 is 20000.
    const Case cases[] = {
        {"png", TwoPixelPicture(Saved::Png), nullptr, nullptr},
        {"jpeg", TwoPixelPicture(Saved::Jpeg), nullptr, nullptr},
        {"bmp", TwoPixelPicture(Saved::Bmp), nullptr, "neither a PNG nor a JPEG"},
        {"png wider than a lowered bound", TwoPixelPicture(Saved::Png), "max_picture_width=1", "2x1 is larger than 1x4096"},
        {"jpeg wider than a lowered bound", TwoPixelPicture(Saved::Jpeg), "max_picture_width=1", "2x1 is larger than 1x4096"},
        {"png bomb", bomb, nullptr, "20000x20000 is larger than 4096x4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        // Without this, the width bound of 1 from one case would carry over into the next and
        // change its message.
        Settings::Global().Clear();
        if (c.maxWidth) {
            ASSERT_TRUE(Settings::Global().ApplyOverride(c.maxWidth));
        }
        Log::Capture capture;
        auto picture = PictureDecoder::Decode(c.bytes);
        EXPECT_EQ(picture != nullptr, c.refusal == nullptr);
        // The size alone is compared, since JPEG is lossy and stores no alpha.
        if (picture) {
            EXPECT_EQ(picture->width, 2);
            EXPECT_EQ(picture->height, 1);
        }
        if (c.refusal) {
            EXPECT_TRUE(capture.Contains(LogLevel::Warning, c.refusal));
        }
    }
    Settings::Global().Clear();
    PictureDecoder::Install(nullptr);
}

}  // namespace
}  // namespace Tessary
