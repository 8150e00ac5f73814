/*
 * Tests the desktop reminder scheduler without a real service manager, then its helpers. The
 * scheduler takes a command runner, a clock and the path of notify-send, so the tests hand it an
 * in-memory manager and a fixed time. After Schedule and Flush they read the manager's units,
 * commands and recorded calls. The last tests cover unit name escaping, calendar text and
 * RunCommand, which does start real processes.
 */
#include "platform/device/local_notifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/base/log.h"

namespace Tessary {
namespace {

using namespace std::chrono_literals;

// A user service manager in memory, answering systemctl and systemd-run the way the real ones do
// for what the desktop scheduler asks: loaded units, a glob filter on listing, refusal to start a
// transient unit whose name is taken.
class UserManager {
public:
    bool online = true;
    bool listingFails = false;
    std::set<std::string> units{"mail-sync.timer", "mail-sync.service", "backup.timer"};
    std::map<std::string, std::vector<std::string>> commands;  // unit -> the command it runs
    std::vector<std::vector<std::string>> calls;

    // The lock lets commands arrive from more than one thread; the tests read the fields without
    // it, once Flush has returned. A program other than the two known ones gives -1, as RunCommand
    // does for one that cannot be started.
    CommandResult Run(const std::vector<std::string>& argv) {
        std::lock_guard lock(mutex);
        calls.push_back(argv);
        if (argv[0] == "systemctl") return Systemctl(argv);
        if (argv[0] == "systemd-run") return SystemdRun(argv);
        return {-1, ""};
    }
    // The returned function holds a pointer to this object, so the manager must outlive the
    // scheduler. The tests declare it first.
    CommandRunner Runner() {
        return [this](const std::vector<std::string>& argv) { return Run(argv); };
    }
    std::vector<std::string> Ours() const {
        std::vector<std::string> out;
        for (const auto& u : units)
            if (u.rfind("glyphfall-reminder-", 0) == 0) out.push_back(u);
        return out;
    }

private:
    // Splits at the first "--" and keeps a later one, so a reminder's command can carry its own
    // "--" before title and text.
    static std::vector<std::string> AfterDashes(const std::vector<std::string>& argv) {
        auto it = std::find(argv.begin(), argv.end(), "--");
        return it == argv.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, argv.end());
    }
    CommandResult Systemctl(const std::vector<std::string>& argv) {
        if (!online) return {1, "offline\n"};
        const auto has = [&](const char* word) { return std::find(argv.begin(), argv.end(), word) != argv.end(); };
        // Exits with 1 just as offline does, although this manager is usable, so a caller has to
        // go by the printed word.
        if (has("is-system-running")) return {1, "degraded\n"};
        if (has("list-units")) {
            if (listingFails) return {1, ""};
            std::string out;
            for (const auto& pattern : AfterDashes(argv)) {
                // Compares only the part before the star: "mail-*" becomes "mail-", which matches
                // mail-sync.timer and mail-sync.service.
                const std::string prefix = pattern.substr(0, pattern.find('*'));
                for (const auto& u : units)
                    if (u.rfind(prefix, 0) == 0) out += u + " loaded active waiting Glyphfall reminder\n";
            }
            return {0, out};
        }
        if (has("stop") || has("reset-failed")) {
            bool all = true;
            // erase comes before && so that names after a missing one are removed too. Given one
            // known and one unknown unit, stop removes the known one and returns 5.
            for (const auto& u : AfterDashes(argv)) all = units.erase(u) > 0 && all;
            if (has("stop")) return {all ? 0 : 5, ""};
            return {0, ""};
        }
        return {1, ""};
    }
    CommandResult SystemdRun(const std::vector<std::string>& argv) {
        if (!online) return {1, ""};
        std::string unit;
        for (const auto& a : argv)
            if (a.rfind("--unit=", 0) == 0) unit = a.substr(7);
        // A taken name is refused before anything changes, so a leftover timer has to be removed
        // before its name can be used again.
        if (unit.empty() || units.count(unit + ".timer")) return {1, ""};
        units.insert(unit + ".timer");
        units.insert(unit + ".service");
        commands[unit] = AfterDashes(argv);
        return {0, ""};
    }
    std::mutex mutex;
};

// Fixed so that times can be compared as text: 48 hours after 22:50 on day 23 is 22:50 on day 25.
const auto kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 23} + 22h + 50min;

LocalNotification Reminder(const std::string& title, std::chrono::seconds delay) {
    LocalNotification n;
    // The same id for all reminders, yet the expected units end in -0 and -1, so their names do
    // not follow it.
    n.id = 7;
    n.title = title;
    n.message = "یک مرحله‌ی تازه منتظر توست.";
    n.delay = delay;
    n.largeIcon = "app_icon";
    return n;
}

// Acts as one start of the program: clear the old set, schedule two, and flush before the manager
// is read.
void ScheduleTwo(UserManager& manager) {
    SystemdUserTimers timers(manager.Runner(), [] { return kNow; }, "/usr/bin/notify-send");
    timers.CancelAll();
    timers.Schedule(Reminder("دلمان برایت تنگ شده", 48h));
    timers.Schedule(Reminder("جایزه‌ی امروز", 120h));
    timers.Flush();
}

TEST(SystemdUserTimers, TwoStartsLeaveOneSetAndOtherTimersAlone) {
    UserManager manager;
    ScheduleTwo(manager);
    ScheduleTwo(manager);
    EXPECT_EQ(manager.Ours(), (std::vector<std::string>{"glyphfall-reminder-0.service", "glyphfall-reminder-0.timer",
                                                        "glyphfall-reminder-1.service", "glyphfall-reminder-1.timer"}));
    EXPECT_TRUE(manager.units.count("mail-sync.timer"));
    EXPECT_TRUE(manager.units.count("backup.timer"));
}

TEST(SystemdUserTimers, ASetLeftOverWhenListingFailsIsStillReplaced) {
    UserManager manager;
    ScheduleTwo(manager);
    // From here list-units returns exit code 1 and no names, while the first set still occupies
    // the names the second needs.
    manager.listingFails = true;
    ScheduleTwo(manager);
    EXPECT_EQ(manager.Ours().size(), 4u);
    EXPECT_EQ(manager.commands["glyphfall-reminder-1"].back(), "یک مرحله‌ی تازه منتظر توست.");
}

TEST(SystemdUserTimers, ReminderRunsNotifySendWithItsTextsAsSeparateArguments) {
    UserManager manager;
    SystemdUserTimers timers(manager.Runner(), [] { return kNow; }, "/usr/bin/notify-send");
    LocalNotification n = Reminder("50$ off; $(rm -rf ~) `x` \"q\" 'a'", 48h);
    n.message = "--help";
    timers.Schedule(n);
    timers.Flush();
    // operator[] inserts an empty command if the unit was never started, so the size is asserted
    // before indexing.
    const std::vector<std::string>& command = manager.commands["glyphfall-reminder-0"];
    ASSERT_GE(command.size(), 3u);
    EXPECT_EQ(command.front(), "/usr/bin/notify-send");
    // The manager reads "$$" as one "$"; after "--" notify-send takes "--help" as the body.
    EXPECT_EQ(command[command.size() - 3], "--");
    EXPECT_EQ(command[command.size() - 2], "50$$ off; $$(rm -rf ~) `x` \"q\" 'a'");
    EXPECT_EQ(command.back(), "--help");
    // Takes the last recorded call, so no other command may follow the systemd-run one.
    const auto& run = manager.calls.back();
    EXPECT_NE(std::find(run.begin(), run.end(), "--on-calendar=2026-12-25 22:50:00 UTC"), run.end());
    EXPECT_NE(std::find(run.begin(), run.end(), "--user"), run.end());
}

TEST(SystemdUserTimers, WithoutAManagerOneLineSaysRemindersAreOff) {
    UserManager manager;
    manager.online = false;
    Log::Capture log;
    {
        SystemdUserTimers timers(manager.Runner(), [] { return kNow; }, "/usr/bin/notify-send");
        // Two starts, each with a cancel and a schedule, may cause one command in total: the first
        // answer must be remembered.
        for (int start = 0; start < 2; ++start) {
            timers.CancelAll();
            timers.Schedule(Reminder("a", 48h));
        }
        timers.Flush();
    }
    EXPECT_EQ(log.Count(LogLevel::Info, "reminders are off"), 1);
    EXPECT_EQ(manager.calls.size(), 1u) << "asked once, then left alone";
}

TEST(SystemdUserTimers, NoNotifySendMeansRemindersAreOff) {
    UserManager manager;
    Log::Capture log;
    SystemdUserTimers timers(manager.Runner(), [] { return kNow; }, "");
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    // PATH belongs to the whole process, so it is changed just for these calls and put back before
    // the assertions.
    setenv("PATH", "/nonexistent", 1);
    timers.Schedule(Reminder("a", 48h));
    timers.Flush();
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "notify-send is not installed: reminders are off"));
    EXPECT_TRUE(manager.Ours().empty());
}

TEST(SystemdUserTimers, EmptyTitleTakesTheTextAndAnEmptyReminderIsSkipped) {
    UserManager manager;
    Log::Capture log;
    SystemdUserTimers timers(manager.Runner(), [] { return kNow; }, "/usr/bin/notify-send");
    LocalNotification onlyText = Reminder("", 48h);
    timers.Schedule(onlyText);
    LocalNotification empty = Reminder("", 48h);
    empty.message.clear();
    timers.Schedule(empty);
    timers.Flush();
    ASSERT_EQ(manager.commands.size(), 1u);
    EXPECT_EQ(manager.commands["glyphfall-reminder-0"].back(), "یک مرحله‌ی تازه منتظر توست.");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "without a title or text"));
}

TEST(SystemdUserTimers, UnitNamesEscapeAsSystemdEscapeDoes) {
    // A slash becomes a dash, so a real dash must be escaped to stay distinct. A dot is escaped at
    // the start but kept inside. Escaping works on bytes, so the two-byte letter in the last case
    // gives two escapes.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"12", "12"},
        {"a-b", "a\\x2db"},
        {"dir/file", "dir-file"},
        {".hidden", "\\x2ehidden"},
        {"x.y:z_w", "x.y:z_w"},
        {"a b;c", "a\\x20b\\x3bc"},
        {"\xd8\xa8", "\\xd8\\xa8"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(EscapeUnitName(text), escaped) << text;
}

TEST(SystemdUserTimers, CalendarTimesAreUtc) {
    EXPECT_EQ(CalendarTimeUtc(std::chrono::system_clock::time_point{}), "1970-01-01 00:00:00 UTC");
    EXPECT_EQ(CalendarTimeUtc(kNow + 48h + 9s), "2026-12-25 22:50:09 UTC");
}

TEST(RunCommand, ReportsOutputAndExitCodeWithoutAShell) {
    // printf repeats its format for each argument, so each bar closes one argument. A shell would
    // have run the $(...) part instead of passing it on.
    const CommandResult echo = RunCommand({"printf", "%s|", "a b", "$(echo no)"});
    EXPECT_EQ(echo.exitCode, 0);
    EXPECT_EQ(echo.output, "a b|$(echo no)|");
    EXPECT_EQ(RunCommand({"false"}).exitCode, 1);
    // -1 marks a program that could not be started, distinct from the 1 that false itself returns.
    EXPECT_EQ(RunCommand({"/nonexistent/program"}).exitCode, -1);
}

}  // namespace
}  // namespace Tessary
