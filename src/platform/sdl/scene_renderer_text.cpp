// Text: labels rasterised a line at a time and kept as textures.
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

// Places the picture TextTexture keeps for this label inside its rect, then draws it one of three
// ways: blended straight from its pixels, as an upright quad through FastQuad, or as two triangles
// when the label is turned. Nothing is drawn while TextTexture holds the label back or has no
// picture for it.
void SceneRenderer::DrawText(const Text& text, float alpha) {
    const Color color = Multiply(text.color, text.tint);
    if (!fonts_ || color.a * alpha <= 0.002f) return;
    TextEntry* entry = TextTexture(text);
    if (!entry || !entry->texture) return;

    const Rect r = text.transform().rect();
    const float w = static_cast<float>(entry->width), h = static_cast<float>(entry->height);
    // Alignments are numbered row by row, three to a row: 5 gives column 2 and row 1, so right and
    // middle.
    const int a = static_cast<int>(text.alignment);
    const int column = a % 3, row = a / 3;  // left/centre/right, upper/middle/lower
    const float x0 = column == 0 ? r.x : column == 1 ? r.x + (r.width - w) / 2 : r.x + r.width - w;
    // Local y grows upwards, so this is the picture's upper edge. For the middle row, a rect from
    // 0 to 100 and a picture 40 high give a top of 70 and a bottom of 30.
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
            // Only a streaming texture can be locked. When ComposeText had to fall back to a
            // static one the lock fails, and FastQuad below draws the label instead.
            if (softwareTarget_ && SDL_LockTexture(entry->texture.get(), nullptr, &pixels, &pitch) == 0) {
                // The surface borrows the locked pixels without copying them, so it may only be
                // read before the unlock below.
                SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(pixels, entry->width, entry->height, 32, pitch,
                                                                   SDL_PIXELFORMAT_RGBA32));
                BeginDraw(nullptr, false);
                const SDL_FRect where{a.x, a.y, b.x - a.x, b.y - a.y};
                // Only the stretched blend takes the single-colour shortcut. A null pointer tells
                // it that the picture's colours differ from pixel to pixel.
                const Uint8* one = scaled && OneColour(*entry, static_cast<const Uint8*>(pixels), pitch) ? entry->rgb : nullptr;
                const bool drawn = view && (scaled ? BlendScaledDirect(*view, where, col, one)
                                                   : BlendCopyDirect(*view, nullptr, where, col));
                // Unlocked whether or not the blend worked, because on failure FastQuad still has
                // to copy from this same texture.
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
    // A turned label goes out as four corners, from the lower left round by the top. Texture v
    // runs downwards while local y runs upwards, so the lower corners take v = 1.
    vertices_.clear();
    vertices_.push_back({ToOutput(m.Apply({x0, top - h})), col, {0, 1}});
    vertices_.push_back({ToOutput(m.Apply({x0, top})), col, {0, 0}});
    vertices_.push_back({ToOutput(m.Apply({x0 + w, top})), col, {1, 0}});
    vertices_.push_back({ToOutput(m.Apply({x0 + w, top - h})), col, {1, 1}});
    static const std::vector<int> kQuad{0, 1, 2, 0, 2, 3};
    Submit(entry->texture.get(), vertices_, kQuad);
}

// Finds or makes the label's entry, remaking it only when its key, owner or baked colour no longer
// fits. Null means "not yet, ask again". An entry without a texture is a finished answer too: the
// text had nothing to draw.
SceneRenderer::TextEntry* SceneRenderer::TextTexture(const Text& text) {
    TextKey key;
    key.text = text.DisplayText();
    key.prewrapped = text.DisplayTextIsWrapped();
    key.weight = static_cast<int>(text.font);
    key.size = text.ShownFontSize();
    // Only the column goes into the key, since it sets how lines of different widths sit against
    // each other. DrawText applies the row, so changing that needs no new raster.
    key.alignment = static_cast<int>(text.alignment) % 3;
    const Rect r = text.transform().rect();
    key.wrap = text.horizontalOverflow == HorizontalWrapMode::Wrap && !key.prewrapped;
    // Box sizes count only when they shape the text, and then in whole units: a label growing from
    // 199.6 to 200.4 stays at 200 and keeps its picture.
    key.boxWidth = key.wrap ? static_cast<int>(std::lround(r.width)) : 0;
    key.truncate = text.verticalOverflow == VerticalWrapMode::Truncate;
    key.boxHeight = key.truncate ? static_cast<int>(std::lround(r.height)) : 0;
    key.lineSpacing = text.lineSpacing;

    TextEntry& e = texts_[&text];
    e.lastUsed = stats_.frames;
    const auto token = text.LifeToken();
    // Entries are found by address, and a new label can get the address of a destroyed one. Two
    // tokens name the same owner when neither orders before the other; the expired test also rules
    // out an entry whose owner was never set.
    const bool sameOwner = !e.owner.owner_before(token) && !token.owner_before(e.owner) && !e.owner.expired();
    // The label's own alpha is replaced by 1 here and applied when drawing, so a fade never causes
    // a new raster.
    const SDL_Color asked = ToSdl(Multiply(text.color, text.tint), 1);
    const auto same = [](SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    if (!sameOwner) {
        // Puts the last change far in the past, so a new owner's first colour is not mistaken for
        // part of an animation.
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
    // While the colour is animating the label is baked white and tinted by Modulation, so one
    // raster serves all the colours passed through. Once it settles it is baked in its own colour
    // and can be copied without tinting.
    const SDL_Color bake = settled ? SDL_Color{asked.r, asked.g, asked.b, 255} : SDL_Color{255, 255, 255, 255};
    // An entry without a texture matches whatever its colour, so blank text is not tried again
    // each time the colour changes.
    if (sameOwner && e.key == key && (same(e.baked, bake) || !e.texture)) return &e;
    // Just after a prepared scene woke, labels past this frame's share wait for the next one.
    if (!ahead_ && stats_.frames <= settleUntil_ && rasterMsThisFrame_ > 0 &&
        rasterMsThisFrame_ + kSettleMsPerByte * static_cast<double>(key.text.size()) > kSettleRasterMs)
        return nullptr;
    const Uint64 started = SDL_GetPerformanceCounter();
    // Adds the time spent here to the frame's total, which the check above reads. That total must
    // be above zero to hold a label back, so the first raster of a frame gets through whatever its
    // size.
    const auto spent = [&] {
        rasterMsThisFrame_ += static_cast<double>(SDL_GetPerformanceCounter() - started) * 1000.0 /
                              static_cast<double>(SDL_GetPerformanceFrequency());
    };
    e.owner = token;
    if (ahead_) {
        // Ahead of need, a long label is made over several frames, a line at least in each.
        if (!e.partial || !(e.partial->key == key) || !same(e.partial->color, bake)) {
            // Lines rendered so far are of no use once the text, layout or colour has changed, so
            // the work starts over. If preparing fails, the cleared list leaves nothing to render
            // and ComposeText gives no texture.
            e.partial = std::make_shared<TextLines>();
            if (!PrepareLines(text, key, bake, *e.partial)) e.partial->lines.clear();
        }
        TextLines& t = *e.partial;
        // The test comes after the work, so a line is finished even when the deadline has already
        // passed and a long label still gets done in the end.
        do {
            if (!t.Done()) RenderNextLine(t);
        } while (!t.Done() && Time::Now() < warmDeadline_);
        if (!t.Done()) {
            spent();
            // The finished lines stay in the entry for the next call, and the flag keeps WarmShown
            // from reporting that it is done.
            warmPending_ = true;
            return nullptr;
        }
        // The key is stored only now that the lines are complete. Set earlier, it would make the
        // early return above take a half-made label for a finished one.
        e.key = std::move(key);
        e.baked = bake;
        e.texture = ComposeText(t, e.width, e.height);
        e.partial.reset();
        e.oneColour = -1;
        spent();
        return &e;
    }
    // A label needed right now is rasterised whole, so lines left over from working ahead are
    // dropped.
    e.partial.reset();
    e.key = std::move(key);
    e.baked = bake;
    e.texture = BuildTextTexture(text, e.key, bake, e.width, e.height);
    // -1 means not looked at yet: the answer OneColour remembered belonged to the old pixels.
    e.oneColour = -1;
    spent();
    return &e;
}

// Tells whether the pixels differ only in alpha, leaving their shared colour in e.rgb. The scan
// runs once per picture; after that the stored 0 or 1 answers.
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

// White leaves the picture as it is, for a label baked in the colour asked for. Otherwise the bake
// was white, and multiplying it by the asked colour gives that colour.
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

// Splits the text into lines and fixes their height, without rendering. False means no text, no
// usable size or no font, and leaves the output untouched.
bool SceneRenderer::PrepareLines(const Text& text, const TextKey& key, SDL_Color color, TextLines& out) const {
    if (key.text.empty() || key.size <= 0 || !fonts_) return false;
    const FontWeight weight = static_cast<FontWeight>(key.weight);
    if (!fonts_->Font(weight, key.size)) return false;
    out.key = key;
    out.color = color;
    std::vector<std::string>& lines = out.lines;
    // Wrapped text is cut just at its line breaks. A break at the end leaves an empty last line:
    // "a\nb\n" becomes "a", "b" and "", and that blank line still adds height.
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

    // Kept at 1 or more, as the truncation below divides by it.
    out.lineHeight = std::max(1, static_cast<int>(std::lround(fonts_->LineHeight(weight, key.size) * key.lineSpacing)));
    if (key.truncate) {
        const size_t fit = static_cast<size_t>(std::max(1, key.boxHeight / out.lineHeight));
        if (lines.size() > fit) lines.resize(fit);
    }
    return true;
}

// The count of rendered lines is also the index of the next one, so this must not be called once
// they are done. An empty or failed line is stored as null to keep later lines at their right
// index.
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
    // Clear pixels carry the text colour too, so a label in one colour passes OneColour's test,
    // which compares them as well.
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
        // A texture that could not be filled is dropped, so the static one below is made in its
        // place.
        if (texture && SDL_UpdateTexture(texture.get(), nullptr, canvas->pixels, canvas->pitch) != 0) texture.reset();
    }
    if (!texture) texture.reset(SDL_CreateTextureFromSurface(renderer_, canvas.get()));
    if (!texture) {
        Log::Error("[Renderer] Cannot make a text texture: {}", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    // WarmShown and WarmObject compare this count before and after to learn whether anything new
    // was made.
    ++stats_.textTexturesCreated;
    width = canvas->w;
    height = canvas->h;
    return texture;
}

}  // namespace Tessary
