#include "platform/engine/picture_size.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/engine/picture_decoder.h"

namespace Tessary {

std::optional<PictureSize> PictureSizeOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Headers come first: the first 64 KiB nearly always hold them; large metadata blocks
    // before a JPEG's frame are read through, up to a bound.
    for (size_t limit : {size_t{64} << 10, size_t{16} << 20}) {
        in.clear();
        in.seekg(0);
        std::vector<std::uint8_t> bytes(limit);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
        const auto got = static_cast<size_t>(in.gcount());
        bytes.resize(got);
        if (const auto header = PictureDecoder::ReadSize(bytes)) return PictureSize{header->width, header->height};
        if (got < limit) break;
    }
    return std::nullopt;
}

}  // namespace Tessary
