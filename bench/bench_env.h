#pragma once
// What every rendering benchmark shares: SDL started once for the whole run (a desktop or Xvfb
// gives a real video driver; without one, the dummy driver) and the game's fonts.

#include <cstdlib>
#include <memory>

#include "platform/device/application.h"
#include "platform/base/log.h"
#include "platform/sdl/sdl_mixer.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/ttf_font_metrics.h"

namespace Tessary::Bench {

struct SdlEnvironment {
    SdlEnvironment() {
        Log::SetQuiet(true);
        Sdl::SdlMixer::Install();
        sdl = std::make_unique<SdlSystem>(!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"));
        fonts = std::make_unique<TtfFontMetrics>(Application::assetsPath() / "fonts");
        FontMetrics::Install(fonts.get());
    }
    std::unique_ptr<SdlSystem> sdl;
    std::unique_ptr<TtfFontMetrics> fonts;
};

inline SdlEnvironment& Env() {
    static SdlEnvironment env;
    return env;
}

}  // namespace Tessary::Bench
