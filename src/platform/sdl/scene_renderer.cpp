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

namespace Tessary {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

SDL_Color ToSdl(Color c, float alpha) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a * alpha)}; }

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The point where a ray from the rectangle's centre at `angle` (radians) leaves it.
Vec2 BoundaryPoint(const Rect& r, float angle) {
    const Vec2 c = r.Center();
    const float dx = std::cos(angle), dy = std::sin(angle);
    const float hw = r.width / 2, hh = r.height / 2;
    float t = std::numeric_limits<float>::max();
    if (std::fabs(dx) > 1e-6f) t = std::min(t, hw / std::fabs(dx));
    if (std::fabs(dy) > 1e-6f) t = std::min(t, hh / std::fabs(dy));
    return {c.x + dx * t, c.y + dy * t};
}

// A polygon in local coordinates for the image's shape; a fan around vertex 0 unless noted.
struct Shape {
    std::vector<Vec2> points;
    std::vector<int> indices;
    bool singleQuad = false;  // exactly one AddQuad: corners 0 (min) and 2 (max)
};

void AddQuad(Shape& s, Vec2 min, Vec2 max) {
    s.singleQuad = s.points.empty();
    const int base = static_cast<int>(s.points.size());
    s.points.insert(s.points.end(), {{min.x, min.y}, {min.x, max.y}, {max.x, max.y}, {max.x, min.y}});
    s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void AddFan(Shape& s, Vec2 centre, const std::vector<Vec2>& rim, bool closed) {
    s.singleQuad = false;
    const int base = static_cast<int>(s.points.size());
    s.points.push_back(centre);
    s.points.insert(s.points.end(), rim.begin(), rim.end());
    const int n = static_cast<int>(rim.size());
    for (int i = 0; i + 1 < n + (closed ? 1 : 0); ++i)
        s.indices.insert(s.indices.end(), {base, base + 1 + i, base + 1 + (i + 1) % n});
}

void AddRadial(Shape& s, const Rect& r, float amount, int origin, bool clockwise) {
    static constexpr float kOriginAngle[4] = {-90, 0, 90, 180};  // bottom, right, top, left
    const float start = kOriginAngle[std::clamp(origin, 0, 3)];
    const float dir = clockwise ? -1.0f : 1.0f;
    const float sweep = amount * 360.0f;
    // Between corners the boundary is straight, so the start, the corners crossed and the end
    // give an exact outline.
    std::vector<float> steps{0};
    const float cornerAngles[4] = {std::atan2(r.height, r.width), std::atan2(r.height, -r.width),
                                   std::atan2(-r.height, -r.width), std::atan2(-r.height, r.width)};
    for (float ca : cornerAngles) {
        float d = std::fmod(dir * (ca / kDegToRad - start), 360.0f);
        if (d < 0) d += 360.0f;
        if (d > 0 && d < sweep) steps.push_back(d);
    }
    steps.push_back(sweep);
    std::sort(steps.begin(), steps.end());
    std::vector<Vec2> rim;
    for (float st : steps) rim.push_back(BoundaryPoint(r, (start + dir * st) * kDegToRad));
    AddFan(s, r.Center(), rim, false);
}

// No rotation, no mirroring: the quad can go through the renderer's fast rectangle paths.
bool AxisAligned(const Affine& m) {
    return std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f && m.a > 0 && m.d > 0;
}

// Of the 16 samples (four a side) of pixel (x, y), how many lie in the disc of radius r centred
// on (r, r): the top-left quarter's coverage. The distance only falls from the sample farthest
// from the centre to the nearest (rounding keeps that order), so those two settle every pixel
// off the rim.
int QuarterDiscCoverage(float r, int x, int y) {
    const auto in = [&](int sx, int sy) {
        const float dx = r - (x + (sx + 0.5f) / 4), dy = r - (y + (sy + 0.5f) / 4);
        return dx * dx + dy * dy <= r * r;
    };
    if (!in(3, 3)) return 0;
    if (in(0, 0)) return 16;
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) inside += in(sx, sy);
    return inside;
}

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

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, const TtfFontMetrics* fonts) : renderer_(renderer), fonts_(fonts) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) viewport_ = CanvasViewport::Fit(w, h);
}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::ClearCaches() {
    corners_.clear();
    texts_.clear();
    sprites_.clear();
    groups_.clear();
    groupsSeen_.clear();
    dot_.reset();
}

SDL_FPoint SceneRenderer::ToOutput(Vec2 world) const {
    const Vec2 p = viewport_.CanvasToOutput(Canvas::WorldToScreen(world));
    return {p.x - outputOffset_.x, p.y - outputOffset_.y};
}

void SceneRenderer::ApplyClip(const Clip& clip) {
    const SDL_Rect r{clip.x, clip.y, clip.w, clip.h};
    SDL_RenderSetClipRect(renderer_, &r);
}

bool SceneRenderer::Render(const Scene& scene, bool mustDraw) {
    ++stats_.frames;
    stats_.geometryCalls = 0;
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_) != 0) outputWidth_ = outputHeight_ = 0;
    clearPending_ = true;
    groupsMadeThisFrame_ = 0;
    rasterMsThisFrame_ = 0;
    const bool dormant = !scene.dormantRoots().empty();
    const bool woke = hadDormant_ && !dormant;
    if (woke) {
        settleUntil_ = stats_.frames + kSettleFrames;
        holdUntil_ = stats_.frames + kHoldFrames - 1;
    }
    hadDormant_ = dormant;
    if (stats_.frames <= holdUntil_ && !mustDraw) {
        // Its first frame would rasterise all the woken scene shows at once (the popups its
        // start opened too): the last frame stays up while that is made, a share a frame. The
        // frame it woke in is always held: its components start in the next step.
        if (!WarmShown(scene) || woke) {
            Evict();
            return false;
        }
        holdUntil_ = 0;
    }
    Clip clip{};
    viewport_.PixelRect(clip.x, clip.y, clip.w, clip.h);
    cover_ = nullptr;
    coverPath_.clear();
    for (const auto& root : scene.roots()) FindCover(*root, 1);
    for (const Object* o = cover_ ? &cover_->GetObject() : nullptr; o; o = o->parent()) coverPath_.insert(o);
    beforeCover_ = cover_ != nullptr;
    for (const auto& root : scene.roots()) DrawObject(*root, 1, clip);
    beforeCover_ = false;
    SDL_RenderSetClipRect(renderer_, nullptr);
    Warm(scene);
    BeginDraw(nullptr, false);  // nothing drawn: still a cleared frame
    Evict();
    stats_.cachedTexts = texts_.size();
    stats_.cachedSprites = sprites_.size();
    stats_.cachedGroups = groups_.size();
    return true;
}

void SceneRenderer::SetWarmDeadline() {
    const double now = Time::Now();
    const double left = Time::frameStartedAt > 0 ? kWarmFrameMs / 1000.0 - (now - Time::frameStartedAt) : kWarmMaxMs / 1000.0;
    warmDeadline_ = now + std::clamp(left, kWarmMinMs / 1000.0, kWarmMaxMs / 1000.0);
}

bool SceneRenderer::WarmShown(const Scene& scene) {
    SetWarmDeadline();
    warmTextBytes_ = 0;  // all of it is needed: only the time bounds it
    const long made = stats_.textTexturesCreated + stats_.spriteTexturesCreated;
    ahead_ = true;
    warmPending_ = false;
    bool whole = true;
    for (const auto& root : scene.roots())
        if (!WarmObject(*root, 1)) {
            whole = false;
            break;
        }
    ahead_ = false;
    // A picture still on its worker is waited for too: it would be made in the first frame.
    return whole && !warmPending_ && stats_.textTexturesCreated + stats_.spriteTexturesCreated == made;
}

void SceneRenderer::Warm(const Scene& scene) {
    if (scene.dormantRoots().empty() || !fonts_) {
        fontsCollectedAt_ = 0;  // the next preparation looks afresh
        return;
    }
    SetWarmDeadline();
    warmTextBytes_ = 0;
    for (const auto& [label, e] : texts_) warmTextBytes_ += static_cast<size_t>(e.width) * e.height * 4;
    // What will show first, in drawing order; then the fonts of everything (its hidden popups
    // too), most used first: with their glyphs drawn, a label rasterises several times faster.
    ahead_ = true;
    bool whole = true;
    for (const Object* root : scene.dormantRoots())
        if (!WarmObject(*root, 1)) {
            whole = false;
            break;
        }
    ahead_ = false;
    if (whole) WarmFonts(scene, false);
}

namespace {
// The glyphs shaped Persian and Arabic text is drawn with (every letter's joined forms, the
// Persian letters, diacritics), the three sets of digits and common punctuation, in runs.
const std::vector<std::string>& GlyphRuns() {
    static const std::vector<std::string> runs = [] {
        std::vector<char32_t> all;
        for (char32_t c = 0xFE80; c <= 0xFEFC; ++c) all.push_back(c);
        for (char32_t c : {0xFB56, 0xFB57, 0xFB58, 0xFB59, 0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D, 0xFB8A, 0xFB8B, 0xFB8E,
                           0xFB8F, 0xFB90, 0xFB91, 0xFB92, 0xFB93, 0xFB94, 0xFB95, 0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF})
            all.push_back(c);
        for (char32_t c = 0x064B; c <= 0x0652; ++c) all.push_back(c);
        for (char32_t c = 0x06F0; c <= 0x06F9; ++c) all.push_back(c);
        for (char32_t c = 0x0660; c <= 0x0669; ++c) all.push_back(c);
        for (char32_t c : std::u32string_view(U"0123456789%+-/:.!()\u060C\u061B\u061F")) all.push_back(c);
        std::vector<std::string> out;
        constexpr size_t kRun = 24;
        for (size_t i = 0; i < all.size(); i += kRun) {
            std::string run;
            for (size_t j = i; j < std::min(all.size(), i + kRun); ++j) AppendUtf8(run, all[j]);
            out.push_back(std::move(run));
        }
        return out;
    }();
    return runs;
}
}  // namespace

void SceneRenderer::CollectFonts(const Object& object, bool shown, std::map<std::pair<int, int>, FontUse>& uses) {
    if (object.IsDestroyed()) return;
    shown = shown && object.activeSelf();
    for (const auto& c : object.components())
        if (auto* text = dynamic_cast<const Text*>(c.get()); text && !text->IsDestroyed() && !text->text.empty()) {
            FontUse& use = uses[{static_cast<int>(text->font), text->ShownFontSize()}];
            ++use.count;
            use.shown = use.shown || shown;
        }
    for (const auto& child : object.children()) CollectFonts(*child, shown, uses);
}

bool SceneRenderer::WarmFonts(const Scene& scene, bool shownOnly) {
    // Looked over again whenever the preparation has made more.
    if (scene.ComponentCount() != fontsCollectedAt_) {
        fontsCollectedAt_ = scene.ComponentCount();
        std::map<std::pair<int, int>, FontUse> uses;
        for (const Object* root : scene.dormantRoots()) CollectFonts(*root, true, uses);
        // Fonts of what will show first, then the rest; the most used first in each.
        std::vector<std::tuple<bool, int, std::pair<int, int>>> order;
        for (const auto& [font, use] : uses)
            if (!fontsWarmed_.count(font)) order.emplace_back(!use.shown, -use.count, font);
        std::sort(order.begin(), order.end());
        // The font being warmed keeps its place, so its runs done so far are not drawn again.
        const std::optional<WarmFont> current = fontsToWarm_.empty() ? std::nullopt : std::optional(fontsToWarm_.front());
        fontsToWarm_.clear();
        if (current) fontsToWarm_.push_back(*current);
        for (const auto& [hidden, count, font] : order)
            if (!current || font != current->font) fontsToWarm_.push_back({font, !hidden});
        if (!current) fontChunk_ = 0;
    }
    const auto& runs = GlyphRuns();
    while (!fontsToWarm_.empty() && (!shownOnly || fontsToWarm_.front().shown) && Time::Now() < warmDeadline_) {
        const auto [weight, size] = fontsToWarm_.front().font;
        if (TTF_Font* font = fonts_->Font(static_cast<FontWeight>(weight), size); font && fontChunk_ < runs.size()) {
            SurfacePtr drawn(TTF_RenderUTF8_Blended(font, runs[fontChunk_].c_str(), SDL_Color{255, 255, 255, 255}));
            ++fontChunk_;
            if (fontChunk_ < runs.size()) continue;
        }
        fontsWarmed_.insert(fontsToWarm_.front().font);
        fontsToWarm_.erase(fontsToWarm_.begin());
        fontChunk_ = 0;
    }
    return Time::Now() < warmDeadline_;
}

bool SceneRenderer::WarmObject(const Object& object, float alpha) {
    // As drawing would see it once the scene wakes: switched-off parts are skipped.
    if (!object.activeSelf() || object.IsDestroyed()) return true;
    for (const auto& c : object.components())
        if (auto* group = dynamic_cast<const CanvasGroup*>(c.get()); group && !group->IsDestroyed()) alpha *= group->alpha;
    if (alpha <= 0.002f) return true;
    for (const auto& c : object.components()) {
        if (c->IsDestroyed() || !c->enabled()) continue;
        if (Time::Now() > warmDeadline_ || warmTextBytes_ > kWarmTextBytes) return false;
        if (auto* image = dynamic_cast<const Image*>(c.get())) {
            WarmImage(*image, alpha);
        } else if (auto* text = dynamic_cast<const Text*>(c.get())) {
            if (Multiply(text->color, text->tint).a * alpha <= 0.002f) continue;
            const long made = stats_.textTexturesCreated;
            const TextEntry* e = TextTexture(*text);
            if (e && stats_.textTexturesCreated != made) warmTextBytes_ += static_cast<size_t>(e->width) * e->height * 4;
        }
    }
    for (const auto& child : object.children())
        if (!WarmObject(*child, alpha)) return false;
    return true;
}

void SceneRenderer::WarmImage(const Image& image, float alpha) {
    if (!image.sprite || Multiply(image.color, image.tint).a * alpha <= 0.002f) return;
    SpriteEntry* entry = SpriteTexture(image.sprite);
    if (entry && !entry->pixels && entry->decoding.valid()) warmPending_ = true;
    if (!entry || !entry->pixels) return;
    if (image.type == Image::Type::Sliced || (image.type == Image::Type::Filled && image.fillAmount < 1)) return;
    // The size DrawPicture will copy it at, scaled once now.
    Rect r = image.transform().rect();
    if (r.width <= 0 || r.height <= 0) return;
    if (image.preserveAspect) {
        const float s = std::min(r.width / entry->width, r.height / entry->height);
        const Vec2 c = r.Center();
        r = {c.x - entry->width * s / 2, c.y - entry->height * s / 2, entry->width * s, entry->height * s};
    }
    const Affine m = image.transform().LocalToWorld();
    if (!AxisAligned(m)) return;
    const SDL_FPoint a = ToOutput(m.Apply({r.x, r.y + r.height}));
    const SDL_FPoint b = ToOutput(m.Apply({r.x + r.width, r.y}));
    const int w = static_cast<int>(b.x - a.x), h = static_cast<int>(b.y - a.y);
    if (w <= 0 || h <= 0) return;
    const int radius =
        static_cast<int>(std::lround(std::min({image.cornerRadius * viewport_.scale * m.a, w / 2.0f, h / 2.0f})));
    if (w == entry->width && h == entry->height && radius == 0) FullTexture(*entry);
    else if (!ScaledPicture(*entry, w, h, radius) && scalePending_) warmPending_ = true;
}

void SceneRenderer::FindCover(const Object& object, float alpha) {
    if (!object.activeInHierarchy() || object.IsDestroyed()) return;
    for (const auto& c : object.components())
        if (auto* group = dynamic_cast<const CanvasGroup*>(c.get()); group && !group->IsDestroyed()) alpha *= group->alpha;
    if (alpha <= 0.002f) return;
    // A cached subtree draws from its picture and a mask cuts what is under it: neither covers.
    if (auto* cache = object.GetComponent<RenderCache>(); cache && cache->enabled()) return;
    if (auto* mask = object.GetComponent<RectMask2D>(); mask && mask->enabled()) return;
    for (const auto& c : object.components())
        if (auto* image = dynamic_cast<const Image*>(c.get()); image && !image->IsDestroyed() && image->enabled() &&
                                                                IsCover(*image, alpha))
            cover_ = image;
    for (const auto& child : object.children()) FindCover(*child, alpha);
}

bool SceneRenderer::IsCover(const Image& image, float alpha) const {
    if (image.sprite || image.cornerRadius > 0 || outputWidth_ <= 0 || outputHeight_ <= 0) return false;
    if (image.type == Image::Type::Filled && image.fillAmount < 1) return false;
    if (Multiply(image.color, image.tint).a * alpha < 0.999f) return false;
    const Affine m = image.transform().LocalToWorld();
    if (!AxisAligned(m)) return false;
    const Rect r = image.transform().rect();
    const SDL_FPoint a = ToOutput(m.Apply({r.x, r.y + r.height})), b = ToOutput(m.Apply({r.x + r.width, r.y}));
    // As the fill is placed: truncated.
    const int x = static_cast<int>(a.x), y = static_cast<int>(a.y);
    return x <= 0 && y <= 0 && x + static_cast<int>(b.x - a.x) >= outputWidth_ && y + static_cast<int>(b.y - a.y) >= outputHeight_;
}

void SceneRenderer::DrawObject(const Object& object, float alpha, Clip clip) {
    if (!object.activeInHierarchy() || object.IsDestroyed()) return;
    if (beforeCover_ && !coverPath_.count(&object)) return;  // wholly under the cover
    for (const auto& c : object.components())
        if (auto* group = dynamic_cast<const CanvasGroup*>(c.get()); group && !group->IsDestroyed())
            alpha *= group->alpha;
    if (alpha <= 0.002f) return;  // nothing beneath can show
    if (auto* cache = object.GetComponent<RenderCache>(); cache && cache->enabled() && DrawCached(object, alpha)) return;
    DrawContents(object, alpha, clip);
}

void SceneRenderer::DrawContents(const Object& object, float alpha, Clip clip) {
    if (auto* mask = object.GetComponent<RectMask2D>(); mask && mask->enabled()) {
        const Rect world = object.transform().WorldRect();
        const SDL_FPoint a = ToOutput({world.x, world.y + world.height});
        const SDL_FPoint b = ToOutput({world.x + world.width, world.y});
        const int x0 = std::max(clip.x, static_cast<int>(std::floor(a.x)));
        const int y0 = std::max(clip.y, static_cast<int>(std::floor(a.y)));
        const int x1 = std::min(clip.x + clip.w, static_cast<int>(std::ceil(b.x)));
        const int y1 = std::min(clip.y + clip.h, static_cast<int>(std::ceil(b.y)));
        if (x1 <= x0 || y1 <= y0) return;
        clip = {x0, y0, x1 - x0, y1 - y0};
    }
    ApplyClip(clip);
    for (const auto& c : object.components()) {
        if (beforeCover_) {
            if (c.get() != cover_) continue;
            beforeCover_ = false;
        }
        if (c->IsDestroyed() || !c->enabled()) continue;
        if (auto* image = dynamic_cast<const Image*>(c.get()))
            DrawImage(*image, alpha);
        else if (auto* text = dynamic_cast<const Text*>(c.get()))
            DrawText(*text, alpha);
        else if (auto* particles = dynamic_cast<const ParticleSystem*>(c.get()))
            DrawParticles(*particles, alpha);
    }
    for (const auto& child : object.children()) DrawObject(*child, alpha, clip);
}

void SceneRenderer::BeginDraw(const SDL_FRect* dst, bool opaque) {
    if (!clearPending_) return;
    clearPending_ = false;
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer_, &clip);
    const bool clipped = SDL_RenderIsClipEnabled(renderer_) &&
                         (clip.x > 0 || clip.y > 0 || clip.x + clip.w < outputWidth_ || clip.y + clip.h < outputHeight_);
    if (opaque && dst && !clipped && dst->x <= 0 && dst->y <= 0 && dst->x + dst->w >= outputWidth_ &&
        dst->y + dst->h >= outputHeight_)
        return;  // every pixel is about to be overwritten
    const SDL_Color bg = ToSdl(letterboxColor, 1);
    SDL_Surface* s = softwareTarget_;
    if (s && s->format->format == SDL_PIXELFORMAT_RGBA32 && !SDL_GetRenderTarget(renderer_)) {
        // A clear ignores the clip, as SDL's does; plain stores, as for fills.
        SDL_RenderFlush(renderer_);
        const Uint32 pixel = SDL_MapRGBA(s->format, bg.r, bg.g, bg.b, 255);
        for (int y = 0; y < s->h; ++y)
            std::fill_n(reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch), s->w,
                        pixel);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer_);
}

void SceneRenderer::Submit(SDL_Texture* texture, const std::vector<SDL_Vertex>& vertices,
                           const std::vector<int>& indices) {
    if (vertices.empty() || indices.empty()) return;
    BeginDraw(nullptr, false);
    ++stats_.geometryCalls;
    SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

void SceneRenderer::DrawImage(const Image& image, float alpha) {
    const Color color = Multiply(image.color, image.tint);
    if (color.a * alpha <= 0.002f) return;
    Rect r = image.transform().rect();
    if (r.width <= 0 || r.height <= 0) return;

    SpriteEntry* entry = nullptr;
    Vec2 texSize{0, 0};
    if (image.sprite) {
        entry = SpriteTexture(image.sprite);
        if (!entry || !entry->pixels) return;  // a picture that did not load draws nothing
        texSize = {static_cast<float>(entry->width), static_cast<float>(entry->height)};
    }
    const bool picture = entry != nullptr;

    Shape shape;
    bool uvFromRect = true;  // most shapes map the texture over the whole rectangle
    std::vector<Vec2> uvs;
    if (image.type == Image::Type::Filled && image.fillAmount < 1) {
        const float f = std::max(image.fillAmount, 0.0f);
        if (f <= 0) return;
        switch (image.fillMethod) {
            case Image::FillMethod::Horizontal:
                if (image.fillOrigin == static_cast<int>(Image::OriginHorizontal::Right))
                    AddQuad(shape, {r.x + r.width * (1 - f), r.y}, r.Max());
                else
                    AddQuad(shape, r.Min(), {r.x + r.width * f, r.y + r.height});
                break;
            case Image::FillMethod::Vertical:
                if (image.fillOrigin == static_cast<int>(Image::OriginVertical::Top))
                    AddQuad(shape, {r.x, r.y + r.height * (1 - f)}, r.Max());
                else
                    AddQuad(shape, r.Min(), {r.x + r.width, r.y + r.height * f});
                break;
            case Image::FillMethod::Radial360:
                AddRadial(shape, r, f, image.fillOrigin, image.fillClockwise);
                break;
        }
    } else if (image.type == Image::Type::Sliced && picture &&
               (image.sprite->border.left + image.sprite->border.right + image.sprite->border.top +
                image.sprite->border.bottom) > 0) {
        const SpriteBorder& b = image.sprite->border;
        // Borders keep their size in canvas units, shrinking only when the rectangle is smaller.
        const float sx = std::min(1.0f, r.width / std::max(b.left + b.right, 1e-3f));
        const float sy = std::min(1.0f, r.height / std::max(b.bottom + b.top, 1e-3f));
        const float xs[4] = {r.x, r.x + b.left * sx, r.x + r.width - b.right * sx, r.x + r.width};
        const float ys[4] = {r.y, r.y + b.bottom * sy, r.y + r.height - b.top * sy, r.y + r.height};
        const float us[4] = {0, b.left / texSize.x, 1 - b.right / texSize.x, 1};
        const float vs[4] = {1, 1 - b.bottom / texSize.y, b.top / texSize.y, 0};
        uvFromRect = false;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                shape.points.push_back({xs[i], ys[j]});
                uvs.push_back({us[i], vs[j]});
            }
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const int a = j * 4 + i, bq = a + 1, c = a + 5, d = a + 4;
                shape.indices.insert(shape.indices.end(), {a, bq, c, a, c, d});
            }
    } else {
        if (picture && image.preserveAspect && texSize.x > 0 && texSize.y > 0) {
            const float s = std::min(r.width / texSize.x, r.height / texSize.y);
            const Vec2 size{texSize.x * s, texSize.y * s};
            const Vec2 c = r.Center();
            r = {c.x - size.x / 2, c.y - size.y / 2, size.x, size.y};
        }
        if (!picture && image.cornerRadius > 0 && AxisAligned(image.transform().LocalToWorld())) {
            DrawRoundedFast(image, r, ToSdl(color, alpha));
            return;
        }
        if (!picture && image.cornerRadius > 0) {
            DrawRoundedGeometry(image, r, ToSdl(color, alpha));
            return;
        }
        if (picture && image.cornerRadius > 0 && AxisAligned(image.transform().LocalToWorld()) &&
            DrawPicture(*entry, image.transform().LocalToWorld(), r, ToSdl(color, alpha), image.cornerRadius))
            return;
        if (picture && image.cornerRadius > 0) {
            // Pictures keep rounded corners too. Upright, the straight bands are plain copies and
            // only the four quarter discs are triangles: the software renderer maps textured
            // triangles ten times slower than it copies.
            const float radius = std::min({image.cornerRadius, r.width / 2, r.height / 2});
            const float pixels = radius * viewport_.scale * std::max(image.transform().lossyScale().x, 1e-3f);
            const int segments = std::clamp(static_cast<int>(pixels / 2), 4, 24);
            const Vec2 centres[4] = {{r.x + r.width - radius, r.y + r.height - radius},
                                     {r.x + radius, r.y + r.height - radius},
                                     {r.x + radius, r.y + radius},
                                     {r.x + r.width - radius, r.y + radius}};
            const Affine m = image.transform().LocalToWorld();
            const bool upright = AxisAligned(m);
            std::vector<Vec2> rim;
            for (int corner = 0; corner < 4; ++corner) {
                if (upright) rim.clear();
                for (int i = 0; i <= segments; ++i) {
                    const float t = (corner * 90.0f + 90.0f * i / segments) * kDegToRad;
                    rim.push_back({centres[corner].x + std::cos(t) * radius, centres[corner].y + std::sin(t) * radius});
                }
                if (upright) AddFan(shape, centres[corner], rim, false);
            }
            SDL_Texture* texture = upright ? FullTexture(*entry) : nullptr;
            if (upright && texture) {
                const SDL_Color col = ToSdl(color, alpha);
                auto copy = [&](Vec2 lo, Vec2 hi) {
                    if (hi.x - lo.x <= 0 || hi.y - lo.y <= 0) return;
                    FastQuad(texture, m, lo, hi, {(lo.x - r.x) / r.width, 1 - (hi.y - r.y) / r.height},
                             {(hi.x - r.x) / r.width, 1 - (lo.y - r.y) / r.height}, texSize, col);
                };
                copy({r.x + radius, r.y}, {r.x + r.width - radius, r.y + r.height});
                copy({r.x, r.y + radius}, {r.x + radius, r.y + r.height - radius});
                copy({r.x + r.width - radius, r.y + radius}, {r.x + r.width, r.y + r.height - radius});
            } else {
                AddFan(shape, r.Center(), rim, true);
            }
        } else {
            AddQuad(shape, r.Min(), r.Max());
        }
    }

    const Affine m = image.transform().LocalToWorld();
    const SDL_Color col = ToSdl(color, alpha);
    // Plain rectangles are most of a screen; the software renderer fills and copies them far
    // faster than it rasterises triangles.
    if (uvFromRect && shape.singleQuad && AxisAligned(m)) {
        const Vec2 lo = shape.points[0], hi = shape.points[2];
        if (entry && lo == r.Min() && hi == r.Max() && DrawPicture(*entry, m, r, col)) return;
        if (entry && lo == r.Min() && hi == r.Max() && softwareTarget_) {
            // A picture whose size is animating: stretched straight into the frame.
            const SDL_FPoint a = ToOutput(m.Apply({lo.x, hi.y})), b = ToOutput(m.Apply({hi.x, lo.y}));
            BeginDraw(nullptr, false);
            if (BlendScaledDirect(*entry->pixels, {a.x, a.y, b.x - a.x, b.y - a.y}, col)) {
                ++stats_.geometryCalls;
                return;
            }
        }
        SDL_Texture* texture = entry ? FullTexture(*entry) : nullptr;
        if (entry && !texture) return;
        FastQuad(texture, m, lo, hi, {(lo.x - r.x) / r.width, 1 - (hi.y - r.y) / r.height},
                 {(hi.x - r.x) / r.width, 1 - (lo.y - r.y) / r.height}, texSize, col);
        return;
    }
    SDL_Texture* texture = entry ? FullTexture(*entry) : nullptr;
    if (entry && !texture) return;
    vertices_.clear();
    for (size_t i = 0; i < shape.points.size(); ++i) {
        const Vec2 p = shape.points[i];
        SDL_Vertex v;
        v.position = ToOutput(m.Apply(p));
        v.color = col;
        if (uvFromRect)
            v.tex_coord = {(p.x - r.x) / r.width, 1 - (p.y - r.y) / r.height};
        else
            v.tex_coord = {uvs[i].x, uvs[i].y};
        vertices_.push_back(v);
    }
    Submit(texture, vertices_, shape.indices);
}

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

namespace {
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

SDL_Texture* SceneRenderer::DotTexture() {
    if (dot_) return dot_.get();
    constexpr int kSize = 64;
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32));
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float d = std::hypot(x + 0.5f - kSize / 2.0f, y + 0.5f - kSize / 2.0f);
            const Uint8 a = ToByte(std::clamp(kSize / 2.0f - d, 0.0f, 1.0f));  // one pixel of soft edge
            px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, 255, 255, a);
        }
    dot_.reset(SDL_CreateTextureFromSurface(renderer_, s.get()));
    if (dot_) SDL_SetTextureBlendMode(dot_.get(), SDL_BLENDMODE_BLEND);
    return dot_.get();
}

void SceneRenderer::DrawParticles(const ParticleSystem& system, float alpha) {
    const auto& particles = system.particles();
    if (particles.empty()) return;
    SDL_Texture* texture = nullptr;
    if (system.sprite) {
        if (SpriteEntry* e = SpriteTexture(system.sprite)) texture = FullTexture(*e);
    }
    if (!texture) texture = DotTexture();
    const Affine m = system.transform().LocalToWorld();
    vertices_.clear();
    indices_.clear();
    for (const auto& p : particles) {
        const float life = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
        const float half = p.size * (1 - life) / 2;
        if (half <= 0) continue;
        const SDL_Color col = ToSdl(p.color, alpha * (1 - life));
        const float cs = std::cos(p.rotation * kDegToRad), sn = std::sin(p.rotation * kDegToRad);
        const Vec2 corners[4] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
        const SDL_FPoint uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        const int base = static_cast<int>(vertices_.size());
        for (int i = 0; i < 4; ++i) {
            const Vec2 local{p.position.x + corners[i].x * cs - corners[i].y * sn,
                             p.position.y + corners[i].x * sn + corners[i].y * cs};
            vertices_.push_back({ToOutput(m.Apply(local)), col, uv[i]});
        }
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    Submit(texture, vertices_, indices_);
}

void SceneRenderer::DrawText(const Text& text, float alpha) {
    const Color color = Multiply(text.color, text.tint);
    if (!fonts_ || color.a * alpha <= 0.002f) return;
    TextEntry* entry = TextTexture(text);
    if (!entry || !entry->texture) return;

    const Rect r = text.transform().rect();
    const float w = static_cast<float>(entry->width), h = static_cast<float>(entry->height);
    const int a = static_cast<int>(text.alignment);
    const int column = a % 3, row = a / 3;  // left/centre/right, upper/middle/lower
    const float x0 = column == 0 ? r.x : column == 1 ? r.x + (r.width - w) / 2 : r.x + r.width - w;
    const float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + h) / 2 : r.y + h;

    const Affine m = text.transform().LocalToWorld();
    const SDL_Color mod = entry->Modulation();
    const SDL_Color col{mod.r, mod.g, mod.b, ToByte(color.a * alpha)};
    if (AxisAligned(m)) {
        const SDL_FPoint a = ToOutput(m.Apply({x0, top})), b = ToOutput(m.Apply({x0 + w, top - h}));
        // Drawn at other than its usual size (the raster at the output's scale, give or take a
        // pixel of rounding): a label whose size is animating.
        const bool scaled = std::fabs((b.x - a.x) - entry->width * viewport_.scale) > 1.5f ||
                            std::fabs((b.y - a.y) - entry->height * viewport_.scale) > 1.5f;
        if (scaled || col.r != 255 || col.g != 255 || col.b != 255 || col.a != 255) {
            // Fading, tinted or scaling: SDL's modulated or stretched copies are its slowest in software.
            void* pixels = nullptr;
            int pitch = 0;
            if (softwareTarget_ && SDL_LockTexture(entry->texture.get(), nullptr, &pixels, &pitch) == 0) {
                SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(pixels, entry->width, entry->height, 32, pitch,
                                                                   SDL_PIXELFORMAT_RGBA32));
                BeginDraw(nullptr, false);
                const SDL_FRect where{a.x, a.y, b.x - a.x, b.y - a.y};
                const Uint8* one = scaled && OneColour(*entry, static_cast<const Uint8*>(pixels), pitch) ? entry->rgb : nullptr;
                const bool drawn = view && (scaled ? BlendScaledDirect(*view, where, col, one)
                                                   : BlendCopyDirect(*view, nullptr, where, col));
                SDL_UnlockTexture(entry->texture.get());
                if (drawn) {
                    ++stats_.geometryCalls;
                    return;
                }
            }
        }
        FastQuad(entry->texture.get(), m, {x0, top - h}, {x0 + w, top}, {0, 0}, {1, 1}, {w, h}, col);
        return;
    }
    vertices_.clear();
    vertices_.push_back({ToOutput(m.Apply({x0, top - h})), col, {0, 1}});
    vertices_.push_back({ToOutput(m.Apply({x0, top})), col, {0, 0}});
    vertices_.push_back({ToOutput(m.Apply({x0 + w, top})), col, {1, 0}});
    vertices_.push_back({ToOutput(m.Apply({x0 + w, top - h})), col, {1, 1}});
    static const std::vector<int> kQuad{0, 1, 2, 0, 2, 3};
    Submit(entry->texture.get(), vertices_, kQuad);
}

SceneRenderer::TextEntry* SceneRenderer::TextTexture(const Text& text) {
    TextKey key;
    key.text = text.DisplayText();
    key.prewrapped = text.DisplayTextIsWrapped();
    key.weight = static_cast<int>(text.font);
    key.size = text.ShownFontSize();
    key.alignment = static_cast<int>(text.alignment) % 3;
    const Rect r = text.transform().rect();
    key.wrap = text.horizontalOverflow == HorizontalWrapMode::Wrap && !key.prewrapped;
    key.boxWidth = key.wrap ? static_cast<int>(std::lround(r.width)) : 0;
    key.truncate = text.verticalOverflow == VerticalWrapMode::Truncate;
    key.boxHeight = key.truncate ? static_cast<int>(std::lround(r.height)) : 0;
    key.lineSpacing = text.lineSpacing;

    TextEntry& e = texts_[&text];
    e.lastUsed = stats_.frames;
    const auto token = text.LifeToken();
    const bool sameOwner = !e.owner.owner_before(token) && !token.owner_before(e.owner) && !e.owner.expired();
    const SDL_Color asked = ToSdl(Multiply(text.color, text.tint), 1);
    const auto same = [](SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    if (!sameOwner) {
        e.askedChanged = -1000;
        e.colorAnimating = false;
    }
    if (!same(asked, e.asked)) {
        e.asked = asked;
        // The first change after a steady spell is taken as the new colour; another one soon
        // after means an animation.
        e.colorAnimating = stats_.frames - e.askedChanged < kColorSettleFrames;
        e.askedChanged = stats_.frames;
    }
    if (e.colorAnimating && stats_.frames - e.askedChanged >= kColorSettleFrames) e.colorAnimating = false;
    const bool settled = !e.colorAnimating;
    const SDL_Color bake = settled ? SDL_Color{asked.r, asked.g, asked.b, 255} : SDL_Color{255, 255, 255, 255};
    if (sameOwner && e.key == key && (same(e.baked, bake) || !e.texture)) return &e;
    // Just after a prepared scene woke, labels past this frame's share wait for the next one.
    if (!ahead_ && stats_.frames <= settleUntil_ && rasterMsThisFrame_ > 0 &&
        rasterMsThisFrame_ + kSettleMsPerByte * static_cast<double>(key.text.size()) > kSettleRasterMs)
        return nullptr;
    const Uint64 started = SDL_GetPerformanceCounter();
    const auto spent = [&] {
        rasterMsThisFrame_ += static_cast<double>(SDL_GetPerformanceCounter() - started) * 1000.0 /
                              static_cast<double>(SDL_GetPerformanceFrequency());
    };
    e.owner = token;
    if (ahead_) {
        // Ahead of need, a long label is made over several frames, a line at least in each.
        if (!e.partial || !(e.partial->key == key) || !same(e.partial->color, bake)) {
            e.partial = std::make_shared<TextLines>();
            if (!PrepareLines(text, key, bake, *e.partial)) e.partial->lines.clear();
        }
        TextLines& t = *e.partial;
        do {
            if (!t.Done()) RenderNextLine(t);
        } while (!t.Done() && Time::Now() < warmDeadline_);
        if (!t.Done()) {
            spent();
            warmPending_ = true;
            return nullptr;
        }
        e.key = std::move(key);
        e.baked = bake;
        e.texture = ComposeText(t, e.width, e.height);
        e.partial.reset();
        e.oneColour = -1;
        spent();
        return &e;
    }
    e.partial.reset();
    e.key = std::move(key);
    e.baked = bake;
    e.texture = BuildTextTexture(text, e.key, bake, e.width, e.height);
    e.oneColour = -1;
    spent();
    return &e;
}

bool SceneRenderer::OneColour(TextEntry& e, const Uint8* pixels, int pitch) {
    if (e.oneColour >= 0) return e.oneColour == 1;
    std::memcpy(e.rgb, pixels, 3);
    bool one = true;
    for (int y = 0; y < e.height && one; ++y) {
        const Uint8* row = pixels + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < e.width; ++x)
            if (row[x * 4] != e.rgb[0] || row[x * 4 + 1] != e.rgb[1] || row[x * 4 + 2] != e.rgb[2]) {
                one = false;
                break;
            }
    }
    e.oneColour = one ? 1 : 0;
    return one;
}

SDL_Color SceneRenderer::TextEntry::Modulation() const {
    if (baked.r == asked.r && baked.g == asked.g && baked.b == asked.b) return {255, 255, 255, 255};
    return {asked.r, asked.g, asked.b, 255};  // baked white
}

TexturePtr SceneRenderer::BuildTextTexture(const Text& text, const TextKey& key, SDL_Color color, int& width, int& height) {
    width = height = 0;
    TextLines t;
    if (!PrepareLines(text, key, color, t)) return nullptr;
    while (!t.Done()) RenderNextLine(t);
    return ComposeText(t, width, height);
}

bool SceneRenderer::PrepareLines(const Text& text, const TextKey& key, SDL_Color color, TextLines& out) const {
    if (key.text.empty() || key.size <= 0 || !fonts_) return false;
    const FontWeight weight = static_cast<FontWeight>(key.weight);
    if (!fonts_->Font(weight, key.size)) return false;
    out.key = key;
    out.color = color;
    std::vector<std::string>& lines = out.lines;
    if (key.prewrapped) {
        size_t start = 0;
        while (true) {
            const size_t end = key.text.find('\n', start);
            lines.push_back(key.text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    } else {
        for (const TextLine& l : text.GenerateLines(key.text, key.wrap ? static_cast<float>(key.boxWidth) : 0))
            lines.push_back(key.text.substr(l.startCharIdx, l.length));
    }
    for (auto& l : lines)
        if (!l.empty() && l.back() == '\r') l.pop_back();

    out.lineHeight = std::max(1, static_cast<int>(std::lround(fonts_->LineHeight(weight, key.size) * key.lineSpacing)));
    if (key.truncate) {
        const size_t fit = static_cast<size_t>(std::max(1, key.boxHeight / out.lineHeight));
        if (lines.size() > fit) lines.resize(fit);
    }
    return true;
}

void SceneRenderer::RenderNextLine(TextLines& t) const {
    const std::string& l = t.lines[t.rendered.size()];
    TTF_Font* font = fonts_->Font(static_cast<FontWeight>(t.key.weight), t.key.size);
    SurfacePtr s;
    if (font && !l.empty()) s.reset(TTF_RenderUTF8_Blended(font, l.c_str(), t.color));
    t.rendered.push_back(std::move(s));
}

TexturePtr SceneRenderer::ComposeText(TextLines& t, int& width, int& height) {
    width = height = 0;
    TTF_Font* font = fonts_ ? fonts_->Font(static_cast<FontWeight>(t.key.weight), t.key.size) : nullptr;
    if (!font) return nullptr;
    const SDL_Color color = t.color;
    const TextKey& key = t.key;
    const std::vector<SurfacePtr>& rendered = t.rendered;
    const int lineHeight = t.lineHeight;
    int maxWidth = 0;
    for (const auto& s : rendered)
        if (s) maxWidth = std::max(maxWidth, s->w);
    if (maxWidth == 0) return nullptr;
    const int fontHeight = TTF_FontHeight(font);
    const int totalHeight = lineHeight * static_cast<int>(t.lines.size() - 1) + std::max(fontHeight, lineHeight);
    SurfacePtr canvas(SDL_CreateRGBSurfaceWithFormat(0, maxWidth, totalHeight, 32, SDL_PIXELFORMAT_RGBA32));
    if (!canvas) return nullptr;
    SDL_FillRect(canvas.get(), nullptr, SDL_MapRGBA(canvas->format, color.r, color.g, color.b, 0));
    for (size_t i = 0; i < rendered.size(); ++i) {
        SDL_Surface* s = rendered[i].get();
        if (!s) continue;
        const int x = key.alignment == 0 ? 0 : key.alignment == 1 ? (maxWidth - s->w) / 2 : maxWidth - s->w;
        SDL_Rect dst{x, static_cast<int>(i) * lineHeight + (lineHeight - fontHeight) / 2, s->w, s->h};
        // Copy, not blend: the glyph coverage goes to alpha as it is.
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(s, nullptr, canvas.get(), &dst);
    }
    TexturePtr texture;
    if (softwareTarget_) {
        // Streaming, so a fading or tinted label can be blended from its pixels directly.
        texture.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, canvas->w, canvas->h));
        if (texture && SDL_UpdateTexture(texture.get(), nullptr, canvas->pixels, canvas->pitch) != 0) texture.reset();
    }
    if (!texture) texture.reset(SDL_CreateTextureFromSurface(renderer_, canvas.get()));
    if (!texture) {
        Log::Error("[Renderer] Cannot make a text texture: {}", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    ++stats_.textTexturesCreated;
    width = canvas->w;
    height = canvas->h;
    return texture;
}

void SceneRenderer::Evict() {
    const long frame = stats_.frames;
    std::erase_if(texts_, [&](const auto& kv) { return kv.second.owner.expired(); });
    size_t bytes = 0;
    for (const auto& [label, e] : texts_) bytes += static_cast<size_t>(e.width) * e.height * 4;
    if (bytes > kTextBudgetBytes) {
        // Over budget: the labels not drawn for longest go first (they rasterise again if shown).
        std::vector<std::pair<long, const Text*>> stale;
        for (const auto& [label, e] : texts_)
            if (frame - e.lastUsed > evictAfterFrames) stale.emplace_back(e.lastUsed, label);
        std::sort(stale.begin(), stale.end());
        for (const auto& [used, label] : stale) {
            if (bytes <= kTextBudgetBytes) break;
            auto it = texts_.find(label);
            bytes -= static_cast<size_t>(it->second.width) * it->second.height * 4;
            texts_.erase(it);
        }
    }
    std::erase_if(sprites_, [&](const auto& kv) {
        return kv.second.sprite.expired() || frame - kv.second.lastUsed > evictAfterFrames;
    });
    // A theme or tile size that changed leaves pictures nothing draws any more.
    std::erase_if(groups_, [&](const auto& kv) { return frame - kv.second.lastUsed > evictAfterFrames; });
    std::erase_if(groupsSeen_, [&](const auto& kv) { return frame - kv.second.frame > 1; });
}

}  // namespace Tessary
