// The letter grid: found words, falls, column slides, rejections and re-lays.

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "support/puzzle_fixture.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::GridLetterTile;
using Position = GridHandler::Position;

// Drives the letter grid mostly through its Notify calls, with no judging of words in between.
// Reporting a found word rewrites save.boardData at once while the tiles follow over later frames,
// so the data can be checked immediately but ExpectGridMatchesBoard only after Settle. Row 0 is
// the floor that tiles fall to, so boards are written from the bottom row up.
class GridBoard : public PuzzleScene {
protected:
    // Every tile rests on its cell and shows the cell's letter, and cells match the board data.
    void ExpectGridMatchesBoard() {
        const BoardData& b = *save.boardData;
        for (int r = 0; r < grid->Rows(); ++r)
            for (int c = 0; c < grid->Cols(); ++c) {
                const auto* cell = grid->Cell(r, c);
                // The grid can be larger than the board data, as when three columns are laid on a
                // grid of four; cells outside the data count as empty.
                const char16_t want = r < b.rows && c < b.cols ? b.board[r][c] : BoardData::kEmpty;
                SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
                EXPECT_EQ(cell->letter, want);
                EXPECT_EQ(cell->isBlank, want == BoardData::kEmpty);
                if (cell->isBlank) {
                    EXPECT_FALSE(cell->letterTile);
                    continue;
                }
                ASSERT_TRUE(cell->letterTile);
                EXPECT_EQ(cell->letterTile->Letter(), want);
                EXPECT_NEAR(cell->letterTile->transform().anchoredPosition.x, cell->position.x, 1e-3);
                EXPECT_NEAR(cell->letterTile->transform().anchoredPosition.y, cell->position.y, 1e-3);
            }
    }
    // Counts the tiles out of the pool, including removed ones that have not yet gone back.
    int VisibleTiles() {
        int n = 0;
        for (auto* p : grid->letterTilePool->PoolObjects())
            if (!p->isInPool) ++n;
        return n;
    }
};

TEST_F(GridBoard, VerticalWordDropsTheTilesAboveByItsLength) {
    ShowBoard(MakeBoard({"abc", "dwe", "fog", "hri", "jxk", "lym"}));
    GridLetterTile* x = grid->Cell(4, 1)->letterTile.get();
    // Taking w, o and r out of column 1 lets x fall from row 4 to row 1 and y from row 5 to row 2.
    grid->NotifyWordFound({{1, 1}, {2, 1}, {3, 1}});
    // The data is final before anything moves.
    EXPECT_EQ(BoardRows(*save.boardData), (std::vector<std::string>{"abc", "dxe", "fyg", "h.i", "j.k", "l.m"}));
    EXPECT_GT(grid->numTilesMoving, 0);
    EXPECT_EQ(grid->Cell(1, 1)->letterTile.get(), x);
    Settle();
    EXPECT_EQ(grid->numTilesMoving, 0);
    ExpectGridMatchesBoard();
    // Fading may outlast the falls, so the tiles are counted half a second later: 18 less 3 leaves
    // 15.
    Engine::StepSeconds(0.5f);
    EXPECT_EQ(VisibleTiles(), 15);  // the three faded tiles went back to the pool
}

TEST_F(GridBoard, HorizontalWordFromTheBottomClosesTheGapTowardTheSmallerMargin) {
    struct Case {
        const char* name;
        BoardData board;
        std::vector<Position> word;
        std::vector<std::string> afterFall;   // board data as soon as the word is reported
    };
    // In "right", x drops into column 2 and column 1 is left empty; the margins are 0 and 2, so a
    // slides to column 1. In "none", g drops and columns 1 and 3 are empty, so g moves one column
    // left and e, with h above it, moves two.
    const Case cases[] = {
        // Free margin on the right larger: the columns left of the gap slide right.
        {"right", MakeBoard({"abcd..", "..x..."}), {{0, 1}, {0, 2}}, {".axd..", "......"}},
        // Equal margins: the columns right of the gap slide left.
        {"equal", MakeBoard({".abcd.", "......"}), {{0, 2}, {0, 3}}, {".ad...", "......"}},
        // No margins: left as well, closing both gaps.
        {"none", MakeBoard({"abcde", "..g.h"}), {{0, 1}, {0, 2}, {0, 3}}, {"age..", "..h.."}},
        // An empty column at the edge is no gap.
        {"edge", MakeBoard({"abcd", "e..."}), {{0, 2}, {0, 3}}, {"ab..", "e..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework calls SetUp once per test, not per case, so each pass builds a fresh
        // scene itself.
        Engine::Shutdown();
        SetUp();
        ShowBoard(c.board);
        grid->NotifyWordFound(c.word);
        EXPECT_EQ(BoardRows(*save.boardData), c.afterFall);
        Settle();
        ExpectGridMatchesBoard();
    }
}

TEST_F(GridBoard, RejectionsShakeOrTwistOnlyTheListedTilesAndReturnThemToRest) {
    ShowBoard(MakeBoard({"abcd"}));
    const Vec2 rest = grid->Cell(0, 1)->letterTile->transform().anchoredPosition;
    grid->NotifyWordNotValid({{0, 1}, {0, 2}});
    // Position (7, 7) lies outside this one-row board and has to be passed over without disturbing
    // the tile at (0, 3).
    grid->NotifyWordAlreadyFound({{0, 3}, {7, 7}});
    EXPECT_TRUE(grid->Cell(0, 1)->letterTile->IsShaking());
    EXPECT_FALSE(grid->Cell(0, 0)->letterTile->IsShaking());
    EXPECT_TRUE(grid->Cell(0, 3)->letterTile->IsTwisting());
    Engine::StepSeconds(1);
    EXPECT_NEAR(grid->Cell(0, 1)->letterTile->transform().anchoredPosition.x, rest.x, 1e-3);
    EXPECT_NEAR(grid->Cell(0, 3)->letterTile->transform().localRotation, 0, 1e-3);
}

TEST_F(GridBoard, NewBoardReusesTheTilesAndCentresOnItsColumns) {
    ShowBoard(MakeBoard({"abcd", "e..."}));
    // Sets of pointers tell which tile objects are in use, whatever cell they are in. A multiset
    // also shows a tile that was given to two cells.
    std::multiset<GridLetterTile*> before;
    for (int c = 0; c < 4; ++c) before.insert(grid->Cell(0, c)->letterTile.get());
    before.insert(grid->Cell(1, 0)->letterTile.get());
    save.boardData = MakeBoard({"dca", "eb."});  // three columns now
    grid->NotifyNewBoardData();
    Settle();
    ExpectGridMatchesBoard();
    std::multiset<GridLetterTile*> after;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            if (!grid->Cell(r, c)->isBlank) after.insert(grid->Cell(r, c)->letterTile.get());
    EXPECT_EQ(before, after);
    EXPECT_EQ(grid->Rows(), 2);
    // A smaller board with the same letters keeps the grid's four columns; only the positions
    // shift, so that column 1 is centred at x = 0.
    EXPECT_EQ(grid->Cols(), 4);
    EXPECT_NEAR(grid->Cell(0, 1)->position.x, 0, 1e-3);  // the middle of three columns
}

TEST_F(GridBoard, NewBoardWaitsForFallsAndSlidesToEnd) {
    ShowBoard(MakeBoard({"abc", "d.."}));
    grid->NotifyWordFound({{0, 1}});  // b: a gap to close
    // The data is replaced while the tiles still move toward the old layout. The pending slide
    // must not write over it, and the new board is laid once that motion ends.
    save.boardData = MakeBoard({"cad"});
    grid->NotifyNewBoardData();
    Settle();
    EXPECT_EQ(BoardRows(*save.boardData), std::vector<std::string>{"cad"});
    ExpectGridMatchesBoard();
}

TEST_F(GridBoard, BoardThatDoesNotFitTheGridRebuildsIt) {
    struct Case {
        const char* name;
        BoardData next;
    };
    // The first board outgrows the 2 by 2 grid. The second would fit, but its letters are not
    // those of the tiles on show, so they cannot be reused.
    const Case cases[] = {{"larger", MakeBoard({"abcde", "f....", "g...."})}, {"other letters", MakeBoard({"zz"})}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Shutdown();
        SetUp();
        ShowBoard(MakeBoard({"ab", "c."}));
        Log::Capture log;
        save.boardData = c.next;
        grid->NotifyNewBoardData();
        Settle();
        EXPECT_TRUE(log.Contains(LogLevel::Info, "rebuilding the grid"));
        // Unlike a re-lay with the same letters, a rebuild takes the exact size of the new board.
        EXPECT_EQ(grid->Rows(), c.next.rows);
        EXPECT_EQ(grid->Cols(), c.next.cols);
        ExpectGridMatchesBoard();
    }
}

TEST_F(GridBoard, DamagedSavedBoardIsShownAsFarAsItGoes) {
    BoardData bad;
    bad.rows = 5;  // says more than it holds
    bad.cols = 9;
    bad.board = {{u'a', u'b', u'c'}, {u'd'}};
    Log::Capture log;
    ShowBoard(bad);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[GridHandler] SetupGrid"));
    // The saved data itself is put right, not just the view: the size comes from the rows that
    // exist, and the short row is filled up with empty cells.
    EXPECT_EQ(BoardRows(*save.boardData), (std::vector<std::string>{"abc", "d.."}));
    ExpectGridMatchesBoard();
    Drag({0, 2}, {0, 0});
    // The last two positions are off the board and are skipped; the other three clear row 0, and d
    // falls into it.
    grid->NotifyWordFound({{0, 0}, {0, 1}, {0, 2}, {5, 5}, {-1, 0}});
    Settle();
    ExpectGridMatchesBoard();
}

}  // namespace
}  // namespace Tessary::Testing
