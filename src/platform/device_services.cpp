#include "platform/device_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/application.h"
#include "platform/log.h"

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

bool DesktopDeviceServices::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning("[Device] Refusing to open address: {}", url);
        return false;
    }
    // The address is one argument to the opener: no shell ever sees it.
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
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

}  // namespace Tessary
