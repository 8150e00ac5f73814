#include "platform/sdl/sdl_system.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <cstring>

#include "platform/device/application.h"
#include "platform/base/log.h"

namespace Tessary {

SdlSystem::SdlSystem(bool headless) {
    if (headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    // Touch and mouse stay apart: touches arrive as finger events only.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
#if defined(__linux__) && !defined(__ANDROID__)
    // The desktop matches the window to its menu entry and icon by this class (X11) or app id
    // (Wayland), which must be the desktop entry's name. A value the player set is kept.
    setenv("SDL_VIDEO_X11_WMCLASS", Application::kIdentifier, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", Application::kIdentifier, 0);
    // Probing for a desktop with none running only prints noise from the display libraries.
    if (!headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
        error_ = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER);
    } else
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0) {
        video_ = true;
        const char* driver = SDL_GetCurrentVideoDriver();
        invisible_ = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
        if (invisible_ && !headless) error_ = std::string("only SDL's '") + driver + "' video driver is available";
    } else {
        error_ = SDL_GetError();
    }
    ttf_ = TTF_Init() == 0;
    if (!ttf_) Log::Error("[SDL] Fonts unavailable: {}", TTF_GetError());
    image_ = (IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & IMG_INIT_PNG) != 0;
    if (!image_) Log::Warning("[SDL] PNG pictures unavailable: {}", IMG_GetError());
}

SdlSystem::~SdlSystem() {
    if (image_) IMG_Quit();
    if (ttf_) TTF_Quit();
    SDL_Quit();
}

}  // namespace Tessary
