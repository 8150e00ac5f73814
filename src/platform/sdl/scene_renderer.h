#pragma once
// Draws the scene graph with an SDL_Renderer, every frame, in hierarchy order: depth first,
// children over their parent, later siblings over earlier ones.
//
//   Image        sprite (file or pixels) or, without one, a filled (rounded) rectangle;
//                simple, sliced (nine-patch) or filled (horizontal, vertical, radial 360)
//   Text         SDL_ttf, laid out by the label's own line generator; one texture per label,
//                rebuilt only when its text or style changes, dropped when no longer drawn
//   CanvasGroup  alpha multiplied down the tree
//   RectMask2D   clips what lies under it to its rectangle
//   ParticleSystem  live particles as tinted quads (round dots without a sprite)
// Everything goes through SDL_RenderGeometry, so rotation, scale and tint are free.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sdl/canvas_viewport.h"
#include "platform/sdl/sdl_handles.h"
#include "platform/text.h"

namespace Tessary {

class Scene;
class Object;
class Image;
class ParticleSystem;
class TtfFontMetrics;

struct RenderStats {
    long frames = 0;
    long textTexturesCreated = 0;    // labels rendered to a texture (cache misses)
    long spriteTexturesCreated = 0;  // pictures uploaded
    long geometryCalls = 0;          // SDL_RenderGeometry calls in the last frame
    size_t cachedTexts = 0;
    size_t cachedSprites = 0;
};

class SceneRenderer {
public:
    // fonts may be null: texts are then not drawn. Both must outlive the renderer.
    SceneRenderer(SDL_Renderer* renderer, const TtfFontMetrics* fonts);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void SetViewport(const CanvasViewport& viewport) { viewport_ = viewport; }
    const CanvasViewport& viewport() const { return viewport_; }
    // Clears the output (letterbox colour) and draws the scene; the caller presents.
    void Render(const Scene& scene);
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
    struct TextEntry {
        std::weak_ptr<const void> owner;
        TextKey key;
        TexturePtr texture;  // null for a text that draws nothing
        int width = 0, height = 0;
        long lastUsed = 0;
    };
    struct SpriteEntry {
        std::weak_ptr<const void> sprite;
        TexturePtr texture;
        int width = 0, height = 0;
        long lastUsed = 0;
    };
    struct Clip {
        int x, y, w, h;
    };

    void DrawObject(const Object& object, float alpha, Clip clip);
    void DrawImage(const Image& image, float alpha);
    void DrawText(const Text& text, float alpha);
    void DrawParticles(const ParticleSystem& particles, float alpha);
    void DrawRoundedFast(const Image& image, const Rect& r, SDL_Color col);
    void DrawRoundedGeometry(const Image& image, const Rect& r, SDL_Color col);
    SDL_Texture* CornerTexture(int radius);
    void FastQuad(SDL_Texture* texture, const Affine& m, Vec2 lo, Vec2 hi, SDL_FPoint uvMin, SDL_FPoint uvMax,
                  Vec2 texSize, SDL_Color col);
    void Submit(SDL_Texture* texture, const std::vector<SDL_Vertex>& vertices, const std::vector<int>& indices);
    SpriteEntry* SpriteTexture(const std::shared_ptr<class Sprite>& sprite);
    SDL_Texture* DotTexture();
    TextEntry* TextTexture(const Text& text);
    TexturePtr BuildTextTexture(const Text& text, const TextKey& key, int& width, int& height);
    void Evict();
    SDL_FPoint ToOutput(Vec2 world) const;
    void ApplyClip(const Clip& clip);

    SDL_Renderer* renderer_;
    const TtfFontMetrics* fonts_;
    CanvasViewport viewport_;
    RenderStats stats_;
    std::unordered_map<const Text*, TextEntry> texts_;
    std::unordered_map<std::uint64_t, SpriteEntry> sprites_;
    TexturePtr dot_;
    std::unordered_map<int, TexturePtr> corners_;  // quarter-disc coverage by radius in pixels
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

}  // namespace Tessary
