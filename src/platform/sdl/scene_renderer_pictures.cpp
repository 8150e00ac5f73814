// The picture cache: sprites as textures, scaled copies with rounded corners.
#include "platform/sdl/scene_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string_view>
#include <tuple>

#include "platform/device/application.h"
#include "platform/engine/canvas.h"
#include "platform/engine/graphic.h"
#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "platform/engine/object.h"
#include "platform/engine/particle_system.h"
#include "platform/engine/picture_size.h"
#include "platform/engine/scene.h"
#include "platform/sdl/ttf_font_metrics.h"
#include "platform/engine/sprite.h"
#include "platform/engine/time.h"
#include "platform/sdl/scene_renderer_detail.h"

namespace Tessary {

using namespace RendererDetail;

namespace {

// Whether every pixel of an RGBA32 surface is fully opaque.
bool AllOpaque(const SDL_Surface& s) {
    const auto* bytes = static_cast<const std::uint8_t*>(s.pixels);
    for (int y = 0; y < s.h; ++y) {
        const std::uint8_t* row = bytes + static_cast<size_t>(y) * s.pitch;
        for (int x = 0; x < s.w; ++x)
            if (row[x * 4 + 3] != 255) return false;
    }
    return true;
}

// The picture scaled to w x h (filtered linearly), its corners cut to `radius` pixels.
SurfacePtr ScaleSurface(SDL_Surface* source, int w, int h, int radius) {
    SurfacePtr scaled(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!scaled) return nullptr;
    if (w == source->w && h == source->h) {
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        if (SDL_BlitSurface(source, nullptr, scaled.get(), nullptr) != 0) return nullptr;
    } else if (SDL_SoftStretchLinear(source, nullptr, scaled.get(), nullptr) != 0) {
        return nullptr;
    }
    if (radius > 0) {
        // Each corner pixel keeps as much of its alpha as a quarter disc covers of it (four
        // samples a side), mirrored into all four corners.
        const float rr = static_cast<float>(radius);
        for (int y = 0; y < radius; ++y)
            for (int x = 0; x < radius; ++x) {
                const int inside = QuarterDiscCoverage(rr, x, y);
                if (inside == 16) continue;
                for (const auto& [px, py] : {std::pair{x, y}, std::pair{w - 1 - x, y}, std::pair{x, h - 1 - y},
                                            std::pair{w - 1 - x, h - 1 - y}}) {
                    auto* p = static_cast<Uint8*>(scaled->pixels) + static_cast<size_t>(py) * scaled->pitch + px * 4;
                    p[3] = static_cast<Uint8>(p[3] * inside / 16);
                }
            }
    }
    return scaled;
}

}  // namespace

SceneRenderer::SpriteEntry* SceneRenderer::SpriteTexture(const SpritePtr& sprite) {
    auto [it, inserted] = sprites_.try_emplace(sprite->id());
    SpriteEntry& e = it->second;
    e.lastUsed = stats_.frames;
    // The decoded picture in the entry; a failed one stays remembered, so it is not retried.
    const auto adopt = [&](SurfacePtr pixels, bool opaque) {
        if (!pixels) return;
        e.pixels = std::move(pixels);
        e.width = e.pixels->w;
        e.height = e.pixels->h;
        e.opaque = opaque;
        sprite->SetKnownSize({static_cast<float>(e.width), static_cast<float>(e.height)});
        ++stats_.spriteTexturesCreated;
    };
    if (!inserted) {
        if (e.decoding.valid() && e.decoding.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            const std::shared_ptr<Decoded> done = e.decoding.get();
            e.decoding = {};
            if (done) adopt(std::move(done->pixels), done->opaque);
        }
        return &e;
    }
    e.sprite = sprite;
    if (const auto& px = sprite->pixels()) {
        SurfacePtr surface;
        if (px->width > 0 && px->height > 0 && px->rgba.size() >= static_cast<size_t>(px->width) * px->height * 4)
            surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(px->rgba.data()), px->width,
                                                             px->height, 32, px->width * 4, SDL_PIXELFORMAT_RGBA32));
        if (!surface) {
            Log::Error("[Renderer] Picture '{}' has no usable pixels", sprite->name());
            return &e;  // remembered as failed, so it is not retried every frame
        }
        // Already in our layout: read in place (never written), the buffer kept alive with it.
        e.source = px;
        const bool opaque = AllOpaque(*surface);
        adopt(std::move(surface), opaque);
        return &e;
    }
    std::filesystem::path path = sprite->path();
    std::error_code ec;
    if (path.is_relative() && !std::filesystem::exists(path, ec)) path = Application::assetsPath() / path;
    const std::string name = sprite->name();
    auto decode = [path, name]() {
        auto out = std::make_shared<Decoded>();
        SurfacePtr surface(IMG_Load(path.string().c_str()));
        if (!surface) {
            Log::Error("[Renderer] Cannot load picture {}: {}", path.string(), IMG_GetError());
            return out;
        }
        // One 32-bit copy of our own, to scale from.
        out->pixels.reset(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
        if (!out->pixels) {
            Log::Error("[Renderer] Cannot convert picture '{}': {}", name, SDL_GetError());
            return out;
        }
        out->opaque = !(SDL_ISPIXELFORMAT_ALPHA(surface->format->format) || surface->format->Amask) || AllOpaque(*out->pixels);
        return out;
    };
    // Drawing frame after frame, a large picture (a level's) decodes on a worker and shows a
    // frame or two later; a single frame (a capture) waits for it.
    const auto size = stats_.frames > 1 ? PictureSizeOf(path) : std::nullopt;
    if (size && static_cast<long>(size->width) * size->height >= kDecodeAheadPixels) {
        e.decoding = std::async(std::launch::async, decode).share();
        return &e;
    }
    const std::shared_ptr<Decoded> done = decode();
    adopt(std::move(done->pixels), done->opaque);
    return &e;
}

SDL_Texture* SceneRenderer::FullTexture(SpriteEntry& e) {
    if (e.texture) {
        SDL_SetTextureBlendMode(e.texture.get(), SDL_BLENDMODE_BLEND);  // an opaque copy may have set none
        return e.texture.get();
    }
    if (!e.pixels) return nullptr;
    e.texture.reset(SDL_CreateTextureFromSurface(renderer_, e.pixels.get()));
    if (!e.texture) {
        Log::Error("[Renderer] Cannot make a texture for a picture: {}", SDL_GetError());
        e.pixels.reset();  // and draw it no more
        return nullptr;
    }
    SDL_SetTextureBlendMode(e.texture.get(), SDL_BLENDMODE_BLEND);
    return e.texture.get();
}

SDL_Texture* SceneRenderer::ScaledPicture(SpriteEntry& e, int w, int h, int radius) {
    scalePending_ = false;
    for (ScaledTexture& s : e.scaled)
        if (s.width == w && s.height == h && s.radius == radius) {
            s.lastUsed = stats_.frames;
            if (s.scaling.valid()) {
                if (s.scaling.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                    scalePending_ = true;
                    return nullptr;
                }
                const std::shared_ptr<SDL_Surface> done = s.scaling.get();
                s.scaling = {};
                if (done) s.texture.reset(SDL_CreateTextureFromSurface(renderer_, done.get()));
                s.made = stats_.frames;
                ++stats_.spriteTexturesCreated;
            }
            return s.texture.get();
        }
    // A size new since a frame or two ago: the picture is being animated.
    for (const ScaledTexture& s : e.scaled)
        if (stats_.frames - s.made <= 2) return nullptr;
    if (w > 4 * e.width || h > 4 * e.height) return nullptr;
    // Two sizes at most: the one on screen and the one before it (one still scaling stays).
    const auto makeRoom = [&] {
        if (e.scaled.size() < 2) return;
        auto oldest = std::min_element(e.scaled.begin(), e.scaled.end(), [](auto& a, auto& b) {
            return a.lastUsed < b.lastUsed;
        });
        if (!oldest->scaling.valid()) e.scaled.erase(oldest);
    };
    if (stats_.frames > 1 && static_cast<long>(w) * h >= kScaleAheadPixels) {
        // Drawing frame after frame, a large picture scales on a worker and shows when it is done.
        makeRoom();
        ScaledTexture pending{w, h, radius, nullptr, nullptr, stats_.frames, stats_.frames, {}};
        SDL_Surface* source = e.pixels.get();
        pending.scaling = std::async(std::launch::async, [source, w, h, radius] {
                              return std::shared_ptr<SDL_Surface>(ScaleSurface(source, w, h, radius).release(), SdlDeleter{});
                          }).share();
        e.scaled.push_back(std::move(pending));
        scalePending_ = true;
        return nullptr;
    }
    SurfacePtr scaled = ScaleSurface(e.pixels.get(), w, h, radius);
    if (!scaled) return nullptr;
    TexturePtr texture(SDL_CreateTextureFromSurface(renderer_, scaled.get()));
    if (!texture) return nullptr;
    makeRoom();
    if (static_cast<long>(w) * h > kKeptPixelsMax) scaled.reset();
    e.scaled.push_back({w, h, radius, std::move(texture), std::move(scaled), stats_.frames, stats_.frames, {}});
    ++stats_.spriteTexturesCreated;
    return e.scaled.back().texture.get();
}

bool SceneRenderer::DrawPicture(SpriteEntry& e, const Affine& m, const Rect& r, SDL_Color col, float cornerRadius) {
    const SDL_FPoint a = ToOutput(m.Apply({r.x, r.y + r.height}));
    const SDL_FPoint b = ToOutput(m.Apply({r.x + r.width, r.y}));
    const SDL_FRect dst{a.x, a.y, b.x - a.x, b.y - a.y};
    // The software renderer truncates the destination; scaled to that size, the copy is 1:1.
    const int w = static_cast<int>(dst.w), h = static_cast<int>(dst.h);
    if (w <= 0 || h <= 0) return true;
    const int radius = static_cast<int>(std::lround(std::min({cornerRadius * viewport_.scale * m.a, w / 2.0f, h / 2.0f})));
    const bool full = w == e.width && h == e.height && radius == 0;
    SDL_Texture* texture = full ? FullTexture(e) : ScaledPicture(e, w, h, radius);
    if (!texture && !full && scalePending_) return true;  // shown once its worker is done
    if (!texture) return false;
    // Tinted (an icon in the theme's ink): modulated copies are SDL's slowest in software.
    if (col.r != 255 || col.g != 255 || col.b != 255 || col.a != 255) {
        const SDL_Surface* pixels = full ? e.pixels.get() : nullptr;
        if (!full)
            for (const ScaledTexture& st : e.scaled)
                if (st.texture.get() == texture) pixels = st.pixels.get();
        const SDL_FRect whole{dst.x, dst.y, static_cast<float>(w), static_cast<float>(h)};
        BeginDraw(&dst, false);
        if (pixels && BlendCopyDirect(*pixels, nullptr, whole, col)) {
            ++stats_.geometryCalls;
            return true;
        }
    }
    const bool opaque = e.opaque && col.a == 255;
    SDL_SetTextureColorMod(texture, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(texture, col.a);
    ++stats_.geometryCalls;
    BeginDraw(&dst, opaque && radius == 0);
    if (!opaque || radius == 0) {
        SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
        return true;
    }
    // Rounded and opaque: only the rows with corners blend; the rest is a plain copy.
    const SDL_Rect bands[3] = {{0, 0, w, radius}, {0, radius, w, h - 2 * radius}, {0, h - radius, w, radius}};
    for (int i = 0; i < 3; ++i) {
        const SDL_Rect& src = bands[i];
        if (src.h <= 0) continue;
        SDL_SetTextureBlendMode(texture, i == 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        const SDL_FRect part{dst.x, dst.y + static_cast<float>(src.y), static_cast<float>(w), static_cast<float>(src.h)};
        SDL_RenderCopyF(renderer_, texture, &src, &part);
    }
    return true;
}

}  // namespace Tessary
