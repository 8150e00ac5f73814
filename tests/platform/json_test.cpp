/*
 * These tests pin down a JSON reader, value tree and writer that accept one extension: an unquoted
 * token that is neither a keyword nor a number is read as text. Reading gives either a document or
 * an error with a byte offset, and lookups in a document fall back to null or a default where data
 * is absent or of another kind. Writing is checked by exact bytes and, in most tests, by parsing
 * the output again, since the two sides must agree on when a token may stay unquoted.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/base/log.h"

namespace Tessary {
namespace {

// Parses text that is expected to be valid. On failure it records the input and the error and
// returns a null value, so the calling test goes on and reports its own mismatches too.
JsonValue ParseOk(std::string_view text) {
    JsonParseResult result = JsonReader::Parse(text);
    EXPECT_TRUE(result.document.has_value()) << "input: " << text << "\nerror: " << result.error;
    EXPECT_TRUE(result.error.empty());
    return result.document ? std::move(*result.document) : JsonValue();
}

TEST(JsonReaderTest, BareBoardCellsReadAsTexts) {
    const JsonValue row = ParseOk("[ك,ت,-]");
    ASSERT_TRUE(row.IsArray());
    ASSERT_EQ(row.Size(), 3u);
    EXPECT_EQ(row[0].AsString(), "ك");
    EXPECT_EQ(row[1].AsString(), "ت");
    EXPECT_EQ(row[2].AsString(), "-");
    for (const JsonValue& cell : row.Items()) {
        EXPECT_TRUE(cell.IsString());
        // The value remembers that it had no quotes, which lets the writer put the cell back in
        // the same form.
        EXPECT_TRUE(cell.IsBare());
    }

    const JsonValue board = ParseOk(R"({"rows":2,"cols":3,"grid":[[ك,ت,-],[پ, -	,گ]]})");
    EXPECT_EQ(board["rows"].AsInt(), 2);
    EXPECT_EQ(board["grid"][1][0].AsString(), "پ");
    EXPECT_EQ(board["grid"][1][1].AsString(), "-");  // white space around a token is not part of it
    EXPECT_EQ(board["grid"][1][2].AsString(), "گ");
}

TEST(JsonReaderTest, UnquotedTokensAreKeywordsNumbersOrTexts) {
    // A token counts as a number only if it matches the JSON number grammar in full, so "01",
    // "1.", ".5" and "+1" become texts, and keywords must match exactly, case included. Numbers
    // keep their spelling ("1.50" stays "1.50"), and a backslash in a bare token is an ordinary
    // character, not an escape.
    struct Case {
        const char* token;
        JsonKind kind;
        const char* text;  // AsString
    };
    const Case cases[] = {
        {"true", JsonKind::Bool, "true"},      {"false", JsonKind::Bool, "false"},
        {"null", JsonKind::Null, ""},          {"-5", JsonKind::Number, "-5"},
        {"0", JsonKind::Number, "0"},          {"1.50", JsonKind::Number, "1.50"},
        {"-0.5e-3", JsonKind::Number, "-0.5e-3"}, {"2E+2", JsonKind::Number, "2E+2"},
        {"01", JsonKind::String, "01"},        {"1.", JsonKind::String, "1."},
        {".5", JsonKind::String, ".5"},        {"+1", JsonKind::String, "+1"},
        {"-", JsonKind::String, "-"},          {"1e", JsonKind::String, "1e"},
        {"tru", JsonKind::String, "tru"},      {"True", JsonKind::String, "True"},
        {"nulls", JsonKind::String, "nulls"},  {"NaN", JsonKind::String, "NaN"},
        {"a\\b", JsonKind::String, "a\\b"},    {"سلام", JsonKind::String, "سلام"},
        {"😀", JsonKind::String, "😀"},
    };
    for (const Case& c : cases) {
        const JsonValue doc = ParseOk(std::string("[") + c.token + "]");
        EXPECT_EQ(doc[0].Kind(), c.kind) << c.token;
        EXPECT_EQ(doc[0].AsString(), c.text) << c.token;
        // As the whole document, too.
        EXPECT_EQ(ParseOk(c.token).Kind(), c.kind) << c.token;
    }
}

TEST(JsonReaderTest, IntegersReadExactly) {
    const JsonValue doc = ParseOk(
        R"({"max":2147483647,"min":-2147483648,"over":2147483648,"big":9223372036854775807,)"
        R"("low":-9223372036854775808,"huge":92233720368547758070,"whole":3.0,"exp":1e2,)"
        R"("half":3.5,"text":"42","word":"4x","spaced":" 4","flag":true})");
    EXPECT_EQ(doc["max"].AsInt(), INT_MAX);
    EXPECT_EQ(doc["min"].AsInt(), INT_MIN);
    // 2147483648 is one more than INT_MAX, so AsInt returns the given default instead of wrapping
    // or clamping; the 64-bit read still succeeds.
    EXPECT_EQ(doc["over"].AsInt(-1), -1);
    EXPECT_EQ(doc["over"].AsInt64(), 2147483648LL);
    EXPECT_EQ(doc["big"].AsInt64(), INT64_MAX);  // a double would round this
    EXPECT_EQ(doc["low"].AsInt64(), INT64_MIN);
    EXPECT_EQ(doc["huge"].AsInt64(-1), -1);
    // A number written with a fraction or exponent is accepted as an integer when its value is
    // whole: 3.0 gives 3 and 1e2 gives 100, while 3.5 gives the default and is not cut to 3.
    EXPECT_EQ(doc["whole"].AsInt(), 3);
    EXPECT_EQ(doc["exp"].AsInt(), 100);
    EXPECT_EQ(doc["half"].AsInt(-1), -1);
    EXPECT_DOUBLE_EQ(doc["half"].AsDouble(), 3.5);
    // A quoted number converts, but the whole text must be the number: "4x" and " 4" both give the
    // default. A bool is not converted to 0 or 1.
    EXPECT_EQ(doc["text"].AsInt(), 42);
    EXPECT_DOUBLE_EQ(doc["text"].AsDouble(), 42.0);
    EXPECT_EQ(doc["word"].AsInt(-1), -1);
    EXPECT_EQ(doc["spaced"].AsInt(-1), -1);
    EXPECT_EQ(doc["flag"].AsInt(-1), -1);
    EXPECT_EQ(doc["big"].AsString(), "9223372036854775807");
}

TEST(JsonReaderTest, MissingValuesReadAsZeroEmptyTextOrEmptyList) {
    const JsonValue doc = ParseOk(R"({"a":{"b":[1,{"c":"x"}]},"n":5})");
    EXPECT_EQ(doc["a"]["b"][1]["c"].AsString(), "x");
    // Each failed lookup yields a null value that can be looked into again, so a long chain needs
    // no checks between its steps.
    EXPECT_TRUE(doc["a"]["nope"]["deeper"][3].IsNull());
    EXPECT_EQ(doc["a"]["nope"]["deeper"].AsInt(), 0);
    EXPECT_EQ(doc["a"]["b"][7].AsString(), "");
    // A missing list has no items, so a loop over it simply does not run.
    EXPECT_TRUE(doc["level_save_data"].Items().empty());
    EXPECT_TRUE(doc["n"]["x"].IsNull());    // member of a number
    EXPECT_TRUE(doc["n"][0].IsNull());      // index of a number
    EXPECT_TRUE(doc[0].IsNull());           // index of an object
    EXPECT_TRUE(doc["a"]["b"]["c"].IsNull());  // member of an array
    EXPECT_EQ(doc["n"].Size(), 0u);
    EXPECT_FALSE(doc.Has("missing"));
    EXPECT_TRUE(doc.Has("n"));
}

TEST(JsonReaderTest, BoolsAndTextBools) {
    const JsonValue doc = ParseOk(R"([true,false,"true","false","yes",1])");
    EXPECT_TRUE(doc[0].AsBool());
    // The default passed in is the opposite of the expected answer, which proves that the stored
    // value was read and not the default. The same holds for the text "false" below.
    EXPECT_FALSE(doc[1].AsBool(true));
    EXPECT_TRUE(doc[2].AsBool());
    EXPECT_FALSE(doc[3].AsBool(true));
    EXPECT_TRUE(doc[4].AsBool(true));  // not a bool: the default
    // The number 1 is not taken as true; the default comes back.
    EXPECT_FALSE(doc[5].AsBool(false));
    EXPECT_EQ(doc[0].AsString(), "true");
}

TEST(JsonReaderTest, MembersKeepTheirOrderAndLookupTakesTheFirst) {
    const JsonValue doc = ParseOk(R"({"z":1,"a":2,"m":3,"a":4})");
    ASSERT_EQ(doc.Members().size(), 4u);
    std::string order;
    for (const auto& [name, value] : doc.Members()) order += name;
    EXPECT_EQ(order, "zama");
    // Both members named "a" are kept and written out again, but lookup stops at the first, giving
    // 2 and not 4.
    EXPECT_EQ(doc["a"].AsInt(), 2);
    EXPECT_EQ(doc.ToString(), R"({"z":1,"a":2,"m":3,"a":4})");
}

TEST(JsonReaderTest, EscapesDecodeToUtf8) {
    const JsonValue doc = ParseOk(
        R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u0643","\uD83D\uDE00","\u0000x","\u06CC"])");
    EXPECT_EQ(doc[0].AsString(), "\"\\/\b\f\n\r\t");
    EXPECT_EQ(doc[1].AsString(), "A\xC3\xA9\xD9\x83");
    EXPECT_EQ(doc[2].AsString(), "\xF0\x9F\x98\x80");
    // The length is given because the text starts with a NUL, which would otherwise end it; the
    // reader keeps the NUL as a normal character.
    EXPECT_EQ(doc[3].AsString(), std::string("\0x", 2));
    EXPECT_EQ(doc[4].AsString(), "ی");
}

TEST(JsonReaderTest, ByteOrderMarkAndSurroundingSpaceAreAccepted) {
    EXPECT_EQ(ParseOk("\xEF\xBB\xBF{\"a\":1}")["a"].AsInt(), 1);
    EXPECT_EQ(ParseOk(" \r\n\t[1] \n")[0].AsInt(), 1);
}

TEST(JsonReaderTest, MalformedInputGivesNoDocumentAndAnOffset) {
    struct Case {
        // A std::string and not a C string, since the last case contains a NUL and needs its
        // explicit length of 5.
        std::string text;
        const char* fragment;  // expected in the error
    };
    const Case cases[] = {
        {"", "empty document at byte 0"},
        {"   ", "empty document"},
        {"[", "end of input at byte 1"},
        {"[1,", "end of input"},
        {"[1,]", "unexpected ']' at byte 3"},
        {"[,1]", "unexpected ','"},
        {"{\"a\"}", "expected ':'"},
        {"{\"a\":}", "unexpected '}'"},
        {"{a:1}", "member name"},
        {"{\"a\":1,}", "member name"},
        {"{\"a\":1 \"b\":2}", "expected ',' or '}'"},
        {"[1 2]", "expected ',' or ']', found '2' at byte 3"},
        {"[1}", "expected ',' or ']'"},
        {"{\"a\":1]", "expected ',' or '}'"},
        {"\"abc", "unterminated string starting at byte 0"},
        {"[\"abc]", "unterminated string starting at byte 1"},
        {"[1]x", "after the document at byte 3"},
        {"[1]]", "after the document"},
        {"1 2", "after the document"},
        {"\"\\x\"", "invalid escape"},
        {"\"\\u12xy\"", "invalid \\u escape"},
        {"\"\\u12", "unterminated \\u escape"},
        {"\"\\", "unterminated escape"},
        {"\"\\uD83D\"", "unpaired high surrogate"},
        {"\"\\uD83D\\u0041\"", "unpaired high surrogate"},
        {"\"\\uDE00\"", "unpaired low surrogate"},
        {"\"a\nb\"", "byte 0x0A inside a string at byte 2"},
        {"[a\x01]", "byte 0x01"},
        {"[\xFF]", "invalid UTF-8 at byte 1"},
        {"[\xD9]", "invalid UTF-8"},               // cut short
        {"[\xC0\xAF]", "invalid UTF-8"},           // overlong
        {"[\xED\xA0\x80]", "invalid UTF-8"},       // surrogate
        {"\"\xF4\x90\x80\x80\"", "invalid UTF-8"}, // beyond U+10FFFF
        {std::string("[1,\0]", 5), "byte 0x00"},
    };
    for (const Case& c : cases) {
        // Offsets count bytes from 0: in "[1,]" the stray bracket is at byte 3. Note that bare
        // tokens are allowed as values but not as member names, so "{a:1}" is refused.
        const JsonParseResult result = JsonReader::Parse(c.text);
        EXPECT_FALSE(result.document.has_value()) << c.text;
        // Looks for a fragment, so the rest of the message may change without breaking the test.
        EXPECT_NE(result.error.find(c.fragment), std::string::npos) << c.text << " -> " << result.error;
    }
}

TEST(JsonReaderTest, EveryTruncationOfADocumentIsAnError) {
    const std::string full =
        R"({"game_manager":{"hint_amounts":[{"key":"letter","value":3}],"name":"\u0643\"x","grid":[[ك,-]],"on":true}})";
    // The full text must parse first; otherwise the loop would pass for the wrong reason.
    ASSERT_TRUE(JsonReader::Parse(full));
    // Cuts at each byte, from the empty text up to one byte short of the end, so cuts fall inside
    // numbers, keywords, escapes and the multi-byte cell as well as between tokens.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const JsonParseResult result = JsonReader::Parse(std::string_view(full).substr(0, n));
        EXPECT_FALSE(result) << "prefix of " << n << " bytes";
        EXPECT_FALSE(result.error.empty());
    }
}

TEST(JsonReaderTest, BinaryInputIsAnError) {
    // A fixed seed gives the same bytes in each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(1 + rng() % 2048, '\0');
        for (char& b : bytes) b = static_cast<char>(rng());
        // At least one NUL per buffer makes each one invalid for certain. Without it a short
        // buffer could happen to be a document: the single byte '5' would parse.
        bytes[rng() % bytes.size()] = '\0';
        const JsonParseResult result = JsonReader::Parse(bytes);
        EXPECT_FALSE(result) << "round " << round;
        EXPECT_FALSE(result.error.empty());
    }
    // The length is needed because the data has NUL bytes in the middle; 16 covers the 8-byte
    // signature and the first 8 bytes after it.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    EXPECT_FALSE(JsonReader::Parse(png));
}

TEST(JsonReaderTest, DeepNestingIsRefusedWithoutOverflowingTheStack) {
    const std::string arrays(100000, '[');
    JsonParseResult result = JsonReader::Parse(arrays);
    EXPECT_FALSE(result);
    // Bytes 0 to 255 open the 256 permitted levels, so the bracket at byte 256 is the first one
    // refused.
    EXPECT_NE(result.error.find("nesting deeper than 256 at byte 256"), std::string::npos) << result.error;

    std::string objects;
    // Objects nest through a member value, a different path from arrays, and the same limit has to
    // hold there.
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_FALSE(JsonReader::Parse(objects));

    // Closed brackets too: refused at the limit, not after building the whole tree.
    const std::string closed = std::string(100000, '[') + std::string(100000, ']');
    // Asks for a limit 100 times the maximum. The error names 4096, so a caller's limit is clamped
    // and cannot switch the protection off.
    result = JsonReader::Parse(closed, JsonReader::kMaxDepthLimit * 100);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("nesting deeper than 4096"), std::string::npos) << result.error;
}

TEST(JsonReaderTest, DepthLimitIsExact) {
    // nested(2) is "[[]]". The limit itself must pass and one more must fail, which catches a
    // comparison that is off by one.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JsonReader::Parse(nested(JsonReader::kDefaultMaxDepth)));
    EXPECT_FALSE(JsonReader::Parse(nested(JsonReader::kDefaultMaxDepth + 1)));
    EXPECT_TRUE(JsonReader::Parse(nested(3), 3));
    EXPECT_FALSE(JsonReader::Parse(nested(4), 3));
    EXPECT_TRUE(JsonReader::Parse("5", 0));  // scalars need no depth; the limit clamps to 1
}

TEST(JsonWriterTest, ReproducesTheSaveDocumentByteForByte) {
    // Compact, members in order, board cells bare, blanks as "-".
    const std::string expected =
        R"({"game_manager":{"last_level_completed":3,"last_level_completed_ar":0,"num_coins":-40,)"
        R"("gift_coins":100,"extra_letters":7,"extra_letters_ar":0,)"
        R"("hint_amounts":[{"key":"letter","value":2},{"key":"tile","value":0}],)"
        R"("level_save_data":[{"level_number":4,"found_words":"کتاب,در","found_extra_words":"",)"
        R"("letter_hints":[{"key":"کتاب","value":1}],"tile_hints":[],)"
        R"("board_data":{"rows":2,"cols":3,"grid":[[ك,ت,-],[-,ب,ر]]}},)"
        R"({"level_number":5,"found_words":"","found_extra_words":"","letter_hints":[],"tile_hints":[]}],)"
        R"("level_save_data_ar":[]},"sound_manager":{"music":true,"sound":false}})";

    // Calls chain, and the writer places commas and colons itself; the test passes only names,
    // values and begin and end marks. Each Key must be followed by exactly one value, and each
    // Begin needs its matching End.
    JsonWriter w;
    w.BeginObject().Key("game_manager").BeginObject();
    w.Key("last_level_completed").WriteInt(3).Key("last_level_completed_ar").WriteInt(0);
    w.Key("num_coins").WriteInt(-40).Key("gift_coins").WriteInt(100);
    w.Key("extra_letters").WriteInt(7).Key("extra_letters_ar").WriteInt(0);
    w.Key("hint_amounts").BeginArray();
    w.BeginObject().Key("key").WriteString("letter").Key("value").WriteInt(2).EndObject();
    w.BeginObject().Key("key").WriteString("tile").Key("value").WriteInt(0).EndObject();
    w.EndArray();
    w.Key("level_save_data").BeginArray();
    w.BeginObject().Key("level_number").WriteInt(4).Key("found_words").WriteString("کتاب,در");
    w.Key("found_extra_words").WriteString("").Key("letter_hints").BeginArray();
    w.BeginObject().Key("key").WriteString("کتاب").Key("value").WriteInt(1).EndObject();
    w.EndArray().Key("tile_hints").BeginArray().EndArray();
    w.Key("board_data").BeginObject().Key("rows").WriteInt(2).Key("cols").WriteInt(3).Key("grid").BeginArray();
    for (const char* row : {"كت-", "-بر"}) {
        w.BeginArray();
        std::string_view rest(row);
        while (!rest.empty()) {  // one UTF-8 character per cell
            // Continuation bytes in UTF-8 have the form 10xxxxxx, so the loop extends the cell
            // while (byte & 0xC0) == 0x80. A two-byte letter such as D9 83 gives n = 2, and '-'
            // gives n = 1.
            std::size_t n = 1;
            while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
            w.WriteBareToken(rest.substr(0, n));
            rest.remove_prefix(n);
        }
        w.EndArray();
    }
    w.EndArray().EndObject().EndObject();
    w.BeginObject().Key("level_number").WriteInt(5).Key("found_words").WriteString("");
    w.Key("found_extra_words").WriteString("").Key("letter_hints").BeginArray().EndArray();
    w.Key("tile_hints").BeginArray().EndArray().EndObject();
    w.EndArray().Key("level_save_data_ar").BeginArray().EndArray().EndObject();
    w.Key("sound_manager").BeginObject().Key("music").WriteBool(true).Key("sound").WriteBool(false).EndObject();
    w.EndObject();
    EXPECT_EQ(w.Text(), expected);

    // Reading it and writing the tree back gives the same bytes.
    const JsonValue doc = ParseOk(expected);
    // Matching bytes here also show that the tree keeps member order and remembers which cells
    // were bare.
    EXPECT_EQ(doc.ToString(), expected);
    EXPECT_EQ(doc["game_manager"]["level_save_data"][0]["board_data"]["grid"][1][0].AsString(), "-");
    // The second level was written without a board, and a member that was not written reads as
    // absent, not as null.
    EXPECT_FALSE(doc["game_manager"]["level_save_data"][1].Has("board_data"));
}

TEST(JsonWriterTest, BuiltTreeWritesCompactly) {
    JsonValue doc = JsonValue::Object()
                        .Set("n", JsonValue::Number(5))
                        .Set("x", JsonValue::Number(0.1))
                        .Set("big", JsonValue::Number(UINT64_MAX))
                        .Set("inf", JsonValue::Number(std::numeric_limits<double>::infinity()))
                        .Set("list", JsonValue::Array().Push(JsonValue::BareToken("ك")).Push(JsonValue::Null()))
                        .Set("t", JsonValue::String("a\"b"));
    doc.Set("n", JsonValue::Bool(false));  // replaces in place
    // "n" keeps its first place after being replaced. The largest unsigned 64-bit value is written
    // in full, without rounding through a double, and infinity becomes null because JSON has no
    // form for it.
    EXPECT_EQ(doc.ToString(), R"({"n":false,"x":0.1,"big":18446744073709551615,"inf":null,"list":[ك,null],"t":"a\"b"})");
    EXPECT_TRUE(doc.Remove("inf"));
    EXPECT_FALSE(doc.Remove("inf"));
    // The parsed copy compares equal to the built tree, the bare cell and the null included.
    EXPECT_EQ(ParseOk(doc.ToString()), doc);

    Log::Capture capture;
    JsonValue number = JsonValue::Number(3);
    // Set and Push on a number leave it unchanged and log one error each, hence the count of 2.
    // They still return a value that can be chained, so misuse does not break the expression.
    number.Set("a", JsonValue::Number(1)).Push(JsonValue::Number(2));
    EXPECT_EQ(number.ToString(), "3");
    EXPECT_EQ(capture.Count(LogLevel::Error, "[Json]"), 2);
}

TEST(JsonWriterTest, EscapesOnlyWhatJsonRequires) {
    struct Case {
        std::string text;
        const char* written;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
        {std::string("\0\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001F\x7F\""},
        {"سلام / ك", R"("سلام / ك")"},
    };
    // The output escapes quotes, backslashes and bytes below 0x20, with short forms where JSON has
    // them. The slash, 0x7F and Arabic letters go out as they are. Reading the result back must
    // give the original text.
    for (const Case& c : cases) {
        JsonWriter w;
        w.WriteString(c.text);
        EXPECT_EQ(w.Text(), c.written);
        EXPECT_EQ(ParseOk(w.Text()).AsString(), c.text);
    }
    // Every ASCII character survives a round trip, in keys too.
    std::string all;
    for (int c = 0; c < 128; ++c) all += static_cast<char>(c);
    const JsonValue doc = JsonValue::Object().Set(all, JsonValue::String(all));
    const JsonValue back = ParseOk(doc.ToString());
    // One member must come back: a badly escaped quote or NUL in the key would split it or cut it
    // short.
    ASSERT_EQ(back.Members().size(), 1u);
    EXPECT_EQ(back.Members()[0].first, all);
    EXPECT_EQ(back[all].AsString(), all);
}

TEST(JsonWriterTest, BareTokensThatWouldNotReadBackAreQuoted) {
    // A token stays bare only if the reader would return the same text for it. Empty text,
    // separators, spaces, quotes and brackets would break the parse, while "null", "true" and "5"
    // would come back as another kind, so all of these are quoted.
    struct Case {
        std::string token;
        const char* written;
    };
    const Case cases[] = {
        {"ك", "[ك]"},           {"-", "[-]"},           {"ab", "[ab]"},
        {"", R"([""])"},        {",", R"([","])"},      {" ", R"([" "])"},
        {"a b", R"(["a b"])"},  {"\"", R"(["\""])"},    {"]", R"(["]"])"},
        {"null", R"(["null"])"}, {"true", R"(["true"])"}, {"5", R"(["5"])"},
        {"\t", R"(["\t"])"},
    };
    for (const Case& c : cases) {
        JsonWriter w;
        w.BeginArray().WriteBareToken(c.token).EndArray();
        EXPECT_EQ(w.Text(), c.written) << c.token;
        const JsonParseResult back = JsonReader::Parse(w.Text());
        ASSERT_TRUE(back) << w.Text();
        EXPECT_EQ((*back.document)[0].AsString(), c.token);
        // Quoted or bare, each token comes back as text, so callers can pass cell content without
        // checking it first.
        EXPECT_TRUE((*back.document)[0].IsString());
    }
}

TEST(JsonWriterTest, BadUtf8IsReplacedSoTheDocumentStaysReadable) {
    const std::string replacement = "\xEF\xBF\xBD";
    JsonWriter w;
    // Each bad byte becomes one U+FFFD: the two bytes of C0 AF give two, and the lone FF and the
    // cut-short D9 give one each. The literal is split after \xFF because the following "b" would
    // otherwise be read as another hex digit.
    w.BeginObject().Key("\xC0\xAF").BeginArray().WriteString("a\xFF" "b").WriteBareToken("\xD9").EndArray().EndObject();
    EXPECT_EQ(w.Text(), "{\"" + replacement + replacement + "\":[\"a" + replacement + "b\",\"" + replacement + "\"]}");
    const JsonValue doc = ParseOk(w.Text());
    EXPECT_EQ(doc[replacement + replacement][0].AsString(), "a" + replacement + "b");
}

}  // namespace
}  // namespace Tessary
