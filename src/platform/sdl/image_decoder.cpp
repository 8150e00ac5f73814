#include "platform/sdl/image_decoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <limits>
#include <mutex>

#include "platform/base/log.h"
#include "platform/engine/picture_decoder.h"

namespace Tessary::Sdl {

namespace {

// One decode at a time: SDL2_image's codecs share their loaded libraries, and two large
// pictures at once would double the peak memory.
std::mutex& DecodeLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void ImageDecoder::Install() {
    // Loads the codecs now, on the main thread: a first use from a worker must not race with another.
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    PictureDecoder::Install(&ImageDecoder::Decode);
}

bool ImageDecoder::Decode(std::span<const std::uint8_t> bytes, PixelBuffer& out) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    // The size comes from the header, before anything is allocated for the pixels; a format
    // whose header we do not read is refused rather than handed to a codec that trusts it.
    const auto header = PictureDecoder::ReadSize(bytes);
    if (!header) {
        Log::Warning("[ImageDecoder] Not a picture: neither a PNG nor a JPEG");
        return false;
    }
    if (!PictureDecoder::WithinMaxSize(*header)) {
        const auto max = PictureDecoder::MaxSize();
        Log::Warning("[ImageDecoder] Not a picture: {}x{} is larger than {}x{}", header->width, header->height,
                     max.width, max.height);
        return false;
    }

    std::lock_guard lock(DecodeLock());
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!source) return false;
    SDL_Surface* loaded = header->format == PictureDecoder::Format::Png ? IMG_LoadPNG_RW(source) : IMG_LoadJPG_RW(source);
    SDL_RWclose(source);
    if (!loaded) {
        Log::Warning("[ImageDecoder] Not a picture: {}", IMG_GetError());
        return false;
    }
    if (loaded->w != header->width || loaded->h != header->height) {
        Log::Warning("[ImageDecoder] Not a picture: decoded {}x{}, its header says {}x{}", loaded->w, loaded->h,
                     header->width, header->height);
        SDL_FreeSurface(loaded);
        return false;
    }
    // Converted straight into the result: one copy of the pixels besides the codec's own.
    bool ok = false;
    try {
        out.rgba.assign(static_cast<size_t>(loaded->w) * static_cast<size_t>(loaded->h) * 4, 0);
    } catch (...) {
        SDL_FreeSurface(loaded);
        throw;
    }
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(out.rgba.data(), loaded->w, loaded->h, 32, loaded->w * 4,
                                                             SDL_PIXELFORMAT_RGBA32);
    if (target) {
        SDL_SetSurfaceBlendMode(loaded, SDL_BLENDMODE_NONE);
        ok = SDL_BlitSurface(loaded, nullptr, target, nullptr) == 0;
        SDL_FreeSurface(target);
    }
    if (!ok) Log::Warning("[ImageDecoder] Cannot convert picture: {}", SDL_GetError());
    out.width = ok ? loaded->w : 0;
    out.height = ok ? loaded->h : 0;
    SDL_FreeSurface(loaded);
    if (!ok) out = {};
    return ok;
}

}  // namespace Tessary::Sdl
