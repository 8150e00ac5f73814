/*
 * Shows a level's letters as pooled tiles, turns a drag over them into a straight-line word, and
 * rearranges board and tiles once that word has been judged. Pointer events build a selection,
 * OnWordSelected reports it, and the answer comes back through NotifyWordFound, NotifyWordNotValid
 * or NotifyWordAlreadyFound. Letters live twice, in the save data's board and in the grid cells,
 * and both change ahead of the picture: tiles glide to their places afterwards. The count of
 * gliding tiles holds back input, sideways shifts and new boards until they have landed.
 * Initialize has to run before Setup, because Setup takes its tiles from the pool created there.
 */
#include "puzzle/grid_handler.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "ui/sound_manager.h"
#include "toolkit/ui_animation.h"

namespace Tessary::Glyphfall {

namespace {
// Gives -1, 0 or 1, used as the step per cell when walking from the start of a selection to its
// end.
int Sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

// ---- Set-up ---------------------------------------------------------------------------------

void GridHandler::Initialize() {
    // Tiles are placed in this container's space, and pointer positions are converted into the
    // same space, so the two can be compared directly.
    Object& container = GetObject().CreateChild("grid_container");
    container.transform().StretchToParent();
    gridContainer = &container;

    // Presses on the gaps between tiles must reach the grid too.
    if (!GetComponent<Graphic>()) {
        auto& hitArea = GetObject().AddComponent<Image>();
        hitArea.color = Color::Clear();
    }

    if (!letterTileTemplate) {
        Log::Error("[GridHandler] Initialize: no letter tile template is set; the board cannot be shown");
    } else {
        letterTilePool = std::make_unique<ObjectPool>(letterTileTemplate, kPoolSize, container, PoolBehaviour::Fader);
        // Only the first pooled tile is measured; its size stands for the whole pool and is the
        // base of every scale computed later.
        for (PoolObject* p : letterTilePool->PoolObjects()) {
            tileTemplateSize = p->transform().rect().Size();
            break;
        }
    }
    if (tileTemplateSize.x <= 0 || tileTemplateSize.y <= 0) {
        if (letterTileTemplate) Log::Warning("[GridHandler] Initialize: the letter tile template has no size; using 150 x 150");
        tileTemplateSize = {150, 150};
    }
    grid.clear();
    selectedGridCells.clear();
}

// Clear comes first so that nothing from the previous board, such as a running routine or an open
// selection, acts on the new one. Hints appear without animation because the board is being shown
// afresh, not changed in play.
void GridHandler::Setup(LevelSaveData& levelSaveData) {
    Clear();
    activeLevelSaveData = &levelSaveData;
    SetupGrid();
    UpdateTileHints(false);
}

// Brings the grid back to empty from any state, even in mid-move. The selection holds raw pointers
// into the grid, so it must be dropped before the grid is cleared; cancelling it also needs the
// tiles still attached to their cells to take their highlight off.
void GridHandler::Clear() {
    shiftRoutine.Stop();
    relayRoutine.Stop();
    shiftPending = relayPending = rebuildPending = false;
    if (selectState == SelectState::Selecting) CancelSelection();
    ResetSelection();
    // Makes move callbacks still on their way count for nothing. If three tiles were moving in
    // generation 4, the counter goes to 0 and the generation to 5; late callbacks carrying 4 then
    // cannot lower the count of the next board's moves.
    ++moveGeneration;
    numTilesMoving = 0;
    if (letterTilePool) {
        // Running fades and moves would otherwise hand a reused tile back to the pool later.
        for (PoolObject* p : letterTilePool->PoolObjects()) {
            UIAnimation::DestroyAllAnimations(p->GetObject());
            if (auto* tile = p->GetComponent<GridLetterTile>()) tile->StopAllRoutines();
        }
        letterTilePool->ReturnAllObjectsToPool();
    }
    grid.clear();
}

// Points into the save data itself, so writing through it changes the level's saved state. Null
// when no level is set up or the level has no board.
BoardData* GridHandler::Board() const {
    if (!activeLevelSaveData || !activeLevelSaveData->boardData) return nullptr;
    return &*activeLevelSaveData->boardData;
}

// Any position outside the board reads as empty, including one past the end of a row that is
// shorter than the others.
char16_t GridHandler::BoardLetter(int row, int col) const {
    const BoardData* b = Board();
    if (!b || row < 0 || col < 0 || row >= static_cast<int>(b->board.size())) return BoardData::kEmpty;
    const auto& line = b->board[static_cast<size_t>(row)];
    return col < static_cast<int>(line.size()) ? line[static_cast<size_t>(col)] : BoardData::kEmpty;
}

// Writes the save's board only, and ignores positions outside it. The matching grid cell has to be
// changed separately.
void GridHandler::SetBoardLetter(int row, int col, char16_t letter) {
    BoardData* b = Board();
    if (!b || row < 0 || col < 0 || row >= static_cast<int>(b->board.size())) return;
    auto& line = b->board[static_cast<size_t>(row)];
    if (col < static_cast<int>(line.size())) line[static_cast<size_t>(col)] = letter;
}

// Picks the largest square cell that fits the rect both ways without exceeding the template. With
// a 150 x 150 template, a 900 x 1200 rect, 8 columns and 6 rows, the candidates are 150, 112.5 and
// 200, so cells become 112.5.
void GridHandler::ComputeLayout(int boardRows, int boardCols) {
    const Rect r = transform().rect();
    float size = std::min(tileTemplateSize.x, tileTemplateSize.y);
    if (boardCols > 0) size = std::min(size, r.width / static_cast<float>(boardCols));
    if (boardRows > 0) size = std::min(size, r.height / static_cast<float>(boardRows));
    activeTileSize = std::max(size, 0.0f);
}

// Row 0 is at the bottom and the columns are centred on x = 0. With cells of 100, four columns and
// a height of 800, column 0 lies at -150, column 3 at 150, and row 0 at 50 - 400 = -350.
// layoutCols and activeTileSize must be set before this is called.
Vec2 GridHandler::CellPosition(int row, int col) const {
    const float h = transform().rect().height;
    return {activeTileSize * (static_cast<float>(col) - static_cast<float>(layoutCols - 1) / 2.0f),
            activeTileSize * (kRowStep * static_cast<float>(row) + 0.5f) - h / 2.0f};
}

// Fits the present tiles to a changed rect by jumping them into place, without counted moves.
// False means nothing was changed because the grid was busy or a selection was open; an empty grid
// counts as done.
bool GridHandler::Relayout() {
    if (IsBusy() || IsSelecting()) return false;
    if (grid.empty()) return true;
    ComputeLayout(Rows(), Cols());
    PlaceCells();
    // One factor for both axes keeps the tile's proportions and fits it inside the square cell: a
    // 150 x 200 template in a cell of 75 gives min(0.5, 0.375) = 0.375.
    const float s = std::min(activeTileSize / tileTemplateSize.x, activeTileSize / tileTemplateSize.y);
    for (auto& line : grid)
        for (auto& cell : line)
            if (GridLetterTile* tile = cell.letterTile.get()) {
                tile->transform().anchoredPosition = cell.position;
                tile->transform().localScale = {s, s};
            }
    return true;
}

// Updates where cells are, not where tiles stand; callers must still move or place the tiles.
void GridHandler::PlaceCells() {
    for (auto& line : grid)
        for (auto& cell : line) cell.position = CellPosition(cell.row, cell.col);
}

// A pooled tile may keep the scale and rotation of its last use, so both are set again here.
// Position and letter are left to the caller, which must also cope with null.
GridLetterTile* GridHandler::TakeTile() {
    if (!letterTilePool || !gridContainer) return nullptr;
    auto* tile = letterTilePool->GetObject<GridLetterTile>(*gridContainer);
    if (!tile) return nullptr;
    const float s = std::min(activeTileSize / tileTemplateSize.x, activeTileSize / tileTemplateSize.y);
    tile->transform().localScale = {s, s};
    tile->transform().localRotation = 0;
    return tile;
}

void GridHandler::SetupGrid() {
    BoardData* board = Board();
    if (!board) {
        Log::Warning("[GridHandler] SetupGrid: the level has no board to show");
        return;
    }
    // An edited or damaged save may disagree with itself; the letters it holds decide.
    int rows = static_cast<int>(board->board.size());
    int cols = 0;
    // The widest row decides the column count, so no letter is cut off. Rows of 4 and 6 letters
    // give 6 columns, and the shorter one is padded with empty cells.
    for (const auto& line : board->board) cols = std::max(cols, static_cast<int>(line.size()));
    if (rows != board->rows || cols != board->cols ||
        std::any_of(board->board.begin(), board->board.end(), [&](const auto& l) { return static_cast<int>(l.size()) != cols; })) {
        Log::Warning("[GridHandler] SetupGrid: the board says {} x {} but holds {} x {}; using what it holds", board->rows,
                     board->cols, rows, cols);
        for (auto& line : board->board) line.resize(static_cast<size_t>(cols), BoardData::kEmpty);
        board->rows = rows;
        board->cols = cols;
    }

    ComputeLayout(rows, cols);
    layoutCols = cols;
    // The cells get their final storage here. Selections keep pointers to them, so the grid must
    // not be resized while one is open.
    grid.assign(static_cast<size_t>(rows), {});
    for (int r = 0; r < rows; ++r) {
        auto& line = grid[static_cast<size_t>(r)];
        line.resize(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c) {
            GridCell& cell = line[static_cast<size_t>(c)];
            cell.row = r;
            cell.col = c;
            cell.position = CellPosition(r, c);
            cell.letter = BoardLetter(r, c);
            cell.isBlank = cell.letter == BoardData::kEmpty;
            if (cell.isBlank) continue;
            GridLetterTile* tile = TakeTile();
            if (!tile) {
                // A cell that got no tile counts as blank on the grid, so it can't be selected,
                // while the board data keeps its letter.
                cell.letter = BoardData::kEmpty;
                cell.isBlank = true;
                continue;
            }
            tile->transform().anchoredPosition = cell.position;
            tile->Setup(cell.letter);
            cell.letterTile = tile;
        }
    }
    // Collecting and dealing both go row by row, so when every letter got a tile each one returns
    // to the cell it already has. What this adds is the counted move and the sibling order.
    ShuffleBoard();
}

// ---- Layout queries -------------------------------------------------------------------------

GridHandler::GridCell* GridHandler::Cell(int row, int col) {
    // Null for anything outside the grid, which lets callers walk off an edge and simply stop.
    if (row < 0 || col < 0 || row >= Rows() || col >= Cols()) return nullptr;
    return &grid[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

GridHandler::GridCell* GridHandler::GetGridCellAt(Vec2 p) {
    // Edges count as inside, so a point that two cells share goes to the one in the lower row, or
    // in the lower column within a row. Points outside every cell give null.
    const float half = activeTileSize / 2;
    for (auto& line : grid)
        for (auto& cell : line)
            if (p.x >= cell.position.x - half && p.x <= cell.position.x + half && p.y >= cell.position.y - half &&
                p.y <= cell.position.y + half)
                return &cell;
    return nullptr;
}

GridHandler::GridCell* GridHandler::GetClosestGridCell(Vec2 p) {
    // Unlike GetGridCellAt, this finds a cell for any point as long as the grid has cells, so a
    // drag that leaves the board still has an end. Blank cells can be returned too.
    GridCell* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (auto& line : grid)
        for (auto& cell : line) {
            const float d = Vec2::Distance(cell.position, p);
            if (!best || d < bestDistance) {
                best = &cell;
                bestDistance = d;
            }
        }
    return best;
}

// ---- Selection ------------------------------------------------------------------------------

void GridHandler::OnPointerDown(PointerEventData& e) {
    if (numTilesMoving > 0) return;
    UpdateSelected(e.position);
}

void GridHandler::OnDrag(PointerEventData& e) {
    // A finger held down while tiles settle isn't lost: UpdateSelected can also begin a selection,
    // so the first drag event after the last tile lands starts one.
    if (numTilesMoving > 0) return;
    UpdateSelected(e.position);
}

void GridHandler::OnPointerUp(PointerEventData& e) {
    if (numTilesMoving > 0) {
        // The finger is gone; a selection kept open now could never be finished.
        if (selectState == SelectState::Selecting) CancelSelection();
        return;
    }
    // The release point counts as a last drag step, so the word reaches as far as the finger did
    // even if no drag event came from there.
    UpdateSelected(e.position);
    if (selectState == SelectState::Selecting) {
        for (GridCell* cell : selectedGridCells)
            if (auto* tile = cell->letterTile.get()) tile->SetSelected(false, false);
        // Word and positions are copied because ResetSelection clears them. Resetting before the
        // event means its listeners find no open selection and may change the grid, as
        // NotifyWordFound does.
        const std::u16string word = selectedWord;
        const auto positions = GetGridCellPositions(selectedGridCells);
        ResetSelection();
        OnWordSelected(word, positions);
        return;
    }
    ResetSelection();
}

void GridHandler::ResetSelection() {
    selectState = SelectState::None;
    selectStart = selectEnd = nullptr;
    selectedWord.clear();
    selectedGridCells.clear();
}

// Ends a selection without having it judged: listeners get OnSelectionCancelled and never
// OnWordSelected for it.
void GridHandler::CancelSelection() {
    for (GridCell* cell : selectedGridCells)
        if (auto* tile = cell->letterTile.get()) tile->SetSelected(false, false);
    ResetSelection();
    OnSelectionCancelled();
}

void GridHandler::UpdateSelected(Vec2 screenPosition) {
    if (!gridContainer || grid.empty()) return;
    const Vec2 local = gridContainer->transform().ScreenPointToLocal(screenPosition);
    if (selectState == SelectState::None) {
        GridCell* hit = GetGridCellAt(local);
        // Only a press on a cell with a letter can start a selection. Until one is hit, the state
        // stays None and later drag events try again.
        if (hit && !hit->isBlank) {
            selectStart = hit;
            selectState = SelectState::Selecting;
        }
    }
    if (selectState == SelectState::Selecting) SetSelectEnd(local);
    if (selectStart) UpdateSelectedTiles();
}

// Forces the selection onto the start's row or column, whichever the finger has followed further.
// From start (2, 3), a nearest cell of (5, 4) is 3 rows but 1 column away, so the end becomes (5,
// 3). On a tie, as with (4, 5), the row wins and the end is (2, 5).
void GridHandler::SetSelectEnd(Vec2 localPoint) {
    GridCell* n = GetClosestGridCell(localPoint);
    if (!n || !selectStart) return;
    if (n->row == selectStart->row || n->col == selectStart->col) {
        selectEnd = n;
    } else if (std::abs(n->row - selectStart->row) > std::abs(n->col - selectStart->col)) {
        selectEnd = Cell(n->row, selectStart->col);
    } else {
        selectEnd = Cell(selectStart->row, n->col);
    }
}

void GridHandler::UpdateSelectedTiles() {
    // All old highlights go before the new ones are set, so tiles the finger has moved back from
    // don't stay marked.
    for (GridCell* cell : selectedGridCells)
        if (auto* tile = cell->letterTile.get()) tile->SetSelected(false, false);
    if (selectStart && selectEnd) SetSelectedTiles(*selectStart, *selectEnd);
}

void GridHandler::SetSelectedTiles(GridCell& start, GridCell& end) {
    // The copy must be taken before the list is cleared: it tells newly reached tiles from those
    // already selected, and growth from shrinking.
    const std::vector<GridCell*> previous = selectedGridCells;
    selectedWord.clear();
    selectedGridCells.clear();

    const int dr = Sign(end.row - start.row);
    const int dc = Sign(end.col - start.col);
    // Walks from start to end and stops early at a blank, so a word never bridges a hole: from
    // column 1 to 4 with column 3 blank, columns 1 and 2 are selected. Both cells must share a row
    // or column, or the walk could miss its end. When they are the same cell, both steps are 0 and
    // the loop ends after one letter.
    for (int r = start.row, c = start.col;; r += dr, c += dc) {
        GridCell* cell = Cell(r, c);
        if (!cell || cell->isBlank) break;
        const bool justSelected = std::find(previous.begin(), previous.end(), cell) == previous.end();
        if (auto* tile = cell->letterTile.get()) tile->SetSelected(true, justSelected);
        selectedWord.push_back(cell->letter);
        selectedGridCells.push_back(cell);
        if (r == end.row && c == end.col) break;
    }

    // Only the number of tiles matters for the sound, so swinging to another direction with the
    // same length is silent. The event below is raised on every update, even when the word is
    // unchanged.
    if (selectedGridCells.size() > previous.size())
        PlaySound("tile-selected");
    else if (selectedGridCells.size() < previous.size())
        PlaySound("tile-deselected");
    OnSelectedWordChanged(selectedWord);
}

void GridHandler::PlaySound(const char* id) const {
    if (SoundManager::Exists()) SoundManager::Instance()->Play(id);
}

// ---- Judged selections ----------------------------------------------------------------------

void GridHandler::NotifyWordFound(const std::vector<Position>& positions) {
    // Empties the word's cells in grid and save, and gathers the box around them, which tells
    // RepositionTiles what has to fall and how far.
    int minCol = std::numeric_limits<int>::max(), maxCol = -1;
    int minRow = std::numeric_limits<int>::max(), maxRow = -1;
    for (const Position& p : positions) {
        GridCell* cell = Cell(p[0], p[1]);
        // A position listed twice ends up here the second time, since its cell is blank by then.
        if (!cell || cell->isBlank) {
            Log::Warning("[GridHandler] NotifyWordFound: no tile at row {} col {}", p[0], p[1]);
            continue;
        }
        if (auto* tile = cell->letterTile.get()) {
            // The tile returns to the pool through its own callback, while the cell lets go of it
            // right below, so a falling tile can take the cell without touching the one being
            // removed.
            tile->Remove([](Object& o) { ObjectPool::ReturnObjectToPool(o); });
        }
        cell->letterTile.reset();
        cell->letter = BoardData::kEmpty;
        cell->isBlank = true;
        SetBoardLetter(cell->row, cell->col, BoardData::kEmpty);
        minCol = std::min(minCol, cell->col);
        maxCol = std::max(maxCol, cell->col);
        minRow = std::min(minRow, cell->row);
        maxRow = std::max(maxRow, cell->row);
    }
    // No position named a tile, so the box is empty and nothing has to fall.
    if (maxRow < 0) return;
    RepositionTiles(minCol, maxCol, minRow, maxRow);
}

// Each column of the box falls by the height of the box. A word across row 2 lets everything from
// row 3 up fall by 1; one standing in rows 1 to 3 lets its column fall by 3 from row 4. This
// relies on the word filling its whole box, which straight selections do.
void GridHandler::RepositionTiles(int minCol, int maxCol, int minRow, int maxRow) {
    for (int c = minCol; c <= maxCol; ++c) DropTiles(c, maxRow + 1, maxRow - minRow + 1);
    int first = -1, last = -1;
    // A column can only run empty if the word reached the bottom row, so other words need no check
    // for gaps.
    if (minRow == 0 && IsShiftNeeded(first, last)) {
        // The save gets the shifted letters at once, so it already holds the final board while the
        // tiles are still falling. The grid cells follow in ShiftWhenSettled.
        ShiftTiles(first, last, true);
        // Set before the routine starts because the routine clears it; the other way round, a
        // routine that ran straight through would leave it set.
        shiftPending = true;
        shiftRoutine = StartRoutine(ShiftWhenSettled(first, last));
    }
}

// Goes upwards so that each target has been emptied by the time it is needed: with a drop of 1,
// row 3 moves to row 2 before row 4 moves to row 3. The first blank ends the column, as letters
// stand on each other without holes.
void GridHandler::DropTiles(int col, int startRow, int dropAmount) {
    for (int r = startRow; r < Rows(); ++r) {
        GridCell* from = Cell(r, col);
        if (!from || from->isBlank) break;
        GridCell* to = Cell(r - dropAmount, col);
        if (!to || !to->isBlank) break;
        SetBoardLetter(r - dropAmount, col, BoardLetter(r, col));
        SetBoardLetter(r, col, BoardData::kEmpty);
        MoveTile(*from, *to);
    }
}

// Tiles have to be moved through here when input and waiting routines must hold until they land.
// The callback keeps only a Ref to the grid and the current generation, so it does nothing if the
// grid is gone or has been cleared since.
void GridHandler::MoveCounted(GridLetterTile& tile, Vec2 to) {
    ++numTilesMoving;
    Ref<GridHandler> self(this);
    const int generation = moveGeneration;
    tile.Move(to, [self, generation](Object&) {
        if (self && self->moveGeneration == generation && self->numTilesMoving > 0) --self->numTilesMoving;
    });
}

// The target cell owns the letter and tile from this moment, though the tile is still on its way.
// The save isn't touched; callers write it themselves, before or after. The target must be blank,
// as its tile reference is overwritten.
void GridHandler::MoveTile(GridCell& fromCell, GridCell& toCell) {
    toCell.letterTile = fromCell.letterTile;
    toCell.letter = fromCell.letter;
    toCell.isBlank = false;
    fromCell.letterTile.reset();
    fromCell.letter = BoardData::kEmpty;
    fromCell.isBlank = true;
    if (auto* tile = toCell.letterTile.get()) MoveCounted(*tile, toCell.position);
}

// Looks at the bottom row alone, since a column without a letter there is empty. Filled columns 0,
// 2 and 3 give first 0, last 3 and a gap at 1, so true. With only 1 and 2 filled, the first blank
// after them is 3, beyond last, so false. A single filled column sets last to -1 and never needs a
// shift.
bool GridHandler::IsShiftNeeded(int& first, int& last) const {
    first = last = -1;
    if (grid.empty()) return false;
    const auto& bottom = grid.front();
    const int cols = static_cast<int>(bottom.size());
    int withTiles = 0;
    for (int c = 0; c < cols; ++c)
        if (!bottom[static_cast<size_t>(c)].isBlank) {
            if (first < 0) first = c;
            last = c;
            ++withTiles;
        }
    if (withTiles < 2) last = -1;
    if (first < 0) return false;
    int gap = -1;
    for (int c = first + 1; c < cols; ++c)
        if (bottom[static_cast<size_t>(c)].isBlank) {
            gap = c;
            break;
        }
    return gap != -1 && gap < last;
}

void GridHandler::ShiftTiles(int first, int last, bool setBoardData) {
    const auto& bottom = grid.front();
    // The side with the wider margin decides the direction, and a tie closes to the left. With six
    // columns and 0, 2 and 3 filled, the right margin is 2 and the left 0, so column 0 moves right
    // by one and 1 to 3 are filled.
    const int rightMargin = layoutCols - 1 - last;
    int blanks = 0;
    if (rightMargin > first) {
        // Each column moves by the number of blanks passed so far. Starting at the side being
        // moved towards matters in the tile pass, which changes this same bottom row: moves only
        // fill columns already visited.
        for (int c = last; c >= first; --c) {
            if (bottom[static_cast<size_t>(c)].isBlank)
                ++blanks;
            else if (blanks > 0)
                ShiftColumn(c, blanks, setBoardData);
        }
    } else {
        for (int c = first; c <= last; ++c) {
            if (bottom[static_cast<size_t>(c)].isBlank)
                ++blanks;
            else if (blanks > 0)
                ShiftColumn(c, -blanks, setBoardData);
        }
    }
}

// Called twice for each shifted column, first for the save and later for the tiles. The first pass
// leaves the grid as it was, so the second finds the same columns and amounts and both end up
// alike.
void GridHandler::ShiftColumn(int col, int shiftAmount, bool setBoardData) {
    for (int r = 0; r < Rows(); ++r) {
        GridCell* from = Cell(r, col);
        if (!from || from->isBlank) break;
        if (setBoardData) {
            SetBoardLetter(r, col + shiftAmount, BoardLetter(r, col));
            SetBoardLetter(r, col, BoardData::kEmpty);
        } else if (GridCell* to = Cell(r, col + shiftAmount)) {
            MoveTile(*from, *to);
        }
    }
}

Routine GridHandler::ShiftWhenSettled(int first, int last) {
    while (numTilesMoving > 0) co_await EndOfFrame();
    // Cleared in the same step that starts the sideways moves, so a waiting relay sees either the
    // flag or moving tiles, with no frame in between.
    shiftPending = false;
    ShiftTiles(first, last, false);
}

void GridHandler::NotifyWordNotValid(const std::vector<Position>& positions) {
    // Only the tiles react; letters, cells and save stay as they are.
    for (GridLetterTile* tile : GetLetterTiles(positions)) tile->Shake();
}

void GridHandler::NotifyWordAlreadyFound(const std::vector<Position>& positions) {
    for (GridLetterTile* tile : GetLetterTiles(positions)) tile->Twist();
}

// ---- New board after a shuffle --------------------------------------------------------------

void GridHandler::NotifyNewBoardData() {
    // A newer board replaces a relay still waiting. The routine reads the board only after the
    // tiles have settled, so it lays out the latest one.
    relayRoutine.Stop();
    relayPending = true;
    relayRoutine = StartRoutine(RelayWhenSettled());
}

Routine GridHandler::RelayWhenSettled() {
    while (numTilesMoving > 0 || shiftPending) co_await EndOfFrame();
    // Checked only after drops and shifts are over, when the grid holds the tiles that will really
    // be dealt out.
    if (!NewBoardFitsGrid()) {
        // Rebuilt next frame, outside this routine (a rebuild stops the grid's routines).
        Log::Info("[GridHandler] NotifyNewBoardData: the new board does not fit the tiles on the grid; rebuilding the grid");
        relayPending = false;
        rebuildPending = true;
        co_return;
    }
    ShuffleBoard();
    // By now the moves are counted, so the grid passes from waiting to moving without looking
    // idle. Hints wait for the landing, so they appear on tiles in their final places.
    relayPending = false;
    while (numTilesMoving > 0) co_await EndOfFrame();
    UpdateTileHints(true);
}

// True if the tiles on the grid are exactly the letters of the new board and it is no larger than
// the grid. Tiles count up and letters down: for tiles A A B, the board A B B takes B to -1 and
// fails, and A B leaves one A over and fails too.
bool GridHandler::NewBoardFitsGrid() const {
    const BoardData* b = Board();
    if (!b) return false;
    if (b->rows > Rows() || b->cols > Cols() || static_cast<int>(b->board.size()) != b->rows) return false;
    std::map<char16_t, int> counts;
    for (const auto& line : grid)
        for (const auto& cell : line)
            if (!cell.isBlank) ++counts[cell.letter];
    for (const auto& line : b->board) {
        if (static_cast<int>(line.size()) != b->cols) return false;
        for (char16_t ch : line)
            if (ch != BoardData::kEmpty && --counts[ch] < 0) return false;
    }
    return std::all_of(counts.begin(), counts.end(), [](const auto& kv) { return kv.second == 0; });
}

void GridHandler::ShuffleBoard() {
    // Has to come before the cells are emptied, since removing the highlight goes through each
    // cell's tile.
    if (selectState == SelectState::Selecting) CancelSelection();
    // Tiles are sorted into piles by letter, then dealt out in the new order, so each one glides
    // to a cell that needs its letter instead of being replaced.
    std::map<char16_t, std::deque<GridLetterTile*>> tilesByLetter;
    for (auto& line : grid)
        for (auto& cell : line) {
            if (!cell.isBlank)
                if (auto* tile = cell.letterTile.get()) tilesByLetter[cell.letter].push_back(tile);
            cell.letterTile.reset();
            cell.letter = BoardData::kEmpty;
            cell.isBlank = true;
        }
    const BoardData* b = Board();
    if (!b) return;
    // The new width must be set before PlaceCells, so that a narrower board is centred. Six
    // columns on a grid of eight put columns 0 to 5 around the middle; 6 and 7 stay blank to their
    // right. The cell size stays the same.
    layoutCols = b->cols;
    PlaceCells();
    for (int r = 0; r < std::min(b->rows, Rows()); ++r)
        for (int c = 0; c < std::min(b->cols, Cols()); ++c) {
            const char16_t letter = BoardLetter(r, c);
            if (letter == BoardData::kEmpty) continue;
            auto& pile = tilesByLetter[letter];
            if (pile.empty()) {
                Log::Warning("[GridHandler] ShuffleBoard: no tile left for the letter at row {} col {}", r, c);
                continue;
            }
            GridLetterTile* tile = pile.front();
            pile.pop_front();
            GridCell& cell = grid[static_cast<size_t>(r)][static_cast<size_t>(c)];
            tile->Setup(letter);
            cell.letterTile = tile;
            cell.letter = letter;
            cell.isBlank = false;
            MoveCounted(*tile, cell.position);
            // Done in dealing order, this leaves the siblings sorted row by row from row 0,
            // whatever order the tiles had before.
            tile->transform().SetAsLastSibling();
        }
    // Tiles the new board has no place for go back to the pool rather than float unseen.
    for (auto& [letter, pile] : tilesByLetter)
        for (GridLetterTile* tile : pile) ObjectPool::ReturnObjectToPool(tile->GetObject());
}

void GridHandler::Update() {
    if (rebuildPending && activeLevelSaveData) {
        rebuildPending = false;
        // Unlike a relay, this takes tiles from the pool again and recomputes the cell size, so
        // the new board may have other letters or dimensions.
        Setup(*activeLevelSaveData);
    }
}

// ---- Hints ----------------------------------------------------------------------------------

GridHandler::Position GridHandler::GetHintTileRowCol(const SelectableWord& w, int i) const {
    // The start is the word's lowest row or column, even when it reads backwards. A reversed
    // four-letter word lying from row 1, column 2 has its first letter (i = 0) at offset 3, in
    // column 5, and its last in column 2.
    const int len = static_cast<int>(w.word.size());
    const int offset = w.isReversed ? len - 1 - i : i;
    if (w.isVertical) return {w.startRow + offset, w.startCol};
    return {w.startRow, w.startCol + offset};
}

// Marks the tile but records nothing. When UpdateTileHints next compares tiles with a non-empty
// tileHints, it hides any mark not covered there.
void GridHandler::ShowHint(const SelectableWord& w, int letterIndex, bool animate) {
    const Position p = GetHintTileRowCol(w, letterIndex);
    GridCell* cell = Cell(p[0], p[1]);
    if (!cell || cell->isBlank || !cell->letterTile) {
        Log::Warning("[GridHandler] ShowHint: no tile for letter {} of {}", letterIndex, w.ToString());
        return;
    }
    cell->letterTile->ShowHint(animate);
}

// Makes the marks match the save after tiles have been dealt anew. tileHints gives, for each word,
// the index of the last hinted letter: 1 marks letters 0 and 1, a negative value none, and one
// past the end is cut to the last letter.
void GridHandler::UpdateTileHints(bool animate) {
    if (!activeLevelSaveData || activeLevelSaveData->tileHints.empty()) return;
    // All wanted cells are collected before any tile is touched, so a tile shared by two words
    // isn't hidden on behalf of the one without a hint.
    std::set<std::pair<int, int>> hinted;
    for (const SelectableWord& w : selectableWords) {
        const int* last = activeLevelSaveData->tileHints.find(w.word);
        if (!last || *last < 0) continue;
        const int upTo = std::min(*last, static_cast<int>(w.word.size()) - 1);
        for (int i = 0; i <= upTo; ++i) {
            const Position p = GetHintTileRowCol(w, i);
            hinted.insert({p[0], p[1]});
        }
    }
    for (auto& line : grid)
        for (auto& cell : line) {
            if (cell.isBlank) continue;
            GridLetterTile* tile = cell.letterTile.get();
            if (!tile) continue;
            const bool wanted = hinted.contains({cell.row, cell.col});
            // Only tiles whose state differs are told, so a hint already on display doesn't play
            // its animation again.
            if (wanted && !tile->IsHintDisplayed())
                tile->ShowHint(animate);
            else if (!wanted && tile->IsHintDisplayed())
                tile->HideHint(animate);
        }
}

// ---- Lookups --------------------------------------------------------------------------------

std::vector<GridLetterTile*> GridHandler::GetLetterTiles(const std::vector<Position>& positions) {
    // Cells without a tile are left out, so the result may be shorter than the positions and the
    // indexes need not match.
    std::vector<GridLetterTile*> tiles;
    for (GridCell* cell : GetGridCellsAtPositions(positions))
        if (auto* tile = cell->letterTile.get()) tiles.push_back(tile);
    return tiles;
}

std::vector<GridHandler::Position> GridHandler::GetGridCellPositions(const std::vector<GridCell*>& cells) {
    // Each position is row first, then column. Unlike the cell pointers, these values stay usable
    // after the grid has been cleared or rebuilt.
    std::vector<Position> out;
    out.reserve(cells.size());
    for (const GridCell* c : cells) out.push_back({c->row, c->col});
    return out;
}

std::vector<GridHandler::GridCell*> GridHandler::GetGridCellsAtPositions(const std::vector<Position>& positions) {
    // Positions outside the grid are dropped without notice; blank cells are kept.
    std::vector<GridCell*> out;
    for (const Position& p : positions)
        if (GridCell* c = Cell(p[0], p[1])) out.push_back(c);
    return out;
}

}  // namespace Tessary::Glyphfall
