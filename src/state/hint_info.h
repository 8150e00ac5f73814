#pragma once
// HintInfo: one row of the hint table — the hint's id ("letter", "tile", "shuffle"), the stock
// a new player receives and the coins charged when the player owns none.

#include <string>

namespace Tessary::Glyphfall {

struct HintInfo {
    std::string id;
    int startAmount = 0;
    int cost = 0;

    bool operator==(const HintInfo&) const = default;
};

}  // namespace Tessary::Glyphfall
