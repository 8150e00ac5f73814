#pragma once
// SelectableWord: a remaining word that lies on the board in one straight run.
//
//   startRow, startCol   the run's cell with the smallest row and column
//   isVertical           the run goes up the column (else along the row, to the right)
//   isReversed           the run holds the word last letter first
// So a reversed horizontal word reads right to left, a reversed vertical one top to bottom.

#include <string>

#include <fmt/format.h>

#include "platform/base/utf.h"

namespace Tessary::Glyphfall {

struct SelectableWord {
    std::u16string word;
    int startRow = 0;
    int startCol = 0;
    bool isVertical = false;
    bool isReversed = false;

    bool operator==(const SelectableWord&) const = default;

    // "{word} row:{r} col{c} isVert:{v} isRev:{r}", for logs.
    std::string ToString() const {
        return fmt::format("{} row:{} col{} isVert:{} isRev:{}", ToUtf8(word), startRow, startCol,
                           isVertical ? "True" : "False", isReversed ? "True" : "False");
    }
};

}  // namespace Tessary::Glyphfall
