// Software blends: fills and pictures drawn straight into a software target, with SDL's arithmetic.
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

// A popup's dim layer runs the row blend over the whole frame: on x86 it is built twice and
// the wider vectors are taken where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
#define GLYPHFALL_WIDE_VECTORS [[gnu::target_clones("avx2", "default")]]
#else
#define GLYPHFALL_WIDE_VECTORS
#endif

// n pixels blended with one premultiplied colour: c' = c * keep / 255 + add, as SDL rounds it.
GLYPHFALL_WIDE_VECTORS void BlendRow(Uint8* p, int n, const Uint8 add[4], unsigned keep) {
    // v / 255 for v < 65536 without a division, in 16-bit lanes, four pixels a step: it vectorises.
    const auto blend = [keep16 = static_cast<std::uint16_t>(keep)](Uint8 c, Uint8 plus) {
        const std::uint16_t v = static_cast<std::uint16_t>(c * keep16);
        return static_cast<Uint8>(static_cast<std::uint16_t>(v + 1 + (v >> 8)) >> 8) + plus;
    };
    Uint8 pattern[16];
    for (int k = 0; k < 16; ++k) pattern[k] = add[k & 3];
    const int bytes = n * 4;
    int j = 0;
    for (; j + 16 <= bytes; j += 16)
        for (int k = 0; k < 16; ++k) p[j + k] = static_cast<Uint8>(blend(p[j + k], pattern[k]));
    for (; j < bytes; ++j) p[j] = static_cast<Uint8>(blend(p[j], pattern[j & 3]));
}

}  // namespace

bool SceneRenderer::ClipToTarget(const SDL_Rect& placed, SDL_Rect& out) const {
    SDL_Rect bounds{0, 0, softwareTarget_->w, softwareTarget_->h};
    if (SDL_RenderIsClipEnabled(renderer_)) {
        SDL_Rect clip{};
        SDL_RenderGetClipRect(renderer_, &clip);
        if (!SDL_IntersectRect(&bounds, &clip, &bounds)) return false;
    }
    return SDL_IntersectRect(&placed, &bounds, &out);
}

bool SceneRenderer::BlendFillDirect(const SDL_FRect& dst, SDL_Color col) {
    SDL_Surface* s = softwareTarget_;
    if (!s || s->format->format != SDL_PIXELFORMAT_RGBA32 || SDL_GetRenderTarget(renderer_)) return false;
    // The rectangle as SDL's software renderer makes it whole: truncated, at least a pixel.
    SDL_Rect r{static_cast<int>(dst.x), static_cast<int>(dst.y), std::max(static_cast<int>(dst.w), 1),
               std::max(static_cast<int>(dst.h), 1)};
    if (!ClipToTarget(r, r)) return true;
    SDL_RenderFlush(renderer_);  // what was queued before lies under the fill
    if (col.a == 255) {
        // SDL fills with non-temporal stores, which push the frame out of the cache just before
        // the blends that follow read it back; plain stores keep it there.
        const Uint32 pixel = SDL_MapRGBA(s->format, col.r, col.g, col.b, 255);
        for (int y = r.y; y < r.y + r.h; ++y)
            std::fill_n(reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch) + r.x,
                        r.w, pixel);
        return true;
    }
    // SDL's blend, to the bit: colour premultiplied by alpha, then c' = c * (255 - a) / 255 + premultiplied.
    const unsigned a = col.a, keep = 255 - a;
    const Uint8 add[4] = {static_cast<Uint8>(col.r * a / 255), static_cast<Uint8>(col.g * a / 255),
                          static_cast<Uint8>(col.b * a / 255), static_cast<Uint8>(a)};
    for (int y = r.y; y < r.y + r.h; ++y)
        BlendRow(static_cast<Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(r.x) * 4, r.w,
                 add, keep);
    return true;
}

bool SceneRenderer::BlendCopyDirect(const SDL_Surface& src, const std::vector<Corner::Row>* rows,
                                    const SDL_FRect& dst, SDL_Color col) {
    SDL_Surface* s = softwareTarget_;
    if (!s || s->format->format != SDL_PIXELFORMAT_RGBA32 || src.format->format != SDL_PIXELFORMAT_RGBA32 ||
        SDL_GetRenderTarget(renderer_) || (rows && rows->size() != static_cast<size_t>(src.h)))
        return false;
    // Unmodulated, SDL blends this layout with a fast blitter of its own (and its own rounding).
    if (col.r == 255 && col.g == 255 && col.b == 255 && col.a == 255) return false;
    // Placed as the software renderer places a copy (truncated); only one that comes out 1:1.
    const SDL_Rect placed{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                          static_cast<int>(dst.h)};
    if (placed.w != src.w || placed.h != src.h) return false;
    SDL_Rect r{};
    if (!ClipToTarget(placed, r)) return true;
    SDL_RenderFlush(renderer_);
    const auto div255 = [](unsigned v) { return (v + 1 + (v >> 8)) >> 8; };  // v / 255 for v < 65536
    const unsigned mod[3] = {col.r, col.g, col.b}, modA = col.a;
    // The generic blitter's steps: modulate, premultiply, then over.
    const auto blend = [&](const Uint8* in, Uint8* out) {
        const unsigned a = div255(in[3] * modA), keep = 255 - a;
        for (int i = 0; i < 3; ++i) out[i] = static_cast<Uint8>(div255(div255(in[i] * mod[i]) * a) + div255(keep * out[i]));
        out[3] = static_cast<Uint8>(a + div255(keep * out[3]));
    };
    // Wholly covered and opaque, that gives the colour itself; translucent, the colour over
    // what is there, as a fill blends it.
    const bool solid = col.a == 255;
    Uint32 solidPixel = 0;
    const Uint8 solidBytes[4] = {col.r, col.g, col.b, 255};
    std::memcpy(&solidPixel, solidBytes, 4);
    const Uint8 premultiplied[4] = {static_cast<Uint8>(col.r * modA / 255), static_cast<Uint8>(col.g * modA / 255),
                                    static_cast<Uint8>(col.b * modA / 255), col.a};
    const int lo = r.x - placed.x, hi = lo + r.w;  // the columns of the mask left after clipping
    for (int y = r.y; y < r.y + r.h; ++y) {
        const int my = y - placed.y;
        const Uint8* in = static_cast<const Uint8*>(src.pixels) + static_cast<size_t>(my) * src.pitch;
        Uint8* out = static_cast<Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(placed.x) * 4;
        if (!rows) {
            for (int x = lo; x < hi; ++x)
                if (in[x * 4 + 3] != 0) blend(in + x * 4, out + x * 4);  // a clear pixel changes nothing
            continue;
        }
        const Corner::Row& spans = (*rows)[my];
        const int begin = std::max(spans.begin, lo), end = std::min(spans.end, hi);
        const int fullBegin = std::clamp(spans.fullBegin, begin, end);
        const int fullEnd = std::clamp(spans.fullEnd, fullBegin, end);
        for (int x = begin; x < fullBegin; ++x) blend(in + x * 4, out + x * 4);
        if (fullEnd > fullBegin && solid)
            std::fill_n(reinterpret_cast<Uint32*>(out) + fullBegin, fullEnd - fullBegin, solidPixel);
        else if (fullEnd > fullBegin)
            BlendRow(out + fullBegin * 4, fullEnd - fullBegin, premultiplied, 255 - modA);
        for (int x = fullEnd; x < end; ++x) blend(in + x * 4, out + x * 4);
    }
    return true;
}

bool SceneRenderer::BlendScaledDirect(const SDL_Surface& src, const SDL_FRect& dst, SDL_Color col, const Uint8* oneRgb) {
    SDL_Surface* s = softwareTarget_;
    if (!s || s->format->format != SDL_PIXELFORMAT_RGBA32 || src.format->format != SDL_PIXELFORMAT_RGBA32 ||
        SDL_GetRenderTarget(renderer_) || src.w <= 0 || src.h <= 0)
        return false;
    const SDL_Rect placed{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                          static_cast<int>(dst.h)};
    if (placed.w <= 0 || placed.h <= 0) return true;
    SDL_Rect r{};
    if (!ClipToTarget(placed, r)) return true;
    SDL_RenderFlush(renderer_);
    // Output pixel centres mapped back into the source in 16.16 fixed point; the four nearest
    // source pixels weighted by 8-bit fractions, premultiplied so clear pixels add no colour.
    const std::int64_t stepX = (static_cast<std::int64_t>(src.w) << 16) / placed.w;
    const std::int64_t stepY = (static_cast<std::int64_t>(src.h) << 16) / placed.h;
    const std::int64_t maxX = static_cast<std::int64_t>(src.w - 1) << 16, maxY = static_cast<std::int64_t>(src.h - 1) << 16;
    const unsigned modA = col.a, mod[3] = {col.r, col.g, col.b};
    std::vector<int> xs0(static_cast<size_t>(r.w)), xs1(static_cast<size_t>(r.w));
    std::vector<unsigned> wx(static_cast<size_t>(r.w));
    for (int x = 0; x < r.w; ++x) {
        const std::int64_t fx = std::clamp<std::int64_t>((x + r.x - placed.x) * stepX + stepX / 2 - 32768, 0, maxX);
        xs0[x] = static_cast<int>(fx >> 16);
        xs1[x] = std::min(xs0[x] + 1, src.w - 1);
        wx[x] = static_cast<unsigned>((fx >> 8) & 255);
    }
    for (int y = r.y; y < r.y + r.h; ++y) {
        const std::int64_t fy = std::clamp<std::int64_t>((y - placed.y) * stepY + stepY / 2 - 32768, 0, maxY);
        const int y0 = static_cast<int>(fy >> 16), y1 = std::min(y0 + 1, src.h - 1);
        const unsigned wy = static_cast<unsigned>((fy >> 8) & 255);
        const Uint8* row0 = static_cast<const Uint8*>(src.pixels) + static_cast<size_t>(y0) * src.pitch;
        const Uint8* row1 = static_cast<const Uint8*>(src.pixels) + static_cast<size_t>(y1) * src.pitch;
        Uint8* out = static_cast<Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(r.x) * 4;
        if (oneRgb) {
            // One colour throughout: the colour sums are that colour times the alpha's, the same
            // figures weighed in full.
            for (int x = 0; x < r.w; ++x, out += 4) {
                const unsigned t[4] = {row0[xs0[x] * 4 + 3], row0[xs1[x] * 4 + 3], row1[xs0[x] * 4 + 3], row1[xs1[x] * 4 + 3]};
                if ((t[0] | t[1] | t[2] | t[3]) == 0) continue;  // nothing of it covers this pixel
                const std::uint32_t sum = t[0] * ((256 - wx[x]) * (256 - wy)) + t[1] * (wx[x] * (256 - wy)) +
                                          t[2] * ((256 - wx[x]) * wy) + t[3] * (wx[x] * wy);
                if (sum == 0) continue;
                const unsigned a = (sum + 32768) >> 16;
                const unsigned pa = (a * modA + 127) / 255, keep = 255 - pa;
                for (int i = 0; i < 3; ++i) {
                    const unsigned pc = (oneRgb[i] * sum / 255 + 32768) >> 16;
                    const unsigned v = (pc * mod[i] / 255) * modA / 255;
                    out[i] = static_cast<Uint8>(std::min(255u, v + (keep * out[i] + 127) / 255));
                }
                out[3] = static_cast<Uint8>(std::min(255u, pa + (keep * out[3] + 127) / 255));
            }
            continue;
        }
        for (int x = 0; x < r.w; ++x, out += 4) {
            const Uint8* t[4] = {row0 + xs0[x] * 4, row0 + xs1[x] * 4, row1 + xs0[x] * 4, row1 + xs1[x] * 4};
            const unsigned w[4] = {(256 - wx[x]) * (256 - wy), wx[x] * (256 - wy), (256 - wx[x]) * wy, wx[x] * wy};
            unsigned a = 0;
            for (int k = 0; k < 4; ++k) a += t[k][3] * w[k];
            if (a == 0) continue;  // nothing of it covers this pixel
            a = (a + 32768) >> 16;  // 0..255
            const unsigned pa = (a * modA + 127) / 255, keep = 255 - pa;
            for (int i = 0; i < 3; ++i) {
                std::uint64_t c = 0;
                for (int k = 0; k < 4; ++k) c += static_cast<std::uint64_t>(t[k][i] * t[k][3]) * w[k];
                // Premultiplied colour (0..255), then modulated like the copy it stands in for.
                const unsigned pc = static_cast<unsigned>((c / 255 + 32768) >> 16);
                const unsigned v = (pc * mod[i] / 255) * modA / 255;
                out[i] = static_cast<Uint8>(std::min(255u, v + (keep * out[i] + 127) / 255));
            }
            out[3] = static_cast<Uint8>(std::min(255u, pa + (keep * out[3] + 127) / 255));
        }
    }
    return true;
}

}  // namespace Tessary
