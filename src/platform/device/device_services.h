#pragma once
// The device's own services that game code calls without knowing the platform: opening an
// address, the clipboard, asking whether another app is installed, handing a share to other
// apps, showing the game's store page or the studio's social page. The desktop build hands
// addresses to the desktop's opener; tests install a recording fake.

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tessary {

// What Android would be handed to show a page in another app: the intent's action, its data
// address and the package that must take it.
struct AppIntent {
    std::string action;
    std::string data;
    std::string package;
};

// One request to show a store or social page, and what came of it.
struct PageRequest {
    std::string kind;    // "store" or "studio"
    AppIntent intent;    // for the studio's page: the app link as data, no action or package
    std::string webUrl;  // the fallback
    std::string opened;  // the address handed on: intent.data, webUrl, or empty (nothing opened)
};

class DeviceServices {
public:
    virtual ~DeviceServices() = default;

    // The store's page of this app: the app address when an app takes it, else the store's web
    // address (empty: none). Recorded either way; true when something was opened.
    bool OpenInStore(const AppIntent& intent, const std::string& webUrl);
    // The studio's page in the social app, else its web address.
    bool OpenStudioPage(const std::string& appLink, const std::string& webUrl);
    // Every store and studio page asked for in this run, oldest first.
    const std::vector<PageRequest>& PageRequests() const { return pageRequests_; }

    // Opens a web address in the system's browser; only http, https and mailto are passed on,
    // and the file address of the game's third-party notices.
    virtual bool OpenUrl(const std::string& url) = 0;
    virtual void SetClipboardText(const std::string& text) = 0;
    virtual std::string GetClipboardText() const = 0;

    static DeviceServices& Current();
    static void Install(std::unique_ptr<DeviceServices> services);  // null: the desktop default

    // Installed apps and shares ------------------------------------------------------------
    // What a phone's share sheet would be handed. A text share goes through a chooser titled
    // `chooserTitle`; a picture share names its file in `stream` and its receiving app.
    struct ShareIntent {
        std::string action = "android.intent.action.SEND";
        std::string type;            // "text/plain" or "image/png"
        std::string chooserTitle;
        std::string subject, text;
        std::filesystem::path stream;
        std::string targetPackage, targetActivity;
    };
    // True when an app of this package id is installed. An id that is not reverse-DNS
    // (IsPackageId) is never looked up and counts as not installed.
    virtual bool IsAppInstalled(const std::string& packageId) = 0;
    // Hands a share to the device; every one is kept in Shares(), so tests see the intent a
    // phone would get. False when nothing took it.
    virtual bool Share(const ShareIntent& intent) = 0;
    const std::vector<ShareIntent>& Shares() const { return shares_; }

protected:
    std::vector<ShareIntent> shares_;
    // Hands an app address (bazaar://, market://, a social app's scheme) to the app that
    // registered its scheme; false when none did or it could not be started.
    virtual bool OpenAppAddress(const std::string& address) = 0;

private:
    bool OpenPage(PageRequest request);
    std::vector<PageRequest> pageRequests_;
};

// Desktop: xdg-open without a shell; an in-process clipboard unless the window back end has one.
// An app counts as installed when the desktop knows it as an application (DesktopAppInstalled).
// A text share goes to the clipboard; a picture share has nothing to take it, so it stays in
// its file (the game shows the path).
class DesktopDeviceServices : public DeviceServices {
public:
    bool OpenUrl(const std::string& url) override;
    void SetClipboardText(const std::string& text) override { clipboard_ = text; }
    std::string GetClipboardText() const override { return clipboard_; }
    bool IsAppInstalled(const std::string& packageId) override;
    bool Share(const ShareIntent& intent) override;

protected:
    // Only when the desktop knows a handler for the scheme (xdg-mime); a browser would only
    // show an error for it.
    bool OpenAppAddress(const std::string& address) override;

private:
    std::string clipboard_;
};


// Whether an address is one we hand to the system: http, https or mailto without control
// characters, or exactly FileUrl(Application::ThirdPartyNoticesPath()).
bool IsOpenableUrl(const std::string& url);
// Whether an address is one we hand to another app: a scheme of letters, digits, "+", "-" or
// "." other than file, data and javascript (those run or show local things), then "://" and no
// control characters or white space.
bool IsAppAddress(const std::string& address);
// A file:// address for an absolute path, every byte outside [A-Za-z0-9/._~-] percent-encoded.
std::string FileUrl(const std::filesystem::path& file);

// A reverse-DNS package id: two or more parts joined by '.', each of ASCII letters, digits, '_'
// and '-' and starting with a letter, 255 characters at most. Nothing else may become part of
// a path or a command.
bool IsPackageId(const std::string& packageId);

// Whether the desktop has an application of this package id: a "<id>.desktop" entry in the
// "applications" folder of an XDG data folder ($XDG_DATA_HOME or ~/.local/share, then each of
// $XDG_DATA_DIRS or /usr/local/share:/usr/share), or a Flatpak app of that id in the user's or
// the system's Flatpak installation. `getenv` reads the environment (tests give their own).
bool DesktopAppInstalled(const std::string& packageId,
                         const std::function<const char*(const char*)>& getenv = nullptr);

}  // namespace Tessary
