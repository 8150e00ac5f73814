#pragma once
// Device services in a phone's browser: addresses open in a new tab, a text share goes to the
// Web Share sheet where the browser has one, else to the clipboard; no installed app can be
// asked about, so none is; reminders do not exist (one log line says so).

#include "platform/device_services.h"
#include "platform/local_notifications.h"

namespace Tessary {

class WebDeviceServices : public DeviceServices {
public:
    bool OpenUrl(const std::string& url) override;
    void SetClipboardText(const std::string& text) override;
    std::string GetClipboardText() const override;
    bool IsAppInstalled(const std::string& packageId) override;
    bool Share(const ShareIntent& intent) override;

protected:
    bool OpenAppAddress(const std::string& address) override;

private:
    std::string clipboard_;  // the browser's clipboard can be written but not read back unasked
};

class WebNotifications : public LocalNotifications {
public:
    void CancelAll() override {}
    void Schedule(const LocalNotification& notification) override;

private:
    bool told_ = false;
};

}  // namespace Tessary
