/*
 * Decides which characters and tokens count as JSON and turns number tokens into doubles. The
 * functions keep no state and split the work on numbers: IsJsonNumber judges the spelling alone,
 * and NumberValue converts text that has already passed that check.
 */
#include "platform/base/json_text.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "platform/base/float_chars.h"

namespace Tessary::JsonText {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsStructural(unsigned char c) {
    return c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
}

// Moves one index over sign, integer part, fraction and exponent, and accepts the text only if the
// index ends at its end. A leading zero is taken alone, so "01" stops at index 1 of 2 and fails;
// "-", "1." and "1e+" fail for want of a digit.
bool IsJsonNumber(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && t[i] == '-') ++i;
    if (i >= n) return false;
    if (t[i] == '0') {
        ++i;
    } else if (IsDigit(static_cast<unsigned char>(t[i]))) {
        while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
    } else {
        return false;
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (i >= n || !IsDigit(static_cast<unsigned char>(t[i]))) return false;
        while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= n || !IsDigit(static_cast<unsigned char>(t[i]))) return false;
        while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    return i == n;
}

double NumberValue(std::string_view t) {
    double value = 0;
    // The end pointer is not examined, so the caller must have checked the whole text beforehand.
    const auto [end, ec] = FloatFromChars(t.data(), t.data() + t.size(), value);
    if (ec == std::errc::result_out_of_range) {
        const bool negative = !t.empty() && t[0] == '-';
        const auto e = t.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return value;
}

}  // namespace Tessary::JsonText
