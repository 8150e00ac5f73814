/*
 * Checks conversion between UTF-8 and UTF-16: valid text survives a round trip, and malformed
 * input becomes U+FFFD instead of failing.
 */
#include <gtest/gtest.h>

#include "platform/base/utf.h"

namespace Tessary {
namespace {

TEST(Utf, RoundTripsPersianArabicAndAstral) {
    const std::string text = "گربه كتاب 😀 a1";
    const std::u16string wide = ToUtf16(text);
    EXPECT_EQ(wide[0], u'گ');
    EXPECT_EQ(ToUtf8(wide), text);
}

TEST(Utf, MalformedBytesBecomeReplacementCharacters) {
    struct Case { std::string bytes; std::u16string expected; };
    // Each malformed sequence yields one replacement, not one per byte. The literal before "b" is
    // split because b is a hex digit and would join the escape.
    const Case cases[] = {
        {"\xC0\xAF", u"\uFFFD"},              // overlong slash
        {"a\xE2\x82", u"a\uFFFD"},            // truncated at the end
        {"\xED\xA0\x80", u"\uFFFD"},          // encoded surrogate
        {"\xFF" "b", u"\uFFFDb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToUtf16(c.bytes), c.expected);
        EXPECT_FALSE(IsValidUtf8(c.bytes));
    }
    // An encoded U+FFFD is itself valid input.
    EXPECT_TRUE(IsValidUtf8("سلام \xEF\xBF\xBD"));
}

TEST(Utf, LoneSurrogateWritesReplacement) {
    const std::u16string lone{u'a', char16_t(0xD800), u'b'};
    EXPECT_EQ(ToUtf8(lone), "a\xEF\xBF\xBD" "b");
}

}  // namespace
}  // namespace Tessary
