/*
 * Finds the pixel size of a JPEG or PNG by reading header fields. The byte overload picks a parser
 * from the leading signature, and the file overload feeds it a prefix of the file, then a longer
 * one if needed. Both parsers pass their numbers through Checked, so a returned size has both
 * sides above zero.
 */
#include "platform/picture_size.h"

#include <fstream>
#include <string>

namespace Tessary {
namespace {

std::optional<PictureSize> Checked(int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    return PictureSize{width, height};
}

std::optional<PictureSize> JpegSize(std::string_view bytes) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Starts behind the two-byte start marker, which the caller has already matched.
    size_t i = 2;
    while (i + 4 <= bytes.size()) {
        if (at(i) != 0xFF) return std::nullopt;
        const unsigned char marker = at(i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // These markers carry no length field, so only their own two bytes are skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const size_t length = (static_cast<size_t>(at(i + 2)) << 8) | at(i + 3);
        // C4, C8 and CC lie inside the frame range but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > bytes.size()) return std::nullopt;
            // Height is stored before width.
            return Checked((at(i + 7) << 8) | at(i + 8), (at(i + 5) << 8) | at(i + 6));
        }
        if (length < 2) return std::nullopt;
        // The length counts its own two bytes but not the marker: a length of 16 at offset 2 leads
        // to offset 20.
        i += 2 + length;
    }
    return std::nullopt;
}

std::optional<PictureSize> PngSize(std::string_view bytes) {
    // Signature, then the IHDR chunk: length, "IHDR", width and height big-endian.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    const auto be32 = [&](size_t i) {
        int v = 0;
        // A side with its top bit set comes out negative, which Checked refuses.
        for (size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[i + k]);
        return v;
    };
    return Checked(be32(16), be32(20));
}

}  // namespace

std::optional<PictureSize> PictureSizeOf(std::string_view bytes) {
    if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8)
        return JpegSize(bytes);
    if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return PngSize(bytes);
    return std::nullopt;
}

std::optional<PictureSize> PictureSizeOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Headers come first: the first 64 KiB nearly always hold them; large metadata blocks
    // before the frame are read through, up to a bound.
    for (size_t limit : {size_t{64} << 10, size_t{16} << 20}) {
        in.clear();
        in.seekg(0);
        std::string bytes(limit, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(limit));
        const auto got = static_cast<size_t>(in.gcount());
        bytes.resize(got);
        if (auto size = PictureSizeOf(std::string_view(bytes))) return size;
        // A short read means the whole file was seen; a longer prefix would add nothing.
        if (got < limit) break;
    }
    return std::nullopt;
}

}  // namespace Tessary
