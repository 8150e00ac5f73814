#pragma once
// A picture that images show: a file in the assets (loaded by the renderer) or pixels in
// memory (a downloaded picture). Sprites are shared; the renderer caches one texture per sprite.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/math.h"

namespace Tessary {

struct PixelBuffer {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, rows from the top
};

struct SpriteBorder {
    float left = 0, bottom = 0, right = 0, top = 0;  // slice borders in source pixels
};

class Sprite {
public:
    static std::shared_ptr<Sprite> FromFile(std::string path, SpriteBorder border = {});
    static std::shared_ptr<Sprite> FromPixels(std::shared_ptr<const PixelBuffer> pixels, std::string name = {});

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    const std::shared_ptr<const PixelBuffer>& pixels() const { return pixels_; }
    SpriteBorder border;
    std::uint64_t id() const { return id_; }
    // Pixel size when known (in-memory pixels, or once the renderer has loaded the file).
    Vec2 size() const { return size_; }
    void SetKnownSize(Vec2 s) { size_ = s; }

private:
    std::string path_, name_;
    std::shared_ptr<const PixelBuffer> pixels_;
    std::uint64_t id_ = 0;
    Vec2 size_{0, 0};
};

using SpritePtr = std::shared_ptr<Sprite>;

}  // namespace Tessary
