#pragma once
// NotificationHelper: the reminders that bring a player back. Every scheduling first removes the
// earlier ones, so the reminders always count from the latest visit: one second after the
// helper starts, and again at each language switch (in the new language).
//
//   Messages     the reminders, in order; read from the settings ("reminders.messages")
//   TestMode     delays count in minutes instead of days ("reminders.test_mode")
//
// It schedules through LocalNotifications::Current() (platform/local_notifications.h).

#include <random>
#include <string>
#include <vector>

#include "lang/language_seams.h"
#include "platform/device/local_notifications.h"
#include "platform/base/math.h"
#include "platform/engine/routine.h"
#include "platform/engine/singleton.h"

namespace Tessary {
class Settings;
}

namespace Tessary::Glyphfall {

struct NotifMessage {
    std::string Title;
    std::string Text;
    std::string ArTitle;
    std::string ArText;
    int NotifyAfterNDays = 2;
    NotificationIcon SmallIcon = NotificationIcon::Message;
    Color SmallIconColor = Color::White();
    bool Sound = false;
    bool Vibrate = true;
    bool Light = false;
    bool UseAppIcon = true;
};

class NotificationHelper : public SingletonComponent<NotificationHelper>, public Glyphfall::IReminderSchedule {
public:
    static constexpr float kStartDelay = 1;
    static constexpr const char* kTicker = "Ticker";
    static constexpr const char* kLargeIcon = "app_icon";

    bool TestMode = false;
    std::vector<NotifMessage> Messages;

    // The reminders and the test mode of the settings file; an entry that does not read is
    // left out with a warning.
    void LoadSettings(const Settings& settings);

    void Start() override;
    // Cancels every reminder of this game, then schedules each of Messages in order, in the
    // current language.
    void SetupNotifications();
    // The same, in the language the game is switching to.
    void SetupNotifications(bool persian) override;
    void ScheduleCustom(const NotifMessage& notifMessage);

private:
    void ScheduleCustom(const NotifMessage& notifMessage, bool persian);
    Routine SetupAfterStart();
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace Tessary::Glyphfall
