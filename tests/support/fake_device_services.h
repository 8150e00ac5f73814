/*
 * Answers device requests from plain fields that a test fills beforehand and reads afterwards.
 * Opening a web address always succeeds, while an app address succeeds only if its scheme is
 * listed in appSchemes.
 */
#pragma once
// Device services that record what the game asked for: opened addresses, the clipboard, shares.

#include <set>
#include <string>
#include <vector>

#include "platform/device/device_services.h"

namespace Tessary {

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
    std::set<std::string> installedApps;
    bool IsAppInstalled(const std::string& packageId) override { return installedApps.count(packageId) > 0; }
    bool Share(const ShareIntent& intent) override {
        shares_.push_back(intent);
        // Sharing plain text also replaces the clipboard; other types leave it as it was.
        if (intent.type == "text/plain") clipboard = intent.text;
        return true;
    }

    std::vector<std::string> appSchemes;        // schemes an installed app takes ("bazaar")
    std::vector<std::string> openedAppAddresses;

protected:
    bool OpenAppAddress(const std::string& address) override {
        const std::string scheme = address.substr(0, address.find(':'));
        for (const auto& s : appSchemes)
            if (s == scheme) {
                openedAppAddresses.push_back(address);
                return true;
            }
        return false;
    }
};

}  // namespace Tessary
