/*
 * Draws the scene's object tree through an SDL renderer, parents before children and earlier
 * siblings before later ones. Render decides whether to hold the frame, looks for a component that
 * covers what lies beneath, then walks the roots through DrawObject, which settles visibility and
 * alpha, and DrawContents, which handles clip, components and children. Images become a Shape of
 * points and indices; plain upright ones take rectangle routes, the rest go to Submit as
 * triangles. Clearing waits in BeginDraw for the first drawing. Cache entries carry the frame of
 * their last use, which Evict compares with the frame counter.
 */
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

// The point where a ray from the rectangle's centre at `angle` (radians) leaves it.
Vec2 BoundaryPoint(const Rect& r, float angle) {
    const Vec2 c = r.Center();
    const float dx = std::cos(angle), dy = std::sin(angle);
    const float hw = r.width / 2, hh = r.height / 2;
    // The ray leaves through whichever side it meets first, so the smaller distance wins. In a 200
    // x 100 rectangle at 45 degrees these are about 141 and 71, giving the point (50, 50) from the
    // centre. A direction part near zero is skipped: the ray runs parallel to those sides and the
    // division would blow up.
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

// DrawImage relies on this corner order when it reads points 0 and 2 as the quad's extent. A
// second quad finds points already there and clears singleQuad, which keeps the shape off the
// rectangle route.
void AddQuad(Shape& s, Vec2 min, Vec2 max) {
    s.singleQuad = s.points.empty();
    const int base = static_cast<int>(s.points.size());
    s.points.insert(s.points.end(), {{min.x, min.y}, {min.x, max.y}, {max.x, max.y}, {max.x, min.y}});
    s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A closed fan adds a triangle from the last rim point back to the first: 4 rim points give 4
// triangles closed and 3 open. The indices start at base, so several fans can share one shape.
void AddFan(Shape& s, Vec2 centre, const std::vector<Vec2>& rim, bool closed) {
    s.singleQuad = false;
    const int base = static_cast<int>(s.points.size());
    s.points.push_back(centre);
    s.points.insert(s.points.end(), rim.begin(), rim.end());
    const int n = static_cast<int>(rim.size());
    for (int i = 0; i + 1 < n + (closed ? 1 : 0); ++i)
        s.indices.insert(s.indices.end(), {base, base + 1 + i, base + 1 + (i + 1) % n});
}

// Example: origin 2 (top), clockwise, amount 0.25 on a square. The start is 90 degrees and the
// sweep 90; only the corner at 45 degrees lies inside it, 45 along. The rim is then the points at
// 90, 45 and 0 degrees, and two triangles cover the upper right quarter.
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
        // Distance from the start to the corner in the direction of travel. fmod keeps the sign of
        // its input, so a negative result is moved into 0 to 360.
        float d = std::fmod(dir * (ca / kDegToRad - start), 360.0f);
        if (d < 0) d += 360.0f;
        if (d > 0 && d < sweep) steps.push_back(d);
    }
    steps.push_back(sweep);
    // The corners were found in a fixed order, not in sweep order; unsorted, the fan's triangles
    // would fold over each other.
    std::sort(steps.begin(), steps.end());
    std::vector<Vec2> rim;
    for (float st : steps) rim.push_back(BoundaryPoint(r, (start + dir * st) * kDegToRad));
    AddFan(s, r.Center(), rim, false);
}

// The part of `r` a filled image shows; false when it shows nothing.
bool AddFilledShape(Shape& shape, const Image& image, const Rect& r) {
    // Negative amounts count as empty. Amounts of 1 and more do not get here, since DrawImage
    // treats them as a plain image.
    const float f = std::max(image.fillAmount, 0.0f);
    if (f <= 0) return false;
    switch (image.fillMethod) {
        case Image::FillMethod::Horizontal:
            // With width 200 and f 0.25, Right gives a quad starting 150 from the left edge; every
            // other origin value fills from the left.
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
    return true;
}

// Nine patches: the corners keep their size, the edges and the middle stretch.
void AddSlicedShape(Shape& shape, std::vector<Vec2>& uvs, const SpriteBorder& b, const Rect& r, Vec2 texSize) {
    // Borders keep their size in canvas units, shrinking only when the rectangle is smaller.
    const float sx = std::min(1.0f, r.width / std::max(b.left + b.right, 1e-3f));
    // A rectangle 30 high with borders of 20 + 20 gives 0.75: each border becomes 15 and the
    // middle row has no height. The 1e-3 avoids dividing by zero when there is no border.
    const float sy = std::min(1.0f, r.height / std::max(b.bottom + b.top, 1e-3f));
    const float xs[4] = {r.x, r.x + b.left * sx, r.x + r.width - b.right * sx, r.x + r.width};
    const float ys[4] = {r.y, r.y + b.bottom * sy, r.y + r.height - b.top * sy, r.y + r.height};
    const float us[4] = {0, b.left / texSize.x, 1 - b.right / texSize.x, 1};
    // Texture rows run downwards while ys runs upwards, hence 1 at the bottom. The borders are not
    // multiplied by sx or sy here: a shrunken corner still shows its whole part of the picture.
    const float vs[4] = {1, 1 - b.bottom / texSize.y, b.top / texSize.y, 0};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            shape.points.push_back({xs[i], ys[j]});
            uvs.push_back({us[i], vs[j]});
        }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // The 16 points lie in rows of four, so the point above is 4 further on. The middle
            // patch (i 1, j 1) uses 5, 6, 10 and 9.
            const int a = j * 4 + i, bq = a + 1, c = a + 5, d = a + 4;
            shape.indices.insert(shape.indices.end(), {a, bq, c, a, c, d});
        }
}

}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, const TtfFontMetrics* fonts) : renderer_(renderer), fonts_(fonts) {
    // SDL reads this hint when a texture is created, so it has to be set before the first one is
    // made.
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

// Returns false only for a held frame, which leaves before the tree is walked; mustDraw skips the
// hold. The frame counter goes up in both cases, since the hold and the eviction ages are measured
// with it.
bool SceneRenderer::Render(const Scene& scene, bool mustDraw) {
    ++stats_.frames;
    stats_.geometryCalls = 0;
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (SDL_GetRendererOutputSize(renderer_, &outputWidth_, &outputHeight_) != 0) outputWidth_ = outputHeight_ = 0;
    // The clear is only noted here, and BeginDraw carries it out or finds it needless at the first
    // drawing.
    clearPending_ = true;
    groupsMadeThisFrame_ = 0;
    rasterMsThisFrame_ = 0;
    const bool dormant = !scene.dormantRoots().empty();
    // True in just one frame: the first without dormant roots after a frame that had some.
    const bool woke = hadDormant_ && !dormant;
    if (woke) {
        settleUntil_ = stats_.frames + kSettleFrames;
        // The minus one counts the waking frame itself: if kHoldFrames were 10, waking in frame
        // 100 would hold up to frame 109 at the latest.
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
        // All that is shown was ready early, so the hold ends here instead of running to its
        // limit.
        holdUntil_ = 0;
    }
    Clip clip{};
    viewport_.PixelRect(clip.x, clip.y, clip.w, clip.h);
    // The cover is found before anything is drawn. coverPath_ then holds its object and all the
    // ancestors, which must still be visited for their masks and alpha although their own
    // components are skipped. If the cover sits in the second root, the first root is passed over
    // entirely, and drawing starts at the cover component and goes on normally from there.
    cover_ = nullptr;
    coverPath_.clear();
    for (const auto& root : scene.roots()) FindCover(*root, 1);
    for (const Object* o = cover_ ? &cover_->GetObject() : nullptr; o; o = o->parent()) coverPath_.insert(o);
    beforeCover_ = cover_ != nullptr;
    for (const auto& root : scene.roots()) DrawObject(*root, 1, clip);
    // DrawContents clears this flag on reaching the cover; the reset keeps a walk that stopped
    // short of it from affecting later drawing.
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

// Alpha multiplies down the tree: a group at 0.5 inside another at 0.5 draws its contents at 0.25.
// When DrawCached returns false, the object is drawn piece by piece as if it had no cache.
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
        // World y points up and output y down, so the top left pixel comes from y + height.
        // Rounding outwards keeps partly covered pixels, and the result is cut to the parent's
        // clip: a mask from 10.4 to 50.2 under a clip ending at 40 spans 10 to 40. With nothing
        // left, the object and its children are skipped.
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
    // Set again for each object, because an earlier sibling's subtree may have left a narrower
    // clip in the renderer. The clip travels by value, so a mask affects only its own subtree.
    ApplyClip(clip);
    for (const auto& c : object.components()) {
        // Components listed before the cover on its own object lie under it too; from the cover
        // on, everything is drawn.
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

// Call before anything that touches the frame; after the first call in a frame it does nothing.
// Pass dst with opaque set only when every pixel of it will be replaced, since that may skip the
// clear.
void SceneRenderer::BeginDraw(const SDL_FRect* dst, bool opaque) {
    if (!clearPending_) return;
    clearPending_ = false;
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer_, &clip);
    // A clip as large as the output does not count as clipping; a smaller one would leave pixels
    // outside it uncleared.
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
        // The flush above has to come first: commands still queued would otherwise run after these
        // direct stores and paint over them.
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
    // Returns before BeginDraw, so an empty shape does not use up the pending clear.
    if (vertices.empty() || indices.empty()) return;
    BeginDraw(nullptr, false);
    ++stats_.geometryCalls;
    SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

// Settles colour and picture, then builds the outline: a partial fill, nine patches, or a plain
// rectangle that may keep its aspect and have round corners. Some cases finish inside their
// branch; the others leave a shape that goes to a rectangle route or, failing that, to Submit.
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
    // A Filled image at 1 or more, and a Sliced one without a picture or borders, fall through to
    // the plain branch. Aspect and rounded corners are applied only there.
    if (image.type == Image::Type::Filled && image.fillAmount < 1) {
        if (!AddFilledShape(shape, image, r)) return;
    } else if (image.type == Image::Type::Sliced && picture &&
               (image.sprite->border.left + image.sprite->border.right + image.sprite->border.top +
                image.sprite->border.bottom) > 0) {
        uvFromRect = false;
        AddSlicedShape(shape, uvs, image.sprite->border, r, texSize);
    } else {
        if (picture && image.preserveAspect && texSize.x > 0 && texSize.y > 0) {
            // The smaller factor fits the picture whole: 100 x 100 in a 400 x 200 rectangle gives
            // 2, so 200 x 200 in the centre. Replacing r also makes the texture coordinates below
            // follow the new rectangle.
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
            // The number of segments follows the radius in output pixels, one for every two: 20
            // pixels give 10, 4 pixels the minimum of 4, and 100 pixels the maximum of 24.
            const float pixels = radius * viewport_.scale * std::max(image.transform().lossyScale().x, 1e-3f);
            const int segments = std::clamp(static_cast<int>(pixels / 2), 4, 24);
            const Vec2 centres[4] = {{r.x + r.width - radius, r.y + r.height - radius},
                                     {r.x + radius, r.y + r.height - radius},
                                     {r.x + radius, r.y + radius},
                                     {r.x + r.width - radius, r.y + radius}};
            const Affine m = image.transform().LocalToWorld();
            const bool upright = AxisAligned(m);
            std::vector<Vec2> rim;
            // Corner 0 is the upper right and covers 0 to 90 degrees, and the others follow
            // anticlockwise. Upright, each corner becomes a fan of its own; otherwise rim collects
            // all four arcs for a single closed fan around the centre.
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
                // Copies one band, taking from the texture the part that lies under it; bands
                // without width or height are left out.
                auto copy = [&](Vec2 lo, Vec2 hi) {
                    if (hi.x - lo.x <= 0 || hi.y - lo.y <= 0) return;
                    FastQuad(texture, m, lo, hi, {(lo.x - r.x) / r.width, 1 - (hi.y - r.y) / r.height},
                             {(hi.x - r.x) / r.width, 1 - (lo.y - r.y) / r.height}, texSize, col);
                };
                // The bands and quarter discs meet without overlapping, so a translucent picture
                // is not blended twice. For 100 x 60 with radius 20 they are 60 x 60 in the middle
                // and 20 x 20 on each side; the discs are still in shape and go through Submit
                // below.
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
        // These equal the corners of r only when the whole picture is shown. A partial fill fails
        // the comparisons and goes on to FastQuad.
        const Vec2 lo = shape.points[0], hi = shape.points[2];
        if (entry && lo == r.Min() && hi == r.Max() && DrawPicture(*entry, m, r, col)) return;
        if (entry && lo == r.Min() && hi == r.Max() && softwareTarget_) {
            // A picture whose size is animating: stretched straight into the frame.
            const SDL_FPoint a = ToOutput(m.Apply({lo.x, hi.y})), b = ToOutput(m.Apply({hi.x, lo.y}));
            // A clear still pending has to happen before the picture is blended in, or it would
            // come later and wipe it out.
            BeginDraw(nullptr, false);
            if (BlendScaledDirect(*entry->pixels, {a.x, a.y, b.x - a.x, b.y - a.y}, col)) {
                ++stats_.geometryCalls;
                return;
            }
        }
        SDL_Texture* texture = entry ? FullTexture(*entry) : nullptr;
        if (entry && !texture) return;
        // Texture coordinates come from the quad's place within r, so a fill crops the picture
        // instead of squeezing it: filled from the left to 0.25, u runs from 0 to 0.25. v is
        // turned over because picture rows run downwards.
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

// Made on first use and kept until ClearCaches. A failure is not remembered, so the next call
// tries again. The dot is white, so vertex colours tint it freely.
SDL_Texture* SceneRenderer::DotTexture() {
    if (dot_) return dot_.get();
    constexpr int kSize = 64;
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32));
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Distance from the pixel's centre to the middle of the texture. Alpha is 32 minus
            // that, kept within 0 to 1: full up to 31, half at 31.5, none from 32.
            const float d = std::hypot(x + 0.5f - kSize / 2.0f, y + 0.5f - kSize / 2.0f);
            const Uint8 a = ToByte(std::clamp(kSize / 2.0f - d, 0.0f, 1.0f));  // one pixel of soft edge
            px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, 255, 255, a);
        }
    dot_.reset(SDL_CreateTextureFromSurface(renderer_, s.get()));
    if (dot_) SDL_SetTextureBlendMode(dot_.get(), SDL_BLENDMODE_BLEND);
    return dot_.get();
}

// Gathers all particles of a system into one vertex list, so that it costs a single geometry call.
// When none is visible, the list stays empty and Submit ignores it.
void SceneRenderer::DrawParticles(const ParticleSystem& system, float alpha) {
    const auto& particles = system.particles();
    if (particles.empty()) return;
    SDL_Texture* texture = nullptr;
    if (system.sprite) {
        if (SpriteEntry* e = SpriteTexture(system.sprite)) texture = FullTexture(*e);
    }
    // Covers both a system without a sprite and one whose texture cannot be had.
    if (!texture) texture = DotTexture();
    const Affine m = system.transform().LocalToWorld();
    vertices_.clear();
    indices_.clear();
    for (const auto& p : particles) {
        // Particles shrink and fade linearly: size 20 at age 1 of 4 has life 0.25, so half is 7.5
        // and alpha is scaled by 0.75. A lifetime of zero counts as finished, which makes half
        // zero and skips the particle.
        const float life = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
        const float half = p.size * (1 - life) / 2;
        if (half <= 0) continue;
        const SDL_Color col = ToSdl(p.color, alpha * (1 - life));
        const float cs = std::cos(p.rotation * kDegToRad), sn = std::sin(p.rotation * kDegToRad);
        const Vec2 corners[4] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
        const SDL_FPoint uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        const int base = static_cast<int>(vertices_.size());
        for (int i = 0; i < 4; ++i) {
            // Each corner is turned about the particle's own centre and then moved to its
            // position, before the system's transform is applied.
            const Vec2 local{p.position.x + corners[i].x * cs - corners[i].y * sn,
                             p.position.y + corners[i].x * sn + corners[i].y * cs};
            vertices_.push_back({ToOutput(m.Apply(local)), col, uv[i]});
        }
        indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    Submit(texture, vertices_, indices_);
}

// Runs for held frames too. Texts go when their owner is gone, or by age once they exceed the
// memory budget; sprites and groups go by age alone, and sprites also when the sprite itself is
// gone.
void SceneRenderer::Evict() {
    const long frame = stats_.frames;
    std::erase_if(texts_, [&](const auto& kv) { return kv.second.owner.expired(); });
    size_t bytes = 0;
    for (const auto& [label, e] : texts_) bytes += static_cast<size_t>(e.width) * e.height * 4;
    if (bytes > kTextBudgetBytes) {
        // Over budget: the labels not drawn for longest go first (they rasterise again if shown).
        std::vector<std::pair<long, const Text*>> stale;
        // Only labels unused for more than evictAfterFrames are candidates, so the cache may stay
        // over budget while the rest are in recent use.
        for (const auto& [label, e] : texts_)
            if (frame - e.lastUsed > evictAfterFrames) stale.emplace_back(e.lastUsed, label);
        std::sort(stale.begin(), stale.end());
        for (const auto& [used, label] : stale) {
            if (bytes <= kTextBudgetBytes) break;
            auto it = texts_.find(label);
            // The size is subtracted before the erase, which invalidates it. Each label appears
            // once in stale, so the lookup finds its entry.
            bytes -= static_cast<size_t>(it->second.width) * it->second.height * 4;
            texts_.erase(it);
        }
    }
    std::erase_if(sprites_, [&](const auto& kv) {
        return kv.second.sprite.expired() || frame - kv.second.lastUsed > evictAfterFrames;
    });
    // A theme or tile size that changed leaves pictures nothing draws any more.
    std::erase_if(groups_, [&](const auto& kv) { return frame - kv.second.lastUsed > evictAfterFrames; });
    // An entry from frame 10 is still there in frame 11 and dropped in frame 12.
    std::erase_if(groupsSeen_, [&](const auto& kv) { return frame - kv.second.frame > 1; });
}

}  // namespace Tessary
