/*
 * Checks how a level's text becomes its word list. Each line holds a location and a word parted by
 * "***"; the words lose their marks and their breaks, and the written form of a broken word is
 * kept in a map under its joined form. Reading is lazy: the first call to Words() parses the file,
 * and later calls only tidy up what callers have appended. Since many rules show only as log
 * lines, a test opens its Log::Capture before it asks for the words.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "state/level_data.h"
#include "support/temp_folder.h"

namespace Tessary::Glyphfall {
namespace {

using Words = std::vector<std::u16string>;

// The default number has to be one whose file is read: level 21 below ignores its text. The name
// matters only where a log message quotes it.
LevelData LevelFromText(const std::string& text, int number = 1, const std::string& name = "1") {
    return LevelData(LevelFile::FromText(name, text), number, nullptr);
}

struct ExampleCase {
    const char* name;
    const char* text;
};

class ExampleFileTest : public ::testing::TestWithParam<ExampleCase> {};

// Four ways of writing the same file must give the same result, and without a single log line.
TEST_P(ExampleFileTest, YieldsNormalisedWordsLocationsAndSpacedForm) {
    Log::Capture capture;
    auto level = LevelFromText(GetParam().text);
    EXPECT_EQ(level.Words(), (Words{u"كتاب", u"آبانبار"}));
    EXPECT_EQ(level.Locations(), (std::vector<std::string>{"120-300", "410-95"}));
    // Only the word that was written with a space gets an entry; a word without a break is not in
    // the map.
    const std::map<std::u16string, std::u16string> spaced{{u"آبانبار", u"آب انبار"}};
    EXPECT_EQ(level.wordshavespace(), spaced);
    EXPECT_TRUE(level.isLevelFileLoaded);
    // Compares addresses: both accessors hand out the same list, so a change made through one
    // shows in the other.
    EXPECT_EQ(&level.OriginalWords(), &level.Words());
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(capture.Lines().empty()) << capture.Lines().front().text;
}

// The byte order mark stands in a string literal of its own because a hex escape takes in every
// hex digit after it: joined up, \xBF would swallow the 120 of the first location.
INSTANTIATE_TEST_SUITE_P(LineEnds, ExampleFileTest,
                         ::testing::Values(ExampleCase{"LF", "120-300***كتاب\n410-95***آب انبار\n"},
                                           ExampleCase{"CRLF", "120-300***كتاب\r\n410-95***آب انبار\r\n"},
                                           ExampleCase{"NoFinalNewline", "120-300***كتاب\n410-95***آب انبار"},
                                           ExampleCase{"Bom", "\xEF\xBB\xBF" "120-300***كتاب\n410-95***آب انبار\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The word is the second piece that is not empty. A third piece is ignored, and the empty piece
// between two separators in a row is skipped, which is why the last line still yields its word.
// Padding is trimmed and Latin letters become capitals.
TEST(LevelDataTest, LinePiecesMarksAndCase) {
    // kasra + dammatan; three pieces; Latin letters; padding around the pieces and the separator.
    auto level = LevelFromText("1-2***كِتابٌ\n3-4***قلم***ignored\n 5-6 ***  word \n7-8******دفتر\n");
    EXPECT_EQ(level.Words(), (Words{u"كتاب", u"قلم", u"WORD", u"دفتر"}));
    EXPECT_EQ(level.Locations(), (std::vector<std::string>{"1-2", "3-4", "5-6", "7-8"}));
}

TEST(LevelDataTest, WordsWrittenApartAreStoredWithoutTheBreakAndKeepTheirWrittenForm) {
    // A Persian compound joined by a ZWNJ is one run of letters on the board, as a spaced word is.
    struct Row {
        const char* name;
        const char* line;
        std::u16string word;
        std::u16string written;  // empty: no written form kept
    };
    const Row rows[] = {
        {"zwnj", "1-1***تخم\u200Cمرغ\n", u"تخممرغ", u"تخم\u200Cمرغ"},
        {"zwnj and marks", "1-1***لاکِ\u200Cپشت\n", u"لاکپشت", u"لاک\u200Cپشت"},
        {"zwnj and space", "1-1***آتش\u200Cفشان خاموش\n", u"آتشفشانخاموش", u"آتش\u200Cفشان خاموش"},
        {"space", "1-1***آب انبار\n", u"آبانبار", u"آب انبار"},
        {"plain", "1-1***کتاب\n", u"کتاب", u""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Log::Capture capture;
        auto level = LevelFromText(row.line);
        EXPECT_EQ(level.Words(), Words{row.word});
        EXPECT_TRUE(level.IsWordInLevel(row.word));
        if (row.written.empty()) {
            EXPECT_TRUE(level.wordshavespace().empty());
        } else {
            // The joined word is the key and the written form the value. The written form keeps
            // its spaces and ZWNJs but not its marks, as the row with the kasra shows.
            EXPECT_EQ(level.wordshavespace(), (std::map<std::u16string, std::u16string>{{row.word, row.written}}));
            // Lookup goes by the joined letters alone, so the form shown to the player is not
            // itself a word of the level.
            EXPECT_FALSE(level.IsWordInLevel(row.written));
        }
        EXPECT_TRUE(capture.Lines().empty());
    }
}

TEST(LevelDataTest, DuplicateDroppedWithItsLocationAndOneWarning) {
    Log::Capture capture;
    // The second spelling carries marks: still the same word once they are gone.
    auto level = LevelFromText("1-1***كتاب\n2-2***قلم\n3-3***كتاب\n4-4***كِتاب\n", 7, "7");
    EXPECT_EQ(level.Words(), (Words{u"كتاب", u"قلم"}));
    // Words and locations are parallel lists. If 3-3 or 4-4 stayed behind, every later location
    // would belong to the wrong word.
    EXPECT_EQ(level.Locations(), (std::vector<std::string>{"1-1", "2-2"}));
    // One warning for each dropped line: the plain repeat, and the one that is equal once its
    // kasra is gone.
    EXPECT_EQ(capture.Count(LogLevel::Warning,
                            "[LevelData] The word \"كتاب\" is duplicated in level \"7\", removing one of the duplicates."),
              2);
}

struct StopCase {
    const char* name;
    const char* text;
    Words expected;
};

class ReadingStopsTest : public ::testing::TestWithParam<StopCase> {};

// A line that cannot be used ends the reading instead of being skipped, so the good words after it
// are lost and those before it stay. Words() is called twice because a reader that had not
// remembered its failure would log the error again.
TEST_P(ReadingStopsTest, KeepsEarlierWordsLogsAnErrorAndNeverRereads) {
    Log::Capture capture;
    auto level = LevelFromText(GetParam().text);
    EXPECT_EQ(level.Words(), GetParam().expected);
    EXPECT_EQ(capture.Count(LogLevel::Error, "[LevelData]"), 1);
    EXPECT_EQ(level.Words(), GetParam().expected);
    EXPECT_EQ(capture.Count(LogLevel::Error, "[LevelData]"), 1) << "the file is read once";
    // The two lists must still match in length when reading breaks off, since they are used side
    // by side.
    EXPECT_EQ(level.Locations().size(), level.Words().size());
}

// The cases cover a line without a separator, lines that are empty once trimmed, a line of
// separators only, and two words that meet on one key. In the CRLF case the blank line still holds
// a carriage return and must count as blank.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ReadingStopsTest,
    ::testing::Values(StopCase{"NoSeparator", "1-1***باب\nبيت\n2-2***قلم\n", {u"باب"}},
                      StopCase{"OnlyCr", "1-1***باب\r\n\r\n2-2***قلم\r\n", {u"باب"}},
                      StopCase{"BlankLine", "1-1***باب\n   \n2-2***قلم\n", {u"باب"}},
                      StopCase{"OnlySeparator", "******\n1-1***باب\n", {}},
                      StopCase{"NoSeparatorAnywhere", "just some text\nmore text\n", {}},
                      StopCase{"Binary", "\x89PNG\r\n\x1a\n\x00\x01***\xff\xfe\n", {}},
                      // Both spaced forms collapse to one key: the second word stays, reading stops.
                      StopCase{"SameSpacelessForm", "1-1***آب انبار\n2-2***آبان بار\n3-3***قلم\n",
                               {u"آبانبار", u"آبانبار"}},
                      StopCase{"SameLettersWithSpaceAndZwnj", "1-1***تخم مرغ\n2-2***تخم\u200Cمرغ\n3-3***قلم\n",
                               {u"تخممرغ", u"تخممرغ"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty file earns a warning and not an error, unlike the malformed files above.
TEST(LevelDataTest, EmptyFileGivesNoWordsWithAWarning) {
    Log::Capture capture;
    auto level = LevelFromText("");
    EXPECT_TRUE(level.Words().empty());
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "holds no words"));
}

// From level 21 on the list starts empty even when a file is passed in. Words() returns a
// reference, and that is how the caller fills such a level.
TEST(LevelDataTest, LevelAboveTwentyNeverReadsItsFile) {
    auto level = LevelFromText("1-1***باب\n", 21, "21");
    EXPECT_TRUE(level.Words().empty());
    EXPECT_FALSE(level.isLevelFileLoaded);
    level.Words().push_back(u"قلم");
    EXPECT_EQ(level.Words(), (Words{u"قلم"}));
}

TEST(LevelDataTest, MissingFileOnABuiltInLevelLogsOnce) {
    Log::Capture capture;
    LevelData level(nullptr, 3, nullptr);
    // The second call must not log again: a missing file counts as read after the first attempt.
    EXPECT_TRUE(level.Words().empty());
    EXPECT_TRUE(level.Words().empty());
    EXPECT_EQ(capture.Count(LogLevel::Error, "[LevelData] Level 3 has no level file"), 1);
}

TEST(LevelDataTest, AppendedWordsAreNormalisedOnTheNextRead) {
    LevelData level(40);
    level.Words().push_back(u"آب انبار");
    level.Words().push_back(u"\u0627\u064Bب\u0627\u064B");  // alef + fathatan, twice
    // The words were pushed in raw through the reference. It is this next call to Words() that
    // strips the space and the marks.
    EXPECT_EQ(level.Words(), (Words{u"آبانبار", u"\u0627ب\u0627"}));
    EXPECT_TRUE(level.IsWordInLevel(u"آبانبار"));
    EXPECT_FALSE(level.IsWordInLevel(u"آب انبار"));
    // Leaves off the last letter, to show that only a whole word matches.
    EXPECT_FALSE(level.IsWordInLevel(u"آبانبا"));
}

TEST(LevelDataTest, MaxWordLengthIsCachedAtTheFirstRead) {
    LevelData downloaded(30);
    downloaded.Words().push_back(u"کتابخانه");
    EXPECT_EQ(downloaded.MaxWordLength(), 0) << "the number-only constructor caches 0";

    auto builtIn = LevelFromText("1-1***باب\n2-2***مدرسة\n");
    // This call makes the level read its file, which is also when the longest length is worked
    // out: 3 and 5 letters give 5.
    builtIn.Words();
    EXPECT_EQ(builtIn.MaxWordLength(), 5);
    builtIn.Words().push_back(u"سلحفاةكبيرة");
    EXPECT_EQ(builtIn.MaxWordLength(), 5);
    // The letter count is taken from the current list and so includes the 11 letters just added,
    // while the cached maximum stays at 5.
    EXPECT_EQ(builtIn.NumLettersInLevel(), 3 + 5 + 11);
}

TEST(LevelDataTest, FromPathNamesTheFileByItsStem) {
    const Tessary::Testing::TempFolder folder("level-data");
    const auto& dir = folder.path();
    const auto path = dir / "12.txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read. The line is written twice to provoke the duplicate warning, which quotes
    // the level's name.
    std::ofstream(path, std::ios::binary) << "1-1***باب\n1-1***باب\n";

    Log::Capture capture;
    auto file = LevelFile::FromPath(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name, "12");
    LevelData level(file, 12, nullptr);
    EXPECT_EQ(level.Words(), (Words{u"باب"}));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "in level \"12\""));

    EXPECT_EQ(LevelFile::FromPath(dir / "missing.txt"), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Cannot read level file"));
}

TEST(PackInfoTest, NumLevelsInPackCountsBothEnds) {
    PackInfo pack;
    pack.FromLevelNumber = 1;
    pack.ToLevelNumber = 10;
    // Both ends belong to the pack: 10 - 1 + 1 = 10.
    EXPECT_EQ(pack.NumLevelsInPack(), 10);
}

}  // namespace
}  // namespace Tessary::Glyphfall
