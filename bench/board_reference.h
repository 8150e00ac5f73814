#pragma once
// ReferenceBoardCreator: the board search written down step by step as designed, with the
// working board's cells as objects, one map of undo records per placement keyed by "x_y", and
// fresh candidate lists. No shortcuts of BoardCreator's (flat grid, stamped undo journal,
// trimmed scans, work budget). Used only by the board benchmark as the yardstick; it draws from
// BoardCreator::Random in the same order, so for the same seed it makes the same boards.

#include "puzzle/board_creator.h"
#include "state/board_data.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tessary::Glyphfall::Reference {

class ReferenceBoardCreator {
public:
    using Words = std::vector<std::u16string>;
    using Random = BoardCreator::Random;

    struct Cell {
        int x = 0;
        int y = 0;
        char16_t letter = 0;
    };

    struct Placement {
        enum class Type { Horizontal = 0, Vertical = 1, ShiftLeft = 2, ShiftRight = 3 };
        Cell* cell = nullptr;
        Type type = Type::Horizontal;
    };

    struct Undo {
        enum class Type { Cell = 0, PlacedVertical = 1 };
        virtual ~Undo() = default;
        virtual Type UndoType() const = 0;
    };
    struct CellUndo : Undo {
        Cell* cell = nullptr;
        char16_t letter = 0;
        Type UndoType() const override { return Type::Cell; }
    };
    struct PVUndo : Undo {
        int index = 0;
        bool value = false;
        Type UndoType() const override { return Type::PlacedVertical; }
    };

    struct Board {
        int xCells = 0;
        int yCells = 0;
        std::vector<std::vector<std::unique_ptr<Cell>>> grid;  // grid[x][y]
        Random* rand = nullptr;
        std::vector<bool> placedVerticals;
        std::vector<std::unordered_map<std::string, std::unique_ptr<Undo>>> undos;  // a stack
    };

    static std::optional<BoardData> Create(const Words& words, int preferredRows, int preferredCols, int seed);

    static Board CreateBoard(int xCells, int yCells);
    static bool PlaceWords(Board& board, const Words& words, int nextWordIndex);
    static std::vector<Placement> GetPossibleStartingPlacements(Board& board, int len, bool firstWord,
                                                                int& numHorizontal);
    static void PlaceWordAt(Board& board, const std::u16string& wordToPlace, const Placement& placement);
    static void PushLettersUp(Board& board, int x, int y, int numSpaces);
    static void ShiftColumnsLeft(Board& board, int colX);
    static void ShiftColumnsRight(Board& board, int colX);
    static void ChangePlacedVertical(Board& board, int index, bool toValue);
    static void SetUndoForCell(Board& board, Cell* cell);
    static void SetUndoForPV(Board& board, int index);
    static void UndoChanges(Board& board);
    static Cell* GetCell(Board& board, int x, int y);
    static BoardData CreateBoardData(Board& board);
};

}  // namespace Tessary::Glyphfall::Reference
