// SceneRenderer's RenderCache pictures: a subtree drawn once into a texture and copied from
// then on, shared by every subtree that draws exactly the same.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "platform/engine/particle_system.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/engine/sprite.h"

namespace Tessary {
namespace {

// Clamped before scaling, so a component outside 0 to 1 cannot wrap round in the byte; 0.5 gives
// 127.5, which rounds to 128.
Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Appends the value's raw bytes. A type always takes the same number of bytes, so fixed fields
// need no separator between them; T must be a plain value, since a pointer or a string object
// would put addresses in the key.
template <class T>
void Put(std::string& key, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    key.append(bytes, sizeof(T));
}

// Positions to 1/256 of a pixel: finer than anything a draw can tell apart.
void PutPoint(std::string& key, SDL_FPoint p) {
    // 10.5 is stored as 2688; smaller differences than a step round away, so float noise does not
    // make a new key.
    Put(key, static_cast<std::int32_t>(std::lround(p.x * 256)));
    Put(key, static_cast<std::int32_t>(std::lround(p.y * 256)));
}

// The inherited alpha is folded into the colour's own: alpha 0.5 under a group at 1 gives the same
// bytes as alpha 1 under a group at 0.5, and both look the same.
void PutColor(std::string& key, Color c, float alpha) {
    const Uint8 rgba[4] = {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a * alpha)};
    key.append(reinterpret_cast<const char*>(rgba), 4);
}

// Grows bounds to hold the box between two opposite corners, given in either order. Bounds without
// area count as empty and are replaced, so the zero rectangle GroupKey starts from does not pull
// the origin into the result.
void Include(SDL_FRect& bounds, SDL_FPoint a, SDL_FPoint b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y), x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
    if (bounds.w <= 0 || bounds.h <= 0) {
        bounds = {x0, y0, x1 - x0, y1 - y0};
        return;
    }
    const float bx1 = std::max(bounds.x + bounds.w, x1), by1 = std::max(bounds.y + bounds.h, y1);
    bounds.x = std::min(bounds.x, x0);
    bounds.y = std::min(bounds.y, y0);
    bounds.w = bx1 - bounds.x;
    bounds.h = by1 - bounds.y;
}

// The key keeps just two opposite corners of each quad, which describe it fully only while it is
// neither turned, skewed nor mirrored.
bool Upright(const Affine& m) { return std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f && m.a > 0 && m.d > 0; }

// Drawing onto a clear texture leaves colours multiplied by their coverage; dividing it out
// again makes the picture blend onto the screen as its parts would have one by one.
void Unpremultiply(SDL_Surface& s) {
    for (int y = 0; y < s.h; ++y) {
        auto* px = static_cast<Uint8*>(s.pixels) + static_cast<size_t>(y) * s.pitch;
        for (int x = 0; x < s.w; ++x, px += 4) {
            const int a = px[3];
            // A clear pixel has no alpha to divide by, and an opaque one already holds its true
            // colour. In between, a colour of 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128.
            if (a == 0 || a == 255) continue;
            for (int i = 0; i < 3; ++i) px[i] = static_cast<Uint8>(std::min(255, (px[i] * 255 + a / 2) / a));
        }
    }
}

}  // namespace

// Walks the subtree once for both the key and the box it covers, in pixels relative to origin.
// False means something in it cannot be kept, and the key is then only partly written; true with
// empty bounds means nothing shows.
bool SceneRenderer::GroupKey(const Object& root, SDL_FPoint origin, std::string& key, SDL_FRect& bounds) {
    key.clear();
    bounds = {0, 0, 0, 0};
    auto relative = [&](Vec2 world) {
        const SDL_FPoint p = ToOutput(world);
        return SDL_FPoint{p.x - origin.x, p.y - origin.y};
    };
    // The lambda receives itself as an argument in order to recurse. Alpha is passed by value, so
    // a CanvasGroup dims its own object and descendants but not its siblings.
    auto walk = [&](auto&& self, const Object& o, float alpha, bool isRoot) -> bool {
        if (!o.activeInHierarchy() || o.IsDestroyed()) return true;
        // The root is exempt: its picture is made at alpha 1, and a RenderCache on it would
        // otherwise make the root refuse itself.
        if (!isRoot) {
            for (const auto& c : o.components())
                if (auto* group = dynamic_cast<const CanvasGroup*>(c.get()); group && !group->IsDestroyed())
                    alpha *= group->alpha;
            if (o.GetComponent<RenderCache>()) return false;
        }
        if (alpha <= 0.002f) return true;
        // Clipping is recorded neither in the key nor in the bounds, so an enabled mask rules the
        // picture out.
        if (auto* mask = o.GetComponent<RectMask2D>(); mask && mask->enabled()) return false;
        Put(key, 'O');
        for (const auto& c : o.components()) {
            if (c->IsDestroyed() || !c->enabled()) continue;
            if (dynamic_cast<const ParticleSystem*>(c.get())) return false;
            auto* graphic = dynamic_cast<const Graphic*>(c.get());
            if (!graphic) continue;
            const Color color{graphic->color.r * graphic->tint.r, graphic->color.g * graphic->tint.g,
                              graphic->color.b * graphic->tint.b, graphic->color.a * graphic->tint.a};
            // Tested before the transform, so an invisible graphic that is rotated does not spoil
            // the whole picture.
            if (color.a * alpha <= 0.002f) continue;
            const Affine m = graphic->transform().LocalToWorld();
            if (!Upright(m)) return false;
            const Rect r = graphic->transform().rect();
            // The world's y runs upwards and the output's downwards: a is the top left corner, b
            // the bottom right.
            const SDL_FPoint a = relative(m.Apply({r.x, r.y + r.height})), b = relative(m.Apply({r.x + r.width, r.y}));
            if (auto* image = dynamic_cast<const Image*>(graphic)) {
                // Whatever changes how an image looks has to go into the key, or two different
                // images would share one picture. A new Image property that affects drawing
                // belongs here too.
                Put(key, 'I');
                Put(key, image->sprite ? image->sprite->id() : std::uint64_t{0});
                Put(key, static_cast<int>(image->type));
                Put(key, static_cast<int>(image->fillMethod));
                Put(key, image->fillOrigin);
                Put(key, image->fillAmount);
                Put(key, image->fillClockwise);
                Put(key, image->preserveAspect);
                Put(key, image->cornerRadius);
                PutColor(key, color, alpha);
                PutPoint(key, a);
                PutPoint(key, b);
                Include(bounds, a, b);
            } else if (auto* text = dynamic_cast<const Text*>(graphic)) {
                const TextEntry* entry = TextTexture(*text);
                if (!entry || !entry->texture) continue;
                Put(key, 'T');
                key += entry->key.text;
                // Text is the one field of varying length; the zero byte keeps its end from
                // running into the font that follows.
                Put(key, '\0');
                Put(key, static_cast<int>(text->font));
                Put(key, text->fontSize);
                Put(key, static_cast<int>(text->alignment));
                Put(key, entry->key.boxWidth);
                Put(key, entry->key.boxHeight);
                Put(key, text->lineSpacing);
                PutColor(key, color, alpha);
                PutPoint(key, a);
                PutPoint(key, b);
                // The drawn quad, placed as DrawText places it; it may overflow the rectangle.
                const float w = static_cast<float>(entry->width), h = static_cast<float>(entry->height);
                // Alignments count row by row from the top left. 5 gives column 2 and row 1, right
                // and middle: in a rectangle 40 high from y 0, text 20 high has its top at 30 and
                // its bottom at 10.
                const int align = static_cast<int>(text->alignment);
                const int column = align % 3, row = align / 3;
                const float x0 = column == 0 ? r.x : column == 1 ? r.x + (r.width - w) / 2 : r.x + r.width - w;
                const float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + h) / 2 : r.y + h;
                Include(bounds, relative(m.Apply({x0, top})), relative(m.Apply({x0 + w, top - h})));
            } else {
                return false;  // a graphic this renderer does not know how to keep
            }
        }
        // Children follow their parent's components in order, so the same parts stacked
        // differently get a different key. The first refusal ends the walk.
        for (const auto& child : o.children())
            if (!self(self, *child, alpha, false)) return false;
        return true;
    };
    return walk(walk, root, 1.0f, true);
}

// True means the subtree is dealt with, copied or found empty; false leaves the caller to draw it
// part by part.
bool SceneRenderer::DrawCached(const Object& object, float alpha) {
    // A fading subtree is drawn part by part: each part fades over the ones beneath it, which
    // a picture of the whole, faded as one, would not show.
    if (alpha < 0.998f) return false;
    const Affine m = object.transform().LocalToWorld();
    if (!Upright(m)) return false;
    const Rect r = object.transform().rect();
    const SDL_FPoint corner = ToOutput(m.Apply({r.x, r.y + r.height}));
    // A whole-pixel origin: drawn into the picture shifted by whole pixels, every part lands
    // on exactly the pixels it would cover on the screen.
    const SDL_FPoint origin{std::floor(corner.x), std::floor(corner.y)};
    std::string key;
    SDL_FRect bounds{};
    if (!GroupKey(object, origin, key, bounds)) return false;
    if (bounds.w <= 0 || bounds.h <= 0) return true;  // draws nothing

    // The hash only tells whether the subtree changed since the last frame. Pictures are looked up
    // by the whole key, so a collision cannot show the wrong one.
    const size_t hash = std::hash<std::string>{}(key);
    GroupSeen& seen = groupsSeen_[&object];
    // Steady means the same key in the frame just before: seen in 100 and now in 101 counts, a gap
    // does not. It must be read before the next line overwrites the record.
    const bool steady = seen.key == hash && seen.frame == stats_.frames - 1;
    seen = {hash, stats_.frames};

    auto it = groups_.find(key);
    if (it == groups_.end()) {
        // Something that changes every frame (a colour fading, a size pulsing) is drawn
        // directly until it settles.
        if (!steady || groupsMadeThisFrame_ >= kGroupsMadePerFrame) return false;
        // Rounded outwards to whole pixels: x 2.3 and width 5.4 end at 7.7, giving x0 = 2 and w =
        // 6. x0 can be negative where text overflows to the left.
        const int x0 = static_cast<int>(std::floor(bounds.x)), y0 = static_cast<int>(std::floor(bounds.y));
        const int w = static_cast<int>(std::ceil(bounds.x + bounds.w)) - x0;
        const int h = static_cast<int>(std::ceil(bounds.y + bounds.h)) - y0;
        if (w <= 0 || h <= 0 || w > 1024 || h > 1024) return false;
        TexturePtr target(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h));
        SurfacePtr pixels(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
        if (!target || !pixels) return false;

        // The renderer state changed below is saved here and put back whether or not the drawing
        // succeeds.
        SDL_Texture* screen = SDL_GetRenderTarget(renderer_);
        const bool wasClipped = SDL_RenderIsClipEnabled(renderer_);
        SDL_Rect screenClip{};
        SDL_RenderGetClipRect(renderer_, &screenClip);
        const SDL_FPoint screenOffset = outputOffset_;
        const bool clearWasPending = clearPending_;
        bool drawn = SDL_SetRenderTarget(renderer_, target.get()) == 0;
        if (drawn) {
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
            SDL_RenderClear(renderer_);
            // Moves the box's top left corner to pixel (0, 0) of the picture. The old offset is
            // added in because origin was measured with it in force.
            outputOffset_ = {screenOffset.x + origin.x + x0, screenOffset.y + origin.y + y0};
            clearPending_ = false;
            DrawContents(object, 1.0f, Clip{0, 0, w, h});
            SDL_RenderSetClipRect(renderer_, nullptr);
            // Reads from the current target, so it has to come before the screen is restored.
            drawn = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels->pixels, pixels->pitch) == 0;
        }
        SDL_SetRenderTarget(renderer_, screen);
        outputOffset_ = screenOffset;
        clearPending_ = clearWasPending;
        // SDL keeps the clip for the current target, so it is restored after the target.
        SDL_RenderSetClipRect(renderer_, wasClipped ? &screenClip : nullptr);
        if (!drawn) return false;
        Unpremultiply(*pixels);
        TexturePtr texture(SDL_CreateTextureFromSurface(renderer_, pixels.get()));
        if (!texture) return false;
        SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
        // The position is stored relative to origin, so an identical subtree elsewhere can use the
        // same entry. The key is moved from and must not be read after this.
        it = groups_.emplace(std::move(key), GroupEntry{std::move(texture), x0, y0, w, h, 0}).first;
        ++groupsMadeThisFrame_;
        ++stats_.cachedGroupsCreated;
    }
    GroupEntry& e = it->second;
    e.lastUsed = stats_.frames;
    // Whole-pixel position and the picture's own size: the copy is 1:1, with no resampling.
    const SDL_FRect dst{origin.x + static_cast<float>(e.x), origin.y + static_cast<float>(e.y),
                        static_cast<float>(e.width), static_cast<float>(e.height)};
    ++stats_.geometryCalls;
    BeginDraw(&dst, false);
    // Tints and alphas are already in the pixels, so the copy itself is unmodulated.
    SDL_SetTextureColorMod(e.texture.get(), 255, 255, 255);
    SDL_SetTextureAlphaMod(e.texture.get(), 255);
    SDL_RenderCopyF(renderer_, e.texture.get(), nullptr, &dst);
    return true;
}

}  // namespace Tessary
