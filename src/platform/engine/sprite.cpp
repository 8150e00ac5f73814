/*
 * Builds sprites from a path or from memory and gives each its own id. The counter is atomic, so
 * concurrent creation yields no duplicates; it starts at 1, leaving 0 for a Sprite made without
 * these factories.
 */
#include "platform/engine/sprite.h"

#include <atomic>

namespace Tessary {
namespace {
std::uint64_t NextId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}
}  // namespace

std::shared_ptr<Sprite> Sprite::FromFile(std::string path, SpriteBorder border) {
    auto s = std::make_shared<Sprite>();
    s->name_ = path;
    s->path_ = std::move(path);
    s->border = border;
    s->id_ = NextId();
    return s;
}

std::shared_ptr<Sprite> Sprite::FromPixels(std::shared_ptr<const PixelBuffer> pixels, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name_ = std::move(name);
    // Must run before pixels is moved from; null pixels leave the size at zero.
    if (pixels) s->size_ = {static_cast<float>(pixels->width), static_cast<float>(pixels->height)};
    s->pixels_ = std::move(pixels);
    s->id_ = NextId();
    return s;
}

}  // namespace Tessary
