// The letter grid: layout, and turning drags into straight selections.

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "support/puzzle_fixture.h"
#include "ui/sound_manager.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::GridLetterTile;
using Position = GridHandler::Position;

// Records what the grid reports, so a test can compare whole histories. Each OnSelectedWordChanged
// adds to changes, while OnWordSelected adds to words and positions together, so the same index in
// both belongs to the same finished selection.
class GridSelection : public PuzzleScene {
protected:
    void SetUp() override {
        PuzzleScene::SetUp();
        // Two tests call SetUp again for each of their cases, so the lists have to be emptied here
        // or a case would also see the results of the one before.
        changes.clear();
        words.clear();
        positions.clear();
        changed = grid->OnSelectedWordChanged.Subscribe([this](const std::u16string& w) { changes.push_back(ToUtf8(w)); });
        selected = grid->OnWordSelected.Subscribe([this](const std::u16string& w, const std::vector<Position>& p) {
            words.push_back(ToUtf8(w));
            positions.push_back(p);
        });
    }
    std::vector<std::string> changes, words;
    std::vector<std::vector<Position>> positions;
    Subscription changed, selected;
};

// The expected tile is the smallest of the template size, the band width over the columns and the
// band height over the rows. 3x4 gives min(150, 246, 220) = 150, 12x12 gives min(150, 82, 55) = 55
// and 2x10 gives min(150, 98.4, 330) = 98.4, so each case has a different limit winning.
TEST_F(GridSelection, LaysTilesOutByTheRulesOfTheBand) {
    struct Case {
        int rows, cols;
        float tile;  // expected activeTileSize
    };
    // Band 984 x 660; template 150.
    for (const Case c : {Case{3, 4, 150.0f}, Case{12, 12, 55.0f}, Case{2, 10, 98.4f}}) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols);
        // The engine is shut down and set up again so that every case lays its board out in a
        // fresh scene.
        Engine::Shutdown();
        SetUp();
        BoardData b;
        b.rows = c.rows;
        b.cols = c.cols;
        b.board.assign(static_cast<size_t>(c.rows), std::vector<char16_t>(static_cast<size_t>(c.cols), u'x'));
        ShowBoard(b);
        EXPECT_NEAR(grid->activeTileSize, c.tile, 1e-3);
        const float s = grid->activeTileSize;
        const auto* first = grid->Cell(0, 0);
        // The columns are centred on x = 0: four tiles of 150 put the first centre at -225.
        EXPECT_NEAR(first->position.x, -s * (c.cols - 1) / 2.0f, 1e-3);
        // 330 is half the band's height, so with tiles of 150 the centre of row 0 lies at 75 - 330
        // = -255.
        EXPECT_NEAR(first->position.y, s * 0.5f - 330.0f, 1e-3);  // stands on the bottom edge
        EXPECT_NEAR(grid->Cell(1, 0)->position.y - first->position.y, s, 1e-3);  // rows do not overlap
        // Tiles are resized by scale and not by size: a 55 tile made from the 150 template has a
        // scale of about 0.367.
        EXPECT_NEAR(first->letterTile->transform().localScale.x, s / 150.0f, 1e-4);
        // Each row is drawn over the one below.
        EXPECT_LT(grid->Cell(0, c.cols - 1)->letterTile->transform().GetSiblingIndex(),
                  grid->Cell(1, 0)->letterTile->transform().GetSiblingIndex());
    }
}

// Row 0 is the bottom row, so the first string given to MakeBoard is the lowest line on screen.
// The exact hit test can miss, while the nearest-cell search returns a cell however far away the
// point is.
TEST_F(GridSelection, HitTestIncludesEdgesAndNearestCellCoversEverything) {
    ShowBoard(MakeBoard({"abc", "d.."}));
    const float half = grid->activeTileSize / 2;
    const Vec2 c01 = grid->Cell(0, 1)->position;
    EXPECT_EQ(grid->GetGridCellAt({c01.x + half, c01.y}), grid->Cell(0, 1));  // shared edge: the earlier cell
    // Row 0 has nothing beneath it, so one unit past its lower edge is outside every cell.
    EXPECT_EQ(grid->GetGridCellAt({c01.x, c01.y - half - 1}), nullptr);
    EXPECT_EQ(grid->GetGridCellAt(grid->Cell(1, 2)->position), grid->Cell(1, 2));  // blank cells too
    EXPECT_EQ(grid->GetClosestGridCell({-9000, 9000}), grid->Cell(1, 0));
    EXPECT_EQ(grid->GetClosestGridCell({9000, -9000}), grid->Cell(0, 2));
}

// The press and the first move land on the two blanks of row 1, which start nothing. The selection
// opens on 'b', the first letter reached, so neither the word nor the first change holds anything
// from before it.
TEST_F(GridSelection, DragFromEmptySpaceStartsAtTheFirstTileEntered) {
    ShowBoard(MakeBoard({"abc", "d.."}));
    DragScreen({ScreenOf(1, 2), ScreenOf(1, 1), ScreenOf(0, 1), ScreenOf(0, 2)});
    ASSERT_EQ(words, std::vector<std::string>{"bc"});
    EXPECT_EQ(positions[0], (std::vector<Position>{{0, 1}, {0, 2}}));
    EXPECT_EQ(changes.front(), "b");
}

// The finger need not be in line with the start cell. The selection keeps the start's row or
// column, whichever axis has the larger distance, and runs as far along it as the finger did. From
// (2, 1) to (3, 2) both distances are 1, so row 2 is kept and the word ends at column 2.
TEST_F(GridSelection, OffLineFingerPicksTheLargerDifferenceAndTiesGoHorizontal) {
    struct Case {
        Position finger;
        const char* word;
        std::vector<Position> cells;
    };
    const Case cases[] = {
        {{4, 2}, "bfj", {{2, 1}, {3, 1}, {4, 1}}},   // 2 rows, 1 column away: vertical
        {{3, 3}, "bcd", {{2, 1}, {2, 2}, {2, 3}}},   // 1 row, 2 columns: horizontal
        {{3, 2}, "bc", {{2, 1}, {2, 2}}},            // equal: horizontal
        {{0, 1}, "bxw", {{2, 1}, {1, 1}, {0, 1}}},   // straight down reads downwards
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Engine::Shutdown();
        SetUp();
        // Every case starts on the 'b' at (2, 1), which has letters on all four sides, so no blank
        // can cut a selection short and hide a wrong choice of axis.
        ShowBoard(MakeBoard({"vwyz", "uxqr", "abcd", "efgh", "ijkl"}));
        DragScreen({ScreenOf(2, 1), ScreenOf(c.finger[0], c.finger[1])});
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0], c.word);
        EXPECT_EQ(positions[0], c.cells);
    }
}

// Dragging over "ab.cd" from column 0 to column 4 gives "ab": the blank at column 2 ends the run,
// and the letters behind it are not picked up although the finger is on them. The other two drags
// run leftwards and read in drag order.
TEST_F(GridSelection, SelectionStopsAtTheFirstBlankAndReverseDragsReadBackwards) {
    ShowBoard(MakeBoard({"ab.cd", "e...."}));
    Drag({0, 0}, {0, 4});
    Drag({0, 4}, {0, 3});
    Drag({0, 1}, {0, 0});
    EXPECT_EQ(words, (std::vector<std::string>{"ab", "dc", "ba"}));
}

TEST_F(GridSelection, ReleaseWithoutSelectionAndStrayEventsRaiseNothingAndNeverStick) {
    ShowBoard(MakeBoard({"abc"}));
    // A release with no press, a press on nothing, a release far away.
    Input::QueuePointerUp(ScreenOf(0, 0));
    Engine::Step(Engine::kHeadlessStep);
    DragScreen({{540, 300}, ScreenOf(0, 1), {-4000, 50000}});
    EXPECT_TRUE(words.empty());  // the press missed the grid: its drags belong to nothing
    // This release goes straight to the handler, without the input queue, to check that the
    // handler itself copes with having no open selection.
    PointerEventData e;
    e.position = {540, 300};
    grid->OnPointerUp(e);
    EXPECT_TRUE(words.empty());

    // A finger that leaves the board keeps the nearest cell; two presses without a release end
    // the first selection before the second starts.
    Input::QueuePointerDown(ScreenOf(0, 0));
    Input::QueuePointerMove({5000, 1200});
    Input::QueuePointerDown(ScreenOf(0, 2));
    Input::QueuePointerUp(ScreenOf(0, 2));
    // All four queued events are handled in this one step, in the order they were queued. The far
    // move is taken as column 2 and makes "abc"; the second press then closes that word, and its
    // own release gives "c".
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(words, (std::vector<std::string>{"abc", "c"}));
    EXPECT_FALSE(grid->IsSelecting());
}

TEST_F(GridSelection, GrowingPlaysSelectedAndPulsesOnlyTheNewTileShrinkingPlaysDeselected) {
    auto& soundObject = Object::Create("sound");
    soundObject.AddComponent<SoundManager>();  // no clips: each Play names its id in an error
    ShowBoard(MakeBoard({"abcd"}));
    // With no clips loaded, every sound asked for leaves one error line, so counting those lines
    // counts the sounds.
    Log::Capture log;
    Input::QueuePointerDown(ScreenOf(0, 0));
    Engine::Step(Engine::kHeadlessStep);
    // Without this wait the first tile could still be pulsing from its own selection, and the
    // check that it is not pulsed again would fail.
    Engine::StepFrames(30);  // the first tile's pulse ends
    Input::QueuePointerMove(ScreenOf(0, 2));
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_FALSE(grid->Cell(0, 0)->letterTile->IsPulsing());
    EXPECT_TRUE(grid->Cell(0, 1)->letterTile->IsPulsing());
    EXPECT_TRUE(grid->Cell(0, 2)->letterTile->IsPulsing());
    Input::QueuePointerMove(ScreenOf(0, 2));  // unchanged: no sound
    Input::QueuePointerMove(ScreenOf(0, 1));
    Engine::Step(Engine::kHeadlessStep);
    // Sounds go by change and not by tile: the press plays one, and the jump from "a" to "abc"
    // plays one more although it adds two tiles.
    EXPECT_EQ(log.Count(LogLevel::Error, "id: tile-selected"), 2);
    EXPECT_EQ(log.Count(LogLevel::Error, "id: tile-deselected"), 1);
    // The repeated "abc" comes from the move that changed nothing. The event is raised for it even
    // though no sound is played.
    EXPECT_EQ(changes, (std::vector<std::string>{"a", "abc", "abc", "ab"}));
}

TEST_F(GridSelection, EventsWhileTilesMoveAreDroppedAndAnOpenSelectionIsCancelled) {
    ShowBoard(MakeBoard({"abc", "def"}));
    int cancelled = 0;
    auto sub = grid->OnSelectionCancelled.Subscribe([&] { ++cancelled; });
    Input::QueuePointerDown(ScreenOf(1, 0));
    Engine::Step(Engine::kHeadlessStep);
    ASSERT_TRUE(grid->IsSelecting());
    // Taking out 'b' leaves a hole under 'e', so tiles are moving while the selection that began
    // on 'd' is still open.
    grid->NotifyWordFound({{0, 1}});  // 'e' falls
    ASSERT_GT(grid->numTilesMoving, 0);
    Input::QueuePointerMove(ScreenOf(1, 2));
    Engine::Step(Engine::kHeadlessStep);
    // The move to the end of the row left no trace: the only change is the one from the press.
    EXPECT_EQ(changes, std::vector<std::string>{"d"});
    Input::QueuePointerUp(ScreenOf(1, 2));
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(grid->IsSelecting());
    EXPECT_EQ(cancelled, 1);
    Settle();
    // Once the tiles have settled the grid takes input again, and row 0 now reads "aec" because
    // 'e' has dropped into the gap.
    Drag({0, 0}, {0, 2});
    EXPECT_EQ(words, std::vector<std::string>{"aec"});
}

TEST_F(GridSelection, HintTilesFollowTheWordAndHiddenHintsShowTheNormalPicture) {
    ShowBoard(MakeBoard({"cat", "xyz"}));
    // Empty pixel buffers are enough here, since the test only asks which of the two sprites a
    // tile is showing.
    auto normal = Sprite::FromPixels(std::make_shared<PixelBuffer>(), "normal");
    auto hinted = Sprite::FromPixels(std::make_shared<PixelBuffer>(), "hint");
    for (int c = 0; c < 3; ++c) {
        GridLetterTile* t = grid->Cell(0, c)->letterTile.get();
        t->normalBkgImage = normal;
        t->hintBkgImage = hinted;
    }
    save.tileHints[u"cat"] = 1;
    grid->SetSelectableWords({{u"cat", 0, 0, false, false}});
    grid->UpdateTileHints(false);
    // Lists the hinted cells row by row and from left to right, not in the order of the word's
    // letters. The blank test has to come first, so that a blank cell's letterTile is never used.
    auto hintedCells = [&] {
        std::vector<Position> out;
        for (int r = 0; r < grid->Rows(); ++r)
            for (int c = 0; c < grid->Cols(); ++c)
                if (auto* cell = grid->Cell(r, c); !cell->isBlank && cell->letterTile->IsHintDisplayed()) out.push_back({r, c});
        return out;
    };
    // The stored hint value of 1 lights two tiles, the 'c' and the 'a'.
    EXPECT_EQ(hintedCells(), (std::vector<Position>{{0, 0}, {0, 1}}));

    // Shuffled: "cat" now stands reversed in row 1.
    GridLetterTile* oldC = grid->Cell(0, 0)->letterTile.get();
    // The new board and the new word placement must both be in place before NotifyNewBoardData,
    // which is the call that makes the tiles move.
    save.boardData = MakeBoard({"xyz", "tac"});
    grid->SetSelectableWords({{u"cat", 1, 0, false, true}});
    grid->NotifyNewBoardData();
    Settle();
    // The hint stays with the letters: 'c' is now at column 2 and 'a' at column 1, and the scan
    // order puts the 'a' first.
    EXPECT_EQ(hintedCells(), (std::vector<Position>{{1, 1}, {1, 2}}));
    EXPECT_EQ(grid->Cell(1, 2)->letterTile.get(), oldC);  // the same tile moved there
    EXPECT_EQ(oldC->bkgImage->sprite, hinted);

    grid->Cell(1, 2)->letterTile->HideHint(true);
    Engine::StepFrames(30);
    EXPECT_EQ(oldC->bkgImage->sprite, normal);
}

}  // namespace
}  // namespace Tessary::Testing
