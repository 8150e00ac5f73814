#include "puzzle/board_creator.h"

#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "puzzle/board_creator_worker.h"
#include "toolkit/worker_behaviour.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <random>

namespace Tessary::Glyphfall {
namespace {

constexpr char16_t kEmpty = BoardData::kEmpty;

uint64_t ClockSeed() {
    const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::random_device device;
    return ticks ^ (static_cast<uint64_t>(device()) << 32) ^ device();
}

bool ShouldGiveUp(BoardCreator::Board& board) {
    // Both flags stay set once raised, so all levels of the recursion unwind without trying their
    // remaining candidates.
    if (board.cancelled || board.outOfWork) return true;
    if (board.workBudget != 0 && board.work > board.workBudget) {
        board.outOfWork = true;
        return true;
    }
    // One relaxed load per placement: nothing beside the candidate scan of the same step.
    if (!board.cancel) return false;
    board.cancelled = board.cancel->load(std::memory_order_relaxed);
    return board.cancelled;
}

}  // namespace

BoardCreator::Random::Random(uint64_t seed) : state(seed) {}

// splitmix64: small, fast and well mixed even for neighbouring seeds.
uint64_t BoardCreator::Random::Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Lemire's multiply-and-reject: unbiased, and the same on every platform.
int BoardCreator::Random::Range(int lo, int hi) {
    // The result lies in lo to hi - 1 and is the high half of draw * range: for 0 to 3, a draw of
    // 2^31 gives 1.5 * 2^32 and so 1. The width is computed in 64 bits so that the subtraction
    // cannot overflow.
    const auto range = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo);
    uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(Next())) * range;
    auto low = static_cast<uint32_t>(product);
    if (low < range) {
        // This is 2^32 mod range, the number of low halves that would favour some results; for
        // range 3 it is 1, so only low == 0 is drawn again. The outer test avoids the division
        // when low is large enough.
        const uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            product = static_cast<uint64_t>(static_cast<uint32_t>(Next())) * range;
            low = static_cast<uint32_t>(product);
        }
    }
    return lo + static_cast<int>(product >> 32);
}

std::optional<BoardData> BoardCreator::Create(const Words& words, int preferredRows, int preferredCols,
                                              int seed, const std::atomic<bool>* cancel, bool readingOrder) {
    const auto unusable = [](const std::u16string& word) {
        return word.empty() || word.find(kEmpty) != std::u16string::npos;
    };
    // The list is copied only when some word has to go.
    Words filtered;
    const bool filter = std::any_of(words.begin(), words.end(), unusable);
    if (filter) {
        for (const auto& word : words) {
            if (word.empty()) {
                Log::Warning("[BoardCreator] Ignoring an empty word");
            } else if (unusable(word)) {
                Log::Warning("[BoardCreator] Ignoring a word holding U+0000: \"{}\"", ToUtf8(word));
            } else {
                filtered.push_back(word);
            }
        }
    }
    const Words& usable = filter ? filtered : words;
    int64_t totalLetters = 0;
    for (const auto& word : usable) totalLetters += static_cast<int64_t>(word.size());
    if (preferredRows < 0 || preferredCols < 0 || preferredRows > kMaxPreferredSize ||
        preferredCols > kMaxPreferredSize) {
        Log::Warning("[BoardCreator] Preferred size rows:{} cols:{} is out of range, clamping it",
                     preferredRows, preferredCols);
        preferredRows = std::clamp(preferredRows, 0, kMaxPreferredSize);
        preferredCols = std::clamp(preferredCols, 0, kMaxPreferredSize);
    }

    Random rand(seed != 0 ? static_cast<uint64_t>(static_cast<uint32_t>(seed)) : ClockSeed());
    // Halved after every attempt that runs out, so that a run of nearly full sizes stays cheap.
    uint64_t budget = kSearchWorkBudget;

    for (int k = 0; k < kAttempts; ++k) {
        const int rows = preferredRows + k;
        const int cols = preferredCols + k;
        if (k > 0) {
            Log::Warning("[BoardCreator] Could not create valid board with rows:{} cols:{}... Trying again with rows:{} cols{}",
                         rows - 1, cols - 1, rows, cols);
        }
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            Log::Info("[BoardCreator] Board generation cancelled");
            return std::nullopt;
        }
        // Such an attempt would only exhaust its search; skipping it keeps tight sizes fast.
        if (CanNeverFit(usable, cols, rows)) continue;

        // A column never grows above the total letter count, so rows beyond it would stay empty
        // and change no candidate: the search is the same on the shorter board.
        const int workRows = static_cast<int>(std::min<int64_t>(rows, totalLetters));
        if (static_cast<int64_t>(cols) * workRows > kMaxWorkingCells) {
            Log::Error("[BoardCreator] A board of rows:{} cols:{} is too large to search", workRows, cols);
            break;
        }
        Board board = CreateBoard(cols, workRows, rand);
        // Room for a plain run through a short list, so that most searches allocate nothing
        // more; a long one grows these as it goes.
        constexpr int64_t kReserveCap = 1 << 16;
        board.undos.reserve(usable.size());
        board.cellUndos.reserve(static_cast<size_t>(std::min({4 * totalLetters, int64_t{cols} * workRows, kReserveCap})));
        board.pvUndos.reserve(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(usable.size()) + cols, kReserveCap)));
        board.candidates.reserve(static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(usable.size()) * (2 * int64_t{cols} + 2), kReserveCap)));
        board.cancel = cancel;
        board.readingOrder = readingOrder;
        // A long list needs at least one straight pass over it (a scan per word) to succeed, so
        // it gets one pass beyond the budget; more would be spent on sizes too tight for it (each
        // further pass costs as much as the pass that succeeds one size up).
        const uint64_t onePass = static_cast<uint64_t>(usable.size()) * static_cast<uint64_t>(cols) *
                                 static_cast<uint64_t>(workRows);
        board.workBudget = std::min(std::max(budget, 8 * onePass), budget + onePass);
        if (PlaceWords(board, usable, 0)) return CreateBoardData(board);
        if (board.cancelled) {
            Log::Info("[BoardCreator] Board generation cancelled");
            return std::nullopt;
        }
        if (board.outOfWork) {
            Log::Info("[BoardCreator] Gave up searching rows:{} cols:{}", rows, cols);
            budget = std::max(budget / 2, kSearchWorkBudget / 16);
        }
    }
    Log::Error("[BoardCreator] Failed creating a board with teh given input");
    return std::nullopt;
}

void BoardCreator::CreateBoardAsync(const Words& words, int preferredRows, int preferredCols,
                                    FinishedCallback finishedCallback, std::shared_ptr<const void> owner) {
    CreateBoardAsync(words, preferredRows, preferredCols, 0, std::move(finishedCallback), std::move(owner));
}

void BoardCreator::CreateBoardAsync(const Words& words, int preferredRows, int preferredCols, int seed,
                                    FinishedCallback finishedCallback, std::shared_ptr<const void> owner,
                                    bool readingOrder) {
    if (!finishedCallback) {
        Log::Error("[BoardCreator] CreateBoardAsync: no finished callback given");
        return;
    }
    auto worker = std::make_unique<BoardCreatorWorker>();
    worker->Words = words;
    worker->Rows = preferredRows;
    worker->Cols = preferredCols;
    worker->Seed = seed;
    worker->ReadingOrder = readingOrder;
    const bool guarded = owner != nullptr;
    std::weak_ptr<const void> ownerLife = owner;
    WorkerBehaviour::StartWorker(std::move(worker), [callback = std::move(finishedCallback), guarded, ownerLife](Worker& done) {
        if (guarded && ownerLife.expired()) {
            Log::Info("[BoardCreator] The board's owner is gone; dropping the board");
            return;
        }
        callback(std::move(static_cast<BoardCreatorWorker&>(done).FinishedBoardDada));
    });
}

BoardData BoardCreator::CreateFallbackBoard(const Words& words, bool readingOrder) {
    std::vector<const std::u16string*> columns;
    size_t longest = 0;
    for (const auto& word : words) {
        if (word.empty() || word.find(kEmpty) != std::u16string::npos) continue;
        columns.push_back(&word);
        longest = std::max(longest, word.size());
    }
    BoardData data;
    data.rows = static_cast<int>(longest);
    data.cols = static_cast<int>(columns.size());
    data.board.assign(longest, std::vector<char16_t>(columns.size(), kEmpty));
    for (size_t c = 0; c < columns.size(); ++c)
        for (size_t r = 0; r < columns[c]->size(); ++r) {
            // Rows count upwards: the word's first letter on top of its stack reads top down.
            const size_t at = readingOrder ? columns[c]->size() - 1 - r : r;
            data.board[r][c] = (*columns[c])[at];
        }
    return data;
}

// True proves that no placement exists; false promises nothing. On 3 columns and 6 rows, four
// words of 4 letters hold 16 letters for 18 cells, yet all four must stand and only 3 columns are
// there, so the answer is true.
bool BoardCreator::CanNeverFit(const Words& words, int xCells, int yCells) {
    const size_t longestSide = static_cast<size_t>(std::max(xCells, yCells));
    int64_t letters = 0;
    int64_t standing = 0;  // words too long for a row: each needs a column of its own
    for (const auto& word : words) {
        if (word.size() > longestSide) return true;
        if (word.size() > static_cast<size_t>(xCells)) ++standing;
        letters += static_cast<int64_t>(word.size());
    }
    return letters > static_cast<int64_t>(xCells) * yCells || standing > xCells;
}

BoardCreator::Board BoardCreator::CreateBoard(int xCells, int yCells, Random& rand) {
    Board board;
    board.xCells = xCells;
    board.yCells = yCells;
    const auto cells = static_cast<size_t>(xCells) * static_cast<size_t>(yCells);
    board.grid.assign(cells, kEmpty);
    board.cellStamp.assign(cells, 0);
    board.placedVerticals.assign(static_cast<size_t>(xCells), 0);
    board.pvStamp.assign(static_cast<size_t>(xCells), 0);
    board.heights.assign(static_cast<size_t>(xCells), 0);
    board.standing.reserve(static_cast<size_t>(xCells));
    board.rand = &rand;
    return board;
}

bool BoardCreator::PlaceWords(Board& board, const Words& words, int nextWordIndex) {
    const auto depth = static_cast<size_t>(nextWordIndex);
    if (depth == words.size()) return true;
    if (ShouldGiveUp(board)) return false;
    // This depth's candidates sit on top of the shared stack, above those of the callers; by
    // index, since deeper levels may grow the stack.
    auto& stack = board.candidates;
    const size_t base = stack.size();

    const auto& word = words[depth];
    int numHorizontal = 0;
    AppendPlacements(board, static_cast<int>(word.size()), nextWordIndex == 0, stack, numHorizontal);
    board.work += static_cast<uint64_t>(board.xCells) * static_cast<uint64_t>(board.yCells) + 1;
    const int n = static_cast<int>(stack.size() - base);
    for (int i = 0; i < n; ++i) {
        int j;
        if (numHorizontal == 0) {
            j = board.rand->Range(i, n);
        } else if (nextWordIndex % 2 == 1) {
            j = board.rand->Range(0, numHorizontal);
        } else {
            j = board.rand->Range(n - numHorizontal, n);
            --numHorizontal;
        }
        std::swap(stack[base + static_cast<size_t>(i)], stack[base + static_cast<size_t>(j)]);

        PushUndoFrame(board);
        const Placement tried = stack[base + static_cast<size_t>(i)];
        PlaceWordAt(board, word, tried);
        if (PlaceWords(board, words, nextWordIndex + 1)) return true;
        UndoChanges(board);
        if (board.cancelled || board.outOfWork) break;
    }
    stack.resize(base);
    return false;
}

void BoardCreator::GetPossibleStartingPlacements(Board& board, int len, bool firstWord,
                                                 std::vector<Placement>& out, int& numHorizontal) {
    out.clear();
    AppendPlacements(board, len, firstWord, out, numHorizontal);
}

void BoardCreator::AppendPlacements(Board& board, int len, bool firstWord, std::vector<Placement>& out,
                                    int& numHorizontal) {
    // The rules scan the board top row first, right to left, putting verticals and shifts at the
    // front of the list and horizontals at its end. Letters stand in unbroken stacks from row 0,
    // so column heights tell everything the scan asks: a cell holds a letter below its column's
    // height, has support up to it, and room above when the column is not full. That lets the
    // list be written in its final order: the front part bottom row first, left to right (the
    // reverse of the scan), then the horizontals in scan order, each row only where it can
    // offer something.
    using Type = Placement::Type;
    const int xCells = board.xCells;
    const int yCells = board.yCells;
    numHorizontal = 0;

    int* heights = board.heights.data();
    int tallest = 0;
    int bottomGaps = 0;
    for (int x = 0; x < xCells; ++x) {
        const char16_t* column = board.grid.data() + static_cast<size_t>(x) * static_cast<size_t>(yCells);
        int height = 0;
        while (height < yCells && column[height] != kEmpty) ++height;
        heights[x] = height;
        tallest = std::max(tallest, height);
        bottomGaps += height == 0 ? 1 : 0;
    }
    if (yCells == 0) return;

    // Columns a vertical word may stand in: none there yet, and room above the stack for it.
    const uint8_t* placedVerticals = board.placedVerticals.data();
    auto& standing = board.standing;
    standing.clear();
    int tallestStanding = 0;
    for (int x = 0; x < xCells; ++x) {
        if (placedVerticals[x] || yCells - heights[x] < len) continue;
        standing.push_back(x);
        tallestStanding = std::max(tallestStanding, heights[x]);
    }

    // Bottom row, left to right: per cell the vertical, then the shifts (the scan met them the
    // other way round).
    const bool shifts = len <= yCells;
    int leftGaps = 0;
    size_t next = 0;  // next standing column
    for (int x = 0; x < xCells; ++x) {
        const int height = heights[x];
        const bool standsHere = next < standing.size() && standing[next] == x;
        if (standsHere) ++next;
        if (height == 0) {
            ++leftGaps;
            if (firstWord && standsHere) out.push_back({x, 0, Type::Vertical});
            continue;
        }
        if (standsHere) out.push_back({x, 0, Type::Vertical});
        if (!shifts) continue;
        if (leftGaps > 0 && x < xCells - 1 && heights[x + 1] > 0) out.push_back({x, 0, Type::ShiftLeft});
        const int rightGaps = bottomGaps - leftGaps;
        if (rightGaps > 0 && x > 0 && heights[x - 1] > 0) out.push_back({x, 0, Type::ShiftRight});
    }
    // Rows above, bottom up, left to right: verticals at a letter of a column they may stand in.
    for (int y = 1; y < tallestStanding; ++y)
        for (const int x : standing)
            if (y < heights[x]) out.push_back({x, y, Type::Vertical});

    // A horizontal word at row y > 0 lies on len neighbouring columns, none full and none lower
    // than y: no row above the best such window's lowest column offers one. Nor does the row
    // over the stacks, except to the first word.
    int flatRows = 0;
    for (int x = 0; x + len <= xCells; ++x) {
        int lowest = yCells;
        for (int k = x; k < x + len; ++k) lowest = heights[k] < yCells ? std::min(lowest, heights[k]) : -1;
        flatRows = std::max(flatRows, lowest);
    }
    const int topRow = std::min({yCells - 1, firstWord ? tallest : tallest - 1, flatRows});
    for (int y = topRow; y >= 1; --y) {
        int run = 1;
        int span = 0;
        for (int x = xCells - 1; x >= 0; --x) {
            const int height = heights[x];
            span = (height < yCells && y <= height) ? span + 1 : 0;
            run = (firstWord || y < height) ? 1 : run + 1;
            if (run <= len && len <= span) {
                out.push_back({x, y, Type::Horizontal});
                ++numHorizontal;
            }
        }
    }
    // Bottom row: only to the left of a letter (or anywhere for the first word).
    int run = -1;
    int span = 0;
    for (int x = xCells - 1; x >= 0; --x) {
        const int height = heights[x];
        span = height < yCells ? span + 1 : 0;
        if (firstWord || height > 0) run = 1;
        else if (run != -1) ++run;
        if (run != -1 && run <= len && len <= span) {
            out.push_back({x, 0, Type::Horizontal});
            ++numHorizontal;
        }
    }
}

void BoardCreator::PlaceWordAt(Board& board, std::u16string_view wordToPlace, const Placement& placement) {
    using Type = Placement::Type;
    const int x0 = placement.x;
    const int y0 = placement.y;
    const int len = static_cast<int>(wordToPlace.size());
    switch (placement.type) {
        case Type::Vertical: PushLettersUp(board, x0, y0, len); break;
        case Type::ShiftRight: ShiftColumnsRight(board, x0); break;
        case Type::ShiftLeft: ShiftColumnsLeft(board, x0); break;
        case Type::Horizontal: break;
    }
    // Drawn either way, so a reading-order board keeps the rest of the seed's sequence. Against
    // the index (last letter at the lowest column or row) is right to left, top to bottom.
    const bool drawnInOrder = board.rand->Range(0, 2) == 1;
    const bool inOrder = board.readingOrder ? false : drawnInOrder;
    const bool horizontal = placement.type == Type::Horizontal;
    // Rows are added first when the word reaches above the board (never during the search).
    if (!horizontal && y0 + len > board.yCells) GetCell(board, x0, y0 + len - 1);
    for (int i = 0; i < len; ++i) {
        const int x = horizontal ? x0 + i : x0;
        const int y = horizontal ? y0 : y0 + i;
        if (horizontal) PushLettersUp(board, x, y0, 1);
        const char16_t letter = wordToPlace[static_cast<size_t>(inOrder ? i : len - 1 - i)];
        board.Write(board.Index(x, y), letter);
    }
    if (!horizontal) ChangePlacedVertical(board, x0, true);
}

void BoardCreator::PushLettersUp(Board& board, int x, int y, int numSpaces) {
    // Iterative form of "push the rest of the stack first, then this cell": tall columns of long
    // words must not cost stack depth.
    int top = y;
    while (top < board.yCells && board.Letter(x, top) != kEmpty) ++top;
    if (top == y) return;
    if (top - 1 + numSpaces >= board.yCells) GetCell(board, x, top - 1 + numSpaces);
    const int column = board.Index(x, 0);
    for (int from = top - 1; from >= y; --from)
        board.Write(column + from + numSpaces, board.grid[static_cast<size_t>(column + from)]);
}

void BoardCreator::ShiftColumnsRight(Board& board, int colX) {
    for (int x = board.xCells - 2; x >= colX; --x) {
        // Above both stacks the cells are empty on both sides; copying them would change nothing.
        for (int y = 0; y < board.yCells && (board.Letter(x, y) != kEmpty || board.Letter(x + 1, y) != kEmpty); ++y) {
            board.Write(board.Index(x + 1, y), board.Letter(x, y));
            if (x == colX) board.Write(board.Index(x, y), kEmpty);
        }
        ChangePlacedVertical(board, x + 1, board.placedVerticals[static_cast<size_t>(x)] != 0);
    }
}

void BoardCreator::ShiftColumnsLeft(Board& board, int colX) {
    for (int x = 1; x <= colX; ++x) {
        for (int y = 0; y < board.yCells && (board.Letter(x, y) != kEmpty || board.Letter(x - 1, y) != kEmpty); ++y) {
            board.Write(board.Index(x - 1, y), board.Letter(x, y));
            if (x == colX) board.Write(board.Index(x, y), kEmpty);
        }
        ChangePlacedVertical(board, x - 1, board.placedVerticals[static_cast<size_t>(x)] != 0);
    }
}

void BoardCreator::ChangePlacedVertical(Board& board, int index, bool toValue) {
    SetUndoForPV(board, index);
    board.placedVerticals[static_cast<size_t>(index)] = toValue ? 1 : 0;
}

void BoardCreator::PushUndoFrame(Board& board) {
    if (board.nextFrameId == std::numeric_limits<uint32_t>::max()) {
        // Only the newest frame's stamp is ever compared, so restarting the ids is safe.
        std::fill(board.cellStamp.begin(), board.cellStamp.end(), 0);
        std::fill(board.pvStamp.begin(), board.pvStamp.end(), 0);
        board.nextFrameId = 1;
    }
    // The sizes mark where this frame's entries start in the two logs, which all frames share.
    board.undos.push_back({board.cellUndos.size(), board.pvUndos.size(), board.nextFrameId++});
}

void BoardCreator::SetUndoForCell(Board& board, int x, int y) {
    if (board.undos.empty()) return;
    if (y >= board.yCells) GetCell(board, x, y);
    board.Record(board.Index(x, y));
}

void BoardCreator::SetUndoForPV(Board& board, int index) {
    if (board.undos.empty()) return;
    const uint32_t id = board.undos.back().id;
    auto& stamp = board.pvStamp[static_cast<size_t>(index)];
    if (stamp == id) return;
    stamp = id;
    board.pvUndos.push_back({index, board.placedVerticals[static_cast<size_t>(index)] != 0});
}

void BoardCreator::UndoChanges(Board& board) {
    if (board.undos.empty()) return;
    const auto frame = board.undos.back();
    // The order does not matter, as the stamps let a cell into a frame only once.
    for (size_t i = frame.cellStart; i < board.cellUndos.size(); ++i) {
        const auto& undo = board.cellUndos[i];
        board.grid[static_cast<size_t>(undo.cell)] = undo.letter;
    }
    for (size_t i = frame.pvStart; i < board.pvUndos.size(); ++i) {
        const auto& undo = board.pvUndos[i];
        board.placedVerticals[static_cast<size_t>(undo.index)] = undo.value ? 1 : 0;
    }
    board.cellUndos.resize(frame.cellStart);
    board.pvUndos.resize(frame.pvStart);
    board.undos.pop_back();
}

// Grows the board when y lies above it. The reference is good only until the next growth, which
// replaces the grid.
char16_t& BoardCreator::GetCell(Board& board, int x, int y) {
    if (y >= board.yCells) {
        // Re-lay the columns with the new height; recorded cell indices move with them.
        const int oldRows = board.yCells;
        const int newRows = y + 1;
        const auto cells = static_cast<size_t>(board.xCells) * static_cast<size_t>(newRows);
        std::vector<char16_t> grid(cells, kEmpty);
        std::vector<uint32_t> stamps(cells, 0);
        for (int cx = 0; cx < board.xCells; ++cx) {
            for (int cy = 0; cy < oldRows; ++cy) {
                const auto from = static_cast<size_t>(cx * oldRows + cy);
                const auto to = static_cast<size_t>(cx * newRows + cy);
                grid[to] = board.grid[from];
                stamps[to] = board.cellStamp[from];
            }
        }
        // Cells are numbered column by column: in 3 rows, cell 7 is column 2, row 1, and with 5
        // rows it becomes 2 * 5 + 1 = 11.
        for (auto& undo : board.cellUndos) undo.cell = (undo.cell / oldRows) * newRows + undo.cell % oldRows;
        board.grid = std::move(grid);
        board.cellStamp = std::move(stamps);
        board.yCells = newRows;
    }
    return board.grid[static_cast<size_t>(board.Index(x, y))];
}

BoardData BoardCreator::CreateBoardData(const Board& board) {
    // Empty columns (empty at row 0) go, then empty top rows: chosen first, so that every row is
    // made once at its final width.
    std::vector<int> columns;
    if (board.yCells > 0) {
        columns.reserve(static_cast<size_t>(board.xCells));
        for (int c = 0; c < board.xCells; ++c)
            if (board.Letter(c, 0) != kEmpty) columns.push_back(c);
    }
    int rows = columns.empty() ? 0 : board.yCells;
    const auto rowEmpty = [&](int r) {
        return std::all_of(columns.begin(), columns.end(), [&](int c) { return board.Letter(c, r) == kEmpty; });
    };
    while (rows > 0 && rowEmpty(rows - 1)) --rows;

    BoardData data;
    data.rows = rows;
    data.cols = rows == 0 ? 0 : static_cast<int>(columns.size());
    data.board.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        auto& row = data.board[static_cast<size_t>(r)];
        row.reserve(columns.size());
        for (const int c : columns) row.push_back(board.Letter(c, r));
    }
    return data;
}

}  // namespace Tessary::Glyphfall
