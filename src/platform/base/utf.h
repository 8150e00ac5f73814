#pragma once
// UTF-8 at the edges (files, network, display), UTF-16 for words and board letters.
// Malformed input never throws: bad sequences become U+FFFD.

#include <string>
#include <string_view>

namespace Tessary {

std::u16string ToUtf16(std::string_view utf8);
std::string ToUtf8(std::u16string_view utf16);
// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

}  // namespace Tessary
