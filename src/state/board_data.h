#pragma once
// BoardData: a generated board of letter blocks, as the grid shows it and the save stores it.
//
//   rows, cols    size of the board
//   board         board[r][c]: row 0 is the bottom row, column 0 the leftmost; u'\0' is empty

#include <vector>

namespace Tessary::Glyphfall {

struct BoardData {
    int rows = 0;
    int cols = 0;
    std::vector<std::vector<char16_t>> board;

    static constexpr char16_t kEmpty = u'\0';

    bool operator==(const BoardData&) const = default;
};

}  // namespace Tessary::Glyphfall
