#pragma once
// Reminders the device shows later, while the game is closed. Game code schedules through
// LocalNotifications::Current(); the desktop build hands each reminder to the user's service
// manager as a transient systemd timer that runs notify-send, tests install a recording fake.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/math.h"

namespace Tessary {

enum class NotificationIcon { Bell = 0, Clock = 1, Event = 2, Heart = 3, Message = 4, Star = 5 };

struct LocalNotification {
    int id = 0;
    std::chrono::seconds delay{0};
    std::string title;
    std::string message;
    std::string ticker;
    bool sound = false;
    bool vibrate = true;
    bool light = false;
    NotificationIcon smallIcon = NotificationIcon::Message;
    Color smallIconColor = Color::White();
    std::string largeIcon;  // a picture resource name, empty for none
};

class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    // Removes every reminder this game has scheduled, and nothing else.
    virtual void CancelAll() = 0;
    virtual void Schedule(const LocalNotification& notification) = 0;

    static LocalNotifications& Current();
    static void Install(std::unique_ptr<LocalNotifications> notifications);  // null: the desktop default
};

// What a command printed and how it ended; exit code -1 when it could not be started.
struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output
};
// Runs a program with its arguments, no shell between; argv[0] is looked up in PATH.
using CommandRunner = std::function<CommandResult(const std::vector<std::string>& argv)>;
CommandResult RunCommand(const std::vector<std::string>& argv);

// A systemd unit name for any text, as systemd-escape makes it: "/" becomes "-", and every byte
// outside [A-Za-z0-9:_.] (and a leading ".") becomes "\xNN".
std::string EscapeUnitName(const std::string& text);
// "YYYY-MM-DD HH:MM:SS UTC", a calendar time systemd reads.
std::string CalendarTimeUtc(std::chrono::system_clock::time_point at);

// Desktop: systemd user timers. Whether the user's service manager answers is asked once, on the
// first call; without one (or without notify-send) one line says reminders are off and every
// call does nothing. Each reminder is a timer unit "glyphfall-reminder-N.timer" (N counts from 0
// after each CancelAll) starting the service that runs notify-send; the names repeat from start
// to start, so scheduling the same set again replaces it instead of adding to it. Calls run in
// order on a worker thread, so the game's frames never wait on the service manager.
class SystemdUserTimers : public LocalNotifications {
public:
    static constexpr const char* kUnitPrefix = "glyphfall-reminder-";

    // `notifySend`: the program's path; empty to look it up in PATH.
    explicit SystemdUserTimers(CommandRunner runner = RunCommand,
                               std::function<std::chrono::system_clock::time_point()> clock = {},
                               std::string notifySend = {});
    ~SystemdUserTimers() override;  // finishes what was asked, then stops the worker

    void CancelAll() override;
    void Schedule(const LocalNotification& notification) override;
    // Waits until every call made so far has run (tests).
    void Flush();

private:
    void Post(std::function<void()> job);
    void Work();
    bool Available();  // worker thread only
    void DoCancelAll();
    void DoSchedule(const LocalNotification& notification);

    CommandRunner run_;
    std::function<std::chrono::system_clock::time_point()> clock_;
    std::optional<bool> available_;
    std::string notifySend_;
    int nextSlot_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false, stopping_ = false;
    std::thread worker_;
};

}  // namespace Tessary
