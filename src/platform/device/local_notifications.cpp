/*
 * Turns each reminder into a systemd user timer that runs notify-send at the due time, so the
 * waiting is left to the service manager. CancelAll and Schedule only queue a job; one worker
 * thread, started by the first job, runs them in the order they were posted. A cancel followed by
 * new reminders therefore clears the old units before their numbers are used again. mutex_ guards
 * the queue and its flags, while the jobs use nextSlot_, available_ and notifySend_ without it,
 * which relies on that single worker.
 */
#include "platform/device/local_notifications.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include <fmt/format.h>

#include "platform/device/application.h"
#include "platform/base/log.h"

extern char** environ;

namespace Tessary {
namespace {

constexpr const char* kTag = "[Notifications] ";
// A service manager that does not answer in this time is taken as gone.
constexpr int kCommandTimeoutMs = 10000;

// Replacing the held object destroys the one before. For SystemdUserTimers that waits until its
// queued jobs are done.
std::unique_ptr<LocalNotifications>& Installed() {
    static std::unique_ptr<LocalNotifications> notifications = std::make_unique<SystemdUserTimers>();
    return notifications;
}

// The absolute path of a program found in PATH, or empty.
std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry would stand for the current folder; it is skipped, so that folder is
        // not searched through it.
        if (dir.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// The service manager expands "$NAME" in a service's command line; "$$" stands for one "$".
std::string ExecArgument(const std::string& text) {
    std::string out;
    for (char c : text) {
        out.push_back(c);
        // "Win $5" becomes "Win $$5", which the service manager turns back into "Win $5".
        if (c == '$') out.push_back('$');
    }
    return out;
}

const char* IconName(NotificationIcon icon) {
    switch (icon) {
        case NotificationIcon::Bell: return "dialog-information";
        case NotificationIcon::Clock: return "appointment-soon";
        case NotificationIcon::Event: return "x-office-calendar";
        case NotificationIcon::Heart: return "emblem-favorite";
        case NotificationIcon::Star: return "starred";
        // Message leaves the switch and shares the name below with a value outside the enum.
        case NotificationIcon::Message: break;
    }
    return "mail-message-new";
}

// Guards what gets stopped: a name must have our prefix and end in one of the two unit types that
// a reminder creates. An empty name, as a blank output line gives, fails the prefix test.
bool IsOurUnit(const std::string& name) {
    const std::string prefix = SystemdUserTimers::kUnitPrefix;
    if (name.rfind(prefix, 0) != 0) return false;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string kind = name.substr(dot);
    return kind == ".timer" || kind == ".service";
}

}  // namespace

LocalNotifications& LocalNotifications::Current() { return *Installed(); }

void LocalNotifications::Install(std::unique_ptr<LocalNotifications> notifications) {
    Installed() = notifications ? std::move(notifications) : std::make_unique<SystemdUserTimers>();
}

// Runs a program without a shell and collects its standard output. If argv is empty, or the pipe
// or the spawn fails, the result comes back as constructed. A run that times out or is ended by a
// signal gives -1, with the output read so far.
CommandResult RunCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    if (argv.empty()) return result;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the started program. Its standard output is a
    // duplicate that does not carry the flag, so it stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    // One deadline covers the whole output, not each read: after 9990 ms of slow output the next
    // poll waits 10 ms at most. The steady clock keeps changes of the system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCommandTimeoutMs);
    std::array<char, 4096> buffer{};
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        // An interrupted call is no failure; the loop goes round and works out the remaining time
        // anew.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the output: the write ends are closed, normally because the program
        // has exited.
        if (n <= 0) break;
        result.output.append(buffer.data(), static_cast<size_t>(n));
    }
    ::close(out[0]);
    // The kill has to come before waitpid, which would otherwise wait for a program that may never
    // end.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string EscapeUnitName(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // "-" is not plain because "/" is written as "-"; escaping it keeps the two apart. "a/b-c"
        // becomes "a-b\x2dc". A dot is escaped only as the first character.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                           c == '_' || (c == '.' && i > 0);
        if (c == '/') out.push_back('-');
        else if (plain) out.push_back(static_cast<char>(c));
        else {
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Naming UTC in the text makes the due time independent of the local time zone and its clock
// changes.
std::string CalendarTimeUtc(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so the epoch itself gives "1970-01-01 00:00:00
    // UTC".
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} UTC", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

SystemdUserTimers::SystemdUserTimers(CommandRunner runner, std::function<std::chrono::system_clock::time_point()> clock,
                                     std::string notifySend)
    : run_(std::move(runner)), clock_(std::move(clock)), notifySend_(std::move(notifySend)) {
    // An empty clock means the system clock. An empty notifySend_ is left as it is here and looked
    // up in PATH by Available().
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

// Jobs still queued are run, not dropped, since Work() returns only once the queue is empty. This
// can block for as long as their commands take.
SystemdUserTimers::~SystemdUserTimers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SystemdUserTimers::Post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // The thread starts with the first job, so an object that is never used has none to join. The
    // new thread waits for the mutex held here, and then finds the job in the queue.
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    wake_.notify_all();
}

void SystemdUserTimers::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // The queue is tested instead of stopping_, so that jobs posted before the destructor ran
        // still get their turn.
        if (jobs_.empty()) return;  // stopping, with nothing left to do
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The lock is released while the job runs its commands, so Post() does not have to wait
        // for them.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

void SystemdUserTimers::Flush() {
    std::unique_lock lock(mutex_);
    // busy_ is needed because a job leaves the queue before it runs. A job must not call Flush()
    // itself: it would wait for its own end.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void SystemdUserTimers::CancelAll() {
    Post([this] { DoCancelAll(); });
}

void SystemdUserTimers::Schedule(const LocalNotification& notification) {
    // The notification is copied into the job, as the caller's object may be gone when the worker
    // gets to it.
    Post([this, notification] { DoSchedule(notification); });
}

bool SystemdUserTimers::Available() {
    // The first answer is kept for the life of this object, so a manager or a notify-send that
    // appears later is not noticed.
    if (available_) return *available_;
    // "degraded" still runs timers; "offline" (or no answer) means there is no manager to ask.
    const CommandResult state = run_({"systemctl", "--user", "--no-ask-password", "is-system-running"});
    // The word is judged, not the exit code, because systemctl reports failure for "degraded" too.
    // "degraded\n" is cut at its newline; without one the whole output is the word.
    std::string word = state.output.substr(0, state.output.find('\n'));
    const bool manager = word == "running" || word == "degraded" || word == "starting" || word == "initializing";
    if (notifySend_.empty()) notifySend_ = FindInPath("notify-send");
    if (!manager) {
        Log::Info("{}No user service manager: reminders are off", kTag);
        available_ = false;
    } else if (notifySend_.empty()) {
        Log::Info("{}notify-send is not installed: reminders are off", kTag);
        available_ = false;
    } else {
        available_ = true;
    }
    return *available_;
}

void SystemdUserTimers::DoCancelAll() {
    // Numbering restarts even when reminders are off or the listing fails. DoSchedule copes with a
    // unit that is still loaded under a reused number.
    nextSlot_ = 0;
    if (!Available()) return;
    const std::string pattern = std::string(kUnitPrefix) + "*";
    const CommandResult listed = run_({"systemctl", "--user", "--no-ask-password", "list-units", "--all", "--plain",
                                       "--no-legend", "--no-pager", "--type=timer,service", "--", pattern});
    if (listed.exitCode != 0) {
        Log::Warning("{}Could not list the scheduled reminders", kTag);
        return;
    }
    std::vector<std::string> units;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name;
        // The first field of each line is the unit's name; the rest is ignored.
        fields >> name;
        if (IsOurUnit(name)) units.push_back(name);
    }
    // Without names there is nothing to stop or reset, so neither command is run.
    if (units.empty()) return;
    std::vector<std::string> stop{"systemctl", "--user", "--no-ask-password", "stop", "--"};
    stop.insert(stop.end(), units.begin(), units.end());
    if (run_(stop).exitCode != 0) Log::Warning("{}Could not remove every earlier reminder", kTag);
    // A reminder whose notify-send failed stays listed as failed until reset.
    std::vector<std::string> reset{"systemctl", "--user", "--no-ask-password", "reset-failed", "--"};
    reset.insert(reset.end(), units.begin(), units.end());
    // The exit code is ignored, since units that the stop has already unloaded can make this
    // command fail.
    run_(reset);
}

void SystemdUserTimers::DoSchedule(const LocalNotification& n) {
    // A number is used up even if the reminder is then turned down, so numbers may have gaps but
    // do not repeat until the next CancelAll().
    const int slot = nextSlot_++;
    if (!Available()) return;
    std::string title = n.title, message = n.message;
    // notify-send needs a title, so a lone message takes its place. Only when both are empty is
    // the reminder dropped.
    if (title.empty()) std::swap(title, message);
    if (title.empty()) {
        Log::Warning("{}A reminder without a title or text is not scheduled", kTag);
        return;
    }
    const std::string unit = kUnitPrefix + EscapeUnitName(std::to_string(slot));
    // The same name may still be loaded from an earlier start if its removal failed.
    run_({"systemctl", "--user", "--no-ask-password", "stop", "--", unit + ".timer", unit + ".service"});
    // The delay counts from the moment this job runs: 90 seconds at 09:59:30 UTC gives 10:01:00
    // UTC.
    const std::string when = CalendarTimeUtc(clock_() + n.delay);
    // The first "--" ends systemd-run's own options, so those after notify-send reach notify-send;
    // the second keeps a title that starts with "-" from being read as an option. AccuracySec=1s
    // replaces the default leeway of a minute, and RemainAfterElapse=no lets the timer be unloaded
    // after firing. A non-empty largeIcon selects the application's identifier as the icon name;
    // its own value is not passed on.
    std::vector<std::string> argv{"systemd-run",
                                  "--user",
                                  "--no-ask-password",
                                  "--quiet",
                                  "--collect",
                                  "--unit=" + unit,
                                  "--description=Glyphfall reminder",
                                  "--on-calendar=" + when,
                                  "--timer-property=AccuracySec=1s",
                                  "--timer-property=RemainAfterElapse=no",
                                  "--",
                                  notifySend_,
                                  "--app-name=Glyphfall",
                                  "--icon=" + std::string(n.largeIcon.empty() ? IconName(n.smallIcon)
                                                                               : Application::identifier()),
                                  n.sound ? "--hint=string:sound-name:message-new-instant"
                                          : "--hint=boolean:suppress-sound:true",
                                  "--",
                                  ExecArgument(title)};
    // An empty message is left out, so notify-send gets no blank body argument.
    if (!message.empty()) argv.push_back(ExecArgument(message));
    const CommandResult started = run_(argv);
    if (started.exitCode != 0) Log::Warning("{}Could not schedule reminder {} for {}", kTag, n.id, when);
}

}  // namespace Tessary
