/*
 * Writes and reads floating-point text, either through the standard library or through a fallback
 * built on the C functions. The fallback is compiled in both cases; the feature macro only decides
 * where FloatToChars and FloatFromChars forward. Writing searches for the shortest digits, lays
 * them out as fixed and scientific, and keeps the shorter. Reading first finds where the number
 * ends by its own grammar, then passes just that piece to strtod or strtof.
 */
#include "platform/float_chars.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Tessary {

namespace {

// Writes all of the text or nothing, and adds no terminating zero; on success the pointer is one
// past the last character.
std::to_chars_result Put(char* first, char* last, const std::string& text) {
    if (static_cast<std::size_t>(last - first) < text.size()) return {last, std::errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

// The end of the longest prefix of [first, last) in from_chars' general format, or first.
const char* NumberEnd(const char* first, const char* last) {
    const char* p = first;
    // A leading '+' is not skipped, so it ends up as "no digits" and the input is refused.
    if (p != last && *p == '-') ++p;
    // Setting bit 0x20 lowers ASCII letters, so "INF" matches; w itself must be lower case.
    const auto word = [&](const char* w) {
        const std::size_t n = std::strlen(w);
        if (static_cast<std::size_t>(last - p) < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if ((p[i] | 0x20) != w[i]) return false;
        return true;
    };
    // The long word goes first, or "infinity" would end after its first three letters.
    if (word("infinity")) return p + 8;
    if (word("inf") || word("nan")) return p + 3;
    bool digits = false;
    while (p != last && *p >= '0' && *p <= '9') ++p, digits = true;
    if (p != last && *p == '.') {
        ++p;
        while (p != last && *p >= '0' && *p <= '9') ++p, digits = true;
    }
    if (!digits) return first;
    // An exponent counts only with a digit behind it: "1e+" ends after the "1", while "2e5x" ends
    // after the "5".
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && *q >= '0' && *q <= '9') {
            while (q != last && *q >= '0' && *q <= '9') ++q;
            p = q;
        }
    }
    return p;
}

// Copies the number because the C parsers need a terminating zero that the range may lack. The
// copy also keeps them to this grammar: of "0x10" they see only "0", not a hexadecimal number.
template <class T, class Parse>
std::from_chars_result Read(const char* first, const char* last, T& value, Parse parse) {
    const char* end = NumberEnd(first, last);
    if (end == first) return {first, std::errc::invalid_argument};
    const std::string text(first, end);
    // The C parsers set errno on a range error but do not clear it, so an older ERANGE would be
    // taken for this call's.
    errno = 0;
    char* stop = nullptr;
    const T read = parse(text.c_str(), &stop);
    if (stop != text.c_str() + text.size()) return {first, std::errc::invalid_argument};
    if (errno == ERANGE) return {end, std::errc::result_out_of_range};
    value = read;
    return {end, std::errc()};
}

}  // namespace

namespace FloatCharsFallback {

std::to_chars_result ToChars(char* first, char* last, double value) {
    if (std::isnan(value)) return Put(first, last, std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value)) return Put(first, last, value < 0 ? "-inf" : "inf");
    // signbit also catches negative zero, which a comparison with 0 would miss; it is written as
    // "-0".
    const std::string sign = std::signbit(value) ? "-" : "";
    if (value == 0) return Put(first, last, sign + "0");
    // The fewest significant digits that read back as the same value.
    char buffer[40];
    // Seventeen significant digits always identify a double, so that precision is used without a
    // test. 0.1 already passes with one digit.
    int precision = 1;
    for (; precision < 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    // Yields the bare digits and a decimal exponent: 1234.5 prints as "1.2345e+03", giving "12345"
    // and 3.
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits.push_back(*p);
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());

    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific += "." + digits.substr(1);
    const int magnitude = exponent < 0 ? -exponent : exponent;
    scientific += exponent < 0 ? "e-" : "e+";
    // The exponent has at least two digits, as in "1e+05".
    if (magnitude < 10) scientific += '0';
    scientific += std::to_string(magnitude);

    std::string fixed;
    if (exponent >= 0) {
        // A whole number in fixed form is written with all its exact digits, as printf would.
        if (n <= exponent + 1) {
            char whole[330];
            // The largest double has 309 digits before the point, so the buffer holds any of them.
            std::snprintf(whole, sizeof whole, "%.0f", std::fabs(value));
            fixed = whole;
        }
        else fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                     digits.substr(static_cast<std::size_t>(exponent + 1));
    } else {
        // For 0.00123 the digits are "123" and the exponent is -3, so two zeros follow the point.
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    // A tie goes to fixed: 10000 stays as it is against "1e+04", but 100000 loses to the shorter
    // "1e+05".
    return Put(first, last, sign + (scientific.size() < fixed.size() ? scientific : fixed));
}

std::from_chars_result FromChars(const char* first, const char* last, double& value) {
    return Read(first, last, value, [](const char* s, char** end) { return std::strtod(s, end); });
}

// strtof rounds straight to float; going through double could round twice and end on a
// neighbouring value.
std::from_chars_result FromChars(const char* first, const char* last, float& value) {
    return Read(first, last, value, [](const char* s, char** end) { return std::strtof(s, end); });
}

}  // namespace FloatCharsFallback

#if defined(__cpp_lib_to_chars)
std::to_chars_result FloatToChars(char* first, char* last, double value) { return std::to_chars(first, last, value); }

std::from_chars_result FloatFromChars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}

std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
    return std::from_chars(first, last, value);
}

#else

std::to_chars_result FloatToChars(char* first, char* last, double value) {
    return FloatCharsFallback::ToChars(first, last, value);
}

std::from_chars_result FloatFromChars(const char* first, const char* last, double& value) {
    return FloatCharsFallback::FromChars(first, last, value);
}

std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
    return FloatCharsFallback::FromChars(first, last, value);
}

#endif

}  // namespace Tessary
