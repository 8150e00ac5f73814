/*
 * Draws a scene into a surface in memory and lets the caller read, compare or save the pixels. The
 * constructor builds a chain of surface, software renderer and scene renderer, each needing the
 * one before. Render fills the surface, and the reading methods look straight at its memory, so
 * they show the last finished frame. WriteScreenCapture uses a temporary renderer for one picture
 * and puts it in place by renaming.
 */
#include "platform/sdl/offscreen_renderer.h"

#include <SDL_image.h>

#include <cstring>

#include "platform/engine/canvas.h"
#include "platform/base/log.h"
#include "platform/engine/scene.h"

namespace Tessary {

// A failure returns early and leaves the later members null. Check ok() before sceneRenderer(),
// which dereferences scene_.
OffscreenRenderer::OffscreenRenderer(int width, int height, const TtfFontMetrics* fonts) {
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface_) {
        Log::Error("[Renderer] Cannot make a {}x{} frame: {}", width, height, SDL_GetError());
        return;
    }
    renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    if (!renderer_) {
        Log::Error("[Renderer] No software renderer: {}", SDL_GetError());
        return;
    }
    scene_ = std::make_unique<SceneRenderer>(renderer_.get(), fonts);
    scene_->SetViewport(CanvasViewport::Fit(width, height));
    scene_->SetSoftwareTarget(surface_.get());
}

bool OffscreenRenderer::Render() { return Render(Scene::Current()); }

bool OffscreenRenderer::Render(const Scene& scene) {
    if (!ok()) return false;
    if (!scene_->Render(scene)) return false;  // held: the surface keeps the last frame
    // SDL queues drawing commands; presenting runs them, so the surface holds the whole frame
    // before anyone reads it.
    SDL_RenderPresent(renderer_.get());
    return true;
}

OffscreenRenderer::Rgba OffscreenRenderer::PixelAt(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {};
    // Rows are pitch bytes apart, which may be more than width * 4.
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + static_cast<size_t>(x) * 4, 4);
    Rgba out;
    SDL_GetRGBA(value, surface_->format, &out.r, &out.g, &out.b, &out.a);
    return out;
}

PixelBuffer OffscreenRenderer::ReadPixels() const {
    PixelBuffer buffer;
    if (!surface_) return buffer;
    buffer.width = surface_->w;
    buffer.height = surface_->h;
    buffer.rgba.resize(static_cast<size_t>(buffer.width) * buffer.height * 4);
    // Copied row by row, so any padding at the end of a surface row stays out of the tightly
    // packed buffer.
    for (int y = 0; y < buffer.height; ++y)
        std::memcpy(buffer.rgba.data() + static_cast<size_t>(y) * buffer.width * 4,
                    static_cast<const std::uint8_t*>(surface_->pixels) + static_cast<size_t>(y) * surface_->pitch,
                    static_cast<size_t>(buffer.width) * 4);
    return buffer;
}

bool OffscreenRenderer::SavePng(const std::filesystem::path& file) const {
    if (!surface_) return false;
    if (IMG_SavePNG(surface_.get(), file.string().c_str()) != 0) {
        Log::Error("[Renderer] Cannot write {}: {}", file.string(), IMG_GetError());
        return false;
    }
    return true;
}

bool WriteScreenCapture(const std::filesystem::path& file, const TtfFontMetrics* fonts) {
    OffscreenRenderer target(static_cast<int>(Canvas::kReferenceWidth), static_cast<int>(Canvas::kReferenceHeight), fonts);
    if (!target.ok()) return false;
    target.Render();
    // "frame.png" is first written as "frame.png.part" in the same folder, which keeps the rename
    // within one file system.
    std::filesystem::path partial = file;
    partial += ".part";
    std::error_code ec;
    if (!target.SavePng(partial)) {
        // Removal errors land in ec and are ignored: the capture has already failed, and there may
        // be no partial file to remove.
        std::filesystem::remove(partial, ec);
        return false;
    }
    std::filesystem::rename(partial, file, ec);
    if (ec) {
        Log::Error("[Renderer] Cannot put the capture at {}: {}", file.string(), ec.message());
        std::filesystem::remove(partial, ec);
        return false;
    }
    return true;
}

}  // namespace Tessary
