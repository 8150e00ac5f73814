/*
 * Opens the window with its renderer and converts between window points, output pixels and canvas
 * coordinates. Create makes the window first, since the renderer belongs to it, and returns null
 * if either is missing in the end. Viewport asks for the output size on each call, so a resize
 * needs no notification, and WindowToCanvas builds on it.
 */
#include "platform/sdl/game_window.h"

#include <SDL_image.h>

#include "platform/base/log.h"

namespace Tessary {

std::unique_ptr<GameWindow> GameWindow::Create(const Options& options) {
    auto w = std::make_unique<GameWindow>();
    w->window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      options.width, options.height,
                                      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!w->window_) {
        Log::Error("[Window] Cannot open a window: {}", SDL_GetError());
        return nullptr;
    }
    // Half the default size each way, which keeps the 9:16 shape.
    SDL_SetWindowMinimumSize(w->window_.get(), 270, 480);
    Uint32 flags = options.software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    w->renderer_.reset(SDL_CreateRenderer(w->window_.get(), -1, flags));
    // Second try, only if the first was for an accelerated renderer; it asks for no vsync.
    if (!w->renderer_ && !options.software) {
        Log::Warning("[Window] No accelerated renderer ({}); drawing in software", SDL_GetError());
        w->renderer_.reset(SDL_CreateRenderer(w->window_.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!w->renderer_) {
        Log::Error("[Window] Cannot draw into the window: {}", SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(w->renderer_.get(), &info) == 0 && info.name) w->rendererName_ = info.name;
    Log::Info("[Window] {}x{} window, renderer '{}'", options.width, options.height, w->rendererName_);
    return w;
}

CanvasViewport GameWindow::Viewport() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    return CanvasViewport::Fit(w, h);
}

// Goes from points to pixels, then to the canvas: with 540 points across and 1080 output pixels,
// sx is 2, so point 100 becomes pixel 200 before OutputToCanvas removes the letterbox offset and
// scale. A zero window size falls back to a factor of 1.
Vec2 GameWindow::WindowToCanvas(Vec2 windowPoint) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    const CanvasViewport v = Viewport();
    // HiDPI: the output has more pixels than the window has points.
    const float sx = ww > 0 ? static_cast<float>(v.outputWidth) / ww : 1;
    const float sy = wh > 0 ? static_cast<float>(v.outputHeight) / wh : 1;
    return v.OutputToCanvas({windowPoint.x * sx, windowPoint.y * sy});
}

bool GameWindow::SaveScreenshot(const std::filesystem::path& file) const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    SurfacePtr shot(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    // Must run before Present: SDL gives no promise about the back buffer's contents afterwards.
    if (!shot || SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) != 0) {
        Log::Error("[Window] Cannot read the frame: {}", SDL_GetError());
        return false;
    }
    if (IMG_SavePNG(shot.get(), file.string().c_str()) != 0) {
        Log::Error("[Window] Cannot write {}: {}", file.string(), IMG_GetError());
        return false;
    }
    return true;
}

}  // namespace Tessary
