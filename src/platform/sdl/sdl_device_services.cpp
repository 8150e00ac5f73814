/*
 * Mirrors clipboard text into the system clipboard once SDL's video is up, and otherwise relies on
 * the copy the base class keeps.
 */
#include "platform/sdl/sdl_device_services.h"

#include <SDL.h>

#include "platform/base/log.h"

namespace Tessary {

void SdlDeviceServices::SetClipboardText(const std::string& text) {
    DesktopDeviceServices::SetClipboardText(text);
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) != 0)
        Log::Warning("[Device] The system clipboard refused the text: {}", SDL_GetError());
}

std::string SdlDeviceServices::GetClipboardText() const {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return DesktopDeviceServices::GetClipboardText();
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    // SDL hands over an allocated copy, which is freed once the string holds its own.
    SDL_free(text);
    return out;
}

}  // namespace Tessary
