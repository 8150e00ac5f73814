#include "app/app.h"

#include "app/game_scene.h"
#include "platform/application.h"
#include "platform/engine.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/settings.h"

namespace Tessary::Glyphfall {

bool App::Setup() {
    if (!cl_.dataDir.empty()) {
        if (!Application::SetPersistentDataPath(cl_.dataDir)) return false;
    }
    const auto data = Application::persistentDataPath();
    Log::Info("[App] Data folder: {}", data.string());

    Settings& settings = Settings::Global();
    const auto config = cl_.configFile.empty() ? Application::assetsPath() / "config" / "game.json"
                                               : std::filesystem::path(cl_.configFile);
    settings.LoadFile(config);
    for (const auto& s : cl_.sets)
        if (!settings.ApplyOverride(s)) return false;

    KeyValueStore::OpenDefault(data / "keyvalue.db");
    Preferences::OpenDefault(data / "preferences.db");
    RegisterScenes();
    return true;
}

int App::Run() {
    if (!Setup()) return 1;
    return RunHeadless();
}

int App::RunHeadless() {
    SceneManager::LoadSceneNow(kMainSceneName);
    const int frames = cl_.frames;
    for (int i = 0; frames < 0 || i < frames; ++i) {
        if (Application::IsQuitRequested()) break;
        Engine::Step(Engine::kHeadlessStep);
    }
    Shutdown();
    return 0;
}

void App::Shutdown() {
    // Components save when paused; quitting is a pause that never resumes.
    Application::SetPaused(true);
    Engine::SendApplicationQuit();
    Engine::Shutdown();
    Preferences::CloseDefault();
    KeyValueStore::CloseDefault();
}

}  // namespace Tessary::Glyphfall
