#pragma once
// The game's window: resizable, portrait (540 x 960 by default), HiDPI aware, drawn by an
// accelerated renderer with vsync where there is one (software otherwise). The reference canvas
// is fitted into it with letterboxing.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/sdl/canvas_viewport.h"
#include "platform/sdl/sdl_handles.h"

namespace Tessary {

class GameWindow {
public:
    struct Options {
        std::string title = "Glyphfall";
        int width = 540, height = 960;  // window points
        bool vsync = true;
        bool software = false;          // force the software renderer
    };

    // Null, with an error logged, when no window can be made. Needs SDL video (SdlSystem).
    static std::unique_ptr<GameWindow> Create(const Options& options);

    SDL_Window* window() const { return window_.get(); }
    SDL_Renderer* renderer() const { return renderer_.get(); }
    // The canvas placement in the renderer's output pixels, for the current window size.
    CanvasViewport Viewport() const;
    // A point in window coordinates (mouse events) in canvas screen coordinates.
    Vec2 WindowToCanvas(Vec2 windowPoint) const;
    void Present() { SDL_RenderPresent(renderer_.get()); }
    // Writes what has been drawn since the last Present as a PNG; false, with an error, on failure.
    bool SaveScreenshot(const std::filesystem::path& file) const;
    const std::string& rendererName() const { return rendererName_; }

private:
    WindowPtr window_;
    RendererPtr renderer_;
    std::string rendererName_;
};

}  // namespace Tessary
