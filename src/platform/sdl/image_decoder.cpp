#include "platform/sdl/image_decoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <limits>

#include "platform/log.h"
#include "platform/picture_decoder.h"

namespace Tessary::Sdl {

void ImageDecoder::Install() { PictureDecoder::Install(&ImageDecoder::Decode); }

bool ImageDecoder::Decode(std::span<const std::uint8_t> bytes, PixelBuffer& out) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!source) return false;
    SDL_Surface* loaded = IMG_Load_RW(source, 1);  // closes the source
    if (!loaded) {
        Log::Warning("[ImageDecoder] Not a picture: {}", IMG_GetError());
        return false;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        Log::Warning("[ImageDecoder] Cannot convert picture: {}", SDL_GetError());
        return false;
    }
    const size_t row = static_cast<size_t>(rgba->w) * 4;
    out.width = rgba->w;
    out.height = rgba->h;
    out.rgba.resize(row * static_cast<size_t>(rgba->h));
    const bool locked = SDL_MUSTLOCK(rgba) ? SDL_LockSurface(rgba) == 0 : true;
    if (locked) {
        const auto* pixels = static_cast<const std::uint8_t*>(rgba->pixels);
        for (int y = 0; y < rgba->h; ++y)
            std::memcpy(out.rgba.data() + row * static_cast<size_t>(y), pixels + static_cast<size_t>(rgba->pitch) * y, row);
        if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
    }
    SDL_FreeSurface(rgba);
    if (!locked) {
        out = {};
        return false;
    }
    return true;
}

}  // namespace Tessary::Sdl
