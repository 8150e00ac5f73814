#pragma once
// The pixel size of a JPEG or PNG from its header, without decoding it: layout needs a
// picture's shape before the renderer has loaded it (and in runs without a renderer).
//
//   PictureSizeOf(bytes)   from the first start-of-frame segment (JPEG) or the IHDR chunk (PNG)
//   PictureSizeOf(path)    the same for a file (only its first bytes are read as needed)

#include <filesystem>
#include <optional>
#include <string_view>

namespace Tessary {

struct PictureSize {
    int width = 0;
    int height = 0;
};

std::optional<PictureSize> PictureSizeOf(std::string_view bytes);
std::optional<PictureSize> PictureSizeOf(const std::filesystem::path& path);

}  // namespace Tessary
