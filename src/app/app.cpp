/*
 * Starts the game, runs it in one of three ways and takes it down again. Run finds the assets,
 * starts SDL, lets Setup claim the data folder and open settings and stores, installs the picture
 * codec, sound, fonts and device services, and then hands over to RunScript, RunHeadless or
 * RunWindow. The two loops here step the Engine and call Shutdown themselves, since Run does not.
 * Most of what is set up is reached through global access points, so the order of starting and
 * stopping matters more than the calls show.
 */
#include "app/app.h"
#include "app/data_folder_lock.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "app/game_scene.h"
#include "online/house_ads.h"
#include "platform/application.h"
#include "platform/device_services.h"
#include "platform/engine.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/scene.h"
#include "platform/sdl/audio_manager.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/game_window.h"
#include "platform/sdl/image_decoder.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/scene_renderer.h"
#include "platform/sdl/sdl_device_services.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/ttf_font_metrics.h"
#include "platform/settings.h"
#include "ui/sound_info.h"

namespace Tessary::Glyphfall {

// The data path is settled first, since the lock and both stores depend on it. A false return
// makes Run end with code 1 before a scene is loaded.
bool App::Setup() {
    if (!cl_.dataDir.empty()) {
        if (!Application::SetPersistentDataPath(cl_.dataDir)) return false;
    }
    const auto data = Application::persistentDataPath();
    Log::Info("[App] Data folder: {}", data.string());
    std::error_code made;
    std::filesystem::create_directories(data, made);
    // Taken before the stores are opened, so a second copy stops without touching them. Only
    // TakenByAnother ends the start; with any other result the game goes on.
    if (folderLock_.Take(data) == DataFolderLock::Result::TakenByAnother) {
        const std::string text = "The game is already running on this data folder (" + data.string() + ").";
        Log::Error("[App] {} This copy stops.", text);
        std::fprintf(stderr, "glyphfall: %s\n", text.c_str());
        if (!cl_.headless) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Glyphfall", text.c_str(), nullptr);
        return false;
    }
    Log::Info("[App] Assets folder: {}", Application::assetsPath().string());

    Settings& settings = Settings::Global();
    const auto config = cl_.configFile.empty() ? Application::assetsPath() / "config" / "game.json"
                                               : std::filesystem::path(cl_.configFile);
    // The file is loaded before the --set values are applied to the same settings. A value that
    // ApplyOverride refuses ends the start.
    settings.LoadFile(config);
    for (const auto& s : cl_.sets)
        if (!settings.ApplyOverride(s)) return false;

    KeyValueStore::OpenDefault(data / "keyvalue.db");
    Preferences::OpenDefault(data / "preferences.db");
    ApplyLanguageOption(cl_.language);
    RegisterScenes();
    return true;
}

int App::Run() {
    // Has to come first: the default settings file and the fonts are both looked up under the
    // assets path.
    if (std::string error; !Application::LocateAssets(error)) {
        std::fprintf(stderr, "glyphfall: %s\n", error.c_str());
        return 1;
    }
    SdlSystem sdl(cl_.headless);
    if (!cl_.headless && (!sdl.videoReady() || sdl.videoIsInvisible())) {
        // The brackets appear only when SDL gave an error text. The joined string is a temporary,
        // but it lives until the whole fprintf call ends, so its c_str() stays valid.
        std::fprintf(stderr, "glyphfall: no display to open a window on%s%s; run with --headless (or from a desktop session)\n",
                     sdl.error().empty() ? "" : " (", sdl.error().empty() ? "" : (sdl.error() + ")").c_str());
        return 1;
    }
    if (!Setup()) return 1;
    // Downloaded level pictures arrive as bytes; without a codec every one reads as "not a picture".
    Sdl::ImageDecoder::Install();
    AudioManager::Instance().OpenDevice();
    TtfFontMetrics fonts(Application::assetsPath() / "fonts");
    FontMetrics::Install(&fonts);
    if (!cl_.headless) DeviceServices::Install(std::make_unique<SdlDeviceServices>());
    // Shares capture what the player sees, drawn afresh: the scene as it stands at the capture.
    Application::SetScreenCapture([&fonts](const std::filesystem::path& file) { return WriteScreenCapture(file, &fonts); });
    // A script takes precedence over headless: with both given, RunScript runs.
    const int code = !cl_.script.empty() ? RunScript(fonts) : cl_.headless ? RunHeadless(fonts) : RunWindow(fonts);
    // The capture callback and FontMetrics were both given the address of fonts, a local of this
    // function, so both are cleared before it goes out of scope.
    Application::SetScreenCapture(nullptr);
    FontMetrics::Install(nullptr);
    return code;
}

int App::RunHeadless(const TtfFontMetrics& fonts) {
    SceneManager::LoadSceneNow(kLoadingSceneName);
    const int frames = cl_.frames;
    // A negative count runs until something requests a quit; 0 takes no step at all, yet a
    // screenshot can still be made. The time step is fixed, not measured, so game time does not
    // follow the clock.
    for (int i = 0; frames < 0 || i < frames; ++i) {
        if (Application::IsQuitRequested()) break;
        Engine::Step(Engine::kHeadlessStep);
    }
    int code = 0;
    // Drawn before Shutdown, while the scene still exists, and at the canvas's reference size as
    // there is no window to measure. A failed picture sets the exit code to 1 but the normal
    // shutdown still follows.
    if (!cl_.screenshot.empty()) {
        OffscreenRenderer target(static_cast<int>(Canvas::kReferenceWidth), static_cast<int>(Canvas::kReferenceHeight),
                                 &fonts);
        target.Render();
        if (!target.ok() || !target.SavePng(cl_.screenshot)) code = 1;
    }
    Shutdown();
    return code;
}

int App::RunWindow(const TtfFontMetrics& fonts) {
    auto window = GameWindow::Create({});
    if (!window) {
        // Setup has already opened the stores, so this early way out has to go through Shutdown as
        // well.
        std::fprintf(stderr, "glyphfall: cannot open a window (%s); run with --headless\n", SDL_GetError());
        Shutdown();
        return 1;
    }
    SceneRenderer renderer(window->renderer(), &fonts);
    EventPump pump([&](Vec2 p) { return window->WindowToCanvas(p); },
                   [&] {
                       // Asked anew on each call, so a resized window is seen at once.
                       int w = 0, h = 0;
                       SDL_GetWindowSize(window->window(), &w, &h);
                       return Vec2{static_cast<float>(w), static_cast<float>(h)};
                   });
    SceneManager::LoadSceneNow(kLoadingSceneName);

    int code = 0;
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    for (int frame = 0; cl_.frames < 0 || frame < cl_.frames; ++frame) {
        pump.PollAll();
        if (Application::IsQuitRequested()) break;
        const Uint64 now = SDL_GetPerformanceCounter();
        // The counters are subtracted as integers before the division, which keeps the small
        // difference exact. After a long stall the game advances by kMaxFrameTime at most, and the
        // rest of the lost time is dropped because last is set to now.
        const float dt = std::min(static_cast<float>((now - last) / ticksPerSecond), kMaxFrameTime);
        last = now;
        Engine::Step(dt);
        pump.SyncTextInput();
        // The game keeps stepping and taking events while minimized, and these frames count
        // towards cl_.frames.
        if (pump.minimized()) {
            SDL_Delay(16);  // nothing to show and no vsync to wait on
            continue;
        }
        renderer.SetViewport(window->Viewport());
        // With cl_.frames at 300 the capture falls on frame 299, the last one. With a negative
        // count there is no last frame, so none is taken.
        const bool capture = !cl_.screenshot.empty() && cl_.frames >= 0 && frame == cl_.frames - 1;
        if (!renderer.Render(Scene::Current(), capture)) continue;  // held: the last frame stays up
        // Saved before Present, because SDL leaves the content of the back buffer undefined
        // afterwards.
        if (capture && !window->SaveScreenshot(cl_.screenshot)) code = 1;
        window->Present();
    }
    Shutdown();
    return code;
}

void App::Shutdown() {
    // Components save when paused; quitting is a pause that never resumes.
    Application::SetPaused(true);
    // The pause, the quit message and the engine's shutdown all run while Preferences and
    // KeyValueStore are open, so what components save in them can still be written. Closing the
    // stores any earlier would lose it.
    Engine::SendApplicationQuit();
    Engine::Shutdown();
    // Before the web layer goes: the house ads end their transfers and their report thread.
    HouseAds::Shutdown();
    DropPreloadedSounds();
    AudioManager::Instance().Reset();
    AudioManager::Instance().CloseDevice();
    Preferences::CloseDefault();
    KeyValueStore::CloseDefault();
    // By now every setting the game reads has been read: what no one asked for is misspelt.
    const Settings& settings = Settings::Global();
    for (const std::string& key : settings.UnknownOverrides())
        Log::Warning("[Settings] --set {}: no such setting ({} has none, and the game never read it)", key,
                     settings.FileLoaded() ? settings.Origin() : std::string("the settings file"));
}

}  // namespace Tessary::Glyphfall
