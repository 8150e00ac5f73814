/*
 * Turns the reminder list of the settings into scheduled local notifications. LoadSettings fills
 * Messages and TestMode; Start waits out the delay and then goes through SetupNotifications, which
 * cancels what was scheduled and hands over the messages one by one. The list has to be loaded
 * before that moment, since an empty Messages leaves just the cancelling.
 */
#include "rewards/notification_helper.h"

#include <array>
#include <chrono>

#include "lang/language_manager.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"

namespace Tessary::Glyphfall {
namespace {

// The index of a name is cast to NotificationIcon, so the order here must match the enumerators.
constexpr std::array<const char*, 6> kIconNames{"bell", "clock", "event", "heart", "message", "star"};

NotificationIcon IconFromName(const std::string& name, int entry) {
    for (size_t i = 0; i < kIconNames.size(); ++i)
        if (name == kIconNames[i]) return static_cast<NotificationIcon>(i);
    if (!name.empty()) Log::Warning("[NotificationHelper] Reminder {}: unknown small icon \"{}\"", entry, name);
    return NotificationIcon::Message;
}

}  // namespace

void NotificationHelper::LoadSettings(const Settings& settings) {
    TestMode = settings.GetBool("reminders.test_mode", false);
    Messages.clear();
    const JsonValue& list = settings.GetValue("reminders.messages");
    int entry = 0;
    for (const JsonValue& m : list.Items()) {
        // Counted before the checks, so the number in a warning is the entry's place in the
        // settings list, from 1, even after entries were left out.
        ++entry;
        if (!m.IsObject()) {
            Log::Warning("[NotificationHelper] Reminder {} is not an object; left out", entry);
            continue;
        }
        NotifMessage message;
        message.Title = m["title"].AsString();
        message.Text = m["text"].AsString();
        message.ArTitle = m["ar_title"].AsString();
        message.ArText = m["ar_text"].AsString();
        message.NotifyAfterNDays = m["days"].AsInt(message.NotifyAfterNDays);
        // Zero passes and means a delay of zero; a missing value keeps the struct's default.
        if (message.NotifyAfterNDays < 0) {
            Log::Warning("[NotificationHelper] Reminder {}: a delay of {} days; 2 days used", entry,
                         message.NotifyAfterNDays);
            message.NotifyAfterNDays = 2;
        }
        message.SmallIcon = IconFromName(m["small_icon"].AsString(), entry);
        if (m["small_icon_color"].IsString()) message.SmallIconColor = Color::FromHex(m["small_icon_color"].Text().c_str());
        message.Sound = m["sound"].AsBool(message.Sound);
        message.Vibrate = m["vibrate"].AsBool(message.Vibrate);
        message.Light = m["light"].AsBool(message.Light);
        message.UseAppIcon = m["use_app_icon"].AsBool(message.UseAppIcon);
        Messages.push_back(std::move(message));
    }
}

void NotificationHelper::Start() { StartRoutine(SetupAfterStart()); }

Routine NotificationHelper::SetupAfterStart() {
    co_await WaitSeconds(kStartDelay);
    SetupNotifications();
}

void NotificationHelper::SetupNotifications() { SetupNotifications(LanguageManager::IsPersian()); }

void NotificationHelper::SetupNotifications(bool persian) {
    LocalNotifications::Current().CancelAll();
    for (const NotifMessage& m : Messages) ScheduleCustom(m, persian);
}

// Adds one reminder to those already scheduled; nothing is cancelled here.
void NotificationHelper::ScheduleCustom(const NotifMessage& notifMessage) {
    ScheduleCustom(notifMessage, LanguageManager::IsPersian());
}

void NotificationHelper::ScheduleCustom(const NotifMessage& m, bool persian) {
    LocalNotification n;
    // A fresh random id per notification; it is not kept, so reminders are withdrawn through
    // CancelAll rather than one at a time.
    n.id = std::uniform_int_distribution<int>(0, 2147483646)(random_);
    // With NotifyAfterNDays = 2 the delay is 172800 seconds, or 120 in test mode.
    const std::chrono::seconds unit = TestMode ? std::chrono::seconds(60) : std::chrono::seconds(24 * 60 * 60);
    n.delay = unit * m.NotifyAfterNDays;
    n.title = persian ? m.Title : m.ArTitle;
    n.message = persian ? m.Text : m.ArText;
    n.ticker = kTicker;
    n.sound = m.Sound;
    n.vibrate = m.Vibrate;
    n.light = m.Light;
    n.smallIcon = m.SmallIcon;
    n.smallIconColor = m.SmallIconColor;
    n.largeIcon = m.UseAppIcon ? kLargeIcon : "";
    LocalNotifications::Current().Schedule(n);
}

}  // namespace Tessary::Glyphfall
