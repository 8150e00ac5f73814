/*
 * Runs the percent-encoding, query-building and SHA-256 helpers on fixed inputs and compares the
 * results with known text. The encoding table is run both ways, so Encode and Decode must undo
 * each other on each row. Tests share no state, and where a table is used the failure message
 * names the row by its text or its size.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/sha256.h"
#include "platform/base/url.h"

namespace Tessary {
namespace {

TEST(WebUrl, EncodesEverythingButUnreservedCharacters) {
    struct Case {
        // std::string rather than const char*, because the last row holds a NUL byte and has to
        // carry its length of 2 with it.
        std::string value, encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a+b&c=d?e#f/g%", "a%2Bb%26c%3Dd%3Fe%23f%2Fg%25"},
        {"\xD8\xB3", "%D8%B3"},  // Arabic sin
        {std::string("\0\n", 2), "%00%0A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Url::Encode(c.value), c.encoded) << c.value;
        EXPECT_EQ(Url::Decode(c.encoded), c.value) << c.encoded;
    }
    EXPECT_EQ(Url::Decode("a+b", true), "a b");
    EXPECT_EQ(Url::Decode("a+b"), "a+b");
    // The strict Decode fails as a whole on a broken escape: no digits, one digit, digits that are
    // not hex, or an escape cut off by the end of the text.
    for (const char* broken : {"%", "%4", "%zz", "a%2"}) EXPECT_FALSE(Url::Decode(broken)) << broken;
}

// Request paths and forms from anyone: a broken escape is kept as it came, the rest decoded.
TEST(WebUrl, LenientDecodingKeepsBrokenEscapes) {
    // A percent sign that starts no valid escape is kept, and scanning goes on right behind it: in
    // "100%%41" the first % is followed by "%4" and stays, then %41 becomes A. With plusIsSpace a
    // plus in the input becomes a space, but the %2B of "a+b%2Bc" still comes out as a plus.
    struct Case {
        const char* text;
        bool plusIsSpace;
        std::string decoded;
    };
    const Case cases[] = {
        {"%", false, "%"},
        {"a%2", false, "a%2"},
        {"%zz%41", false, "%zzA"},
        {"100%%41", false, "100%A"},
        {"a+b%2Bc", true, "a b+c"},
        {"a+b", false, "a+b"},
        {"%D8%B3", false, "\xD8\xB3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Url::DecodeLenient(c.text, c.plusIsSpace), c.decoded) << c.text;
}

TEST(WebUrl, QueriesJoinWithQuestionMarkThenAmpersand) {
    const UrlFields fields = {{"deviceid", "d 1"}, {"arabic", "True"}};
    EXPECT_EQ(Url::WithQuery("https://h/login.php", fields), "https://h/login.php?deviceid=d%201&arabic=True");
    EXPECT_EQ(Url::WithQuery("https://h/a?x=1", fields), "https://h/a?x=1&deviceid=d%201&arabic=True");
    // The query goes in front of the fragment, since what follows # is not part of the query.
    EXPECT_EQ(Url::WithQuery("https://h/a#top", {{"k", "v"}}), "https://h/a?k=v#top");
    EXPECT_EQ(Url::WithQuery("https://h/a", {}), "https://h/a");
    EXPECT_EQ(Url::FormBody({{"data", "{}"}}), "data=%7B%7D");
}

TEST(WebSha256, MatchesPublishedVectors) {
    struct Case {
        std::string input, digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padding block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Digests are compared as lowercase hex. In the 56-byte row, padding adds a marker byte and
    // eight length bytes: 56 + 9 = 65 is more than the 64-byte block, so a second block is hashed.
    for (const auto& c : cases) EXPECT_EQ(Sha256::Hex(c.input), c.digest) << c.input.size() << " bytes";
}

TEST(WebSha256, ConstantTimeEqualTellsEqualFromDifferent) {
    EXPECT_TRUE(ConstantTimeEqual("", ""));
    EXPECT_TRUE(ConstantTimeEqual("ticket-1", "ticket-1"));
    EXPECT_FALSE(ConstantTimeEqual("ticket-1", "ticket-2"));   // the last byte
    EXPECT_FALSE(ConstantTimeEqual("Ticket-1", "ticket-1"));   // the first
    EXPECT_FALSE(ConstantTimeEqual("ticket-1", "ticket-10"));  // a prefix
    // Explicit lengths keep the byte behind the NUL; a comparison that stopped at the NUL would
    // call these two equal.
    EXPECT_FALSE(ConstantTimeEqual(std::string("a\0b", 3), std::string("a\0c", 3)));
}

}  // namespace
}  // namespace Tessary
