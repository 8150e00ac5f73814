#pragma once
// BoardCreator: builds a board of letter blocks under gravity from a word list.
//
// A randomised depth-first search with backtracking lays the words down one by one, each as a
// straight run (horizontal, vertical, or a new column pushed in between two others); when the
// search fails the board grows by one row and one column and the search starts again.
//
//   Create             synchronous generation; none when all 1000 attempts fail
//   CreateBoardAsync   the same on a worker thread, result delivered on the main thread
//   Board, steps       the working board of one attempt and the search steps (public for tests)

#include "state/board_data.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessary::Glyphfall {

class BoardCreator {
public:
    using Words = std::vector<std::u16string>;
    using FinishedCallback = std::function<void(std::optional<BoardData>)>;

    static constexpr int kAttempts = 1000;
    // Preferred sizes are clamped to this; nothing sensible needs more.
    static constexpr int kMaxPreferredSize = 100000;
    // An attempt needing a bigger working board than this is not made (memory guard).
    static constexpr int64_t kMaxWorkingCells = int64_t{1} << 24;
    // Cells the first attempt may scan for candidates before it counts as failed (halved after
    // each attempt that runs out). Nearly full boards can keep an exhaustive search busy for
    // minutes; a board one size larger is found at once.
    static constexpr uint64_t kSearchWorkBudget = 2'000'000;

    // Uniform draws for one generation; the same seed gives the same sequence on every platform.
    class Random {
    public:
        explicit Random(uint64_t seed);
        int Range(int lo, int hi);            // uniform in [lo, hi); hi > lo
    private:
        uint64_t Next();
        uint64_t state;
    };

    struct Placement {
        enum class Type { Horizontal = 0, Vertical = 1, ShiftLeft = 2, ShiftRight = 3 };
        int x = 0;                            // start column
        int y = 0;                            // start row
        Type type = Type::Horizontal;
        bool operator==(const Placement&) const = default;
    };

    struct CellUndo {
        int cell;                             // index into Board::grid
        char16_t letter;                      // letter before the frame's first change
    };
    struct PVUndo {
        int index;                            // column
        bool value;                           // placedVerticals flag before the change
    };

    // The working board of one attempt. Flat, column-major: cell (x, y) is grid[x * yCells + y].
    struct Board {
        int xCells = 0;                       // columns
        int yCells = 0;                       // rows
        std::vector<char16_t> grid;           // letters, u'\0' empty
        Random* rand = nullptr;               // shared by all attempts of one generation
        bool readingOrder = false;            // every word as it is read: rows right to left,
                                              // columns top to bottom
        std::vector<uint8_t> placedVerticals; // column already holds a vertical word

        // Undo journal: one frame per applied placement, entries in flat arrays.
        struct Frame {
            size_t cellStart;                 // first entry of the frame in cellUndos
            size_t pvStart;                   // first entry of the frame in pvUndos
            uint32_t id;                      // stamp marking cells already recorded in it
        };
        std::vector<Frame> undos;
        std::vector<CellUndo> cellUndos;
        std::vector<PVUndo> pvUndos;
        std::vector<uint32_t> cellStamp;      // id of the last frame that recorded the cell
        std::vector<uint32_t> pvStamp;        // the same for columns
        uint32_t nextFrameId = 1;

        // Search scratch, reused so that the hot path does not allocate: the candidates of every
        // depth in one stack (each depth's list above its caller's), column heights, and the
        // columns a vertical word may stand in.
        std::vector<Placement> candidates;
        std::vector<int> heights;
        std::vector<int> standing;
        const std::atomic<bool>* cancel = nullptr;
        bool cancelled = false;
        uint64_t work = 0;                    // cells scanned so far
        uint64_t workBudget = 0;              // 0: unlimited
        bool outOfWork = false;

        int Index(int x, int y) const { return x * yCells + y; }
        // Records the cell in the top frame (first change only); the cell must be on the board.
        void Record(int index) {
            if (undos.empty()) return;
            const uint32_t id = undos.back().id;
            auto& stamp = cellStamp[static_cast<size_t>(index)];
            if (stamp == id) return;
            stamp = id;
            cellUndos.push_back({index, grid[static_cast<size_t>(index)]});
        }
        void Write(int index, char16_t letter) {
            Record(index);
            grid[static_cast<size_t>(index)] = letter;
        }
        char16_t Letter(int x, int y) const { return grid[static_cast<size_t>(Index(x, y))]; }
    };

    // Synchronous generation. seed 0 seeds from the clock. Empty words are ignored. Each attempt
    // searches within kSearchWorkBudget. When `cancel` is given and becomes true, generation gives
    // up early and returns none.
    // With `readingOrder` every word stands as it is read (rows right to left, columns top to
    // bottom) instead of either way at random: the first levels teach the drag this way.
    static std::optional<BoardData> Create(const Words& words, int preferredRows, int preferredCols,
                                           int seed, const std::atomic<bool>* cancel = nullptr,
                                           bool readingOrder = false);

    // Create on a worker thread (seed 0 unless given); finishedCallback runs once on the main
    // thread with the result, in the first frame after the worker stops. With an owner (a life
    // token such as Component::LifeToken()), the result is dropped once the owner is gone.
    static void CreateBoardAsync(const Words& words, int preferredRows, int preferredCols,
                                 FinishedCallback finishedCallback, std::shared_ptr<const void> owner = {});
    static void CreateBoardAsync(const Words& words, int preferredRows, int preferredCols, int seed,
                                 FinishedCallback finishedCallback, std::shared_ptr<const void> owner = {},
                                 bool readingOrder = false);

    // A board that always exists: every word stands in a column of its own, read from the
    // bottom up (top down with `readingOrder`), columns in list order. For a caller whose
    // generation came back as none.
    static BoardData CreateFallbackBoard(const Words& words, bool readingOrder = false);

    // An attempt that no search can complete: a word longer than both sides, more letters than
    // cells, or more words too long for a row than there are columns to stand them in.
    static bool CanNeverFit(const Words& words, int xCells, int yCells);
    // --- Steps of one attempt ---
    static Board CreateBoard(int xCells, int yCells, Random& rand);
    static bool PlaceWords(Board& board, const Words& words, int nextWordIndex);
    // Fills `out` (verticals and shifts first, horizontals as the tail).
    static void GetPossibleStartingPlacements(Board& board, int len, bool firstWord,
                                              std::vector<Placement>& out, int& numHorizontal);
    static void PlaceWordAt(Board& board, std::u16string_view wordToPlace, const Placement& placement);
    static void PushLettersUp(Board& board, int x, int y, int numSpaces);
    static void ShiftColumnsLeft(Board& board, int colX);
    static void ShiftColumnsRight(Board& board, int colX);
    static void ChangePlacedVertical(Board& board, int index, bool toValue);
    static void PushUndoFrame(Board& board);
    static void SetUndoForCell(Board& board, int x, int y);
    static void SetUndoForPV(Board& board, int index);
    static void UndoChanges(Board& board);
    // Cell (x, y); rows are added on top first when y is beyond the board.
    static char16_t& GetCell(Board& board, int x, int y);
    static BoardData CreateBoardData(const Board& board);

private:
    // Appends the candidates to `out` in the order GetPossibleStartingPlacements gives them.
    static void AppendPlacements(Board& board, int len, bool firstWord, std::vector<Placement>& out,
                                 int& numHorizontal);
};

}  // namespace Tessary::Glyphfall
