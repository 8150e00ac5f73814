/*
 * Fills a letter grid by backtracking, word after word, and retries one row and one column larger
 * when nothing fits. A word's legal spots are worked out from the letters already down, tried in
 * seeded random order and written into one shared Board before the next word is attempted. Every
 * overwrite of a letter or column flag first saves the old value in the top undo frame, so a dead
 * end is reversed by replaying and popping that frame. Letters stand on the bottom row, y = 0,
 * without gaps beneath them; the candidate scan and the final trimming both depend on this.
 */
#include "board_reference.h"

#include "platform/base/log.h"

#include <chrono>

namespace Tessary::Glyphfall::Reference {

using Type = ReferenceBoardCreator::Placement::Type;

// Gives nullopt only after 1000 sizes have failed. An empty word list succeeds at once and yields
// a board of 0 by 0.
std::optional<BoardData> ReferenceBoardCreator::Create(const Words& words, int preferredRows, int preferredCols,
                                                       int seed) {
    // Going through uint32_t avoids sign extension, so seed -1 becomes 4294967295. Seed 0 takes
    // the clock, and its boards cannot be repeated.
    Random rand(seed != 0 ? static_cast<uint64_t>(static_cast<uint32_t>(seed))
                          : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int k = 0; k < 1000; ++k) {
        const int rows = preferredRows + k;
        const int cols = preferredCols + k;
        if (k > 0) {
            Log::Warning("[BoardCreator] Could not create valid board with rows:{} cols:{}... Trying again with rows:{} cols{}",
                         rows - 1, cols - 1, rows, cols);
        }
        Board board = CreateBoard(cols, rows);
        // The attempts share one generator, so a larger board continues the random sequence where
        // the failed one stopped.
        board.rand = &rand;
        if (PlaceWords(board, words, 0)) return CreateBoardData(board);
    }
    Log::Error("[BoardCreator] Failed creating a board with teh given input");
    return std::nullopt;
}

// Cells are allocated singly so that a Cell pointer held by a candidate or an undo record survives
// growing columns and moving the Board.
ReferenceBoardCreator::Board ReferenceBoardCreator::CreateBoard(int xCells, int yCells) {
    Board board;
    board.xCells = xCells;
    board.yCells = yCells;
    for (int x = 0; x < xCells; ++x) {
        std::vector<std::unique_ptr<Cell>> column;
        for (int y = 0; y < yCells; ++y) column.push_back(std::make_unique<Cell>(Cell{x, y, 0}));
        board.grid.push_back(std::move(column));
        board.placedVerticals.push_back(false);
    }
    return board;
}

// On false, letters and column flags are back as they were on entry, which lets the caller go on
// to its next candidate.
bool ReferenceBoardCreator::PlaceWords(Board& board, const Words& words, int nextWordIndex) {
    if (nextWordIndex == static_cast<int>(words.size())) return true;
    const std::u16string& word = words[static_cast<size_t>(nextWordIndex)];
    int numHorizontal = 0;
    std::vector<Placement> candidates =
        GetPossibleStartingPlacements(board, static_cast<int>(word.size()), nextWordIndex == 0, numHorizontal);
    const int n = static_cast<int>(candidates.size());
    for (int i = 0; i < n; ++i) {
        int j;
        if (numHorizontal == 0) {
            // Draws from the untried part only; the swap below then parks the choice at i, out of
            // reach of later draws.
            j = board.rand->Range(i, n);
        } else if (nextWordIndex % 2 == 1) {
            j = board.rand->Range(0, numHorizontal);
        } else {
            // Horizontal spots fill the end of the list: with 10 candidates, 3 of them horizontal,
            // the first draw picks index 7, 8 or 9.
            j = board.rand->Range(n - numHorizontal, n);
            --numHorizontal;
        }
        std::swap(candidates[static_cast<size_t>(i)], candidates[static_cast<size_t>(j)]);
        // The frame must exist before PlaceWordAt, whose undo records go into undos.back().
        board.undos.emplace_back();
        PlaceWordAt(board, word, candidates[static_cast<size_t>(i)]);
        if (PlaceWords(board, words, nextWordIndex + 1)) return true;
        UndoChanges(board);
    }
    return false;
}

// Appends horizontal spots and inserts the others at the front, so the last numHorizontal entries
// are the horizontal ones, as PlaceWords expects.
std::vector<ReferenceBoardCreator::Placement> ReferenceBoardCreator::GetPossibleStartingPlacements(
    Board& board, int len, bool firstWord, int& numHorizontal) {
    // Empty cells per column from the top down to the current row; at a letter this is the free
    // height above the stack.
    std::vector<int> room(static_cast<size_t>(board.xCells), 0);
    std::vector<Placement> result;
    numHorizontal = 0;
    for (int y = board.yCells - 1; y >= 0; --y) {
        int bottomGaps = 0;
        int run = 1;
        if (y == 0) {
            for (int x = 0; x < board.xCells; ++x)
                if (GetCell(board, x, 0)->letter == 0) ++bottomGaps;
            run = -1;
        }
        int rightGaps = 0;
        int span = 0;
        for (int x = board.xCells - 1; x >= 0; --x) {
            Cell* c = GetCell(board, x, y);
            Cell* b = y > 0 ? GetCell(board, x, y - 1) : nullptr;
            if (c->letter == 0) {
                room[static_cast<size_t>(x)] += 1;
                if (y == 0) rightGaps += 1;
            } else if (y == 0 && len <= board.yCells) {
                // A shift opens a column between two filled ones and needs an empty column to move
                // into. With 6 columns and letters in 2 to 4, x = 3 has one gap on the right and 3
                // - 1 = 2 on the left, so both shifts qualify.
                if (rightGaps > 0 && x > 0 && GetCell(board, x - 1, 0)->letter != 0)
                    result.insert(result.begin(), Placement{c, Type::ShiftRight});
                if (bottomGaps - rightGaps > 0 && x < board.xCells - 1 && GetCell(board, x + 1, 0)->letter != 0)
                    result.insert(result.begin(), Placement{c, Type::ShiftLeft});
            }
            // Counts adjoining columns, from x rightwards, that can take a letter here: one free
            // cell for the push up, and support below.
            if (room[static_cast<size_t>(x)] >= 1 && (b == nullptr || b->letter != 0)) span += 1;
            else span = 0;
            // Distance to the nearest letter on the right, counted from 1, so run <= len means the
            // word covers a letter in this row. With that letter at x = 4, x = 2 gives 3: a word
            // of 3 reaches it, a word of 2 does not.
            if (firstWord || c->letter != 0) run = 1;
            else if (run != -1) run += 1;
            if (run != -1 && run <= len && len <= span) {
                result.push_back(Placement{c, Type::Horizontal});
                numHorizontal += 1;
            }
            // A vertical word goes in beneath an existing letter and lifts it by len; a column
            // takes only one such word.
            if (!board.placedVerticals[static_cast<size_t>(x)] && room[static_cast<size_t>(x)] >= len &&
                (c->letter != 0 || (firstWord && y == 0)))
                result.insert(result.begin(), Placement{c, Type::Vertical});
        }
    }
    return result;
}

void ReferenceBoardCreator::PlaceWordAt(Board& board, const std::u16string& wordToPlace, const Placement& placement) {
    const int x0 = placement.cell->x;
    const int y0 = placement.cell->y;
    const int len = static_cast<int>(wordToPlace.size());
    switch (placement.type) {
        case Type::Vertical: PushLettersUp(board, x0, y0, len); break;
        case Type::ShiftRight: ShiftColumnsRight(board, x0); break;
        case Type::ShiftLeft: ShiftColumnsLeft(board, x0); break;
        case Type::Horizontal: break;
    }
    // 1 writes the word left to right or bottom to top, 0 the reverse. The draw happens for every
    // placement, so skipping it would change all later boards of the seed.
    const int order = board.rand->Range(0, 2);
    for (int i = 0; i < len; ++i) {
        Cell* target = placement.type == Type::Horizontal ? GetCell(board, x0 + i, y0) : GetCell(board, x0, y0 + i);
        if (placement.type == Type::Horizontal) PushLettersUp(board, x0 + i, y0, 1);
        const char16_t letter = order == 1 ? wordToPlace[static_cast<size_t>(i)]
                                           : wordToPlace[static_cast<size_t>(len - 1 - i)];
        SetUndoForCell(board, target);
        target->letter = letter;
    }
    if (placement.type != Type::Horizontal) ChangePlacedVertical(board, x0, true);
}

// Recurses to the top of the stack first, so each letter is copied before its cell is overwritten.
// The vacated cells keep their old letters until the caller writes the word there.
void ReferenceBoardCreator::PushLettersUp(Board& board, int x, int y, int numSpaces) {
    Cell* cell = GetCell(board, x, y);
    if (cell->letter == 0) return;
    PushLettersUp(board, x, y + 1, numSpaces);
    Cell* target = GetCell(board, x, y + numSpaces);
    SetUndoForCell(board, target);
    target->letter = cell->letter;
}

void ReferenceBoardCreator::ShiftColumnsRight(Board& board, int colX) {
    // Starts at the right edge so that no column is overwritten before it has been copied;
    // ShiftColumnsLeft mirrors this.
    for (int x = board.xCells - 2; x >= colX; --x) {
        for (int y = 0; y < board.yCells; ++y) {
            Cell* target = GetCell(board, x + 1, y);
            Cell* source = GetCell(board, x, y);
            SetUndoForCell(board, target);
            target->letter = source->letter;
            if (x == colX) {
                SetUndoForCell(board, source);
                source->letter = 0;
            }
        }
        ChangePlacedVertical(board, x + 1, board.placedVerticals[static_cast<size_t>(x)]);
    }
}

void ReferenceBoardCreator::ShiftColumnsLeft(Board& board, int colX) {
    for (int x = 1; x <= colX; ++x) {
        for (int y = 0; y < board.yCells; ++y) {
            Cell* target = GetCell(board, x - 1, y);
            Cell* source = GetCell(board, x, y);
            SetUndoForCell(board, target);
            target->letter = source->letter;
            if (x == colX) {
                SetUndoForCell(board, source);
                source->letter = 0;
            }
        }
        ChangePlacedVertical(board, x - 1, board.placedVerticals[static_cast<size_t>(x)]);
    }
}

void ReferenceBoardCreator::ChangePlacedVertical(Board& board, int index, bool toValue) {
    SetUndoForPV(board, index);
    board.placedVerticals[static_cast<size_t>(index)] = toValue;
}

// Only the first save per frame counts, since a later one would record a letter of the placement
// being undone. The underscore keeps cell 1_12 apart from 11_2, and cells apart from the plain
// column keys of SetUndoForPV.
void ReferenceBoardCreator::SetUndoForCell(Board& board, Cell* cell) {
    auto& frame = board.undos.back();
    const std::string key = std::to_string(cell->x) + "_" + std::to_string(cell->y);
    if (frame.find(key) != frame.end()) return;
    auto undo = std::make_unique<CellUndo>();
    undo->cell = cell;
    undo->letter = cell->letter;
    frame.emplace(key, std::move(undo));
}

void ReferenceBoardCreator::SetUndoForPV(Board& board, int index) {
    auto& frame = board.undos.back();
    const std::string key = std::to_string(index);
    if (frame.find(key) != frame.end()) return;
    auto undo = std::make_unique<PVUndo>();
    undo->index = index;
    undo->value = board.placedVerticals[static_cast<size_t>(index)];
    frame.emplace(key, std::move(undo));
}

// A cell or flag has at most one record per frame, so the map's arbitrary order does no harm.
void ReferenceBoardCreator::UndoChanges(Board& board) {
    for (auto& [key, undo] : board.undos.back()) {
        if (undo->UndoType() == Undo::Type::Cell) {
            auto& cellUndo = static_cast<CellUndo&>(*undo);
            cellUndo.cell->letter = cellUndo.letter;
        } else {
            auto& pvUndo = static_cast<PVUndo&>(*undo);
            board.placedVerticals[static_cast<size_t>(pvUndo.index)] = pvUndo.value;
        }
    }
    board.undos.pop_back();
}

// A y above the top adds whole rows, keeping the columns equally high; undoing a placement does
// not remove them.
ReferenceBoardCreator::Cell* ReferenceBoardCreator::GetCell(Board& board, int x, int y) {
    while (y >= board.yCells) {
        for (int cx = 0; cx < board.xCells; ++cx)
            board.grid[static_cast<size_t>(cx)].push_back(std::make_unique<Cell>(Cell{cx, board.yCells, 0}));
        board.yCells += 1;
    }
    return board.grid[static_cast<size_t>(x)][static_cast<size_t>(y)].get();
}

BoardData ReferenceBoardCreator::CreateBoardData(Board& board) {
    BoardData data;
    data.rows = board.yCells;
    data.cols = board.xCells;
    for (int r = 0; r < data.rows; ++r) {
        std::vector<char16_t> row;
        for (int c = 0; c < data.cols; ++c) row.push_back(GetCell(board, c, r)->letter);
        data.board.push_back(std::move(row));
    }
    // An empty bottom cell means an empty column. Going right to left keeps the indices still to
    // be checked valid after an erase.
    for (int c = data.cols - 1; c >= 0; --c) {
        if (data.rows > 0 && data.board[0][static_cast<size_t>(c)] != 0) continue;
        for (auto& row : data.board) row.erase(row.begin() + c);
        --data.cols;
    }
    for (int r = data.rows - 1; r >= 0; --r) {
        bool empty = true;
        for (const char16_t letter : data.board[static_cast<size_t>(r)])
            if (letter != 0) empty = false;
        if (!empty) break;
        data.board.pop_back();
        --data.rows;
    }
    return data;
}

}  // namespace Tessary::Glyphfall::Reference
