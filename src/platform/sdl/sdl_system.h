#pragma once
// SDL, SDL_ttf and SDL_image set up for the life of this object (one at a time).
//
// Headless uses SDL's dummy video and audio drivers, so nothing needs a display or a sound
// card. A windowed start without a display reports it in `error` instead of failing later.

#include <string>

namespace Tessary {

class SdlSystem {
public:
    explicit SdlSystem(bool headless);
    ~SdlSystem();
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

    bool videoReady() const { return video_; }
    bool fontsReady() const { return ttf_; }
    // True when video works but only through a driver that shows nothing (dummy, offscreen).
    bool videoIsInvisible() const { return invisible_; }
    const std::string& error() const { return error_; }

private:
    bool video_ = false, ttf_ = false, image_ = false, invisible_ = false;
    std::string error_;
};

}  // namespace Tessary
