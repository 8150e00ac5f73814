#pragma once
// std::to_chars / std::from_chars for floating point, with the same results, where the standard
// library lacks them (the web build's libc++ has only the integer ones).

#include <charconv>

namespace Tessary {

// The shortest text that reads back as exactly `value`, fixed or scientific, as std::to_chars.
std::to_chars_result FloatToChars(char* first, char* last, double value);

// Reads a number in std::from_chars' general format: no leading blanks, no '+'. Out of range
// leaves `value` as it was.
std::from_chars_result FloatFromChars(const char* first, const char* last, double& value);
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value);

// The stand-ins themselves, built everywhere so that they are tested against the standard ones.
namespace FloatCharsFallback {
std::to_chars_result ToChars(char* first, char* last, double value);
std::from_chars_result FromChars(const char* first, const char* last, double& value);
std::from_chars_result FromChars(const char* first, const char* last, float& value);
}  // namespace FloatCharsFallback

}  // namespace Tessary
