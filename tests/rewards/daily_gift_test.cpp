// The daily gift: the UTC day stamp, when the gift is due across starts (first start, a new
// day, a clock set back, a damaged record), what a pick pays and the popup's flight and opening.

#include "rewards/daily_gift_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/log.h"
#include "rewards/daily_gift_popup.h"
#include "rewards/rewards_fixture.h"
#include "ui/ui_animation.h"

namespace Tessary::Glyphfall {
namespace {

using Testing::kGiftList;

// Plays the daily gift through simulated starts at chosen UTC times and checks what the player is
// left with: an open popup or none, the day stamp, the balance. A test loads a gift list, may
// write a save record by hand, then calls Start or Restart with a clock reading. The record has to
// be on disk before the start that is meant to load it. SetUp already loads kGiftList into the
// global settings, so a test with its own list clears them first.
class DailyGiftTest : public Testing::RewardsTest {
protected:
    void SetUp() override {
        RewardsTest::SetUp();
        Config(kGiftList);
    }
    // Reads the file rather than the manager's field, so a stamp that exists only in memory does
    // not pass. Text that does not parse gives "<no save>", which can never equal an eight-digit
    // stamp.
    std::string SavedStamp() const {
        std::ifstream in(folder / SaveManager::kFileName);
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = JsonReader::Parse(text.str());
        return parsed ? (*parsed.document)["daily_gift_manager"]["timestamp"].AsString() : std::string("<no save>");
    }
    // The temporary stream is destroyed at the end of the statement, so the record is flushed and
    // closed before a following Start opens it. Earlier contents are replaced, not appended to.
    void WriteSave(const std::string& document) { std::ofstream(folder / SaveManager::kFileName) << document; }
    // Quits, puts `record` in place of the save file, and starts again.
    void StartOnSave(const std::string& record, const std::string& utcNow) {
        // The old session is paused and shut down before the record is written, so nothing it
        // saves on the way out can replace the record. The canvas and fly layer are made anew
        // because Start needs them in the new session.
        Engine::SendApplicationPause(true);
        Engine::Shutdown();
        canvas = &Object::Create("Canvas");
        flyLayer = &canvas->CreateChild("FlyLayer");
        WriteSave(record);
        Start(utcNow);
    }
};

TEST_F(DailyGiftTest, DayStampsReadBackAsTheirDateAndNothingElseReads) {
    // One second before midnight still belongs to the 18th; the stamp is year, month and day in
    // digits with no separators.
    EXPECT_EQ(DailyGiftManager::DayStamp(At("2026-12-18T23:59:59Z")), "20261218");
    EXPECT_EQ(DailyGiftManager::DayStamp(At("2027-01-01T00:00Z")), "20270101");
    const auto date = DailyGiftManager::ReadDayStamp("20261218");
    ASSERT_TRUE(date);
    EXPECT_EQ(std::chrono::system_clock::time_point(*date), At("2026-12-18T00:00:00Z"));
    // 2028 is a leap year, so 29 February exists; the same day in 2026 is among the refused stamps
    // below.
    EXPECT_TRUE(DailyGiftManager::ReadDayStamp("20280229"));
    // Length alone is not enough: the list has seven and nine digits, but also eight-character
    // texts with month 13, day 00, a sign or letters. The last entry looks like eight digits to a
    // reader, yet its full-width characters take three bytes each in UTF-8.
    for (const char* bad : {"", "2026121", "202612180", "20261332", "20260229", "2026-12-", "abcdefgh", "-2026121",
                            "20261200", "１２３４５６７８"})
        EXPECT_FALSE(DailyGiftManager::ReadDayStamp(bad)) << bad;
}

TEST_F(DailyGiftTest, DueFromTheFirstMidnightAfterTheGift) {
    Start("2026-12-18T23:59:00Z");
    // Set by hand so that the cases rest on a known stamp and not on what the first start does.
    daily->lastGiftTimestamp = "20261218";
    struct Case {
        const char* now;
        bool due;
    } cases[] = {
        {"2026-12-18T23:59:00Z", false}, {"2026-12-18T23:59:59Z", false}, {"2026-12-19T00:00:00Z", true},
        {"2027-03-01T12:00Z", true},
        {"2026-12-17T10:00Z", false},  // the clock set back
        {"2001-01-01T00:00Z", false},
    };
    // Calendar days decide, not 24 elapsed hours: with the stamp at the 18th, 23:59:59 is not due
    // and one second later is. Moving the clock without a restart tests the comparison alone.
    for (const Case& c : cases) {
        now = At(c.now);
        EXPECT_EQ(daily->CheckTimestamp(), c.due) << c.now;
    }
}

TEST_F(DailyGiftTest, FirstStartGivesNothingTheNextDayOpensThePopupAndThePickPaysOnce) {
    Start("2026-12-18T09:00Z");
    EXPECT_FALSE(DailyGiftOpen());
    // The first start stamps its own day although it gives nothing; that stamp is what makes the
    // gift due on the 19th.
    EXPECT_EQ(daily->lastGiftTimestamp, "20261218");

    Restart("2026-12-18T22:00Z");
    EXPECT_FALSE(DailyGiftOpen());

    Restart("2026-12-19T00:01Z");
    ASSERT_TRUE(DailyGiftOpen());
    const int coinsBefore = game->NumCoins();
    const auto hintsBefore = game->HintAmounts;
    dailyPopup->OnGiftSelected(1);
    dailyPopup->OnGiftSelected(2);  // a second tap while the first box opens takes nothing
    EXPECT_EQ(daily->lastGiftTimestamp, "20261219");
    EXPECT_EQ(SavedStamp(), "20261219");  // written at once, not at the next pause
    int paid = game->NumCoins() != coinsBefore ? 1 : 0;
    // The picked box may hold coins or a hint, so changes are counted over both. A sum of one
    // shows that exactly one kind of thing was paid, whichever it was.
    for (const auto& [id, amount] : game->HintAmounts) paid += amount != *hintsBefore.find(id) ? 1 : 0;
    EXPECT_EQ(paid, 1);
    EXPECT_TRUE(Engine::StepUntil([&] { return !DailyGiftOpen(); }, 60 * 8));

    // The same day again, even after the clock went back and forth: nothing more.
    const int coinsAfter = game->NumCoins();
    // The start on the 18th must leave the stamp at the 19th. If it were lowered to the 18th, the
    // third start would find a new day and open the popup again.
    for (const char* again : {"2026-12-19T23:00Z", "2026-12-18T12:00Z", "2026-12-19T23:59Z"}) {
        Restart(again);
        EXPECT_FALSE(DailyGiftOpen()) << again;
    }
    EXPECT_EQ(game->NumCoins(), coinsAfter);
    Restart("2026-12-20T00:00Z");
    EXPECT_TRUE(DailyGiftOpen());
}

TEST_F(DailyGiftTest, ADamagedOrFutureStampNeverOpensThePopupAtEveryStart) {
    struct Case {
        const char* record;
        const char* stampAfter;
    } cases[] = {
        {R"({"daily_gift_manager":{"timestamp":"yesterday"}})", "20261218"},
        {R"({"daily_gift_manager":{"timestamp":20261399}})", "20261218"},
        {R"({"daily_gift_manager":{"timestamp":{"a":1}}})", "20261218"},
        {R"({"daily_gift_manager":{}})", "20261218"},
        // Years ahead of the clock: damaged, not a gift held back until then.
        {R"({"daily_gift_manager":{"timestamp":"20300101"}})", "20261218"},
        {R"({"daily_gift_manager":{"timestamp":"99991231"}})", "20261218"},
        {R"({"daily_gift_manager":{"timestamp":"20261220"}})", "20261218"},
        // A day ahead is a clock set back a little: kept, no gift until that day has passed.
        {R"({"daily_gift_manager":{"timestamp":"20261219"}})", "20261219"},
    };
    for (const Case& c : cases) {
        StartOnSave(c.record, "2026-12-18T08:00Z");
        EXPECT_FALSE(DailyGiftOpen()) << c.record;
        EXPECT_EQ(daily->lastGiftTimestamp, c.stampAfter) << c.record;
        Restart("2026-12-18T20:00Z");
        EXPECT_FALSE(DailyGiftOpen()) << c.record;
    }
    // A damaged stamp counts as a first day: the gift comes the day after.
    StartOnSave(R"({"daily_gift_manager":{"timestamp":"garbage"}})", "2026-12-18T08:00Z");
    EXPECT_FALSE(DailyGiftOpen());
    Restart("2026-12-19T08:00Z");
    EXPECT_TRUE(DailyGiftOpen());
}

TEST_F(DailyGiftTest, AnEmptyGiftListIsAConfigurationErrorAndNoPopup) {
    Settings::Global().Clear();
    // Neither entry is usable: one has an unknown id, the other an amount of zero. Both are
    // dropped, which leaves the list empty.
    Config(R"({"daily_gifts": [{"id": "gems", "amount": 5}, {"id": "coin", "amount": 0}]})");
    // Capturing begins before Start, since the errors are logged while the game starts.
    Log::Capture capture;
    WriteSave(R"({"daily_gift_manager":{"timestamp":"20261201"}})");
    Start("2026-12-18T08:00Z");
    EXPECT_TRUE(daily->giftInfos.empty());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[DailyGiftManager] Gift"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[DailyGiftManager] The gift list is empty"));
    EXPECT_FALSE(DailyGiftOpen());
    EXPECT_EQ(daily->lastGiftTimestamp, "20261201");  // still due once a list is configured
}

TEST_F(DailyGiftTest, ACoinGiftFliesFromTheBoxAndTheCounterEndsOnTheTotal) {
    Settings::Global().Clear();
    Config(R"({"daily_gifts": [{"id": "coin", "amount": 50, "image": "art/ui/coin.png"}]})");
    WriteSave(R"({"daily_gift_manager":{"timestamp":"20261201"}})");
    Start("2026-12-18T08:00Z");
    ASSERT_TRUE(DailyGiftOpen());
    Engine::StepSeconds(0.5f);
    EXPECT_EQ(game->NumCoins(), 100);
    dailyPopup->OnGiftSelected(0);
    EXPECT_EQ(game->NumCoins(), 150);
    EXPECT_EQ(coins->coinsText->text, "100");  // the counter waits for the coins

    GiftBox& box = *dailyPopup->giftBoxes[0];
    // The chosen box becomes a child of the marker, which is why the flight ends at local position
    // zero and scale one.
    EXPECT_EQ(box.GetObject().parent(), dailyPopup->giftAnimMarker.get());
    for (int i = 1; i < 3; ++i) EXPECT_FALSE(dailyPopup->giftBoxes[i]->GetComponent<Button>()->IsInteractable());
    Engine::StepSeconds(1.05f);  // the flight: onto the marker, at its scale
    EXPECT_NEAR(box.transform().anchoredPosition.x, 0, 0.01);
    EXPECT_NEAR(box.transform().anchoredPosition.y, 0, 0.01);
    EXPECT_NEAR(box.transform().localScale.x, 1, 0.01);
    EXPECT_NEAR(dailyPopup->contentContainer->GetComponent<CanvasGroup>()->alpha, 0, 0.05);
    EXPECT_TRUE(Engine::StepUntil([&] { return coins->numCoinsAnimating > 0; }, 60 * 4));
    EXPECT_EQ(box.giftAmountText->text, "x50");
    EXPECT_EQ(coins->animCoinsAmount, 100);  // from the balance before the gift
    EXPECT_FALSE(dailyPopup->IsShowing());
    EXPECT_TRUE(Engine::StepUntil([&] { return coins->numCoinsAnimating == 0; }, 60 * 4));
    EXPECT_EQ(coins->coinsText->text, "150");

    // Shown again (a development start), the row is closed and tappable again.
    dailyPopup->Show();
    // Sharing a parent with its neighbour again shows that the move to the marker was undone.
    EXPECT_EQ(box.GetObject().parent(), dailyPopup->giftBoxes[1]->GetObject().parent());
    EXPECT_TRUE(box.giftTop->activeSelf());
    EXPECT_TRUE(box.GetComponent<Button>()->IsInteractable());
}

TEST_F(DailyGiftTest, AHintGiftAddsToItsStockAndNoCoinsFly) {
    Settings::Global().Clear();
    Config(R"({"daily_gifts": [{"id": "letter", "amount": 2}]})");
    WriteSave(R"({"daily_gift_manager":{"timestamp":"20261201"}})");
    Start("2026-12-18T08:00Z");
    ASSERT_TRUE(DailyGiftOpen());
    std::vector<std::string> updated;
    auto heard = game->OnHintAmountUpdated.Subscribe([&](const std::string& id) { updated.push_back(id); });
    const int before = game->HintAmounts["letter"];
    dailyPopup->OnGiftSelected(2);
    EXPECT_EQ(game->HintAmounts["letter"], before + 2);
    EXPECT_EQ(updated, std::vector<std::string>{"letter"});
    // The highest count is sampled after each step, because a check at the end would read zero
    // even if coins had flown in between.
    int mostInFlight = 0;
    for (int i = 0; i < 60 * 5 && DailyGiftOpen(); ++i) {
        Engine::Step(Engine::kHeadlessStep);
        mostInFlight = std::max(mostInFlight, coins->numCoinsAnimating);
    }
    EXPECT_FALSE(DailyGiftOpen());
    EXPECT_EQ(mostInFlight, 0);
}

TEST_F(DailyGiftTest, TheDevelopmentOptionOpensItAtEveryStart) {
    Settings::Global().Clear();
    Config(R"({"daily_gifts": [{"id": "coin", "amount": 5}], "dev": {"daily_gift_every_start": true}})");
    Start("2026-12-18T08:00Z");  // a first start: nothing is due
    // The expectation follows the kind of build, so the test holds in both: the option opens the
    // popup in a development build and is ignored elsewhere.
    EXPECT_EQ(DailyGiftOpen(), Application::isDevelopmentBuild());
}

}  // namespace
}  // namespace Tessary::Glyphfall
