// Warming up: fonts, labels and pictures made before they are shown.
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

// The glyphs shaped Persian and Arabic text is drawn with (every letter's joined forms, the
// Persian letters, diacritics), the three sets of digits and common punctuation, in runs.
const std::vector<std::string>& GlyphRuns() {
    // Built on the first call and kept. The 197 characters make nine runs: eight of 24 and a last
    // one of five.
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
        // A run is the smallest piece of work WarmFonts does between two looks at the clock, so
        // its length bounds how far a font can overrun the deadline.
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

// Gives warming what is left of the frame's budget, held between a minimum and a maximum. A frame
// that has already overrun still gets the minimum, so warming keeps moving; with no frame start
// recorded the maximum is used.
void SceneRenderer::SetWarmDeadline() {
    const double now = Time::Now();
    const double left = Time::frameStartedAt > 0 ? kWarmFrameMs / 1000.0 - (now - Time::frameStartedAt) : kWarmMaxMs / 1000.0;
    warmDeadline_ = now + std::clamp(left, kWarmMinMs / 1000.0, kWarmMaxMs / 1000.0);
}

// Meant to be called again until it returns true. That takes a pass that reached the end, left
// nothing pending and made no new texture, so the pass that makes the last one still returns
// false.
bool SceneRenderer::WarmShown(const Scene& scene) {
    SetWarmDeadline();
    warmTextBytes_ = 0;  // all of it is needed: only the time bounds it
    const long made = stats_.textTexturesCreated + stats_.spriteTexturesCreated;
    // Makes TextTexture work line by line against the deadline. It has to be switched off again
    // after the walk, or a label being drawn could come back as null, half made.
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
    // Counts what the kept labels already hold, at four bytes a pixel: one of 200 by 50 adds
    // 40,000. WarmObject stops when the total passes its limit, so preparing ahead cannot grow the
    // cache without bound.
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
    // Fonts wait until the walk has got through the objects, so they never take time from what
    // shows first.
    if (whole) WarmFonts(scene, false);
}

// Counts the labels using each pair of font and size. Anything below a switched-off object is
// counted too, but as hidden, because the flag is passed down and can only turn from true to
// false.
void SceneRenderer::CollectFonts(const Object& object, bool shown, std::map<std::pair<int, int>, FontUse>& uses) {
    if (object.IsDestroyed()) return;
    shown = shown && object.activeSelf();
    for (const auto& c : object.components())
        if (auto* text = dynamic_cast<const Text*>(c.get()); text && !text->IsDestroyed() && !text->text.empty()) {
            FontUse& use = uses[{static_cast<int>(text->font), text->ShownFontSize()}];
            ++use.count;
            // One shown label is enough to mark the font as shown, however many hidden ones share
            // it.
            use.shown = use.shown || shown;
        }
    for (const auto& child : object.children()) CollectFonts(*child, shown, uses);
}

// Rebuilds the queue of fonts when the scene's component count has changed, then draws glyph runs
// until the deadline. Returns whether time is left.
bool SceneRenderer::WarmFonts(const Scene& scene, bool shownOnly) {
    // Looked over again whenever the preparation has made more.
    if (scene.ComponentCount() != fontsCollectedAt_) {
        fontsCollectedAt_ = scene.ComponentCount();
        std::map<std::pair<int, int>, FontUse> uses;
        for (const Object* root : scene.dormantRoots()) CollectFonts(*root, true, uses);
        // Fonts of what will show first, then the rest; the most used first in each.
        std::vector<std::tuple<bool, int, std::pair<int, int>>> order;
        // The tuple is built to sort in plain ascending order: false comes before true, and counts
        // are negated. Shown fonts used 10 and 3 times and a hidden one used 50 times come out as
        // 10, 3, 50.
        for (const auto& [font, use] : uses)
            if (!fontsWarmed_.count(font)) order.emplace_back(!use.shown, -use.count, font);
        std::sort(order.begin(), order.end());
        // The font being warmed keeps its place, so its runs done so far are not drawn again.
        const std::optional<WarmFont> current = fontsToWarm_.empty() ? std::nullopt : std::optional(fontsToWarm_.front());
        fontsToWarm_.clear();
        if (current) fontsToWarm_.push_back(*current);
        for (const auto& [hidden, count, font] : order)
            if (!current || font != current->font) fontsToWarm_.push_back({font, !hidden});
        // The run counter belongs to the font at the front, so it restarts only when no font was
        // in progress.
        if (!current) fontChunk_ = 0;
    }
    const auto& runs = GlyphRuns();
    // With shownOnly the loop stops at the first hidden font, which works because shown fonts are
    // sorted ahead of hidden ones.
    while (!fontsToWarm_.empty() && (!shownOnly || fontsToWarm_.front().shown) && Time::Now() < warmDeadline_) {
        const auto [weight, size] = fontsToWarm_.front().font;
        if (TTF_Font* font = fonts_->Font(static_cast<FontWeight>(weight), size); font && fontChunk_ < runs.size()) {
            // The picture is thrown away at once. What counts is that SDL_ttf keeps the glyphs it
            // has drawn in the font, ready for the labels to come.
            SurfacePtr drawn(TTF_RenderUTF8_Blended(font, runs[fontChunk_].c_str(), SDL_Color{255, 255, 255, 255}));
            ++fontChunk_;
            // Back to the loop's test after each run, so a font can be left half done and taken up
            // again in a later frame.
            if (fontChunk_ < runs.size()) continue;
        }
        // Reached after the last run, and also when the font cannot be opened. Marking it either
        // way keeps a missing font from blocking the queue or being queued again.
        fontsWarmed_.insert(fontsToWarm_.front().font);
        fontsToWarm_.erase(fontsToWarm_.begin());
        fontChunk_ = 0;
    }
    return Time::Now() < warmDeadline_;
}

// Prepares an object, then its children. False means only that time or memory ran out, and it
// passes straight up to end the walk; parts that are skipped count as done.
bool SceneRenderer::WarmObject(const Object& object, float alpha) {
    // As drawing would see it once the scene wakes: switched-off parts are skipped.
    if (!object.activeSelf() || object.IsDestroyed()) return true;
    // Group alphas are multiplied in before any component is looked at, so a faded-out group skips
    // its whole subtree.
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
            // TextTexture also returns labels it already had, so only a change in the count shows
            // that this one is new and its bytes must be added.
            const long made = stats_.textTexturesCreated;
            const TextEntry* e = TextTexture(*text);
            if (e && stats_.textTexturesCreated != made) warmTextBytes_ += static_cast<size_t>(e->width) * e->height * 4;
        }
    }
    for (const auto& child : object.children())
        if (!WarmObject(*child, alpha)) return false;
    return true;
}

// Makes the texture that drawing will ask for, at its final size. What cannot be finished yet, a
// decode or a scaling still under way, sets warmPending_ so that WarmShown goes on waiting.
void SceneRenderer::WarmImage(const Image& image, float alpha) {
    if (!image.sprite || Multiply(image.color, image.tint).a * alpha <= 0.002f) return;
    SpriteEntry* entry = SpriteTexture(image.sprite);
    if (entry && !entry->pixels && entry->decoding.valid()) warmPending_ = true;
    if (!entry || !entry->pixels) return;
    // Sliced and partly filled pictures are not prepared at a single scaled size, so having their
    // pixels loaded is enough.
    if (image.type == Image::Type::Sliced || (image.type == Image::Type::Filled && image.fillAmount < 1)) return;
    // The size DrawPicture will copy it at, scaled once now.
    Rect r = image.transform().rect();
    if (r.width <= 0 || r.height <= 0) return;
    // Fits the whole picture in the rect, centred: one of 200 by 100 in a square of 100 is scaled
    // by 0.5 to 100 by 50, with 25 left free above and below.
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
    // Held to half the shorter side, so that opposite corners never overlap.
    const int radius =
        static_cast<int>(std::lround(std::min({image.cornerRadius * viewport_.scale * m.a, w / 2.0f, h / 2.0f})));
    // At its own size with square corners the picture needs no scaling, so the full texture
    // serves.
    if (w == entry->width && h == entry->height && radius == 0) FullTexture(*entry);
    else if (!ScaledPicture(*entry, w, h, radius) && scalePending_) warmPending_ = true;
}

// Looks for an opaque image that fills the output and leaves it in cover_. The walk goes on after
// a find, so the last one in drawing order wins. cover_ is not cleared here: with no cover found
// it keeps the value it had.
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

// Leans towards saying no, since a wrong yes would let something behind the image go missing.
// Sprites are refused outright because they may have clear pixels, and rounded corners because
// they leave gaps.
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
    // Position and size are truncated separately, which can lose a pixel. On an output 1920 wide,
    // edges at -0.4 and 1919.4 give x = 0 and a width of 1919, so the image does not count as a
    // cover.
    return x <= 0 && y <= 0 && x + static_cast<int>(b.x - a.x) >= outputWidth_ && y + static_cast<int>(b.y - a.y) >= outputHeight_;
}

}  // namespace Tessary
