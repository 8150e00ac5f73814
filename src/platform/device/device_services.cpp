/*
 * Sends addresses, shares and installed-app questions to the desktop through one replaceable
 * DeviceServices object. A store or studio request goes through OpenPage, which tries the app
 * address first and the web address second, and records what came of it. Addresses and package ids
 * are checked as plain strings before they become a program's argument or part of a path. The
 * desktop class then starts xdg-open, or looks for files in the XDG and Flatpak folders.
 */
#include "platform/device/device_services.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/device/application.h"
#include "platform/base/log.h"

extern char** environ;

namespace Tessary {
namespace {
std::unique_ptr<DeviceServices>& Installed() {
    static std::unique_ptr<DeviceServices> services = std::make_unique<DesktopDeviceServices>();
    return services;
}
}  // namespace

DeviceServices& DeviceServices::Current() { return *Installed(); }

void DeviceServices::Install(std::unique_ptr<DeviceServices> services) {
    // The assignment destroys the object installed before, so a reference taken from Current()
    // must not be kept across an Install().
    Installed() = services ? std::move(services) : std::make_unique<DesktopDeviceServices>();
}

std::string FileUrl(const std::filesystem::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(hex[c >> 4]);
            url.push_back(hex[c & 15]);
        }
    }
    return url;
}

bool IsOpenableUrl(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool scheme = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
    const bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    if (scheme) return clean;
    // Of local files, only the game's own notices: the system opener may run what it is given.
    const auto notices = Application::ThirdPartyNoticesPath();
    return !notices.empty() && url == FileUrl(notices);
}

bool IsAppAddress(const std::string& address) {
    const auto colon = address.find("://");
    // Ruling out a colon at position 0 also guarantees that scheme[0] exists when it is read
    // below.
    if (colon == std::string::npos || colon == 0 || address.size() > 2048) return false;
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return false;
        // Lower-casing must come before the comparison with the excluded schemes, or "JavaScript"
        // would pass.
        c = static_cast<char>(std::tolower(u));
    }
    if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    if (scheme == "file" || scheme == "data" || scheme == "javascript") return false;
    return std::none_of(address.begin(), address.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

bool DeviceServices::OpenInStore(const AppIntent& intent, const std::string& webUrl) {
    return OpenPage({"store", intent, webUrl, {}});
}

bool DeviceServices::OpenStudioPage(const std::string& appLink, const std::string& webUrl) {
    return OpenPage({"studio", {"", appLink, ""}, webUrl, {}});
}

bool DeviceServices::OpenPage(PageRequest request) {
    const std::string& app = request.intent.data;
    if (!app.empty() && IsAppAddress(app) && OpenAppAddress(app)) {
        request.opened = app;
    } else {
        if (!app.empty() && !IsAppAddress(app)) Log::Warning("[Device] Not an app address: {}", app);
        if (!request.webUrl.empty() && OpenUrl(request.webUrl)) request.opened = request.webUrl;
    }
    Log::Info("[Device] {} page: action={} data={} package={} web={} opened={}", request.kind, request.intent.action,
              app, request.intent.package, request.webUrl, request.opened.empty() ? "nothing" : request.opened);
    // Taken before the move below, which empties request; app refers into request too and must not
    // be used after it.
    const bool opened = !request.opened.empty();
    pageRequests_.push_back(std::move(request));
    return opened;
}

namespace {
// Runs a program with its arguments (no shell) and returns what it printed, or nothing when it
// could not run or failed.
std::optional<std::string> RunForOutput(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must therefore stay unchanged until the
    // spawn call has returned. The null added after them ends the list.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or read would never report the end of the output.
    close(fds[1]);
    std::string out;
    // The output is drained before waitpid, since a child blocked on a full pipe would never exit.
    // Once 4096 bytes are held, for example after eight full blocks of 512, the next block is
    // dropped and reading ends.
    if (spawned == 0) {
        char buffer[512];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0 && out.size() < 4096) out.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    // Output of a program that was killed or returned an error is thrown away, even if it printed
    // something.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// True means that the program was started, not that it managed to open the argument. The child has
// its own copy of both strings, so they may go when this returns.
bool SpawnDetached(std::string program, std::string argument) {
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Reap it in the background so no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}
}  // namespace

bool DesktopDeviceServices::OpenAppAddress(const std::string& address) {
    const std::string scheme = address.substr(0, address.find(':'));
    const auto handler = RunForOutput({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme});
    // A query can succeed and print nothing, so blank output also counts as no handler.
    if (!handler || handler->find_first_not_of(" \t\r\n") == std::string::npos) return false;
    if (!SpawnDetached("xdg-open", address)) {
        Log::Warning("[Device] Could not start xdg-open for {}", address);
        return false;
    }
    return true;
}

bool DesktopDeviceServices::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("[Device] Refusing to open address: {}", url);
        return false;
    }
    // The address is one argument to the opener: no shell ever sees it.
    if (!SpawnDetached("xdg-open", url)) {
        Log::Warning("[Device] Could not start xdg-open for {}", url);
        return false;
    }
    return true;
}

bool IsPackageId(const std::string& id) {
    if (id.empty() || id.size() > 255) return false;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        // For the last part find returns npos, which min turns into the length. "com.game" is cut
        // into 0 to 3 and 4 to 8.
        const std::size_t end = std::min(id.find('.', start), id.size());
        // The empty-part test comes first and keeps id[start] in range: for "com." the second part
        // starts at 4, which is also its end.
        if (end == start || !std::isalpha(static_cast<unsigned char>(id[start]))) return false;
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(id[i]);
            if (!(std::isalnum(c) || c == '_' || c == '-') || c >= 0x80) return false;
        }
        ++parts;
        if (end == id.size()) break;
        start = end + 1;
    }
    // A single word such as "game" has valid characters but only one part, so it is refused.
    return parts >= 2;
}

namespace {
namespace fs = std::filesystem;

// Absolute folders only: a relative one in the environment would be read from wherever the
// game happens to run.
fs::path UserDataFolder(const std::function<const char*(const char*)>& env) {
    // A variable that is unset, empty or relative is passed over, and HOME is tried next. An empty
    // result means there is no user folder, and callers test for that.
    if (const char* data = env("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute()) return data;
    if (const char* home = env("HOME"); home && *home && fs::path(home).is_absolute())
        return fs::path(home) / ".local/share";
    return {};
}

// The user's folder comes first, then the system's in their listed order.
// "/opt/share:rel:/usr/share" adds two folders, as "rel" is not absolute.
std::vector<fs::path> DataFolders(const std::function<const char*(const char*)>& env) {
    std::vector<fs::path> folders;
    if (fs::path user = UserDataFolder(env); !user.empty()) folders.push_back(std::move(user));
    const char* dirs = env("XDG_DATA_DIRS");
    std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && fs::path(dir).is_absolute()) folders.emplace_back(dir);
    return folders;
}

bool Exists(const fs::path& path, bool& failed) {
    std::error_code ec;
    const bool found = fs::exists(path, ec);
    // A missing file or folder is an ordinary "no". Other errors, such as denied access, set
    // failed, which is never cleared here, so one flag can gather the errors of many lookups.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        Log::Warning("[Device] Could not look at {}: {}", path.string(), ec.message());
        failed = true;
    }
    return found && !ec;
}
}  // namespace

bool DesktopAppInstalled(const std::string& packageId, const std::function<const char*(const char*)>& getenv) {
    // This check must stay ahead of the lookups, because the id becomes a file name and a folder
    // name in them.
    if (!IsPackageId(packageId)) {
        Log::Warning("[Device] Not a package id, not looked up: \"{}\"", packageId);
        return false;
    }
    const auto env = getenv ? getenv : [](const char* name) -> const char* { return std::getenv(name); };
    bool failed = false;
    for (const fs::path& folder : DataFolders(env))
        if (Exists(folder / "applications" / (packageId + ".desktop"), failed)) return true;
    // Flatpak: the user's installation lives in the user's data folder, the system's in
    // /var/lib/flatpak unless the environment moves it. An installed app has a "current"
    // deployment.
    std::vector<fs::path> installations;
    // For "org.example.game" this leads to "flatpak/app/org.example.game/current" below the user's
    // data folder.
    if (fs::path user = UserDataFolder(env); !user.empty()) installations.push_back(user / "flatpak");
    const char* system = env("FLATPAK_SYSTEM_DIR");
    installations.emplace_back(system && *system && fs::path(system).is_absolute() ? system : "/var/lib/flatpak");
    for (const fs::path& installation : installations)
        if (Exists(installation / "app" / packageId / "current", failed)) return true;
    // Errors matter only when nothing was found: a match in a later folder returns true before
    // this line.
    if (failed) Log::Warning("[Device] Installed-app query for {} failed; counted as not installed", packageId);
    return false;
}

bool DesktopDeviceServices::IsAppInstalled(const std::string& packageId) { return DesktopAppInstalled(packageId); }

bool DesktopDeviceServices::Share(const ShareIntent& intent) {
    // Recorded before the type is looked at, so a picture share is kept in Shares() although false
    // is returned for it.
    shares_.push_back(intent);
    if (intent.type == "text/plain") {
        SetClipboardText(intent.text);
        return true;
    }
    return false;
}

}  // namespace Tessary
