/*
 * Checks how picture sizes are read from the first bytes of a PNG or JPEG, how they are held
 * against a configurable bound, and what happens when the codec runs out of memory. Small helpers
 * assemble the headers byte by byte, so no picture files are needed. The settings and the
 * installed codec are shared by the whole process, so the tests that change them put them back at
 * the end.
 */
#include "platform/engine/picture_decoder.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/base/settings.h"

namespace Tessary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that character literals and shifted values can be mixed without narrowing errors.
// Each value keeps its low 8 bits.
Bytes Of(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// The first argument is taken by value and extended, so constants such as kSoi can be passed
// without being changed.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// Most significant byte first, as PNG stores its numbers: 640 becomes 0, 0, 2, 128.
Bytes Be32(std::uint32_t v) { return Of({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)}); }

// The signature and IHDR chunk of a PNG of that size (the rest of the file is not read).
Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
    // Signature, chunk length and chunk name fill 16 bytes, so the width sits at offsets 16 to 19
    // and the height at 20 to 23. A cut to 20 bytes therefore keeps the width and loses the
    // height. The chunk length 13 is 4 + 4 + the 5 bytes at the end.
    return Cat(Cat(Cat(Of({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}), Be32(width)),
                   Be32(height)),
               Of({8, 6, 0, 0, 0}));
}

Bytes JpegFrame(int marker, int width, int height) {
    // JPEG stores height before width, the reverse of the parameter order. The length 17 counts
    // its own two bytes but not the marker: 2 + 1 + 4 + 1 + three components of 3 bytes.
    return Of({0xFF, marker, 0, 17, 8, height >> 8, height & 255, width >> 8, width & 255, 3, 1, 0x22, 0, 2, 0x11, 1, 3,
               0x11, 1});
}
const Bytes kJfif = Of({0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
const Bytes kSoi = Of({0xFF, 0xD8});
// The marker C4 lies among the frame markers C0 to CF but announces a table, so a reader that took
// that whole range for frames would find a wrong size here.
const Bytes kHuffman = Of({0xFF, 0xC4, 0, 5, 0, 1, 2});

TEST(PictureDecoder, TheSizeIsReadFromThePngOrJpegHeaderAlone) {
    using F = PictureDecoder::Format;
    struct Case {
        const char* what;
        Bytes bytes;
        bool known;
        F format = F::Png;
        int width = 0, height = 0;
    };
    // The sizes sit at the edges. 0x80000000 is one above PNG's largest dimension, and 65535 is
    // the most a 16-bit JPEG field holds. The overlong segment claims 65535 bytes with one byte
    // after its length. The 20000 square picture is still reported, because reading a size and
    // limiting it are separate steps.
    const Case cases[] = {
        {"png", PngHeader(640, 480), true, F::Png, 640, 480},
        {"png bomb", PngHeader(20000, 20000), true, F::Png, 20000, 20000},
        {"png cut in its header", Cut(PngHeader(640, 480), 20), false},
        {"png of no width", PngHeader(0, 480), false},
        {"png past its own limit", PngHeader(0x80000000u, 1), false},
        {"baseline jpeg", Cat(Cat(kSoi, kJfif), JpegFrame(0xC0, 1024, 640)), true, F::Jpeg, 1024, 640},
        {"progressive jpeg after a table", Cat(Cat(Cat(kSoi, kJfif), kHuffman), JpegFrame(0xC2, 300, 200)), true, F::Jpeg,
         300, 200},
        {"fill bytes before the frame", Cat(Cat(kSoi, Of({0xFF, 0xFF})), JpegFrame(0xC1, 65535, 65535)), true, F::Jpeg,
         65535, 65535},
        {"jpeg whose height comes later", Cat(kSoi, JpegFrame(0xC0, 100, 0)), false},
        {"jpeg with image data before a frame", Cat(Cat(kSoi, kJfif), Of({0xFF, 0xDA, 0, 2})), false},
        {"jpeg cut in its frame", Cat(kSoi, Of({0xFF, 0xC0, 0, 17, 8, 1})), false},
        {"jpeg segment running past the end", Cat(kSoi, Of({0xFF, 0xE1, 0xFF, 0xFF, 0})), false},
        {"gif", Of({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}), false},
        {"text", Of({'1', '*', '*', '*', 'w'}), false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto header = PictureDecoder::ReadSize(c.bytes);
        // A fatal check, so the fields below are not compared when the presence of a result is
        // already wrong.
        ASSERT_EQ(header.has_value(), c.known);
        if (!header) continue;
        EXPECT_EQ(header->format, c.format);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
    }
}

TEST(PictureDecoder, TheBoundIsASettingOf4096BothWays) {
    // Drops any override left in the shared settings, so the first checks see the default bound.
    Settings::Global().Clear();
    EXPECT_TRUE(PictureDecoder::WithinMaxSize({PictureDecoder::Format::Png, 4096, 4096}));
    EXPECT_FALSE(PictureDecoder::WithinMaxSize({PictureDecoder::Format::Png, 4097, 10}));
    EXPECT_FALSE(PictureDecoder::WithinMaxSize({PictureDecoder::Format::Jpeg, 10, 4097}));
    ASSERT_TRUE(Settings::Global().ApplyOverride("max_picture_width=8000"));
    // Only the width was raised, so the height stays at its limit of 4096.
    EXPECT_TRUE(PictureDecoder::WithinMaxSize({PictureDecoder::Format::Png, 8000, 4096}));
    Settings::Global().Clear();
}

TEST(PictureDecoder, RunningOutOfMemoryInTheCodecGivesNoPicture) {
    PictureDecoder::Install([](std::span<const std::uint8_t>, PixelBuffer&) -> bool { throw std::bad_alloc(); });
    Log::Capture capture;
    // A small valid header, so that decoding gets past the size checks and reaches the throwing
    // codec.
    const Bytes bytes = PngHeader(10, 10);
    EXPECT_EQ(PictureDecoder::Decode(bytes), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Out of memory decoding a picture"));
    // Takes the throwing codec out again, as it would otherwise stay installed for later tests in
    // the process.
    PictureDecoder::Install(nullptr);
}

}  // namespace
}  // namespace Tessary
