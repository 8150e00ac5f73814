#pragma once
// The pixel size of a PNG or JPEG file from its header, without decoding it: layout needs a
// picture's shape before the renderer has loaded it (and in runs without a renderer).

#include <filesystem>
#include <optional>

namespace Tessary {

struct PictureSize {
    int width = 0;
    int height = 0;
};

// None when the file cannot be read or is not a PNG or JPEG with a size in its header.
std::optional<PictureSize> PictureSizeOf(const std::filesystem::path& path);

}  // namespace Tessary
