/*
 * Keeps one process-wide decode function behind a mutex and runs it on picture bytes, checking the
 * buffer it fills. Apart from that function, it reads PNG and JPEG sizes straight from the header
 * bytes and compares them with limits taken from the settings. Decode does not consult those
 * limits itself; that is left to the installed function.
 */
#include "platform/engine/picture_decoder.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "platform/base/log.h"
#include "platform/base/settings.h"

namespace Tessary {

namespace {

struct DecoderState {
    std::mutex mutex;
    PictureDecoder::Function decoder;
};

DecoderState& State() {
    static DecoderState state;
    return state;
}

// The caller must have checked that at + 3 is inside the span. Bytes 00 00 01 00 give 256.
std::uint32_t BigEndian32(std::span<const std::uint8_t> b, size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}

unsigned BigEndian16(std::span<const std::uint8_t> b, size_t at) { return (unsigned{b[at]} << 8) | unsigned{b[at + 1]}; }

std::optional<PictureDecoder::Header> PngSize(std::span<const std::uint8_t> b) {
    // Signature, then the first chunk, which must be IHDR: length 13, width, height.
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the signature (8), chunk length (4), chunk type (4), width (4) and height
    // (4), so the reads below stay in range.
    if (b.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), b.begin())) return std::nullopt;
    if (BigEndian32(b, 8) != 13 || b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
    const std::uint32_t width = BigEndian32(b, 16);
    const std::uint32_t height = BigEndian32(b, 20);
    // PNG itself caps both at 2^31 - 1.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return std::nullopt;
    return PictureDecoder::Header{PictureDecoder::Format::Png, static_cast<int>(width), static_cast<int>(height)};
}

// Walks the marker segments after the two-byte start marker until a frame header gives the size.
// With FF E0 00 10 at offset 2, the length is 16 and the next marker is looked for at 2 + 2 + 16 =
// 20.
std::optional<PictureDecoder::Header> JpegSize(std::span<const std::uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        // Steps one byte, not two, because the second FF may itself begin the real marker.
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length follows
            at += 2;
            continue;
        }
        // The image data (or its end) before any frame header: no size to read.
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;
        const unsigned length = BigEndian16(b, at + 2);
        // The length counts its own two bytes, so a smaller value cannot be valid.
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie within the frame range but are not frame headers: Huffman tables, a
        // reserved code and arithmetic coding conditioning.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Height sits at offset 5 and width at 7, after marker (2), length (2) and precision
            // (1), so nine bytes must be present.
            if (length < 7 || at + 9 > b.size()) return std::nullopt;
            const unsigned height = BigEndian16(b, at + 5);
            const unsigned width = BigEndian16(b, at + 7);
            // A height of 0 is left to a later marker, which the codecs refuse anyway.
            if (width == 0 || height == 0) return std::nullopt;
            return PictureDecoder::Header{PictureDecoder::Format::Jpeg, static_cast<int>(width), static_cast<int>(height)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

void PictureDecoder::Install(Function decoder) {
    std::lock_guard lock(State().mutex);
    State().decoder = std::move(decoder);
}

bool PictureDecoder::IsInstalled() {
    std::lock_guard lock(State().mutex);
    return static_cast<bool>(State().decoder);
}

std::optional<PictureDecoder::Header> PictureDecoder::ReadSize(std::span<const std::uint8_t> bytes) {
    if (auto png = PngSize(bytes)) return png;
    return JpegSize(bytes);
}

PictureDecoder::Size PictureDecoder::MaxSize() {
    const Settings& s = Settings::Global();
    // A setting of zero or less becomes 1, so the limit is always a positive size.
    return {std::max(1, s.GetInt(kMaxWidthSetting, kDefaultMaxSide)), std::max(1, s.GetInt(kMaxHeightSetting, kDefaultMaxSide))};
}

bool PictureDecoder::WithinMaxSize(const Header& header) {
    const Size max = MaxSize();
    // Each side is checked on its own, not the area: with the defaults 5000x10 is refused, while
    // 4096x4096 passes and takes 64 MiB of pixels.
    return header.width <= max.width && header.height <= max.height;
}

std::shared_ptr<const PixelBuffer> PictureDecoder::Decode(std::span<const std::uint8_t> bytes) {
    Function decoder;
    {
        // The function is copied under the lock and called outside it, so a long decode does not
        // block other threads, and an Install meanwhile leaves this call on its own copy.
        std::lock_guard lock(State().mutex);
        decoder = State().decoder;
    }
    if (!decoder) {
        Log::Error("[PictureDecoder] No picture decoder installed");
        return nullptr;
    }
    if (bytes.empty()) return nullptr;
    std::shared_ptr<PixelBuffer> pixels;
    try {
        pixels = std::make_shared<PixelBuffer>();
        // The try block covers allocations made inside the decoder too; a half-filled buffer is
        // released with `pixels`.
        if (!decoder(bytes, *pixels)) return nullptr;
    } catch (const std::bad_alloc&) {
        Log::Error("[PictureDecoder] Out of memory decoding a picture of {} bytes; treated as not a picture", bytes.size());
        return nullptr;
    }
    // A decoder that claims success must hand back a consistent buffer.
    const auto expected = static_cast<size_t>(pixels->width) * static_cast<size_t>(pixels->height) * 4;
    // Rows are packed without padding, so a 2x3 picture must have exactly 24 bytes.
    if (pixels->width <= 0 || pixels->height <= 0 || pixels->rgba.size() != expected) {
        Log::Error("[PictureDecoder] Decoder returned a malformed picture ({}x{}, {} bytes)", pixels->width,
                   pixels->height, pixels->rgba.size());
        return nullptr;
    }
    return pixels;
}

}  // namespace Tessary
