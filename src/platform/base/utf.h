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

// One code point appended as UTF-8 (the caller keeps to valid code points).
void AppendUtf8(std::string& out, char32_t cp);
// Length of the well-formed UTF-8 sequence of two or more bytes at i, 0 when it is not one
// (stray continuation bytes, overlongs, surrogates, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);
// The length a lead byte announces, 1 for a byte that leads nothing (counting, not checking).
std::size_t Utf8LeadLength(unsigned char lead);

}  // namespace Tessary
