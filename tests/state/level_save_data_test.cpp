/*
 * Turns one level's progress into a JSON record and back, and checks both directions against exact
 * text or exact values. Most cases go through FromRecord, which yields the level number together
 * with the data, or nothing when the number is unusable. Damage further down costs just the
 * damaged member, with a warning in the log, while the rest of the record is still read. The last
 * test covers the insertion-ordered map and set that hold the words and hints, whose order decides
 * the order of the saved text.
 */
#include "state/level_save_data.h"

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "state/save_manager.h"

namespace Tessary::Glyphfall {
namespace {

// A text that does not parse marks the test as failed but does not stop it: the caller goes on
// with a default JsonValue.
JsonValue Parse(std::string_view text) {
    auto parsed = JsonReader::Parse(text);
    EXPECT_TRUE(parsed) << parsed.error;
    return parsed ? *parsed.document : JsonValue();
}

// The column count comes from the first row alone, so callers pass rows of equal length. One
// UTF-16 unit is one cell, and '-' marks a blank: u"ا--" becomes a letter followed by two kEmpty
// cells.
BoardData Board(std::vector<std::u16string> rows) {
    BoardData b;
    b.rows = static_cast<int>(rows.size());
    b.cols = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    for (const auto& r : rows) {
        auto& cells = b.board.emplace_back();
        for (char16_t c : r) cells.push_back(c == u'-' ? BoardData::kEmpty : c);
    }
    return b;
}

TEST(LevelSaveDataTest, RecordIsWrittenInMemberOrderWithBareCellsAndDashBlanks) {
    LevelSaveData data;
    data.foundLevelWords.insert(u"سیب");
    data.foundLevelWords.insert(u"ماه");
    data.foundExtraWords.insert(u"آب");
    data.WordHint[u"کتاب"] = 17;
    data.tileHints[u"ماه"] = 1;
    data.boardData = Board({u"كت-", u"ا--"});

    // The whole text is compared, so a change in member order, spacing or quoting fails here.
    // Words are joined by commas in the order they were inserted, and grid cells stand without
    // quotes, which the reader has to accept as well.
    EXPECT_EQ(SaveManager::ConvertToJsonString(data.ToRecord(3)),
              R"({"level_number":3,"found_words":"سیب,ماه","found_extra_words":"آب",)"
              R"("letter_hints":[{"key":"کتاب","value":17}],"tile_hints":[{"key":"ماه","value":1}],)"
              R"("board_data":{"rows":2,"cols":3,"grid":[[ك,ت,-],[ا,-,-]]}})");

    // Empty words and hints are still written as empty texts and lists, but without a board the
    // board_data member is left out altogether.
    LevelSaveData empty;
    EXPECT_EQ(SaveManager::ConvertToJsonString(empty.ToRecord(4)),
              R"({"level_number":4,"found_words":"","found_extra_words":"","letter_hints":[],"tile_hints":[]})");
}

TEST(LevelSaveDataTest, RecordReadsBackAsItWasWritten) {
    LevelSaveData data;
    data.foundLevelWords.insert(u"دو");
    data.foundLevelWords.insert(u"یک");  // enumeration order is insertion order, not sorted
    data.foundExtraWords.insert(u"سه");
    data.WordHint[u"پنج"] = 2;
    data.WordHint[u"چهار"] = 9;
    // A hint value of 0 has to come back as an entry with value 0, not as a missing key.
    data.tileHints[u"یک"] = 0;
    data.boardData = Board({u"دو-", u"-یک", u"---"});

    const auto read = LevelSaveData::FromRecord(Parse(SaveManager::ConvertToJsonString(data.ToRecord(12))));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, 12);
    EXPECT_EQ(read->second, data);
    EXPECT_EQ(read->second.boardData->board[1][0], BoardData::kEmpty);
}

// Splitting an empty text gives one empty word, so a level saved with no found words reads back
// with a set of size 1, not 0. Of two entries with the same key the later wins: 1, then 4, leaves
// a single entry of 4.
TEST(LevelSaveDataTest, EmptyTextsReadAsOneEmptyWordAndDuplicateKeysKeepTheLaterValue) {
    const auto read = LevelSaveData::FromRecord(Parse(
        R"({"level_number":5,"found_words":"","letter_hints":[{"key":"آب","value":1},{"key":"آب","value":4}]})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->second.foundLevelWords.items(), std::vector<std::u16string>{u""});
    EXPECT_EQ(read->second.foundExtraWords.items(), std::vector<std::u16string>{u""});  // missing: empty text
    ASSERT_EQ(read->second.WordHint.size(), 1u);
    EXPECT_EQ(*read->second.WordHint.find(u"آب"), 4);
    EXPECT_FALSE(read->second.boardData);
}

// A bad board must not cost the player the rest of the level: the record is still accepted and its
// found words survive.
TEST(LevelSaveDataTest, MalformedBoardsReadAsNoBoardWithAWarning) {
    struct Case {
        const char* name;
        const char* board;
    };
    const Case cases[] = {
        {"row shorter than cols", R"({"rows":2,"cols":3,"grid":[[a,b,c],[d,e]]})"},
        {"row longer than cols", R"({"rows":1,"cols":2,"grid":[[a,b,c]]})"},
        {"fewer rows than rows", R"({"rows":3,"cols":1,"grid":[[a],[b]]})"},
        {"rows is a text", R"({"rows":"two","cols":1,"grid":[[a],[b]]})"},
        {"negative cols", R"({"rows":1,"cols":-1,"grid":[[]]})"},
        {"no grid", R"({"rows":1,"cols":1})"},
        {"grid is a text", R"({"rows":1,"cols":1,"grid":"a"})"},
        {"row is a text", R"({"rows":1,"cols":1,"grid":["a"]})"},
        {"empty cell", R"({"rows":1,"cols":2,"grid":[[a,""]]})"},
        {"cell is a list", R"({"rows":1,"cols":1,"grid":[[[a]]]})"},
        {"board is a list", R"([[a]])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps a warning from an earlier case from satisfying this
        // one.
        Log::Capture capture;
        const auto read = LevelSaveData::FromRecord(
            Parse(std::string(R"({"level_number":8,"found_words":"آب","board_data":)") + c.board + "}"));
        ASSERT_TRUE(read);
        EXPECT_FALSE(read->second.boardData);
        EXPECT_EQ(read->second.foundLevelWords.items(), std::vector<std::u16string>{u"آب"});
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, "saved board of level 8 is unusable"));
    }
}

TEST(LevelSaveDataTest, MembersOfTheWrongTypeReadAsEmpty) {
    Log::Capture capture;
    const auto read = LevelSaveData::FromRecord(Parse(
        R"({"level_number":"6","found_words":42,"found_extra_words":["a"],)"
        R"("letter_hints":{"key":"a","value":1},"tile_hints":[{"key":"ماه","value":"x"},{"key":5,"value":1},7,)"
        R"({"key":"آب","value":2}],"board_data":{"rows":1,"cols":2,"grid":[[ب,7]]}})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, 6);  // a number written as a text is still the number
    EXPECT_EQ(read->second.foundLevelWords.items(), std::vector<std::u16string>{u""});
    EXPECT_EQ(read->second.foundExtraWords.items(), std::vector<std::u16string>{u""});
    EXPECT_TRUE(read->second.WordHint.empty());
    ASSERT_EQ(read->second.tileHints.size(), 1u);
    EXPECT_EQ(*read->second.tileHints.find(u"آب"), 2);
    ASSERT_TRUE(read->second.boardData);  // a digit cell reads back as that character
    EXPECT_EQ(read->second.boardData->board[0][1], u'7');
    // One warning for each unusable item: the number in found_words, the list in
    // found_extra_words, the object in letter_hints, and three tile hints (a text value, a numeric
    // key, a bare 7). The level number and the board add none.
    EXPECT_EQ(capture.Count(LogLevel::Warning, "[GameManager] Level 6"), 6);
}

// Without a whole level number there is nothing to file the data under, so the record is refused:
// missing, not numeric, fractional, or not an object at all.
TEST(LevelSaveDataTest, RecordsWithoutAUsableLevelNumberAreSkipped) {
    for (const char* record : {R"({"found_words":"a"})", R"({"level_number":"abc"})", R"({"level_number":1.5})",
                               R"("level")", R"([1])"}) {
        SCOPED_TRACE(record);
        Log::Capture capture;
        EXPECT_FALSE(LevelSaveData::FromRecord(Parse(record)));
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, "[GameManager] A level record"));
    }
}

TEST(LevelSaveDataTest, ABoardThatDoesNotMatchItsSizeIsSavedWithout) {
    LevelSaveData data;
    data.boardData = Board({u"اب", u"پت"});
    // Row 1 now has one cell while cols still says 2. The writer compares the cells with the
    // stated size and drops the board, since the reader would refuse such a grid anyway.
    data.boardData->board[1].pop_back();
    Log::Capture capture;
    const JsonValue record = data.ToRecord(2);
    EXPECT_FALSE(record.Has("board_data"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "board of level 2 does not match its size"));
}

TEST(OrderedCollectionsTest, KeepFirstInsertionOrderThroughOverwritesAndRemovals) {
    WordMap map;
    map[u"c"] = 1;
    map[u"a"] = 2;
    map[u"b"] = 3;
    // Overwriting keeps the entry's place, while erasing and adding again moves it to the end: c,
    // a, b becomes c, b after the removal, then c, b, a.
    map.insert_or_assign(u"c", 9);
    EXPECT_TRUE(map.erase(u"a"));
    map[u"a"] = 4;
    std::vector<std::pair<std::u16string, int>> expected{{u"c", 9}, {u"b", 3}, {u"a", 4}};
    EXPECT_EQ(map.entries(), expected);
    EXPECT_EQ(*map.find(u"b"), 3);

    WordSet set;
    for (auto w : {u"x", u"", u"y", u"x", u""}) set.insert(w);
    // The count is 1 although the empty word was inserted twice, because the set ignored the
    // second insertion.
    EXPECT_EQ(set.erase_if([](const std::u16string& w) { return w.empty(); }), 1u);
    EXPECT_EQ(set.items(), (std::vector<std::u16string>{u"x", u"y"}));
    EXPECT_TRUE(set.contains(u"y"));
    EXPECT_FALSE(set.contains(u""));
}

}  // namespace
}  // namespace Tessary::Glyphfall
