/*
 * Keeps the process-wide application state in one lazily built object and answers questions about
 * folders, identity and run state from it. The data folder, the assets folder and the device id
 * are worked out on first use and then remembered; the device id depends on the data folder, so
 * setting a new folder makes it be read again. Pause and focus changes are passed to the engine,
 * quitting is a flag to be polled, and links and clipboard go to the device services.
 */
#include "platform/application.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <system_error>

#include <unistd.h>

#include "platform/device_services.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace Tessary {
namespace fs = std::filesystem;

namespace {

struct AppState {
    // An empty path or id means "not worked out yet", which is what the getters test.
    fs::path dataPath;
    fs::path assetsPath;
    std::string deviceId;
    bool paused = false;
    bool focused = true;
    bool quit = false;
    Application::ScreenCapture capture;
};

AppState& State() {
    // Built on the first call, so it is usable even from another file's static initialiser. Only
    // the construction is guarded against threads, not later access to the members.
    static AppState state;
    return state;
}

fs::path ExecutableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An empty folder tells AssetSearchPaths to leave out the places that depend on the
    // executable.
    return ec ? fs::path() : exe.parent_path();
}

std::string NewDeviceId() {
    std::random_device rd;
    // random_device yields 32 bits at a time, so two draws fill the 64-bit seed.
    std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    static const char* hex = "0123456789abcdef";
    std::string id;
    // The low four bits pick one hexadecimal digit; 32 of them give the length DeviceId checks for
    // when it reads the file back.
    for (int i = 0; i < 32; ++i) id.push_back(hex[gen() & 15]);
    return id;
}

}  // namespace

fs::path Application::DefaultDataPath() {
    // A variable that is set but empty counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "glyphfall";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/glyphfall";
    return fs::temp_directory_path() / "glyphfall";
}

const fs::path& Application::persistentDataPath() {
    auto& s = State();
    if (s.dataPath.empty()) SetPersistentDataPath(DefaultDataPath());
    return s.dataPath;
}

bool Application::SetPersistentDataPath(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        Log::Error("[Application] Cannot create data folder {}: {}", folder.string(), ec.message());
        // The folder is recorded even though it could not be created, so persistentDataPath does
        // not try again on every call.
        State().dataPath = folder;
        return false;
    }
    State().dataPath = fs::absolute(folder, ec);
    // The id is kept inside the data folder, so the next DeviceId call must read or make the one
    // of the new folder.
    State().deviceId.clear();
    return true;
}

std::vector<fs::path> Application::AssetSearchPaths(const fs::path& executableFolder, const char* environmentValue) {
    std::vector<fs::path> paths;
    // A build-tree binary (the game, a test, a tool) plays with the assets of its own sources.
    const fs::path build = fs::path(GLYPHFALL_BUILD_DIR).lexically_normal();
    const fs::path exe = executableFolder.lexically_normal();
    // Compares whole path components, not characters: with a build folder /src/build,
    // /src/build/bin is inside it but /src/build2 is not.
    const bool inBuildTree = std::mismatch(build.begin(), build.end(), exe.begin(), exe.end()).first == build.end();
    if (!executableFolder.empty() && inBuildTree) paths.push_back(fs::path(GLYPHFALL_SOURCE_DIR) / "assets");
    if (!executableFolder.empty()) {
        paths.push_back(exe / "assets");
        paths.push_back((exe / ".." / "share" / "glyphfall").lexically_normal());
    }
    if (environmentValue && *environmentValue) paths.emplace_back(environmentValue);
    return paths;
}

bool Application::IsAssetsFolder(const fs::path& folder) {
    std::error_code ec;
    // With the error code, a missing or unreadable folder gives false instead of throwing.
    return fs::is_regular_file(folder / "config" / "game.json", ec);
}

const fs::path& Application::assetsPath() {
    auto& s = State();
    // Only a found folder is remembered; while none is found, every call searches again.
    if (s.assetsPath.empty()) {
        for (const auto& folder : AssetSearchPaths(ExecutableFolder(), std::getenv("GLYPHFALL_ASSETS"))) {
            if (!IsAssetsFolder(folder)) continue;
            std::error_code ec;
            s.assetsPath = fs::absolute(folder, ec);
            if (ec) s.assetsPath = folder;
            break;
        }
    }
    return s.assetsPath;
}

void Application::SetAssetsPath(const fs::path& folder) { State().assetsPath = folder; }

bool Application::LocateAssets(std::string& error) {
    if (!assetsPath().empty()) return true;
    const char* env = std::getenv("GLYPHFALL_ASSETS");
    std::string places;
    // The environment value is left out here because the next line names it separately, with its
    // value or as not set.
    for (const auto& folder : AssetSearchPaths(ExecutableFolder(), nullptr)) places += folder.string() + ", ";
    places += (env && *env) ? "$GLYPHFALL_ASSETS (" + std::string(env) + ")" : std::string("$GLYPHFALL_ASSETS (not set)");
    error = "no assets folder (one holding config/game.json) in " + places;
    return false;
}

fs::path Application::ThirdPartyNoticesPath() {
    const fs::path& assets = assetsPath();
    if (assets.empty()) return {};
    // Installed: <prefix>/share/glyphfall beside <prefix>/share/doc/glyphfall; a source tree or an
    // unpacked folder keeps the notices one level above its assets. Lexically: the assets
    // folder may be a link into another tree.
    const fs::path above = (assets / "..").lexically_normal();
    // With assets in /usr/share/glyphfall the first candidate is
    // /usr/share/doc/glyphfall/THIRD_PARTY.md. An empty path is returned when neither file exists.
    for (const fs::path& file : {above / "doc" / "glyphfall" / "THIRD_PARTY.md", above / "THIRD_PARTY.md"}) {
        std::error_code ec;
        if (fs::is_regular_file(file, ec)) return file;
    }
    return {};
}

std::string Application::version() { return GLYPHFALL_VERSION; }

const char* BuildCommit();  // generated at build time (cmake/build_commit.cmake)

std::string Application::commit() { return BuildCommit(); }

std::string Application::versionLine() { return version() + " (commit " + commit() + ")"; }

bool Application::isDevelopmentBuild() {
#ifdef GLYPHFALL_DEV_BUILD
    return true;
#else
    return false;
#endif
}

std::string Application::DeviceId() {
    auto& s = State();
    if (!s.deviceId.empty()) return s.deviceId;
    const fs::path file = persistentDataPath() / "device_id";
    {
        std::ifstream in(file);
        std::string id;
        // Only a first line of exactly 32 lowercase hexadecimal digits is accepted. A missing,
        // shortened or edited file leads to a new id, which overwrites it.
        if (in && std::getline(in, id) && id.size() == 32 &&
            id.find_first_not_of("0123456789abcdef") == std::string::npos) {
            s.deviceId = id;
            return id;
        }
    }
    // Stored in memory before writing, so the id stays the same for this run even if the file
    // cannot be opened.
    s.deviceId = NewDeviceId();
    std::ofstream out(file, std::ios::trunc);
    out << s.deviceId << '\n';
    if (!out) Log::Warning("[Application] Could not keep the device id in {}", file.string());
    return s.deviceId;
}

void Application::SetPaused(bool paused) {
    if (State().paused == paused) return;
    // The state changes before the engine is told, so a component asking isPaused during the
    // notification sees the new value. Repeating the current state sends nothing.
    State().paused = paused;
    Engine::SendApplicationPause(paused);
}

void Application::SetFocused(bool focused) {
    if (State().focused == focused) return;
    State().focused = focused;
    Engine::SendApplicationFocus(focused);
}

bool Application::isPaused() { return State().paused; }
bool Application::isFocused() { return State().focused; }

// Only raises a flag; it stays up until ClearQuit.
void Application::Quit() { State().quit = true; }
bool Application::IsQuitRequested() { return State().quit; }
void Application::ClearQuit() { State().quit = false; }

void Application::SetScreenCapture(ScreenCapture capture) { State().capture = std::move(capture); }

bool Application::CaptureScreenshot(const fs::path& file) {
    if (!State().capture) {
        Log::Error("[Application] No screen capture to write {}", file.string());
        return false;
    }
    return State().capture(file);
}

bool Application::OpenURL(const std::string& url) { return DeviceServices::Current().OpenUrl(url); }
void Application::SetClipboard(const std::string& text) { DeviceServices::Current().SetClipboardText(text); }
std::string Application::GetClipboard() { return DeviceServices::Current().GetClipboardText(); }

}  // namespace Tessary
