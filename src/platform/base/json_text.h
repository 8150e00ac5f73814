#pragma once
// The token rules the JSON reader, values and writer share (not part of the JSON API).

#include <string_view>

namespace Tessary::JsonText {

bool IsSpace(unsigned char c);
// The characters that end a bare token.
bool IsStructural(unsigned char c);
// Whether the text is a number as JSON spells it.
bool IsJsonNumber(std::string_view t);
// The value of a valid JSON number; overflow gives an infinity, underflow zero.
double NumberValue(std::string_view t);

}  // namespace Tessary::JsonText
