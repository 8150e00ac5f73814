#pragma once
// A recording stand-in for the device's reminder scheduler: it keeps what is pending the way the
// device would (a cancel empties it), and the log of every call in order.

#include <string>
#include <vector>

#include "platform/device/local_notifications.h"

namespace Tessary {

class FakeLocalNotifications final : public LocalNotifications {
public:
    std::vector<LocalNotification> pending;
    std::vector<std::string> calls;  // "cancel" or "schedule <title>"

    void CancelAll() override {
        calls.push_back("cancel");
        pending.clear();
    }
    void Schedule(const LocalNotification& notification) override {
        calls.push_back("schedule " + notification.title);
        pending.push_back(notification);
    }
};

}  // namespace Tessary
