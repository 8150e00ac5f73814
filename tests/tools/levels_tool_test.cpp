// Runs the real glyphfall-levels binary, as the content scripts do.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "platform/base/utf.h"

namespace {

namespace fs = std::filesystem;

// GLYPHFALL_LEVELS_TOOL wins when it is set. Otherwise the path follows from the running test's
// own executable, so the working directory does not matter; that fallback needs a system with
// /proc.
fs::path ToolPath() {
    if (const char* path = std::getenv("GLYPHFALL_LEVELS_TOOL")) return path;
    // The suites live in <build>/tests, the tool in <build>/tools.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "glyphfall-levels";
}

// status is the exit code, or -1 when the pipe could not be opened or the command did not end by a
// normal exit. out holds standard output alone.
struct Run {
    int status;
    std::string out;
};

// The arguments are shell text, so callers put single quotes round paths and round words that hold
// a space. Standard error is dropped: a test can match just what the tool prints on standard
// output.
Run RunTool(const std::string& arguments) {
    const std::string command = "'" + ToolPath().string() + "' " + arguments + " 2>/dev/null";
    Run run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    // The pipe is read to its end before pclose, as closing it early would cut the output short.
    // Each chunk is appended with its byte count, because the buffer has no terminating zero.
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    // pclose gives a wait status, not the exit code, so the code has to be unpacked before a test
    // can compare it with 0 or 1. The -1 cannot be mistaken for an exit code, which lies in 0 to
    // 255.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A separator at the end adds no empty part, but one in the middle does: "a\nb\n" gives two parts,
// "a\n\nb" gives three, and empty text gives none. The tests that count output lines rely on this.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, at)) parts.push_back(part);
    return parts;
}

// Gives each test an empty folder for its levels, pictures and word lists, and stops the test
// early when the tool has not been built.
class LevelsToolTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        ASSERT_TRUE(fs::exists(ToolPath())) << "build glyphfall-levels first: " << ToolPath();
        // The process id keeps suites that run at the same time out of each other's folders. Tests
        // within one process share the name, so the folder is cleared first in case an earlier
        // owner left files behind.
        dir = fs::temp_directory_path() / ("glyphfall_levels_tool_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path Write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps "\r\n" and "\n" just as the test wrote them. The stream is a
        // temporary, so the file is flushed and closed at the end of this statement, before any
        // tool run can read it.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    }
};

// The letters of a board line "ROWS COLS ROW0 ROW1 ..." with its shape checked.
std::multiset<char16_t> CheckBoardLine(const std::string& line) {
    const auto parts = Split(line, ' ');
    EXPECT_GE(parts.size(), 2u) << line;
    // A function that returns a value cannot use ASSERT_GE, so the failure is recorded above and
    // this return keeps parts[0] and parts[1] in range.
    if (parts.size() < 2) return {};
    const int rows = std::stoi(parts[0]);
    const int cols = std::stoi(parts[1]);
    // Two numbers come before the rows, so a board of 3 rows has 5 parts.
    EXPECT_EQ(parts.size(), static_cast<size_t>(rows) + 2) << line;
    std::multiset<char16_t> letters;
    // The second condition matters when a line has fewer rows than it claims: the count check has
    // already failed, and the loop must still stay inside parts.
    for (int r = 0; r < rows && static_cast<size_t>(r) + 2 < parts.size(); ++r) {
        // Cells are counted in UTF-16 units, since an Arabic letter takes two bytes in UTF-8 and
        // the byte length would not match the column count.
        const std::u16string row = Tessary::ToUtf16(parts[static_cast<size_t>(r) + 2]);
        EXPECT_EQ(row.size(), static_cast<size_t>(cols)) << line;
        for (size_t c = 0; c < row.size(); ++c) {
            if (r == 0) {
                EXPECT_NE(row[c], u'-') << "bottom row has no gaps: " << line;
            }
            if (row[c] != u'-') letters.insert(row[c]);
        }
    }
    // A multiset keeps repeats, so a letter used twice has to be on the board twice. Where the
    // letters lie is not compared.
    return letters;
}

TEST_F(LevelsToolTest, CorpusPrintsOneLinePerListBottomRowFirst) {
    const std::vector<std::vector<std::string>> lists = {
        {"کتاب", "دفتر", "مداد"}, {"مدرسة", "شجرة"}, {"قلم"}, {"سلحفاة", "عصفور", "أرنب", "حديقة"}};
    std::string corpus;
    for (const auto& list : lists) {
        // Each corpus line is "ROWS COLS WORD WORD ...", the same sizes that the single-board form
        // further down takes as --rows and --cols.
        corpus += "3 4";
        for (const auto& word : list) corpus += " " + word;
        corpus += "\r\n";
    }
    corpus += "\n4 4\n";  // a blank line is no list; "4 4" is an empty list
    const auto path = Write("corpus.txt", corpus);

    const auto run = RunTool("board --corpus '" + path.string() + "' --seed 7");
    ASSERT_EQ(run.status, 0);
    const auto lines = Split(run.out, '\n');
    // Four lists and the empty one make five lines; the blank line between them prints nothing.
    ASSERT_EQ(lines.size(), lists.size() + 1) << run.out;
    for (size_t i = 0; i < lists.size(); ++i) {
        // The words' letters, pooled, must be exactly the letters on the board: none lost, none
        // added as filler.
        std::multiset<char16_t> expected;
        for (const auto& word : lists[i])
            for (char16_t c : Tessary::ToUtf16(word)) expected.insert(c);
        EXPECT_EQ(CheckBoardLine(lines[i]), expected) << lines[i];
    }
    EXPECT_EQ(lines.back(), "0 0");

    EXPECT_EQ(RunTool("board --corpus '" + path.string() + "' --seed 7").out, run.out) << "same seeds, same boards";

    // List i uses seed S + i, and its rows come bottom first: the single-board form prints them
    // top first, one cell per column.
    const auto single = RunTool("board --rows 3 --cols 4 --seed 8 مدرسة شجرة");
    ASSERT_EQ(single.status, 0);
    auto topFirst = Split(single.out, '\n');
    ASSERT_GE(topFirst.size(), 2u);
    topFirst.erase(topFirst.begin());  // "rows R cols C"
    // lines[1] is the list at index 1, so with --seed 7 its seed is 7 + 1 = 8, the one given to
    // the single-board run.
    const auto parts = Split(lines[1], ' ');
    ASSERT_EQ(parts.size(), topFirst.size() + 2);
    for (size_t r = 0; r < topFirst.size(); ++r) {
        // Walks the printed rows from the last up: with three rows, r = 0 takes index 2, the
        // bottom one. The spaces between the cells are then removed to get the corpus spelling of
        // a row.
        std::string cells = topFirst[topFirst.size() - 1 - r];
        std::erase(cells, ' ');
        EXPECT_EQ(parts[r + 2], cells);
    }
}

// Output must stay in step with input, so that line N of one belongs to line N of the other. The
// first line is well formed but holds a word of 1001 letters, the second is no list at all, and
// the third must still get its board after both.
TEST_F(LevelsToolTest, CorpusMarksFailuresAndBadLinesWithNone) {
    std::string longWord;
    for (int i = 0; i < 1001; ++i) longWord += "ب";
    const auto path = Write("corpus.txt", "1 1 " + longWord + "\nnot a list\n2 2 قلم\n");
    const auto run = RunTool("board --corpus '" + path.string() + "'");
    EXPECT_EQ(run.status, 1) << "a malformed line is an error";
    const auto lines = Split(run.out, '\n');
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], "none");
    EXPECT_EQ(lines[1], "none");
    // The returned letters are not needed here; the call is made for the shape checks inside it.
    CheckBoardLine(lines[2]);
}

// A JPEG header that only carries a size: enough for the tool, which never decodes pixels.
std::string JpegOfSize(int width, int height) {
    std::string bytes = "\xFF\xD8\xFF\xE0";
    // The count is passed because the literal holds zero bytes, at which a plain conversion to
    // std::string would stop. The segment length of 4 includes its own two bytes, which leaves two
    // bytes to skip.
    bytes += std::string("\x00\x04\x00\x00", 4);  // an APP0 segment to skip
    bytes += "\xFF\xC0";
    bytes += std::string("\x00\x11\x08", 3);
    // Height comes before width, each with its high byte first: 768 is written as 03 00 and 1024
    // as 04 00.
    bytes += static_cast<char>(height >> 8);
    bytes += static_cast<char>(height & 0xFF);
    bytes += static_cast<char>(width >> 8);
    bytes += static_cast<char>(width & 0xFF);
    // Fills the frame segment up to its stated length of 0x11 = 17: two length bytes, one for
    // precision, four for the size and these ten.
    bytes += std::string(10, '\0');
    return bytes;
}

// Covers what must be accepted without a remark: a word with a space, a blank line between
// entries, and both kinds of line end. The .png files hold text in the same form as the .txt ones.
// The summary counts two files, so neither the pictures nor words.txt, though in the same folder,
// is taken for a level.
TEST_F(LevelsToolTest, ValidatePassesSoundContent) {
    Write("1.txt", "120-300***كتاب\n410-195***آب انبار\n");
    Write("1.jpg", JpegOfSize(1024, 768));
    Write("21.png", "100-200***قلم\r\n\r\n300-400***باب\r\n");
    Write("21.jpg", JpegOfSize(1024, 1024));
    const auto list = Write("words.txt", "كتاب\nآب انبار\nقلم\r\nباب\n");
    const auto run = RunTool("validate '" + dir.string() + "' --words '" + list.string() + "'");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("2 files, 0 errors, 0 warnings"), std::string::npos) << run.out;
}

TEST_F(LevelsToolTest, ValidateReportsEachContentFault) {
    Write("1.txt", "1-1***كتاب\n2-2***كتاب\n");                // duplicate
    Write("1.jpg", JpegOfSize(1024, 768));
    // The first number of a location runs down the picture and the second across it. In 1024 by
    // 768, 900 is past the height and 2000 past the width.
    Write("2.txt", "900-100***قلم\n5-2000***باب\n10***بيت\n");  // below, right of, malformed location
    Write("2.jpg", JpegOfSize(1024, 768));
    Write("3.txt", "1-1***قمر\nقلم\n");                          // no separator
    Write("4.txt", "1-1***شمس\n");                               // no picture, word not listed
    Write("5.png", "1-1***نهر\r\nnothing here\r\n");             // words file without separator
    const auto list = Write("words.txt", "كتاب\nقلم\nباب\nبيت\nقمر\nنهر\n");
    const auto run = RunTool("validate '" + dir.string() + "' --words '" + list.string() + "'");
    EXPECT_EQ(run.status, 1);
    // Both texts must be on the same output line, so a fault reported for another file cannot
    // satisfy the check.
    const auto has = [&](const std::string& file, const std::string& text) {
        for (const auto& line : Split(run.out, '\n'))
            if (line.find(file) != std::string::npos && line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("1.txt: error", "duplicated")) << run.out;
    EXPECT_TRUE(has("2.txt: error", "\"900-100\" of \"قلم\" lies outside the picture")) << run.out;
    EXPECT_TRUE(has("2.txt: error", "\"5-2000\" of \"باب\" lies outside the picture")) << run.out;
    EXPECT_TRUE(has("2.txt: error", "\"10\" of \"بيت\" is not A-B")) << run.out;
    EXPECT_TRUE(has("3.txt: error", "Malformed line 2")) << run.out;
    EXPECT_TRUE(has("4.txt: warning", "no picture 4.jpg")) << run.out;
    EXPECT_TRUE(has("4.txt: warning", "\"شمس\" is not in the extra-word list")) << run.out;
    EXPECT_TRUE(has("5.png: error", "line 2 has no \"***\"")) << run.out;
}

TEST_F(LevelsToolTest, ValidateTakesAZwnjBetweenTwoLettersAndReportsAStrayOne) {
    // Built-in files and words files alike; the list holds the words as the board spells them.
    Write("1.txt", "120-300***تخم\u200Cمرغ\n410-195***لاک\u200Cپشت\n");
    Write("21.png", "100-200***آتش\u200Cفشان\r\n300-400***\u200Cماه\r\n500-600***گل \u200Cسرخ\r\n");
    Write("22.png", "100-200***ماه\u200C\r\n300-400***تخم\u200Cمرغ\r\n");
    // The list has neither ZWNJ nor spaces, so the last check on the Persian run shows that a word
    // is looked up with both removed.
    const auto list = Write("words.txt", "تخممرغ\nلاکپشت\nآتشفشان\nماه\nگلسرخ\n");
    const auto run = RunTool("validate '" + dir.string() + "' --lang fa --words '" + list.string() + "'");
    EXPECT_EQ(run.status, 1);
    const auto errors = [&](const std::string& file) {
        std::vector<std::string> out;
        for (const auto& line : Split(run.out, '\n'))
            if (line.find(file + ": error") != std::string::npos) out.push_back(line);
        return out;
    };
    EXPECT_TRUE(errors("1.txt").empty()) << run.out;
    // The first word has its ZWNJ between two letters and passes. The other two fail, one with it
    // at the start and one with it after a space.
    EXPECT_EQ(errors("21.png").size(), 2u) << run.out;
    EXPECT_NE(run.out.find("\"\u200Cماه\" holds a ZWNJ that parts no two letters"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"گل \u200Cسرخ\" holds a ZWNJ that parts no two letters"), std::string::npos) << run.out;
    // A ZWNJ at the end of a word is the one error here; the second word of the file is sound.
    EXPECT_EQ(errors("22.png").size(), 1u) << run.out;
    EXPECT_EQ(run.out.find("is not in the extra-word list"), std::string::npos) << run.out;

    // Arabic writes none.
    const auto arabic = RunTool("validate '" + dir.string() + "' --lang ar --words '" + list.string() + "'");
    EXPECT_NE(arabic.out.find("\"تخم\u200Cمرغ\" holds a ZWNJ, which Arabic does not write"), std::string::npos)
        << arabic.out;
}

// The first label is centred 20 pixels from the left edge, so its box crosses it. The second and
// third are centred 10 apart down and 60 across, so their boxes overlap. The last stands clear of
// the rest. Two faults, each reported for both languages, make the 4 errors.
TEST_F(LevelsToolTest, ValidateReportsLabelBoxesThatLeaveThePictureOrOverlap) {
    // Measured with the game's font, in both languages for a folder named neither fa nor ar.
    Write("1.txt", "40-20***قلم\n300-500***كتاب\n310-560***باب\n600-512***بيت\n");
    Write("1.jpg", JpegOfSize(1024, 768));
    const auto list = Write("words.txt", "قلم\nكتاب\nباب\nبيت\n");
    const auto run = RunTool("validate '" + dir.string() + "' --words '" + list.string() + "'");
    EXPECT_EQ(run.status, 1);
    for (const char* lang : {"(fa)", "(ar)"}) {
        EXPECT_NE(run.out.find(std::string("the label box of \"قلم\" ") + lang), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string("the label boxes of \"كتاب\" and \"باب\" ") + lang + " overlap"),
                  std::string::npos)
            << run.out;
    }
    EXPECT_EQ(run.out.find("\"بيت\""), std::string::npos) << "a box well inside and apart is fine\n" << run.out;
    EXPECT_NE(run.out.find("1 files, 4 errors"), std::string::npos) << run.out;

    // Naming a language limits the measuring to it, so no Arabic result may appear.
    const auto fa = RunTool("validate '" + dir.string() + "' --words '" + list.string() + "' --lang fa");
    EXPECT_EQ(fa.out.find("(ar)"), std::string::npos) << fa.out;
}

// One language's downloadable levels: letters, loans, rejected words, label distances, reuse,
// the number of different words, the ramp and the board's tile size.
TEST_F(LevelsToolTest, ValidateChecksOneLanguagesDownloads) {
    Write("21.png", "200-200***قلم\r\n200-700***گربه\r\n500-300***پيتزا\r\n");
    Write("21.jpg", JpegOfSize(1024, 700));
    Write("22.png", "200-200***باب\r\n500-700***بيت\r\n");
    Write("22.jpg", JpegOfSize(1024, 700));
    Write("23.png", "200-200***باب\r\n");
    Write("23.jpg", JpegOfSize(1024, 700));
    const auto list = Write("words.txt", "قلم\nگربه\nپيتزا\nباب\nبيت\n");
    const auto loans = Write("loans.txt", "# loans\nپيتزا\n");
    // The Persian entry names a word that level 21 uses, to show that a rejection counts for its
    // own language alone.
    const auto rejected = Write("rejected.txt", "# lang | word | why\nar | بيت | a test\nfa | قلم | not Arabic\n");
    // Label centres at 200-200 etc.; 21's first object just under its label, the second far away,
    // 22's first label nearer to the other object than to its own.
    const auto objects = Write("objects.txt",
                               "21 0 1 140 240 260 360\n21 1 1 100 600 200 650\n21 2 1 240 540 360 660\n"
                               "22 0 1 600 100 700 200\n22 1 1 140 240 260 360\n23 0 1 140 240 260 360\n");
    const auto run = RunTool("validate '" + dir.string() + "' --lang ar --words '" + list.string() + "' --loans '" +
                             loans.string() + "' --rejected '" + rejected.string() + "' --objects '" + objects.string() +
                             "' --max-reuse 1 --min-distinct 10 --ramp 1 --min-tile 200");
    EXPECT_EQ(run.status, 1);
    const auto has = [&](const std::string& file, const std::string& text) {
        for (const auto& line : Split(run.out, '\n'))
            if (line.find(file) != std::string::npos && line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("21.png: error", "\"گربه\" has Persian letters and is not a listed loan")) << run.out;
    EXPECT_FALSE(has("21.png", "\"پيتزا\" has Persian letters")) << run.out;
    EXPECT_TRUE(has("22.png: error", "\"بيت\" was rejected by a native reader")) << run.out;
    EXPECT_FALSE(has("21.png", "\"قلم\" was rejected")) << "the Persian entry is not Arabic's\n" << run.out;
    EXPECT_TRUE(has("21.png: error", "the label of \"گربه\" (ar) is")) << run.out;
    EXPECT_FALSE(has("21.png", "the label of \"قلم\" (ar)")) << run.out;
    EXPECT_TRUE(has("22.png: error", "the label of \"باب\" (ar) is nearer to the object of \"بيت\"")) << run.out;
    // These faults belong to the set of levels rather than to one file, so just "error" is looked
    // for in place of a file name.
    EXPECT_TRUE(has("error", "\"باب\" is in 2 levels, more than 1")) << run.out;
    // Three words in level 21 and two in level 22; the word of level 23 repeats one of those, so
    // five are different.
    EXPECT_TRUE(has("error", "5 different words, fewer than 10")) << run.out;
    // Level 21 has 3 + 4 + 5 = 12 letters and level 22 has 3 + 3 = 6. The 6.0 is level 22 by
    // itself: averaged with the 3 letters of level 23 it would be 4.5, so --ramp 1 compares single
    // levels.
    EXPECT_TRUE(has("error", "levels 22 on have 6.0 letters a level, fewer than the 12.0 before them")) << run.out;
    EXPECT_TRUE(has("21.png: error", "has tiles of")) << run.out;

    // Without the options only the letters are looked at (the language is known).
    const auto plain = RunTool("validate '" + dir.string() + "' --lang ar --words '" + list.string() + "'");
    // Without the loans list both words with Persian letters in level 21 are errors, the listed
    // loan among them, which makes the two.
    EXPECT_NE(plain.out.find("3 files, 2 errors, 0 warnings"), std::string::npos) << plain.out;
}

// The words a native reader refused stay refused: every entry of the shipped table is caught.
TEST_F(LevelsToolTest, EveryRejectedWordOfTheShippedTableIsCaught) {
    const fs::path table = fs::path(GLYPHFALL_SOURCE_DIR) / "tools" / "content" / "levels" / "downloads" / "rejected.txt";
    std::ifstream in(table);
    ASSERT_TRUE(in) << table;
    std::map<std::string, std::vector<std::string>> words;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto parts = Split(line, '|');
        ASSERT_GE(parts.size(), 3u) << line;
        // Takes the blanks round a field off, so "fa " becomes "fa". A field of blanks alone
        // becomes empty.
        auto trim = [](std::string t) {
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            return t;
        };
        words[trim(parts[0])].push_back(trim(parts[1]));
    }
    // The table is expected to cover exactly two languages; adding a third means changing this
    // number.
    ASSERT_EQ(words.size(), 2u);
    for (const auto& [lang, list] : words) {
        const fs::path folder = dir / lang;
        fs::create_directories(folder);
        // Each word gets a file of its own, numbered from 21, so it stands alone in its picture
        // and cannot clash with another word's label or count as a duplicate.
        int n = 21;
        for (const auto& word : list) std::ofstream(folder / (std::to_string(n++) + ".png"), std::ios::binary) << "300-500***" << word << "\r\n";
        const auto run = RunTool("validate '" + folder.string() + "' --lang " + lang + " --rejected '" + table.string() + "'");
        EXPECT_EQ(run.status, 1);
        size_t caught = 0;
        for (const auto& l : Split(run.out, '\n')) caught += l.find("was rejected by a native reader") != std::string::npos;
        // Equality fails when a word is missed and also when one is reported twice.
        EXPECT_EQ(caught, list.size()) << lang << "\n" << run.out;
    }
}

// The tool prints one "WIDTH HEIGHT" line for each word. The first word is quoted because the
// shell would otherwise pass its two halves as separate words and three lines would come back.
TEST_F(LevelsToolTest, LabelBoxGrowsWithTheWordAndFitsItsHint) {
    const auto run = RunTool("label-box --lang fa 'آب انبار' آب");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto lines = Split(run.out, '\n');
    ASSERT_EQ(lines.size(), 2u) << run.out;
    const auto spaced = Split(lines[0], ' '), shortWord = Split(lines[1], ' ');
    ASSERT_EQ(spaced.size(), 2u);
    ASSERT_EQ(shortWord.size(), 2u);
    EXPECT_GT(std::stof(spaced[0]), std::stof(shortWord[0]));
    // The heights are compared as printed text, so they must agree to the last digit shown.
    EXPECT_EQ(spaced[1], shortWord[1]) << "one line: the same height";
    EXPECT_EQ(RunTool("label-box --lang xx آب").status, 1);
}

// The folder is never created. The expected 1 is the tool's own refusal, distinct from the -1 that
// RunTool gives for a command that did not exit normally.
TEST_F(LevelsToolTest, ValidateRefusesAMissingFolder) {
    EXPECT_EQ(RunTool("validate '" + (dir / "nope").string() + "'").status, 1);
}

}  // namespace
