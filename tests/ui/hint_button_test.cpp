/*
 * Covers the three hint buttons, from the price or stock they show to what a tap costs. A tap goes
 * through the game manager, which asks the game controller to show the hint and takes it from
 * stock, or from the coins when the stock is empty. The buttons look up their hint on the first
 * step after the bar is built, so each test steps once before it reads them.
 */
#include "ui/hint_button.h"

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "ui/widget_fixture.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

// Answers the game manager in place of a real board. Clearing tileLeft makes the tile hint report
// that it had nothing to show, which must leave stock and coins alone.
struct FakeController : Component, IGameController {
    void Initialize() override {}
    void SetupGame(LevelData&, LevelSaveData&) override {}
    bool ShuffleBoard() override { return true; }
    bool ShowLetterHint() override { return true; }
    bool ShowTileHint() override { return tileLeft; }
    bool tileLeft = true;
};

class HintButtonTest : public Testing::WidgetTest {
protected:
    HintBarParts Bar() { return BuildHintBar(*canvas, true); }
    static bool PriceShown(const HintButton& b) { return b.costContainer->activeSelf(); }
    static bool StockShown(const HintButton& b) { return b.amountContainer->activeSelf(); }
};

TEST_F(HintButtonTest, EmptyStockShowsThePriceAndStockHidesIt) {
    Game();  // stock: letter 0 (costs 50), tile 2, shuffle 1
    HintBarParts bar = Bar();
    Engine::Step(Engine::kHeadlessStep);
    struct Case {
        HintButton* button;
        bool price, stock;
        const char* costText;
        const char* amountText;
    };
    const Case cases[] = {{&bar.letter, true, false, "50", "0"},
                          {&bar.tile, false, true, "75", "2"},
                          {&bar.shuffle, false, true, "25", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button->hintId);
        EXPECT_EQ(PriceShown(*c.button), c.price);
        EXPECT_EQ(StockShown(*c.button), c.stock);
        // The price text is filled in even while its container is hidden, so it is checked in each
        // row; the amount only where stock shows.
        EXPECT_EQ(c.button->costText->text, c.costText);
        if (c.stock) {
            EXPECT_EQ(c.button->amountText->text, c.amountText);
        }
    }
}

TEST_F(HintButtonTest, BadgeFollowsStockChangesOfItsOwnIdOnly) {
    GameManager& game = Game();
    HintBarParts bar = Bar();
    Engine::Step(Engine::kHeadlessStep);
    game.AddHint("letter", 2);
    EXPECT_FALSE(PriceShown(bar.letter));
    EXPECT_EQ(bar.letter.amountText->text, "2");

    game.HintAmounts["tile"] = 0;  // changed behind the buttons' backs: no event, no repaint
    // The event names shuffle, so the tile button must keep its old badge although its stock is
    // now 0; shuffle goes from 1 to 2.
    game.AddHint("shuffle", 1);
    EXPECT_TRUE(StockShown(bar.tile));
    EXPECT_EQ(bar.shuffle.amountText->text, "2");
}

TEST_F(HintButtonTest, TappingUsesTheHintThroughTheGameManager) {
    Object::Create("GameController").AddComponent<FakeController>();
    GameManager& game = Game();
    HintBarParts bar = Bar();
    Engine::Step(Engine::kHeadlessStep);
    bar.tile.GetComponent<Button>()->Press();
    EXPECT_EQ(*game.HintAmounts.find("tile"), 1);
    EXPECT_EQ(bar.tile.amountText->text, "1");
    bar.letter.GetComponent<Button>()->Press();  // no stock: paid with coins
    // The letter hint costs 50, so 100 coins become 50, and with the stock still at 0 the price
    // stays up.
    EXPECT_EQ(game.NumCoins(), 50);
    EXPECT_TRUE(PriceShown(bar.letter));
}

TEST_F(HintButtonTest, UnknownHintIdIsLoggedAndShowsNothing) {
    Game();
    HintBarParts bar = Bar();
    // The id changes between building and the first step, in time for the lookup. Both containers
    // are switched off by hand, so a button that painted in spite of the failed lookup would show.
    bar.shuffle.hintId = "magic";
    bar.shuffle.costContainer->SetActive(false);
    bar.shuffle.amountContainer->SetActive(false);
    Log::Capture capture;
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[HintButton] There is no hint info with id: magic"));
    EXPECT_FALSE(bar.shuffle.hintInfo.has_value());
    EXPECT_FALSE(PriceShown(bar.shuffle));
    EXPECT_FALSE(StockShown(bar.shuffle));
}

// A tile hint with no tile left to show says why for a moment, and costs nothing.
TEST_F(HintButtonTest, AHintWithNothingToShowSaysWhyAndChargesNothing) {
    GameManager& game = Game();
    auto& controller = Object::Create("GameController").AddComponent<FakeController>();
    controller.tileLeft = false;
    HintBarParts bar = Bar();
    Engine::Step(Engine::kHeadlessStep);
    Object* note = bar.bar.Find("HintNote");
    ASSERT_NE(note, nullptr);
    auto* hintNote = note->GetComponent<HintNote>();
    auto* group = note->GetComponent<CanvasGroup>();
    EXPECT_EQ(group->alpha, 0);
    // Noted before the hint is used, as both must be unchanged after the refusal.
    const int coins = game.NumCoins();
    const int stock = *game.HintAmounts.find("tile");
    game.UseHint("tile");
    Engine::StepSeconds(0.5f);
    EXPECT_NEAR(group->alpha, 1, 1e-3);
    EXPECT_EQ(hintNote->text->text, hintNote->reasons.at("tile"));
    EXPECT_EQ(game.NumCoins(), coins);
    EXPECT_EQ(*game.HintAmounts.find("tile"), stock);
    Engine::StepSeconds(3);
    EXPECT_NEAR(group->alpha, 0, 1e-3) << "brief: it goes again";

    controller.tileLeft = true;  // a hint that works says nothing
    // The note has faded out by now, so an alpha near 0 means it was not raised again; this time
    // one tile hint is taken from stock.
    game.UseHint("tile");
    Engine::StepSeconds(0.5f);
    EXPECT_NEAR(group->alpha, 0, 1e-3);
    EXPECT_EQ(*game.HintAmounts.find("tile"), stock - 1);
}

}  // namespace
}  // namespace Tessary::Glyphfall
