#pragma once
// The device's own services that game code calls without knowing the platform: opening an
// address, the clipboard. The desktop build hands addresses to the desktop's opener; tests
// install a recording fake.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Tessary {

class DeviceServices {
public:
    virtual ~DeviceServices() = default;
    // Opens a web address in the system's browser; only http, https and mailto are passed on,
    // and the file address of the game's third-party notices.
    virtual bool OpenUrl(const std::string& url) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual std::string GetClipboardText() const = 0;

    static DeviceServices& Current();
    static void Install(std::unique_ptr<DeviceServices> services);  // null: the desktop default
};

// Desktop: xdg-open without a shell; an in-process clipboard unless the window back end has one.
class DesktopDeviceServices : public DeviceServices {
public:
    bool OpenUrl(const std::string& url) override;
    void SetClipboardText(const std::string& text) override { clipboard_ = text; }
    std::string GetClipboardText() const override { return clipboard_; }

private:
    std::string clipboard_;
};

// Records what the game asked for (tests).
class FakeDeviceServices : public DeviceServices {
public:
    std::vector<std::string> openedUrls;
    std::string clipboard;
    bool OpenUrl(const std::string& url) override {
        openedUrls.push_back(url);
        return true;
    }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    std::string GetClipboardText() const override { return clipboard; }
};

// Whether an address is one we hand to the system: http, https or mailto without control
// characters, or exactly FileUrl(Application::ThirdPartyNoticesPath()).
bool IsOpenableUrl(const std::string& url);
// A file:// address for an absolute path, every byte outside [A-Za-z0-9/._~-] percent-encoded.
std::string FileUrl(const std::filesystem::path& file);

}  // namespace Tessary
