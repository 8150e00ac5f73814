/*
 * Holds the fallback number conversions to the standard library's std::to_chars and
 * std::from_chars, using chosen edge cases and random values. Writing is compared as text; reading
 * is compared by error code, by how far the parser got and by the value.
 */
#include "platform/float_chars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace Tessary {
namespace {

std::string Fallback(double value) {
    char buffer[40];
    const auto r = FloatCharsFallback::ToChars(buffer, buffer + sizeof buffer, value);
    // The written text has no terminating zero, so its end is taken from r.ptr.
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : "error";
}

std::string Standard(double value) {
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return r.ec == std::errc() ? std::string(buffer, r.ptr) : "error";
}

// The web build writes numbers with the stand-in: the save document must read the same there.
TEST(FloatChars, WritesWhatTheStandardLibraryWrites) {
    // Many of these sit where the notation changes. The shorter form wins: 100000 is written
    // 1e+05, while 123456 stays as it is because its exponent form is longer.
    const double cases[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 1.5, 2.25, 100.0, 1e15, 1e16, 1e17, 1e21, 1e22,
                            123456789012345678.0, 1e-5, 1e-6, 1e-7, 0.000123, 3.14159, 1.0 / 3.0, 2.0 / 3.0,
                            5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 9007199254740993.0,
                            4.35, 0.3, 1234.5, 1e100, 12e-10, 0.0001, 100000.0, 1e5, 123456.0};
    for (const double v : cases) EXPECT_EQ(Fallback(v), Standard(v)) << "value " << Standard(v);
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t b = bits(random);
        double v;
        // Random bits rather than random numbers spread the values over the whole exponent range,
        // subnormals included. Patterns for infinity and NaN are skipped below.
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(Fallback(v), Standard(v)) << "bits " << b;
        // Runs from -100 to about 212.48 in steps of 1/64, which a float holds exactly.
        const float f = static_cast<float>(i) / 64.0f - 100.0f;
        ASSERT_EQ(Fallback(f), Standard(f));
    }
}

TEST(FloatChars, ReportsATooSmallBuffer) {
    char buffer[4];
    // 3.14159 needs seven characters and only four fit. The returned pointer must then be the end
    // of the buffer.
    const auto r = FloatCharsFallback::ToChars(buffer, buffer + sizeof buffer, 3.14159);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, buffer + sizeof buffer);
}

TEST(FloatChars, ReadsWhatTheStandardLibraryReads) {
    struct Case {
        const char* text;
    };
    // Covers values out of range, text with a valid start such as 12abc, where reading stops after
    // 12, and a leading plus or space, which from_chars does not accept.
    const Case cases[] = {{"0"},     {"-0"},      {"1.5"},    {"-2.25e3"}, {"1e400"},   {"-1e400"}, {"1e-400"},
                          {"12abc"}, {".5"},      {"5."},     {"+1"},      {" 1"},      {""},       {"-"},
                          {"e5"},    {"1e"},      {"1e+"},    {"1.2.3"},   {"inf"},     {"-nan"},   {"1E5x"},
                          {"0.1"},   {"1234567890123456789012345"}, {"4.35"}, {"00012"}, {"."}};
    for (const auto& c : cases) {
        const char* first = c.text;
        const char* last = c.text + std::strlen(c.text);
        // Both start at 42, so when nothing can be read the comparison also shows that the
        // fallback left its output alone.
        double mine = 42, theirs = 42;
        const auto a = FloatCharsFallback::FromChars(first, last, mine);
        const auto b = std::from_chars(first, last, theirs);
        EXPECT_EQ(a.ec, b.ec) << c.text;
        EXPECT_EQ(a.ptr - first, b.ptr - first) << c.text;
        // NaN never equals itself, so it needs a check of its own.
        if (std::isnan(theirs)) {
            EXPECT_TRUE(std::isnan(mine)) << c.text;
        } else {
            EXPECT_EQ(mine, theirs) << c.text;
        }
        // Float is read separately because its range and rounding differ from those of double.
        float mineF = 42, theirsF = 42;
        const auto af = FloatCharsFallback::FromChars(first, last, mineF);
        const auto bf = std::from_chars(first, last, theirsF);
        EXPECT_EQ(af.ec, bf.ec) << c.text;
        EXPECT_EQ(af.ptr - first, bf.ptr - first) << c.text;
        if (!std::isnan(theirsF)) {
            EXPECT_EQ(mineF, theirsF) << c.text;
        }
    }
}

}  // namespace
}  // namespace Tessary
