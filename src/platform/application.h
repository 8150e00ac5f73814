#pragma once
// The application facade: where persistent data lives, where the assets are, the package id
// and version, the device id, pause/focus/quit, and the device services.

#include <filesystem>
#include <string>

namespace Tessary {

class Application {
public:
    static constexpr const char* kIdentifier = "com.tessary.glyphfall";

    // The folder for saves and stores; created when set. Default: $XDG_DATA_HOME/glyphfall,
    // else ~/.local/share/glyphfall.
    static const std::filesystem::path& persistentDataPath();
    static bool SetPersistentDataPath(const std::filesystem::path& folder);
    static std::filesystem::path DefaultDataPath();

    // The read-only game assets (fonts, levels, config): $GLYPHFALL_ASSETS, else the folder
    // beside the executable, else the source tree's.
    static const std::filesystem::path& assetsPath();
    static void SetAssetsPath(const std::filesystem::path& folder);

    static std::string identifier() { return kIdentifier; }
    static std::string version();
    static bool isDevelopmentBuild();

    // Made once and kept in the data folder ("device_id"), so it survives restarts.
    static std::string DeviceId();

    // Raises the engine's notifications when the state changes.
    static void SetPaused(bool paused);
    static void SetFocused(bool focused);
    static bool isPaused();
    static bool isFocused();

    // Asks the loop to stop after the current frame; components get pause and quit calls first.
    static void Quit();
    static bool IsQuitRequested();
    static void ClearQuit();

    static bool OpenURL(const std::string& url);
    static void SetClipboard(const std::string& text);
    static std::string GetClipboard();
};

}  // namespace Tessary
