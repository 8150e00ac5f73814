// Shapes: rounded rectangles from corner textures or geometry, and plain quads.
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

void SceneRenderer::DrawRoundedFast(const Image& image, const Rect& r, SDL_Color col) {
    const Affine m = image.transform().LocalToWorld();
    // Snapped to whole output pixels, so the straight bands and the corners meet exactly however
    // the shape moves (a shaking tile stays one piece) and the straight edges stay crisp.
    const SDL_FPoint a = ToOutput(m.Apply({r.x, r.y + r.height}));
    const SDL_FPoint b = ToOutput(m.Apply({r.x + r.width, r.y}));
    const float x0 = std::round(a.x), y0 = std::round(a.y), x1 = std::round(b.x), y1 = std::round(b.y);
    const float w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    const float pixels = image.cornerRadius * viewport_.scale * m.a;
    const float radius = std::round(std::min({pixels, w / 2, h / 2}));
    BeginDraw(nullptr, false);
    SDL_SetRenderDrawBlendMode(renderer_, col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, col.r, col.g, col.b, col.a);
    // Three bands that do not overlap (so translucent cards blend once), then the four corners.
    const SDL_FRect bands[3] = {{x0 + radius, y0, w - 2 * radius, h},
                                {x0, y0 + radius, radius, h - 2 * radius},
                                {x1 - radius, y0 + radius, radius, h - 2 * radius}};
    for (const SDL_FRect& band : bands)
        if (band.w > 0 && band.h > 0) {
            ++stats_.geometryCalls;
            if (BlendFillDirect(band, col)) continue;
            SDL_RenderFillRectF(renderer_, &band);
        }
    if (radius <= 0) return;
    // The corners are quarter discs drawn from a coverage picture of their radius: smooth edges
    // on every renderer, the software one included.
    struct Place {
        float x, y;
        SDL_RendererFlip flip;
    };
    const Place places[4] = {{x0, y0, SDL_FLIP_NONE},
                             {x1 - radius, y0, SDL_FLIP_HORIZONTAL},
                             {x0, y1 - radius, SDL_FLIP_VERTICAL},
                             {x1 - radius, y1 - radius, static_cast<SDL_RendererFlip>(SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL)}};
    for (const Place& p : places) {
        // Mirrored once when made: a flipped copy is a slow path in the software renderer.
        const Corner* corner = CornerTexture(static_cast<int>(radius), p.flip);
        if (!corner) return;
        const SDL_FRect dst{p.x, p.y, radius, radius};
        ++stats_.geometryCalls;
        if (BlendCopyDirect(*corner->pixels, &corner->rows, dst, col)) continue;
        SDL_SetTextureColorMod(corner->texture.get(), col.r, col.g, col.b);
        SDL_SetTextureAlphaMod(corner->texture.get(), col.a);
        SDL_RenderCopyF(renderer_, corner->texture.get(), nullptr, &dst);
    }
}

const SceneRenderer::Corner* SceneRenderer::CornerTexture(int radius, SDL_RendererFlip flip) {
    radius = std::clamp(radius, 1, 512);
    Corner& corner = corners_[radius * 4 + static_cast<int>(flip)];
    if (corner.texture) return &corner;
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, radius, radius, 32, SDL_PIXELFORMAT_RGBA32));
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    // The top-left quarter of a disc centred on the picture's bottom-right corner; each pixel's
    // alpha is how much of it the disc covers (four samples a side).
    const float r = static_cast<float>(radius);
    for (int y = 0; y < radius; ++y)
        for (int x = 0; x < radius; ++x) {
            const int inside = QuarterDiscCoverage(r, x, y);
            const int fx = (flip & SDL_FLIP_HORIZONTAL) ? radius - 1 - x : x;
            const int fy = (flip & SDL_FLIP_VERTICAL) ? radius - 1 - y : y;
            px[fy * (s->pitch / 4) + fx] = SDL_MapRGBA(s->format, 255, 255, 255, static_cast<Uint8>(inside * 255 / 16));
        }
    corner.texture.reset(SDL_CreateTextureFromSurface(renderer_, s.get()));
    if (!corner.texture) return nullptr;
    SDL_SetTextureBlendMode(corner.texture.get(), SDL_BLENDMODE_BLEND);
    corner.rows.assign(radius, {});
    for (int y = 0; y < radius; ++y) {
        const Uint8* row = static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        Corner::Row& spans = corner.rows[y];
        spans = {radius, radius, radius, 0};
        for (int x = 0; x < radius; ++x) {
            const Uint8 a = row[x * 4 + 3];
            if (a == 0) continue;
            spans.begin = std::min(spans.begin, x);
            spans.end = x + 1;
            if (a == 255) {
                spans.fullBegin = std::min(spans.fullBegin, x);
                spans.fullEnd = x + 1;
            }
        }
        if (spans.fullBegin >= spans.fullEnd) spans.fullBegin = spans.fullEnd = spans.end;
    }
    corner.pixels = std::move(s);
    return &corner;
}

void SceneRenderer::DrawRoundedGeometry(const Image& image, const Rect& r, SDL_Color col) {
    // A turned or mirrored shape: the outline in output space, a solid fan half a pixel inside it
    // and a fading ring out to half a pixel outside it.
    const Affine m = image.transform().LocalToWorld();
    const float radius = std::min({image.cornerRadius, r.width / 2, r.height / 2});
    const float pixelScale = viewport_.scale * std::max(image.transform().lossyScale().x, 1e-3f);
    const int segments = std::clamp(static_cast<int>(radius * pixelScale / 2), 4, 24);
    const Vec2 centres[4] = {{r.x + r.width - radius, r.y + r.height - radius},
                             {r.x + radius, r.y + r.height - radius},
                             {r.x + radius, r.y + radius},
                             {r.x + r.width - radius, r.y + radius}};
    SDL_Color clear = col;
    clear.a = 0;
    vertices_.clear();
    indices_.clear();
    const SDL_FPoint mid = ToOutput(m.Apply(r.Center()));
    vertices_.push_back({mid, col, {0, 0}});
    int rim = 0;
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= segments; ++i, ++rim) {
            const float t = (corner * 90.0f + 90.0f * i / segments) * kDegToRad;
            const Vec2 dir{std::cos(t), std::sin(t)};
            const SDL_FPoint c = ToOutput(m.Apply(centres[corner]));
            const SDL_FPoint p = ToOutput(m.Apply({centres[corner].x + dir.x * radius, centres[corner].y + dir.y * radius}));
            // The outward normal in output space: from the corner's centre, or (no radius) from
            // the middle through the corner.
            float nx = p.x - c.x, ny = p.y - c.y;
            if (nx * nx + ny * ny < 1e-6f) {
                nx = p.x - mid.x;
                ny = p.y - mid.y;
            }
            const float len = std::max(std::hypot(nx, ny), 1e-6f);
            nx /= len;
            ny /= len;
            vertices_.push_back({{p.x - nx * 0.5f, p.y - ny * 0.5f}, col, {0, 0}});
            vertices_.push_back({{p.x + nx * 0.5f, p.y + ny * 0.5f}, clear, {0, 0}});
        }
    for (int i = 0; i < rim; ++i) {
        const int j = (i + 1) % rim;
        const int in0 = 1 + 2 * i, out0 = in0 + 1, in1 = 1 + 2 * j, out1 = in1 + 1;
        indices_.insert(indices_.end(), {0, in0, in1, in0, out0, out1, in0, out1, in1});
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    Submit(nullptr, vertices_, indices_);
}

void SceneRenderer::FastQuad(SDL_Texture* texture, const Affine& m, Vec2 lo, Vec2 hi, SDL_FPoint uvMin, SDL_FPoint uvMax,
                             Vec2 texSize, SDL_Color col) {
    const SDL_FPoint a = ToOutput(m.Apply({lo.x, hi.y}));  // top-left on screen
    const SDL_FPoint b = ToOutput(m.Apply({hi.x, lo.y}));
    const SDL_FRect dst{a.x, a.y, b.x - a.x, b.y - a.y};
    if (dst.w <= 0 || dst.h <= 0) return;
    ++stats_.geometryCalls;
    BeginDraw(&dst, !texture && col.a == 255);
    if (!texture) {
        // Opaque fills need no blending, which in software is most of a full-screen fill's cost.
        if (BlendFillDirect(dst, col)) return;
        SDL_SetRenderDrawBlendMode(renderer_, col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, col.r, col.g, col.b, col.a);
        SDL_RenderFillRectF(renderer_, &dst);
        return;
    }
    SDL_SetTextureColorMod(texture, col.r, col.g, col.b);
    SDL_SetTextureAlphaMod(texture, col.a);
    const SDL_Rect src{static_cast<int>(std::lround(uvMin.x * texSize.x)), static_cast<int>(std::lround(uvMin.y * texSize.y)),
                       std::max(1, static_cast<int>(std::lround((uvMax.x - uvMin.x) * texSize.x))),
                       std::max(1, static_cast<int>(std::lround((uvMax.y - uvMin.y) * texSize.y)))};
    SDL_RenderCopyF(renderer_, texture, &src, &dst);
}

}  // namespace Tessary
