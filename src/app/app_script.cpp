// The automation side of the application: --script and --lang.

#include <SDL.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/app.h"
#include "app/automation.h"
#include "app/game_probe.h"
#include "app/game_scene.h"
#include "lang/language_manager.h"
#include "platform/device/application.h"
#include "platform/engine/canvas.h"
#include "platform/base/json.h"
#include "platform/storage/key_value_store.h"
#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/game_window.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/ttf_font_metrics.h"

namespace Tessary::Glyphfall {

// Empty text leaves the stored language untouched. Only "ar" selects Arabic; other text, such as
// "fa", stores Persian. The choice is saved under the language manager's own key in the default
// store.
void App::ApplyLanguageOption(const std::string& language) {
    if (language.empty()) return;
    const GameLanguage lang = language == "ar" ? GameLanguage::Arabic : GameLanguage::Persian;
    KeyValueStore::Default().Save(LanguageManager::kLanguageKey, lang);
}

// Exit codes: 2 for a script that does not parse, 1 when no window opens, otherwise what Run
// returns. Shutdown is called on each of these paths, so a new early return needs it too.
int App::RunScript(const TtfFontMetrics& fonts) {
    std::ifstream in(cl_.script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    int errorLine = 0;
    const auto commands = AutomationScript::Parse(text.str(), error, &errorLine);
    if (!commands) {
        // Nothing has run: the game's state is as it was.
        std::string quoted;
        JsonWriter::AppendEscaped(quoted, error);
        std::cout << "{\"line\":" << errorLine << ",\"ok\":false,\"error\":" << quoted << "}" << std::endl;
        Shutdown();
        return 2;
    }

    // Locals are destroyed in reverse order: the pump goes first, then the renderer, then the
    // window that both of them use. Keep this order of declaration.
    std::unique_ptr<GameWindow> window;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<EventPump> pump;
    if (!cl_.headless) {
        window = GameWindow::Create({});
        if (!window) {
            std::fprintf(stderr, "glyphfall: cannot open a window (%s); run the script with --headless\n", SDL_GetError());
            Shutdown();
            return 1;
        }
        renderer = std::make_unique<SceneRenderer>(window->renderer(), &fonts);
        GameWindow* w = window.get();
        pump = std::make_unique<EventPump>([w](Vec2 p) { return w->WindowToCanvas(p); },
                                           [w] {
                                               int width = 0, height = 0;
                                               SDL_GetWindowSize(w->window(), &width, &height);
                                               return Vec2{static_cast<float>(width), static_cast<float>(height)};
                                           });
    }

    // Each call draws into a new target of the reference canvas size, so the size of the window
    // does not affect the picture. A failed render or a failed write gives false, which fails the
    // command.
    auto screenshot = [&](const std::string& path) {
        OffscreenRenderer target(static_cast<int>(Canvas::kReferenceWidth), static_cast<int>(Canvas::kReferenceHeight),
                                 &fonts);
        target.Render();
        return target.ok() && target.SavePng(path);
    };
    AutomationHooks hooks = MakeGameHooks(screenshot);
    if (window) {
        // Set only with a window; headless runs leave the hook empty and Frames skips it. Events
        // are read before the viewport is set, so a resize among them counts for this frame's
        // drawing.
        hooks.afterFrame = [&] {
            pump->PollAll();
            renderer->SetViewport(window->Viewport());
            if (renderer->Render(Scene::Current())) window->Present();
        };
    }

    // The first scene is loaded before any command runs, since commands such as press search the
    // current scene.
    SceneManager::LoadSceneNow(kLoadingSceneName);
    AutomationScript script(std::move(hooks), std::cout);
    const int code = script.Run(*commands);
    Shutdown();
    return code;
}

}  // namespace Tessary::Glyphfall
