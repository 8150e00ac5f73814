/*
 * Checks when reminders are scheduled, in which language, and how their settings are read. Most
 * scheduling tests load a small scene with a language manager and a helper, step the engine past
 * the one-second wait and read what reached a fake scheduler; the others call the helper directly,
 * without a scene. The fake keeps both a log of calls, for order, and the list still pending, for
 * the outcome. It outlives an engine shutdown, as reminders on a device outlive the game.
 */
#include "rewards/notification_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lang/language_manager.h"
#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/base/settings.h"
#include "state/state_fixture.h"
#include "support/fake_notifications.h"

namespace Tessary::Glyphfall {
namespace {

using namespace std::chrono_literals;

// The first reminder leaves its delay at the default, which the tests below see as two days. The
// second is a copy with new titles and five days, so the two share their body texts and are told
// apart by title.
std::vector<NotifMessage> TwoReminders() {
    NotifMessage first;
    first.Title = "دلمان برایت تنگ شده";
    first.Text = "یک مرحله‌ی تازه منتظر توست.";
    first.ArTitle = "اشتقنا إليك";
    first.ArText = "مرحلة جديدة بانتظارك.";
    NotifMessage second = first;
    second.Title = "جایزه‌ی امروز";
    second.ArTitle = "جائزة اليوم";
    second.NotifyAfterNDays = 5;
    return {first, second};
}

std::vector<std::string> Titles(const std::vector<LocalNotification>& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n.title);
    return out;
}

// What the game scene makes of the reminders: the helper with its messages.
void BuildReminderScene(Scene&) {
    Object::Create("LanguageManager").AddComponent<LanguageManager>();
    auto& helper = Object::Create("NotificationHelper").AddComponent<NotificationHelper>();
    // Set after the component is added, which is early enough because the helper waits a second
    // before it reads them.
    helper.Messages = TwoReminders();
}

// Owns the scheduler's replacement through LocalNotifications and keeps a plain pointer to it for
// the checks.
class NotificationHelperTest : public Testing::StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        auto owned = std::make_unique<FakeLocalNotifications>();
        fake = owned.get();
        LocalNotifications::Install(std::move(owned));
        // Registered under the main scene's name, so that a reload after a language switch builds
        // the same helper again.
        SceneManager::Register(LanguageManager::kMainScene, BuildReminderScene);
    }
    void TearDown() override {
        StateTest::TearDown();
        // Puts a fresh fake in place, so calls recorded here don't carry over; the pointer kept by
        // the fixture is not to be used after this.
        LocalNotifications::Install(std::make_unique<FakeLocalNotifications>());
    }
    void Start() { SceneManager::LoadSceneNow(LanguageManager::kMainScene); }
    void StepSeconds(float seconds) {
        // Advances in whole steps until the time is reached, so it can run over by up to one step.
        // The tests keep a margin around the second for this, such as 0.9 and 1.1.
        for (float t = 0; t < seconds; t += Engine::kHeadlessStep) Engine::Step(Engine::kHeadlessStep);
    }

    FakeLocalNotifications* fake = nullptr;
};

TEST_F(NotificationHelperTest, SchedulesOneSecondAfterStartCancellingFirst) {
    Start();
    StepSeconds(0.9f);
    EXPECT_TRUE(fake->calls.empty());
    StepSeconds(0.2f);
    // The cancel has to come first: after the schedules it would wipe out the reminders just made.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"cancel", "schedule دلمان برایت تنگ شده", "schedule جایزه‌ی امروز"}));
    ASSERT_EQ(fake->pending.size(), 2u);
    EXPECT_EQ(fake->pending[0].delay, 48h);
    EXPECT_EQ(fake->pending[1].delay, 5 * 24h);
    EXPECT_EQ(fake->pending[0].ticker, "Ticker");
    EXPECT_EQ(fake->pending[0].largeIcon, "app_icon");
}

// Without the cancel at the second start there would be four pending. Each start makes three
// calls, one cancel and two schedules, so six in all, and index 3 is the second start's cancel.
TEST_F(NotificationHelperTest, TwoStartsLeaveOneSetCountedFromTheSecond) {
    Start();
    StepSeconds(1.1f);
    // Copied as numbers, because the second start replaces the entries they came from.
    const auto firstIds = std::vector<int>{fake->pending[0].id, fake->pending[1].id};
    // The next day's start: the scene is made anew.
    Engine::Shutdown();
    Start();
    StepSeconds(1.1f);
    ASSERT_EQ(fake->pending.size(), 2u);
    EXPECT_EQ(Titles(fake->pending), (std::vector<std::string>{"دلمان برایت تنگ شده", "جایزه‌ی امروز"}));
    EXPECT_EQ(fake->calls.size(), 6u);
    EXPECT_EQ(fake->calls[3], "cancel");
    EXPECT_NE(std::vector<int>({fake->pending[0].id, fake->pending[1].id}), firstIds);
}

TEST_F(NotificationHelperTest, LanguageSwitchReschedulesInTheNewLanguage) {
    Start();
    StepSeconds(1.1f);
    ASSERT_NE(LanguageManager::InstanceOrNull(), nullptr);
    LanguageManager::Instance()->SetArabicLang();
    // At once, before the scene reloads, and in Arabic already.
    EXPECT_EQ(Titles(fake->pending), (std::vector<std::string>{"اشتقنا إليك", "جائزة اليوم"}));
    // Long enough for the reloaded scene's own helper to schedule too; its cancel keeps the count
    // at two.
    StepSeconds(1.2f);
    EXPECT_EQ(Titles(fake->pending), (std::vector<std::string>{"اشتقنا إليك", "جائزة اليوم"}));
    EXPECT_EQ(fake->pending[0].message, "مرحلة جديدة بانتظارك.");
}

struct DelayCase {
    bool testMode;
    int days;
    std::chrono::seconds delay;
};

// The same number counts days or, in test mode, minutes: 2 gives 48 hours or 2 minutes. Zero is
// allowed and means no delay.
TEST_F(NotificationHelperTest, DelayCountsDaysOrMinutesInTestMode) {
    for (const DelayCase& c : {DelayCase{false, 2, 48h}, DelayCase{true, 2, 2min}, DelayCase{true, 0, 0s},
                               DelayCase{false, 30, 30 * 24h}}) {
        Object& o = Object::Create("Helper");
        auto& helper = o.AddComponent<NotificationHelper>();
        helper.TestMode = c.testMode;
        NotifMessage m;
        m.NotifyAfterNDays = c.days;
        helper.ScheduleCustom(m);
        ASSERT_FALSE(fake->pending.empty());
        // The fake isn't cleared between rounds, so the newest entry is the one to read.
        EXPECT_EQ(fake->pending.back().delay, c.delay) << c.testMode << " " << c.days;
        Engine::Shutdown();
    }
}

// The language alone picks the texts. A missing Arabic title stays empty instead of falling back
// to the Persian one.
TEST_F(NotificationHelperTest, ArabicUsesArabicTextsEvenWhenEmpty) {
    LanguageManager::CurrentLanguage = GameLanguage::Arabic;
    Object& o = Object::Create("Helper");
    auto& helper = o.AddComponent<NotificationHelper>();
    NotifMessage m;
    m.Title = "فقط فارسی";
    m.Text = "متن";
    helper.ScheduleCustom(m);
    ASSERT_EQ(fake->pending.size(), 1u);
    EXPECT_EQ(fake->pending[0].title, "");
    EXPECT_EQ(fake->pending[0].message, "");
}

TEST_F(NotificationHelperTest, EntryFlagsReachTheScheduler) {
    Object& o = Object::Create("Helper");
    auto& helper = o.AddComponent<NotificationHelper>();
    NotifMessage m;
    m.Sound = true;
    // Vibrate and UseAppIcon are on by default, as the settings test shows, so turning them off
    // proves that the values are passed on. Without the app icon the large icon's name is empty,
    // not "app_icon".
    m.Vibrate = false;
    m.Light = true;
    m.UseAppIcon = false;
    m.SmallIcon = NotificationIcon::Star;
    m.SmallIconColor = Color::FromHex("#E8743B");
    helper.ScheduleCustom(m);
    ASSERT_EQ(fake->pending.size(), 1u);
    const LocalNotification& n = fake->pending[0];
    EXPECT_TRUE(n.sound);
    EXPECT_FALSE(n.vibrate);
    EXPECT_TRUE(n.light);
    EXPECT_EQ(n.largeIcon, "");
    EXPECT_EQ(n.smallIcon, NotificationIcon::Star);
    EXPECT_EQ(n.smallIconColor, Color::FromHex("#E8743B"));
    EXPECT_GE(n.id, 0);
}

TEST_F(NotificationHelperTest, SettingsEntriesReadWithDefaultsAndBadEntriesLeftOut) {
    const auto file = folder / "game.json";
    // Three entries, one of them no object. The warnings number them from 1 and count the one left
    // out, so the entry named Reminder 3 ends up as Messages[1].
    WriteFile(file, R"({"reminders": {"test_mode": true, "messages": [
        {"title": "الف", "ar_title": "ب", "days": 3, "small_icon": "heart", "sound": true},
        7,
        {"title": "ج", "days": -4, "small_icon": "rocket"}
    ]}})");
    Settings settings;
    settings.LoadFile(file);
    // Has to exist before LoadSettings() for the warnings to be caught.
    Log::Capture log;
    Object& o = Object::Create("Helper");
    auto& helper = o.AddComponent<NotificationHelper>();
    helper.LoadSettings(settings);
    EXPECT_TRUE(helper.TestMode);
    ASSERT_EQ(helper.Messages.size(), 2u);
    EXPECT_EQ(helper.Messages[0].NotifyAfterNDays, 3);
    EXPECT_EQ(helper.Messages[0].SmallIcon, NotificationIcon::Heart);
    EXPECT_TRUE(helper.Messages[0].Sound);
    EXPECT_TRUE(helper.Messages[0].Vibrate);
    EXPECT_TRUE(helper.Messages[0].UseAppIcon);
    // A bad value costs the value and not the entry: -4 days becomes the default 2, and the
    // unknown icon becomes Message.
    EXPECT_EQ(helper.Messages[1].NotifyAfterNDays, 2);
    EXPECT_EQ(helper.Messages[1].SmallIcon, NotificationIcon::Message);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Reminder 2 is not an object"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Reminder 3: a delay of -4 days"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Reminder 3: unknown small icon"));
}

}  // namespace
}  // namespace Tessary::Glyphfall
