/*
 * Decides which addresses may leave the game, hands those to the desktop's opener, and tells
 * whether an app is installed by looking for its files on disk. OpenUrl asks IsOpenableUrl first
 * and then starts the opener as a child process. The app query checks the id with IsPackageId
 * before it becomes part of a path, then tries desktop entries and Flatpak deployments in turn, in
 * folders taken from environment variables. The active service object sits behind one process-wide
 * pointer that Install replaces.
 */
#include "platform/device_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/application.h"
#include "platform/log.h"

extern char** environ;

namespace Tessary {
namespace {
// Built on first use, so Current() has a desktop service to return even when nothing was
// installed.
std::unique_ptr<DeviceServices>& Installed() {
    static std::unique_ptr<DeviceServices> services = std::make_unique<DesktopDeviceServices>();
    return services;
}
}  // namespace

DeviceServices& DeviceServices::Current() { return *Installed(); }

void DeviceServices::Install(std::unique_ptr<DeviceServices> services) {
    // The assignment destroys the previous object, so a reference kept from an earlier Current()
    // dangles after this.
    Installed() = services ? std::move(services) : std::make_unique<DesktopDeviceServices>();
}

std::string FileUrl(const std::filesystem::path& file) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, because isalnum needs a non-negative value and the shifts below index the hex
    // table. A space (0x20) gives "%20", and the two UTF-8 bytes C3 A9 give "%C3%A9".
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

bool DesktopDeviceServices::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("[Device] Refusing to open address: {}", url);
        return false;
    }
    // The address is one argument to the opener: no shell ever sees it.
    std::string program = "xdg-open";
    // posix_spawnp wants mutable pointers and a closing null. Both strings outlive the call, so
    // pointing into them is enough.
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // The error comes back as the return value. Success means only that the opener started; its
    // own exit status is not looked at.
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        Log::Warning("[Device] Could not start xdg-open for {}", url);
        return false;
    }
    // Reap it in the background so no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

// Accepts dot-separated names of at least two parts, each starting with a letter.
// "com.example.app" counts three parts; "app" fails with one, and "a..b" or "a.b." fail on an
// empty part. A slash is refused too, so the id stays a single path component in the lookups
// below.
bool IsPackageId(const std::string& id) {
    if (id.empty() || id.size() > 255) return false;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        // With no further dot, find returns npos, the largest size, and min turns that into the
        // end of the string. The test for an empty part comes first below, so id[start] is not
        // read past the end.
        const std::size_t end = std::min(id.find('.', start), id.size());
        if (end == start || !std::isalpha(static_cast<unsigned char>(id[start]))) return false;
        for (std::size_t i = start; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(id[i]);
            if (!(std::isalnum(c) || c == '_' || c == '-') || c >= 0x80) return false;
        }
        ++parts;
        if (end == id.size()) break;
        start = end + 1;
    }
    return parts >= 2;
}

namespace {
namespace fs = std::filesystem;

// Absolute folders only: a relative one in the environment would be read from wherever the
// game happens to run.
fs::path UserDataFolder(const std::function<const char*(const char*)>& env) {
    if (const char* data = env("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute()) return data;
    if (const char* home = env("HOME"); home && *home && fs::path(home).is_absolute())
        return fs::path(home) / ".local/share";
    return {};
}

std::vector<fs::path> DataFolders(const std::function<const char*(const char*)>& env) {
    std::vector<fs::path> folders;
    if (fs::path user = UserDataFolder(env); !user.empty()) folders.push_back(std::move(user));
    const char* dirs = env("XDG_DATA_DIRS");
    std::istringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    // "/a::b:/c" yields /a and /c: the empty piece and the relative "b" are dropped.
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && fs::path(dir).is_absolute()) folders.emplace_back(dir);
    return folders;
}

// A missing path is an ordinary "no". Other errors set the flag, which is never cleared here, so
// one flag can gather failures over many calls.
bool Exists(const fs::path& path, bool& failed) {
    std::error_code ec;
    const bool found = fs::exists(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        Log::Warning("[Device] Could not look at {}: {}", path.string(), ec.message());
        failed = true;
    }
    return found && !ec;
}
}  // namespace

bool DesktopAppInstalled(const std::string& packageId, const std::function<const char*(const char*)>& getenv) {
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
    if (fs::path user = UserDataFolder(env); !user.empty()) installations.push_back(user / "flatpak");
    const char* system = env("FLATPAK_SYSTEM_DIR");
    installations.emplace_back(system && *system && fs::path(system).is_absolute() ? system : "/var/lib/flatpak");
    for (const fs::path& installation : installations)
        if (Exists(installation / "app" / packageId / "current", failed)) return true;
    // Reached only when no place had the app; a hit returns earlier even if another folder could
    // not be read.
    if (failed) Log::Warning("[Device] Installed-app query for {} failed; counted as not installed", packageId);
    return false;
}

bool DesktopDeviceServices::IsAppInstalled(const std::string& packageId) { return DesktopAppInstalled(packageId); }

bool DesktopDeviceServices::Share(const ShareIntent& intent) {
    shares_.push_back(intent);
    if (intent.type == "text/plain") {
        SetClipboardText(intent.text);
        return true;
    }
    return false;
}

}  // namespace Tessary
