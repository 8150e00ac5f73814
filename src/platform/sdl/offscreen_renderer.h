#pragma once
// Renders the scene into a memory surface with SDL's software renderer: the headless game,
// screenshots, tests and automation. Needs no display.
//
//   OffscreenRenderer target(1080, 1920, &fonts);
//   target.Render();                 // the current scene
//   target.PixelAt(540, 960);        // RGBA of one output pixel
//   target.SavePng("frame.png");

#include <cstdint>
#include <filesystem>

#include "platform/base/math.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/engine/sprite.h"

namespace Tessary {

class OffscreenRenderer {
public:
    struct Rgba {
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        bool operator==(const Rgba&) const = default;
    };

    explicit OffscreenRenderer(int width = 1080, int height = 1920, const TtfFontMetrics* fonts = nullptr);
    bool ok() const { return renderer_ != nullptr; }

    // The current scene; false when the frame is held (see SceneRenderer::Render), the surface
    // then showing the last one.
    bool Render();
    bool Render(const Scene& scene);
    Rgba PixelAt(int x, int y) const;  // outside the surface: all zero
    PixelBuffer ReadPixels() const;
    bool SavePng(const std::filesystem::path& file) const;  // false, with an error, on failure

    SceneRenderer& sceneRenderer() { return *scene_; }
    SDL_Surface* surface() const { return surface_.get(); }

private:
    SurfacePtr surface_;
    RendererPtr renderer_;
    std::unique_ptr<SceneRenderer> scene_;
};

// The game's screen capture: the current scene at the reference canvas size, written next to
// `file` and renamed over it, so a full or read-only folder leaves no half-written picture.
bool WriteScreenCapture(const std::filesystem::path& file, const TtfFontMetrics* fonts);

}  // namespace Tessary
