#pragma once
// Draws the scene graph with an SDL_Renderer, every frame, in hierarchy order: depth first,
// children over their parent, later siblings over earlier ones.
//
//   Image        sprite (file or pixels) or, without one, a filled (rounded) rectangle;
//                simple, sliced (nine-patch) or filled (horizontal, vertical, radial 360);
//                a whole picture is scaled once to its on-screen size and, when opaque, copied
//                without blending
//   Text         SDL_ttf, laid out by the label's own line generator; one texture per label,
//                in its colour, rebuilt only when its text, style or colour changes, dropped
//                with its label (or, past a memory budget, when long not drawn)
//   CanvasGroup  alpha multiplied down the tree
//   RectMask2D   clips what lies under it to its rectangle
//   RenderCache  its subtree drawn once into a texture shared by every subtree that draws the
//                same (same letters, colours, pictures, sizes), reused while it stays the same
//   ParticleSystem  live particles as tinted quads (round dots without a sprite)
// A scene prepared ahead of its load (Scene::dormantRoots) is not drawn; each frame spends a
// little time rasterising its labels and scaling its pictures, in drawing order.
// Everything goes through SDL_RenderGeometry, so rotation, scale and tint are free. What lies
// under the last opaque fill covering the whole output is not drawn at all.

#include <cstdint>
#include <future>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/sdl/canvas_viewport.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/engine/text.h"

namespace Tessary {

class Scene;
class Object;
class Image;
class ParticleSystem;
class TtfFontMetrics;
struct PixelBuffer;

struct RenderStats {
    long frames = 0;
    long textTexturesCreated = 0;    // labels rendered to a texture (cache misses)
    long spriteTexturesCreated = 0;  // pictures uploaded (and scaled)
    long cachedGroupsCreated = 0;    // RenderCache pictures made
    long geometryCalls = 0;          // SDL_RenderGeometry calls in the last frame
    size_t cachedTexts = 0;
    size_t cachedSprites = 0;
    size_t cachedGroups = 0;
};

class SceneRenderer {
public:
    // fonts may be null: texts are then not drawn. Both must outlive the renderer.
    SceneRenderer(SDL_Renderer* renderer, const TtfFontMetrics* fonts);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void SetViewport(const CanvasViewport& viewport) { viewport_ = viewport; }
    // The memory surface a software renderer draws into: translucent fills (a popup's dim
    // layer) are blended there directly, exactly as SDL would but many times faster, since
    // SDL's own blend for this pixel layout goes pixel by pixel through format conversions.
    void SetSoftwareTarget(SDL_Surface* surface) { softwareTarget_ = surface; }
    const CanvasViewport& viewport() const { return viewport_; }
    // Clears the output (letterbox colour, skipped when an opaque background covers it) and
    // draws the scene; the caller presents. False when the frame is held instead: for a few
    // frames after a prepared scene wakes, what it shows is rasterised first, within a frame's
    // share, while the last frame stays up (the caller then presents nothing); `mustDraw` (a
    // capture) never holds.
    bool Render(const Scene& scene, bool mustDraw = false);
    void ClearCaches();
    const RenderStats& stats() const { return stats_; }

    Color letterboxColor = Color::Black();
    // Textures not drawn for this many frames are freed.
    long evictAfterFrames = 120;

private:
    struct TextKey {
        std::string text;
        int weight = 0, size = 0, alignment = 0, boxWidth = 0, boxHeight = 0;
        float lineSpacing = 1;
        bool wrap = true, truncate = false, prewrapped = false;
        bool operator==(const TextKey&) const = default;
    };
    // A label's lines and those rasterised so far: ahead of need a label is made a line at a
    // time, as a frame's share allows.
    struct TextLines {
        TextKey key;
        SDL_Color color{255, 255, 255, 255};
        int lineHeight = 0;
        std::vector<std::string> lines;
        std::vector<SurfacePtr> rendered;
        bool Done() const { return rendered.size() == lines.size(); }
    };
    struct TextEntry {
        std::weak_ptr<const void> owner;
        TextKey key;
        std::shared_ptr<TextLines> partial;  // being made ahead of need, for another key
        // Every pixel of the raster one colour, only its alpha varying (a label's glyphs are):
        // stretching it then weighs the alpha alone. Looked at when first stretched (-1: not yet).
        int oneColour = -1;
        Uint8 rgb[3]{};
        TexturePtr texture;  // null for a text that draws nothing
        int width = 0, height = 0;
        long lastUsed = 0;
        // Rasterised in its colour, so drawing it needs no colour modulation (far slower in
        // software); a colour that keeps changing is drawn from a white raster, modulated.
        SDL_Color baked{255, 255, 255, 255}, asked{255, 255, 255, 255};
        long askedChanged = -1000;  // frame of the last change of colour
        bool colorAnimating = false;
        SDL_Color Modulation() const;
    };
    static constexpr long kColorSettleFrames = 10;
    static constexpr size_t kTextBudgetBytes = 8u << 20;  // rasters of labels not drawn lately, kept up to this
    // A picture drawn at one on-screen size, scaled once.
    struct ScaledTexture {
        int width = 0, height = 0, radius = 0;  // radius: rounded corners cut in, in pixels
        TexturePtr texture;
        SurfacePtr pixels;  // kept for small pictures (icons), which are often drawn tinted
        long made = 0, lastUsed = 0;
        std::shared_future<std::shared_ptr<SDL_Surface>> scaling;  // a large one, scaled on a worker
    };
    struct Decoded {
        SurfacePtr pixels;
        bool opaque = false;
    };
    struct SpriteEntry {
        std::weak_ptr<const void> sprite;
        std::shared_ptr<const PixelBuffer> source;  // a picture from pixels is read in place
        SurfacePtr pixels;    // the decoded picture, kept to scale from
        TexturePtr texture;   // at its own size, made on first need
        std::vector<ScaledTexture> scaled;
        int width = 0, height = 0;
        bool opaque = false;  // every pixel fully opaque
        long lastUsed = 0;
        // A large picture file being decoded on a worker (continuous drawing only): drawn once there.
        std::shared_future<std::shared_ptr<Decoded>> decoding;
    };
    static constexpr long kDecodeAheadPixels = 256 * 1024;  // picture files this large decode on a worker
    static constexpr long kScaleAheadPixels = 256 * 1024;          // scaled pictures this large scale on one
    // Right after a prepared scene wakes, new labels may take this much of a frame (the first
    // always goes; the others when their length says they fit); the rest wait a frame (its new
    // popups are still scaling in from nothing).
    static constexpr double kSettleRasterMs = 2.0;
    static constexpr double kSettleMsPerByte = 0.01;  // about what a label costs per byte of text, cold
    static constexpr long kSettleFrames = 10;
    static constexpr long kHoldFrames = 8;  // at most, after a wake
    long settleUntil_ = 0;
    long holdUntil_ = 0;
    // Warming or holding: labels are made a line at a time, to the deadline (not the settle rule).
    bool ahead_ = false;
    bool warmPending_ = false;  // a picture it wanted is still being decoded or scaled
    bool hadDormant_ = false;
    double rasterMsThisFrame_ = 0;
    bool scalePending_ = false;  // the last ScaledPicture call is waiting for its worker
    struct Clip {
        int x, y, w, h;
    };
    struct GroupEntry {
        TexturePtr texture;
        int x = 0, y = 0, width = 0, height = 0;  // from the subtree's whole-pixel origin
        long lastUsed = 0;
    };
    struct GroupSeen {
        size_t key = 0;  // hash of what it drew last frame
        long frame = 0;
    };
    static constexpr long kKeptPixelsMax = 256 * 256;  // scaled pictures up to this keep their pixels
    static constexpr int kGroupsMadePerFrame = 12;  // more wait a frame, drawn directly meanwhile

    // A scene being prepared (dormant roots): its labels rasterised and its pictures decoded and
    // scaled ahead, a little each frame, so its first frame finds them ready.
    void Warm(const Scene& scene);
    bool WarmObject(const Object& object, float alpha);  // false once this frame's share is spent
    // A held frame: what the woken scene shows, rasterised in drawing order; true once nothing
    // was left to make.
    bool WarmShown(const Scene& scene);
    void SetWarmDeadline();
    void WarmImage(const Image& image, float alpha);
    // The warming takes what is left of a frame of kWarmFrameMs (from the start of its step),
    // between kWarmMinMs and kWarmMaxMs.
    static constexpr double kWarmFrameMs = 6.0, kWarmMinMs = 0.5, kWarmMaxMs = 2.5;
    static constexpr size_t kWarmTextBytes = kTextBudgetBytes / 2;
    double warmDeadline_ = 0;  // steady-clock seconds
    size_t warmTextBytes_ = 0;
    // Before the labels, the fonts the prepared scene uses (its hidden popups too), most used
    // first, get their glyphs drawn once, a few at a time: a label in a font whose glyphs are
    // cached rasterises many times faster (its own, and a popup's opening for the first time).
    // False once this frame's share is spent; `shownOnly` stops at the first font of a hidden part.
    bool WarmFonts(const Scene& scene, bool shownOnly);
    struct FontUse {
        int count = 0;
        bool shown = false;  // by a label of a part that is switched on
    };
    void CollectFonts(const Object& object, bool shown, std::map<std::pair<int, int>, FontUse>& uses);
    struct WarmFont {
        std::pair<int, int> font;  // weight, size
        bool shown = false;
    };
    std::vector<WarmFont> fontsToWarm_;
    std::set<std::pair<int, int>> fontsWarmed_;
    size_t fontChunk_ = 0;
    size_t fontsCollectedAt_ = 0;  // the scene's component count when last looked over

    // The last plain opaque fill that covers the whole output (a screen's background): what is
    // drawn before it cannot show, so it is skipped, and no clear is needed.
    void FindCover(const Object& object, float alpha);
    bool IsCover(const Image& image, float alpha) const;
    const Image* cover_ = nullptr;
    std::unordered_set<const Object*> coverPath_;  // the cover's object and its ancestors
    bool beforeCover_ = false;

    void DrawObject(const Object& object, float alpha, Clip clip);
    void DrawContents(const Object& object, float alpha, Clip clip);
    // A RenderCache subtree from its picture; false to draw it directly this frame.
    bool DrawCached(const Object& object, float alpha);
    // What the subtree would draw, relative to its whole-pixel origin; false when it holds
    // something a picture cannot keep (a mask, particles, rotation). Fills the bounds.
    bool GroupKey(const Object& root, SDL_FPoint origin, std::string& key, SDL_FRect& bounds);
    void DrawImage(const Image& image, float alpha);
    void DrawText(const Text& text, float alpha);
    void DrawParticles(const ParticleSystem& particles, float alpha);
    void DrawRoundedFast(const Image& image, const Rect& r, SDL_Color col);
    void DrawRoundedGeometry(const Image& image, const Rect& r, SDL_Color col);
    struct Corner {
        TexturePtr texture;
        SurfacePtr pixels;  // the same coverage, for blending it straight into a software target
        // Per row, the columns [fullBegin, fullEnd) it covers wholly; outside them, between
        // begin and end, the partly covered rim.
        struct Row {
            int begin = 0, fullBegin = 0, fullEnd = 0, end = 0;
        };
        std::vector<Row> rows;
    };
    const Corner* CornerTexture(int radius, SDL_RendererFlip flip);
    // src copied 1:1 onto the software target at dst, modulated by col and blended, as SDL's
    // generic blitter would; false to leave it to SDL (which is fast itself without modulation).
    // `rows`, when given, are the spans of a coverage mask that make the copy cheaper.
    // src stretched over dst (placed as the software renderer places it), filtered linearly,
    // modulated by col and blended onto the software target; false to leave it to SDL, whose
    // scaled, blended copy goes through a temporary surface each time. Animations (a popup
    // scaling in) draw every label and picture this way for a few frames.
    bool BlendScaledDirect(const SDL_Surface& src, const SDL_FRect& dst, SDL_Color col, const Uint8* oneRgb = nullptr);
    // Whether every pixel of a label's raster (`pixels`, at `pitch`) has one colour, noted once.
    static bool OneColour(TextEntry& e, const Uint8* pixels, int pitch);
    bool BlendCopyDirect(const SDL_Surface& src, const std::vector<Corner::Row>* rows, const SDL_FRect& dst,
                         SDL_Color col);
    void FastQuad(SDL_Texture* texture, const Affine& m, Vec2 lo, Vec2 hi, SDL_FPoint uvMin, SDL_FPoint uvMax,
                  Vec2 texSize, SDL_Color col);
    // The part of `placed` inside the software target and the clip; false when none is.
    bool ClipToTarget(const SDL_Rect& placed, SDL_Rect& out) const;
    // A fill drawn straight into the software target (translucent ones blended as SDL blends);
    // false to leave it to SDL.
    bool BlendFillDirect(const SDL_FRect& dst, SDL_Color col);
    void Submit(SDL_Texture* texture, const std::vector<SDL_Vertex>& vertices, const std::vector<int>& indices);
    SpriteEntry* SpriteTexture(const std::shared_ptr<class Sprite>& sprite);
    SDL_Texture* FullTexture(SpriteEntry& entry);
    // The picture scaled to exactly w x h output pixels; null while its size keeps changing
    // (an animation), when drawing it scaled each frame is cheaper than scaling it each frame.
    SDL_Texture* ScaledPicture(SpriteEntry& entry, int w, int h, int radius);
    // The whole picture over r (axis-aligned), with corners rounded by `cornerRadius` canvas
    // units; false when it must be drawn another way.
    bool DrawPicture(SpriteEntry& entry, const Affine& m, const Rect& r, SDL_Color col, float cornerRadius = 0);
    // Before the first draw of a frame: clears the output unless this draw covers all of it
    // with opaque pixels.
    void BeginDraw(const SDL_FRect* dst, bool opaque);
    SDL_Texture* DotTexture();
    TextEntry* TextTexture(const Text& text);
    TexturePtr BuildTextTexture(const Text& text, const TextKey& key, SDL_Color color, int& width, int& height);
    // BuildTextTexture in its steps: the lines (false when the label draws nothing), the next
    // line rasterised, then all of them set into one texture.
    bool PrepareLines(const Text& text, const TextKey& key, SDL_Color color, TextLines& out) const;
    void RenderNextLine(TextLines& t) const;
    TexturePtr ComposeText(TextLines& t, int& width, int& height);
    void Evict();
    SDL_FPoint ToOutput(Vec2 world) const;
    void ApplyClip(const Clip& clip);

    SDL_Renderer* renderer_;
    const TtfFontMetrics* fonts_;
    SDL_Surface* softwareTarget_ = nullptr;
    CanvasViewport viewport_;
    RenderStats stats_;
    std::unordered_map<const Text*, TextEntry> texts_;
    std::unordered_map<std::uint64_t, SpriteEntry> sprites_;
    std::unordered_map<std::string, GroupEntry> groups_;
    std::unordered_map<const Object*, GroupSeen> groupsSeen_;
    int groupsMadeThisFrame_ = 0;
    SDL_FPoint outputOffset_{0, 0};  // subtracted from output points while drawing into a picture
    TexturePtr dot_;
    std::unordered_map<int, Corner> corners_;  // quarter-disc coverage by radius in pixels and mirroring
    bool clearPending_ = false;
    int outputWidth_ = 0, outputHeight_ = 0;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace Tessary
