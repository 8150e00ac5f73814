#pragma once
// GridHandler: the board of the level in play as letter tiles, and the player's drag over them.
//
//   Setup / Clear          builds the tiles for the level's board / returns them all to the pool
//   pointer events         a drag from the first tile touched along one row or one column
//                          selects a straight run; OnSelectedWordChanged follows it, the release
//                          raises OnWordSelected with the letters in drag order and their cells
//   NotifyWordFound        the word's tiles fade, the tiles above fall, an empty column between
//                          two others is closed by sliding; the board data is final at once
//   NotifyWordNotValid / NotifyWordAlreadyFound   shake / twist the selection's tiles
//   NotifyNewBoardData     after a shuffle: once nothing moves, the tiles glide to the new board
//   tile hints             the first letters of hinted words show the hint look wherever the
//                          words stand now
//
// Layout: tiles of edge activeTileSize, rows stepping 0.88 of a tile so each row overlaps the one
// below, the board centred horizontally and standing on the bottom edge of the rectangle.
// Pointer events are dropped while any tile moves.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/event.h"
#include "platform/engine/input.h"
#include "platform/base/math.h"
#include "platform/engine/prefab.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "state/board_data.h"
#include "puzzle/grid_letter_tile.h"
#include "puzzle/selectable_word.h"
#include "state/level_save_data.h"
#include "toolkit/object_pool.h"
#include "toolkit/ui_effects_behaviour.h"

namespace Tessary::Glyphfall {

class GridHandler : public UIEffectsBehaviour,
                    public IPointerDownHandler,
                    public IDragHandler,
                    public IPointerUpHandler {
public:
    // {row, col}
    using Position = std::array<int, 2>;

    struct GridCell {
        int row = 0;
        int col = 0;
        char16_t letter = u'\0';
        bool isBlank = true;
        Ref<GridLetterTile> letterTile;  // none when blank
        Vec2 position;                   // centre in the container
    };

    enum class SelectState { None = 0, Selecting = 1 };

    static constexpr int kPoolSize = 15;
    // One tile per row: rows that overlapped (a step of 0.88 tile) covered the letters' lower
    // edges and left hairlines where the tiles met.
    static constexpr float kRowStep = 1.0f;

    Prefab letterTileTemplate;                    // makes one GridLetterTile
    std::unique_ptr<ObjectPool> letterTilePool;
    Ref<Object> gridContainer;
    float activeTileSize = 0;
    LevelSaveData* activeLevelSaveData = nullptr;  // owned by the game manager
    std::vector<std::vector<GridCell>> grid;       // grid[row][col]
    std::vector<SelectableWord> selectableWords;
    SelectState selectState = SelectState::None;
    GridCell* selectStart = nullptr;
    GridCell* selectEnd = nullptr;
    std::vector<GridCell*> selectedGridCells;
    std::u16string selectedWord;
    int numTilesMoving = 0;

    Event<const std::u16string&> OnSelectedWordChanged;
    Event<const std::u16string&, const std::vector<Position>&> OnWordSelected;
    // A selection under way was dropped without a word (tiles began to move under it).
    Event<> OnSelectionCancelled;

    void Initialize();
    void Setup(LevelSaveData& levelSaveData);
    void Clear();
    void SetupGrid();

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;

    void NotifyWordFound(const std::vector<Position>& gridCellPositions);
    void NotifyWordNotValid(const std::vector<Position>& gridCellPositions);
    void NotifyWordAlreadyFound(const std::vector<Position>& gridCellPositions);
    void NotifyNewBoardData();
    // The rectangle changed size (the banner band came or went): the tiles take the new size
    // and places. False, and nothing done, while tiles move or a selection is under way.
    bool Relayout();

    void SetSelectableWords(std::vector<SelectableWord> words) { selectableWords = std::move(words); }
    void ShowHint(const SelectableWord& selectableWord, int letterIndex, bool animate);
    void UpdateTileHints(bool animate);
    Position GetHintTileRowCol(const SelectableWord& selectableWord, int letterIndex) const;

    // The tiles at the positions, in order; positions off the board or on blanks are skipped.
    std::vector<GridLetterTile*> GetLetterTiles(const std::vector<Position>& gridCellPositions);
    static std::vector<Position> GetGridCellPositions(const std::vector<GridCell*>& cells);
    std::vector<GridCell*> GetGridCellsAtPositions(const std::vector<Position>& positions);

    // Layout queries, in the container's local coordinates (origin at its centre, y up).
    GridCell* GetGridCellAt(Vec2 localPoint);
    GridCell* GetClosestGridCell(Vec2 localPoint);
    Vec2 CellPosition(int row, int col) const;
    int Rows() const { return static_cast<int>(grid.size()); }
    int Cols() const { return grid.empty() ? 0 : static_cast<int>(grid[0].size()); }
    GridCell* Cell(int row, int col);
    bool IsSelecting() const { return selectState == SelectState::Selecting; }
    bool IsBusy() const { return numTilesMoving > 0 || shiftPending || relayPending || rebuildPending; }

    void Update() override;

private:
    void UpdateSelected(Vec2 screenPosition);
    void SetSelectEnd(Vec2 localPoint);
    void UpdateSelectedTiles();
    void SetSelectedTiles(GridCell& start, GridCell& end);
    void ResetSelection();
    void CancelSelection();
    void PlaySound(const char* id) const;

    void RepositionTiles(int minCol, int maxCol, int minRow, int maxRow);
    void DropTiles(int col, int startRow, int dropAmount);
    void MoveTile(GridCell& fromCell, GridCell& toCell);
    bool IsShiftNeeded(int& first, int& last) const;
    void ShiftTiles(int first, int last, bool setBoardData);
    void ShiftColumn(int col, int shiftAmount, bool setBoardData);
    bool NewBoardFitsGrid() const;
    void ShuffleBoard();
    void ComputeLayout(int boardRows, int boardCols);
    void PlaceCells();
    GridLetterTile* TakeTile();
    void MoveCounted(GridLetterTile& tile, Vec2 to);

    BoardData* Board() const;
    char16_t BoardLetter(int row, int col) const;
    void SetBoardLetter(int row, int col, char16_t letter);

    Routine ShiftWhenSettled(int first, int last);
    Routine RelayWhenSettled();

    Vec2 tileTemplateSize{0, 0};
    int layoutCols = 0;       // columns the horizontal positions are centred for
    int moveGeneration = 0;   // moves of a cleared grid no longer count
    bool shiftPending = false;
    bool relayPending = false;
    bool rebuildPending = false;
    RoutineHandle shiftRoutine;
    RoutineHandle relayRoutine;
};

}  // namespace Tessary::Glyphfall
