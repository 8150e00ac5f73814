#pragma once
// Arabic-script shaping for a left-to-right renderer without bidirectional support.
//
//   ShapeRtl(text, keepDiacritics, hinduDigits)
// Each line (split at '\n', kept in order) becomes display order with joined presentation
// forms, so drawing its characters left to right shows correct Persian or Arabic. Left-to-right
// runs inside (Latin words, numbers) keep their own order. Without keepDiacritics the harakat
// (U+064B..U+065F, U+0670) are dropped; with hinduDigits 0-9 become Arabic-Indic digits.

#include <string>
#include <string_view>

namespace Tessary {

std::string ShapeRtl(std::string_view logicalUtf8, bool keepDiacritics, bool hinduDigits);

}  // namespace Tessary
