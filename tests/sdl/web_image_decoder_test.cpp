#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/picture_decoder.h"
#include "platform/sdl/image_decoder.h"

namespace Tessary {
namespace {

namespace fs = std::filesystem;

// A 2x1 PNG, red then half-transparent blue, written by SDL2_image itself.
std::vector<std::uint8_t> TwoPixelPng() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
    auto* p = static_cast<std::uint8_t*>(s->pixels);
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 128};
    std::copy(std::begin(pixels), std::end(pixels), p);
    const fs::path file = fs::temp_directory_path() / ("glyphfall-decoder-" + std::to_string(std::random_device{}()) + ".png");
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file);
    return bytes;
}

TEST(WebImageDecoder, DecodesPicturesToRgbaAndRefusesText) {
    Sdl::ImageDecoder::Install();
    const auto png = TwoPixelPng();
    ASSERT_FALSE(png.empty());
    auto picture = PictureDecoder::Decode(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 1);
    EXPECT_EQ(picture->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 128}));

    const std::string words = "1***word\r\n";
    EXPECT_FALSE(PictureDecoder::Decode({reinterpret_cast<const std::uint8_t*>(words.data()), words.size()}));
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    EXPECT_FALSE(PictureDecoder::Decode(cut));
    PictureDecoder::Install(nullptr);
}

}  // namespace
}  // namespace Tessary
