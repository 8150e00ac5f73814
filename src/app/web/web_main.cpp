// The game in a browser page: the same setup as the desktop window, driven by the page's
// animation frames instead of a loop of our own. The page (web/shell.html) mounts the save
// folder (IndexedDB) before this runs and passes the game's addresses and language as
// arguments; see web/README.md.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "app/app.h"
#include "app/automation.h"
#include "app/command_line.h"
#include "app/game_probe.h"
#include "app/game_scene.h"
#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/engine.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/sdl/audio_manager.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/game_window.h"
#include "platform/sdl/image_decoder.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/ttf_font_metrics.h"
#include "platform/web/web_device_services.h"

namespace Tessary::Glyphfall {
namespace {

// clang-format off
EM_JS(void, glyphfall_sync_saves, (), {
    if (Module.glyphfallSync) Module.glyphfallSync();
});
EM_JS(void, glyphfall_started, (), {
    if (Module.glyphfallStarted) Module.glyphfallStarted();
});
EM_JS(void, glyphfall_first_frame, (), {
    if (Module.glyphfallFirstFrame) Module.glyphfallFirstFrame();
});
// clang-format on

// Everything the frame callback needs; it lives until the page goes.
struct WebGame {
    explicit WebGame(CommandLine cl) : app(std::move(cl)) {}
    App app;
    std::unique_ptr<SdlSystem> sdl;
    std::unique_ptr<TtfFontMetrics> fonts;
    std::unique_ptr<GameWindow> window;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<EventPump> pump;
    double last = 0;
    double sinceSync = 0;
    long frames = 0;
    std::string probeAnswer;
};

std::unique_ptr<WebGame> game;

constexpr double kSyncSeconds = 1.0;  // saves reach IndexedDB at least this often

void Frame() {
    WebGame& g = *game;
    const double now = emscripten_get_now() / 1000.0;
    const float dt = std::min(static_cast<float>(now - g.last), App::kMaxFrameTime);
    g.last = now;
    g.pump->PollAll();
    Engine::Step(dt);
    g.pump->SyncTextInput();
    g.renderer->SetViewport(g.window->Viewport());
    if (g.renderer->Render(Scene::Current(), false)) g.window->Present();
    if (++g.frames == 1) glyphfall_first_frame();
    g.sinceSync += dt;
    if (g.sinceSync >= kSyncSeconds) {
        g.sinceSync = 0;
        glyphfall_sync_saves();
    }
}

// A hidden page is the game paused (it saves); the saves go to IndexedDB at once, since a hidden
// tab may be closed without another word.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    Application::SetPaused(e->hidden != 0);
    if (e->hidden) glyphfall_sync_saves();
    if (game) game->last = emscripten_get_now() / 1000.0;
    return EM_TRUE;
}

}  // namespace
}  // namespace Tessary::Glyphfall

using namespace Tessary;
using namespace Tessary::Glyphfall;

extern "C" {

// The page's size changed (rotation, the address bar): the canvas follows it in CSS pixels; SDL
// scales its drawing buffer by the device pixel ratio.
EMSCRIPTEN_KEEPALIVE void glyphfall_resize(int width, int height) {
    if (game && game->window && width > 0 && height > 0) SDL_SetWindowSize(game->window->window(), width, height);
}

// The browser's back button (the page's history): the game's back key.
EMSCRIPTEN_KEEPALIVE void glyphfall_back() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_AC_BACK;
    e.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
}

// For the browser tests: "state" (the automation state object), "drag WORD" (the drag that
// spells a level word, in CSS pixels of the page), "words" (the level words left), and
// "run LINES" (automation commands, run at once; the answer is the last command's JSON line).
EMSCRIPTEN_KEEPALIVE const char* glyphfall_probe(const char* question) {
    if (!game) return "null";
    const std::string q = question ? question : "";
    auto hooks = MakeGameHooks(nullptr);
    std::string& out = game->probeAnswer;
    if (q == "state") {
        out = hooks.state ? hooks.state() : "null";
    } else if (q.starts_with("drag ")) {
        const auto drag = hooks.wordDrag ? hooks.wordDrag(q.substr(5)) : std::nullopt;
        out = "null";
        if (drag) {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(game->window->window(), &ww, &wh);
            const CanvasViewport v = game->window->Viewport();
            const float sx = v.outputWidth > 0 ? static_cast<float>(ww) / v.outputWidth : 1;
            const float sy = v.outputHeight > 0 ? static_cast<float>(wh) / v.outputHeight : 1;
            const Vec2 a = v.CanvasToOutput(drag->first), b = v.CanvasToOutput(drag->second);
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, "[%.1f,%.1f,%.1f,%.1f]", a.x * sx, a.y * sy, b.x * sx, b.y * sy);
            out = buffer;
        }
    } else if (q.starts_with("run ")) {
        std::string error;
        const auto commands = AutomationScript::Parse(q.substr(4), error);
        if (!commands) {
            out = "{\"ok\":false,\"error\":";
            JsonWriter::AppendEscaped(out, error);
            out += "}";
        } else {
            std::ostringstream lines;
            AutomationScript script(std::move(hooks), lines);
            script.Run(*commands);
            std::string text = lines.str();
            while (!text.empty() && text.back() == '\n') text.pop_back();
            out = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
            if (out.empty()) out = "null";
        }
    } else if (q == "words") {
        out = "[";
        if (hooks.remainingWords)
            for (const auto& w : hooks.remainingWords()) {
                if (out.size() > 1) out += ',';
                JsonWriter::AppendEscaped(out, w);
            }
        out += "]";
    } else {
        out = "null";
    }
    return out.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    // The page preloads the assets at /assets and mounts the save folder at /data.
    setenv("GLYPHFALL_ASSETS", "/assets", 0);
    CommandLine cl;
    int exitCode = 0;
    if (!ParseCommandLine(argc, argv, cl, exitCode)) return exitCode;
    if (cl.dataDir.empty()) cl.dataDir = "/data";
    if (std::string error; !Application::LocateAssets(error)) {
        std::fprintf(stderr, "glyphfall: %s\n", error.c_str());
        return 1;
    }
    game = std::make_unique<WebGame>(std::move(cl));
    WebGame& g = *game;
    g.sdl = std::make_unique<SdlSystem>(false);
    if (!g.sdl->videoReady()) {
        std::fprintf(stderr, "glyphfall: no video in this browser (%s)\n", g.sdl->error().c_str());
        return 1;
    }
    if (!g.app.Setup()) return 1;
    Sdl::ImageDecoder::Install();
    // The browser lets sound start only after a tap; the page resumes the audio context then.
    AudioManager::Instance().OpenDevice();
    g.fonts = std::make_unique<TtfFontMetrics>(Application::assetsPath() / "fonts");
    FontMetrics::Install(g.fonts.get());
    DeviceServices::Install(std::make_unique<WebDeviceServices>());
    LocalNotifications::Install(std::make_unique<WebNotifications>());
    TtfFontMetrics* fonts = g.fonts.get();
    Application::SetScreenCapture([fonts](const std::filesystem::path& file) { return WriteScreenCapture(file, fonts); });

    GameWindow::Options options;
    const double cssWidth = EM_ASM_DOUBLE({ return window.innerWidth; });
    const double cssHeight = EM_ASM_DOUBLE({ return window.innerHeight; });
    options.width = std::max(1, static_cast<int>(cssWidth));
    options.height = std::max(1, static_cast<int>(cssHeight));
    g.window = GameWindow::Create(options);
    if (!g.window) {
        std::fprintf(stderr, "glyphfall: cannot make the canvas's renderer (%s)\n", SDL_GetError());
        return 1;
    }
    g.renderer = std::make_unique<SceneRenderer>(g.window->renderer(), fonts);
    GameWindow* w = g.window.get();
    g.pump = std::make_unique<EventPump>([w](Vec2 p) { return w->WindowToCanvas(p); },
                                         [w] {
                                             int width = 0, height = 0;
                                             SDL_GetWindowSize(w->window(), &width, &height);
                                             return Vec2{static_cast<float>(width), static_cast<float>(height)};
                                         });
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, &OnVisibility);
    SceneManager::LoadSceneNow(kLoadingSceneName);
    g.last = emscripten_get_now() / 1000.0;
    glyphfall_started();
    emscripten_set_main_loop(&Frame, 0, EM_FALSE);
    return 0;
}
