#pragma once
// The application facade: where persistent data lives, where the assets are, the package id
// and version, the device id, pause/focus/quit, and the device services.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tessary {

class Application {
public:
    static constexpr const char* kIdentifier = "com.tessary.glyphfall";

    // The folder for saves and stores; created when set. Default: $XDG_DATA_HOME/glyphfall,
    // else ~/.local/share/glyphfall.
    static const std::filesystem::path& persistentDataPath();
    static bool SetPersistentDataPath(const std::filesystem::path& folder);
    static std::filesystem::path DefaultDataPath();

    // The read-only game assets (fonts, levels, config): the first folder of AssetSearchPaths()
    // that holds config/game.json; empty when none does (LocateAssets reports that).
    static const std::filesystem::path& assetsPath();
    static void SetAssetsPath(const std::filesystem::path& folder);
    // Where assets are looked for, in order: an "assets" folder beside the executable, the
    // install prefix's share/glyphfall (the executable's ../share/glyphfall), $GLYPHFALL_ASSETS.
    // A binary inside its build tree uses the source tree's assets before all of them.
    static std::vector<std::filesystem::path> AssetSearchPaths(const std::filesystem::path& executableFolder,
                                                               const char* environmentValue);
    static bool IsAssetsFolder(const std::filesystem::path& folder);
    // Finds the assets; false with `error` set to one line naming every place it looked.
    static bool LocateAssets(std::string& error);
    // The third-party notices: installed beside the other documents, else the source tree's.
    static std::filesystem::path ThirdPartyNoticesPath();

    static std::string identifier() { return kIdentifier; }
    static std::string version();
    // The commit the build was made from ("unknown" outside a git checkout; "-dirty" when it
    // had changes), and both in one line for --version: "0.1.0 (commit 1a2b3c4d5e6f)".
    static std::string commit();
    static std::string versionLine();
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

    // Writes the screen as it stands now into a PNG file, through the capture the back end
    // installed; false (with a log line) without one or when the file cannot be written.
    using ScreenCapture = std::function<bool(const std::filesystem::path& file)>;
    static void SetScreenCapture(ScreenCapture capture);  // empty: none
    static bool CaptureScreenshot(const std::filesystem::path& file);

    static bool OpenURL(const std::string& url);
    static void SetClipboard(const std::string& text);
    static std::string GetClipboard();
};

}  // namespace Tessary
