/*
 * Holds one process-wide decoder function behind a mutex, runs it on request and checks the
 * picture it hands back before passing it on.
 */
#include "platform/picture_decoder.h"

#include <mutex>

#include "platform/log.h"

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

}  // namespace

void PictureDecoder::Install(Function decoder) {
    std::lock_guard lock(State().mutex);
    State().decoder = std::move(decoder);
}

bool PictureDecoder::IsInstalled() {
    std::lock_guard lock(State().mutex);
    return static_cast<bool>(State().decoder);
}

std::shared_ptr<const PixelBuffer> PictureDecoder::Decode(std::span<const std::uint8_t> bytes) {
    // Copied under the lock but called outside it: the mutex is not recursive, so a decoder that
    // itself called Install or IsInstalled would deadlock if the lock were still held.
    Function decoder;
    {
        std::lock_guard lock(State().mutex);
        decoder = State().decoder;
    }
    if (!decoder) {
        Log::Error("[PictureDecoder] No picture decoder installed");
        return nullptr;
    }
    if (bytes.empty()) return nullptr;
    auto pixels = std::make_shared<PixelBuffer>();
    if (!decoder(bytes, *pixels)) return nullptr;
    // A decoder that claims success must hand back a consistent buffer.
    const auto expected = static_cast<size_t>(pixels->width) * static_cast<size_t>(pixels->height) * 4;
    // Four bytes a pixel, so a 2x3 picture must carry exactly 24. Zero or negative sides are
    // refused whatever the product came to.
    if (pixels->width <= 0 || pixels->height <= 0 || pixels->rgba.size() != expected) {
        Log::Error("[PictureDecoder] Decoder returned a malformed picture ({}x{}, {} bytes)", pixels->width,
                   pixels->height, pixels->rgba.size());
        return nullptr;
    }
    return pixels;
}

}  // namespace Tessary
