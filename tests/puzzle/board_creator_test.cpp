/*
 * Checks the board generator from two sides. The first tests call Create and look at finished
 * boards: sound shape, the same board for the same seed, growth when a list does not fit,
 * cancellation, and the fallback board. The later ones run the steps of an attempt by hand: get
 * the candidates, open an undo frame, place a word, perhaps undo. Row 0 is the bottom of a board
 * throughout, and letters rest on it without gaps. Random lists come from seeded generators, so a
 * failing list number can be reproduced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "puzzle/board_creator.h"

namespace Tessary::Glyphfall {
namespace {

using Words = BoardCreator::Words;
using Placement = BoardCreator::Placement;
using Type = Placement::Type;

// Words of three to eight letters, Persian and Arabic mixed. Adding, removing or reordering words
// changes what RandomList returns for a given generator, and with it the digest pinned in
// BoardsForASeedStayTheSame.
const Words kPool = {u"کتاب", u"دفتر", u"مداد", u"خانه", u"پنجره", u"درخت", u"باران", u"ستاره", u"خورشید",
                     u"دریا", u"کوه", u"بهار", u"زمستان", u"قطار", u"کتابخانه", u"شیر", u"انار",
                     u"مدرسة", u"بيت", u"شجرة", u"سماء", u"قمر", u"بحر", u"جبل", u"سيارة", u"طائرة",
                     u"سلحفاة", u"عصفور", u"أرنب", u"حديقة", u"مكتبة", u"فراشة", u"نملة", u"مفتاح"};

// Every invariant of a fresh board, as text for the failure message (empty when sound).
std::string BoardFaults(const BoardData& data, const Words& words) {
    // The sizes are checked first because the loops below index the board by rows and cols.
    if (static_cast<int>(data.board.size()) != data.rows) return "row count";
    for (const auto& row : data.board)
        if (static_cast<int>(row.size()) != data.cols) return "column count";
    // Counted up for each letter of the words and down for each letter on the board, so all counts
    // must end at zero. A missing letter leaves a positive count, an extra or foreign one a
    // negative count. Repeated words and letters are covered, and empty words add nothing.
    std::map<char16_t, int> letters;
    for (const auto& word : words)
        for (char16_t c : word) ++letters[c];
    for (int c = 0; c < data.cols; ++c) {
        // Going up from row 0, the first empty cell ends the column; a letter above it would be
        // floating. An empty cell in row 0 itself means the whole column is unused, which a
        // finished board must not have.
        bool ended = false;
        for (int r = 0; r < data.rows; ++r) {
            const char16_t letter = data.board[r][c];
            if (letter == BoardData::kEmpty) {
                if (r == 0) return "empty column " + std::to_string(c);
                ended = true;
            } else {
                if (ended) return "gap under a letter in column " + std::to_string(c);
                --letters[letter];
            }
        }
    }
    for (const auto& [letter, count] : letters)
        if (count != 0) return "letter multiset differs";
    // An empty board has no back() row to look at, so the row count is tested first.
    if (data.rows > 0 && std::all_of(data.board.back().begin(), data.board.back().end(),
                                     [](char16_t c) { return c == BoardData::kEmpty; }))
        return "empty top row";
    return {};
}

// Shuffles a copy of the pool and takes the first words, so no word comes twice in a list.
// maxWords must not exceed the size of kPool. The generator moves on with each call, so the lists
// of a test depend on all the calls before them.
Words RandomList(std::mt19937& rng, int minWords, int maxWords) {
    const int count = std::uniform_int_distribution<int>(minWords, maxWords)(rng);
    Words pool = kPool;
    std::shuffle(pool.begin(), pool.end(), rng);
    return Words(pool.begin(), pool.begin() + count);
}

int Longest(const Words& words) {
    size_t longest = 0;
    for (const auto& w : words) longest = std::max(longest, w.size());
    return static_cast<int>(longest);
}

class BoardCreatorTest : public ::testing::Test {
protected:
    Log::Capture capture;  // keeps retry warnings off the console and lets tests read them
};

TEST_F(BoardCreatorTest, RandomListsKeepEveryInvariant) {
    std::mt19937 rng(7);
    for (int i = 0; i < 300; ++i) {
        const Words words = RandomList(rng, 1, 12);
        const int longest = Longest(words);
        // Even lists start at a roomy size, for example 10x8 for five words whose longest has
        // eight letters. Odd lists start at 1 to 3 rows by 2 to 4 columns (i = 1 gives 2x3), often
        // too small, so Create has to enlarge the board. The invariants must hold at whatever size
        // it ends with.
        const bool tight = i % 2 == 1;
        const int rows = tight ? 1 + i % 3 : std::max(static_cast<int>(words.size()), longest) + 2;
        const int cols = tight ? 2 + i % 3 : longest;
        const auto board = BoardCreator::Create(words, rows, cols, i + 1);
        ASSERT_TRUE(board.has_value()) << "list " << i;
        EXPECT_EQ(BoardFaults(*board, words), "") << "list " << i << " at " << rows << "x" << cols;
    }
}

TEST_F(BoardCreatorTest, SameSeedSameBoard) {
    std::mt19937 rng(11);
    int differing = 0;
    for (int i = 0; i < 20; ++i) {
        const Words words = RandomList(rng, 3, 10);
        const auto a = BoardCreator::Create(words, 5, 5, 1234 + i);
        const auto b = BoardCreator::Create(words, 5, 5, 1234 + i);
        // 1234 + i and 99 + i differ for each i, so this is another seed for the same list.
        const auto c = BoardCreator::Create(words, 5, 5, 99 + i);
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(*a, *b);
        differing += *a == *c ? 0 : 1;
    }
    // Two seeds may happen to give the same board, so more than half of the twenty must differ,
    // not all.
    EXPECT_GT(differing, 10) << "the seed should matter";
}

// Saved games and shared seeds rely on a seed giving the same board release after release: the
// boards of a fixed set of lists, first-board and tight sizes, both letter orders, pinned by a
// digest taken before the search was last made faster.
TEST_F(BoardCreatorTest, BoardsForASeedStayTheSame) {
    std::mt19937 rng(23);
    uint64_t digest = 0xCBF29CE484222325ull;
    // Each value is XORed in and the result multiplied, wrapping at 64 bits, so the digest depends
    // on the order of the values as well as on the values themselves.
    const auto mix = [&](uint64_t value) { digest = (digest ^ value) * 0x100000001B3ull; };
    for (int i = 0; i < 200; ++i) {
        const Words words = RandomList(rng, 1, 12);
        const int longest = Longest(words);
        // Tight means i % 3 == 2 here, so those lists start with 3 rows and 2 to 5 columns: i = 2
        // gives 3x4, i = 5 gives 3x3. These sizes, the seeds and the list generator all feed the
        // digest; changing one changes the expected number though the search is the same.
        const bool tight = i % 3 == 2;
        const int rows = tight ? 1 + i % 3 : std::max(static_cast<int>(words.size()), longest) + 2;
        const int cols = tight ? 2 + i % 4 : longest;
        // Every fifth list, 40 of the 200, is laid in reading order. The null pointer stands where
        // a cancel flag could be passed.
        const auto board = BoardCreator::Create(words, rows, cols, 1000 + i, nullptr, i % 5 == 0);
        ASSERT_TRUE(board.has_value()) << "list " << i;
        // The size goes in before the letters, so the same letters in a 2x3 and a 3x2 board give
        // different digests.
        mix(static_cast<uint64_t>(board->rows));
        mix(static_cast<uint64_t>(board->cols));
        for (const auto& row : board->board)
            for (const char16_t letter : row) mix(letter);
    }
    // A mismatch means that some seed now gives another board, which breaks saved games that rely
    // on it. Replace the number only when that is accepted.
    EXPECT_EQ(digest, 5006141683839660820u);
}

TEST_F(BoardCreatorTest, EmptyListGivesAnEmptyBoardAtOnce) {
    const auto board = BoardCreator::Create({}, 6, 4, 1);
    ASSERT_TRUE(board.has_value());
    EXPECT_EQ(board->rows, 0);
    EXPECT_EQ(board->cols, 0);
    EXPECT_TRUE(board->board.empty());
    // No log line at all: an empty list is not tried, not enlarged and not reported as a failure.
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(BoardCreatorTest, SingleWordLiesFlatInEitherDirection) {
    bool seen[2] = {false, false};
    for (int seed = 1; seed <= 40; ++seed) {
        const auto board = BoardCreator::Create({u"ABCD"}, 6, 4, seed);
        ASSERT_TRUE(board.has_value());
        // Four letters would also fit upright in six rows, yet a lone word must come out as a
        // single row. The two unused columns or rows of other shapes never appear, since the
        // result is trimmed to 1x4.
        ASSERT_EQ(board->rows, 1);
        ASSERT_EQ(board->cols, 4);
        const std::u16string row(board->board[0].begin(), board->board[0].end());
        ASSERT_TRUE(row == u"ABCD" || row == u"DCBA") << ToUtf8(row);
        seen[row == u"ABCD" ? 0 : 1] = true;
    }
    // The seeds are fixed, so the forty boards are the same on each run and both directions must
    // be among them.
    EXPECT_TRUE(seen[0] && seen[1]);
}

// Rows count upwards and columns to the right: a word read right to left stands with its last
// letter in the lowest column, one read top down with its last letter in the lowest row.
TEST_F(BoardCreatorTest, ReadingOrderLaysEveryWordAsItIsRead) {
    // No letter twice, so a word's letters in a line can only be where it was laid.
    const BoardCreator::Words words = {u"ABC", u"DEFG", u"HI", u"JKLMN"};
    // Counts the rows and columns that hold the word in index order (left to right, or upwards)
    // and those that hold it reversed (right to left, or top down). Reading order allows the
    // second kind and forbids the first.
    auto runs = [](const BoardData& b, const std::u16string& w) {
        int forward = 0, backward = 0;
        const std::u16string back(w.rbegin(), w.rend());
        for (int r = 0; r < b.rows; ++r) {
            std::u16string row(b.board[r].begin(), b.board[r].end());
            forward += row.find(w) != std::u16string::npos;
            backward += row.find(back) != std::u16string::npos;
        }
        for (int c = 0; c < b.cols; ++c) {
            std::u16string column;
            for (int r = 0; r < b.rows; ++r) column += b.board[r][c];
            forward += column.find(w) != std::u16string::npos;
            backward += column.find(back) != std::u16string::npos;
        }
        return std::pair{forward, backward};
    };
    int backwardRuns = 0, forwardRunsAtRandom = 0;
    for (int seed = 1; seed <= 60; ++seed) {
        const auto board = BoardCreator::Create(words, 7, 5, seed, nullptr, true);
        ASSERT_TRUE(board.has_value()) << seed;
        for (const auto& w : words) {
            const auto [forward, backward] = runs(*board, w);
            EXPECT_EQ(forward, 0) << ToUtf8(w) << " seed " << seed;
            // A later word can push a column between the letters of one that lies flat, so not
            // every run survives. The check below therefore asks for more than 60 of the 240
            // possible (4 words, 60 seeds).
            backwardRuns += backward;
        }
        // The same seed without the reading-order flag, as a control: forward runs must turn up
        // here, or the zero above would prove nothing.
        const auto random = BoardCreator::Create(words, 7, 5, seed);
        ASSERT_TRUE(random.has_value());
        for (const auto& w : words) forwardRunsAtRandom += runs(*random, w).first;
    }
    EXPECT_GT(backwardRuns, 60) << "the words are still laid, in straight runs";
    EXPECT_GT(forwardRunsAtRandom, 0) << "without it words stand either way";

    // The fallback board follows the same rule: row 2 is the top of the three, so A stands there
    // and C at the bottom.
    const BoardData fallback = BoardCreator::CreateFallbackBoard({u"ABC"}, true);
    ASSERT_EQ(fallback.rows, 3);
    EXPECT_EQ(fallback.board[2][0], u'A') << "the first letter on top";
    EXPECT_EQ(fallback.board[0][0], u'C');
}

TEST_F(BoardCreatorTest, ListThatDoesNotFitGrowsTheBoardWithWarnings) {
    const Words words = {u"ABCDE", u"FGH"};
    // Each failed attempt adds one row and one column: 1x2, 2x3, 3x4, 4x5. ABCDE needs a line of
    // five, which 4x5 is the first to offer, so at least three warnings come before a board can
    // succeed.
    const auto board = BoardCreator::Create(words, 1, 2, 3);
    ASSERT_TRUE(board.has_value());
    EXPECT_EQ(BoardFaults(*board, words), "");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning,
                                 "[BoardCreator] Could not create valid board with rows:1 cols:2... Trying again with rows:2 cols3"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning,
                                 "[BoardCreator] Could not create valid board with rows:3 cols:4... Trying again with rows:4 cols5"));
    EXPECT_GE(capture.Count(LogLevel::Warning, "Trying again with"), 3) << "a five-letter word needs a side of five";
    EXPECT_GT(board->rows * board->cols, 2);
}

TEST_F(BoardCreatorTest, HopelessListFailsWithTheErrorAfterAllAttempts) {
    const Words words = {std::u16string(1001, u'ب')};  // longer than any side the attempts reach
    EXPECT_FALSE(BoardCreator::Create(words, 1, 1, 5).has_value());
    // Each failed attempt but the last announces the next size; the last one logs the error
    // instead, hence one warning fewer than attempts. From 1x1 the sides grow to 1000, one short
    // of the word.
    EXPECT_EQ(capture.Count(LogLevel::Warning, "Trying again with"), BoardCreator::kAttempts - 1);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "rows:999 cols:999... Trying again with rows:1000 cols1000"));
    EXPECT_EQ(capture.Count(LogLevel::Error, "[BoardCreator] Failed creating a board with teh given input"), 1);
}

TEST_F(BoardCreatorTest, HugeInputsStillEndSound) {
    const Words longWord = {std::u16string(1001, u'ب'), u"کتاب"};
    // The roomy size for this list: two more rows than the longest word has letters, and as many
    // columns as it has letters.
    const auto tall = BoardCreator::Create(longWord, 1003, 1001, 1);
    ASSERT_TRUE(tall.has_value());
    EXPECT_EQ(BoardFaults(*tall, longWord), "");

    std::mt19937 rng(3);
    Words many;
    // Drawn with repeats: 500 words from a much smaller pool, so the letter count in BoardFaults
    // has to handle the same word many times.
    for (int i = 0; i < 500; ++i) many.push_back(kPool[rng() % kPool.size()]);
    // 500 words need 500 + 2 rows by the same rule, and 8 columns hold the longest word of the
    // pool.
    const auto wide = BoardCreator::Create(many, 502, 8, 1);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(BoardFaults(*wide, many), "");

    // From a tight start the board grows until the long list fits.
    const auto grown = BoardCreator::Create(many, 2, 3, 1);
    ASSERT_TRUE(grown.has_value());
    EXPECT_EQ(BoardFaults(*grown, many), "");
}

TEST_F(BoardCreatorTest, EmptyWordsAreIgnoredAndOddSizesClamped) {
    const Words words = {u"", u"قلم", u""};
    const auto board = BoardCreator::Create(words, -4, -1, 9);
    ASSERT_TRUE(board.has_value());
    // The empty words stay in the list given to BoardFaults; they have no letters, so the count
    // still comes out even.
    EXPECT_EQ(BoardFaults(*board, words), "");
    EXPECT_EQ(capture.Count(LogLevel::Warning, "Ignoring an empty word"), 2);
}

TEST_F(BoardCreatorTest, CancelledGenerationReturnsNone) {
    // Set before the call, and the word would fit the 3x3 board, so the missing result can only
    // come from the flag. No error is logged, which tells a cancelled run from a failed one.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(BoardCreator::Create({u"قلم"}, 3, 3, 1, &cancel).has_value());
    EXPECT_FALSE(capture.Contains(LogLevel::Error, "Failed creating"));
}

TEST_F(BoardCreatorTest, FallbackBoardStandsEveryWordInItsOwnColumn) {
    const Words words = {u"کتاب", u"", u"قلم", std::u16string(1001, u'ب')};
    const auto board = BoardCreator::CreateFallbackBoard(words);
    EXPECT_EQ(BoardFaults(board, words), "");
    EXPECT_EQ(board.rows, 1001);
    // Three columns for four entries, because the empty word gets none; "قلم" therefore stands in
    // column 1. The longest word sets the height, and shorter columns are empty above their
    // letters.
    EXPECT_EQ(board.cols, 3);
    // Without reading order the first letter is at the bottom, the reverse of the fallback board
    // in the reading-order test.
    EXPECT_EQ(board.board[0][1], u'ق');
    EXPECT_EQ(board.board[2][1], u'م');
    const auto empty = BoardCreator::CreateFallbackBoard({});
    EXPECT_EQ(empty.rows, 0);
    EXPECT_EQ(empty.cols, 0);
}

TEST(BoardRandomTest, DrawsStayInRangeAndRepeatPerSeed) {
    BoardCreator::Random a(42), b(42);
    std::map<int, int> hits;
    for (int i = 0; i < 3000; ++i) {
        // The upper bound is exclusive: Range(3, 9) gives 3 to 8, six values. One draw from each
        // generator per round keeps the two in step.
        const int value = a.Range(3, 9);
        ASSERT_EQ(value, b.Range(3, 9));
        ASSERT_GE(value, 3);
        ASSERT_LT(value, 9);
        ++hits[value];
    }
    EXPECT_EQ(hits.size(), 6u);
    // 3000 draws over six values make 500 each on average; 350 leaves room for chance but catches
    // a value that is clearly neglected.
    for (const auto& [value, count] : hits) EXPECT_GT(count, 350) << value;
}

// --- The steps of one attempt ---

TEST(BoardStepsTest, EmptyBoardOffersVerticalsFirstThenEveryFlatStart) {
    BoardCreator::Random rand(1);
    // CreateBoard takes columns first, then rows: five columns, three high. Create takes rows
    // first.
    auto board = BoardCreator::CreateBoard(5, 3, rand);
    std::vector<Placement> candidates;
    int numHorizontal = -1;
    BoardCreator::GetPossibleStartingPlacements(board, 3, true, candidates, numHorizontal);
    // The scan runs from right to left. Upright starts are put at the front of the list and so end
    // up left to right, while flat starts are appended and stay right to left. A word of three can
    // start flat at columns 0 to 2. The order matters because a candidate may be picked by its
    // index, so another order gives another board for the same seed.
    const std::vector<Placement> expected = {
        {0, 0, Type::Vertical}, {1, 0, Type::Vertical}, {2, 0, Type::Vertical}, {3, 0, Type::Vertical},
        {4, 0, Type::Vertical}, {2, 0, Type::Horizontal}, {1, 0, Type::Horizontal}, {0, 0, Type::Horizontal}};
    EXPECT_EQ(candidates, expected);
    EXPECT_EQ(numHorizontal, 3);

    BoardCreator::GetPossibleStartingPlacements(board, 4, true, candidates, numHorizontal);
    // Four letters in five columns can start at 1 or 0, and do not fit upright in three rows.
    EXPECT_EQ(numHorizontal, 2);
    EXPECT_EQ(candidates.size(), 2u) << "too tall to stand";
}

// The candidate rules cell by cell over the whole board, top row first, as written: the search's
// scan may skip work but must offer exactly these, in this order.
std::vector<Placement> CandidatesAsWritten(const BoardCreator::Board& board, int len, bool firstWord, int& numHorizontal) {
    const auto empty = [&](int x, int y) { return board.Letter(x, y) == BoardData::kEmpty; };
    std::vector<Placement> out;
    // Free cells per column, counted from the top down to the current row. As letters stack
    // without gaps, this is how many more letters the column can take once the scan reaches its
    // stack.
    std::vector<int> room(static_cast<size_t>(board.xCells), 0);
    numHorizontal = 0;
    for (int y = board.yCells - 1; y >= 0; --y) {
        // run is the distance to the nearest letter at or right of x, counting both ends; span is
        // the number of neighbouring columns from x rightwards that can take one more letter at
        // this height. Both are updated from right to left, before they are tested.
        int bottomGaps = 0, run = 1, rightGaps = 0, span = 0;
        if (y == 0) {
            for (int x = 0; x < board.xCells; ++x) bottomGaps += empty(x, 0) ? 1 : 0;
            // In the bottom row -1 means that no letter has been met yet. Flat starts are refused
            // until one is, so a word on the floor cannot lie apart from the stacks to its left.
            // The first word is exempt.
            run = -1;
        }
        for (int x = board.xCells - 1; x >= 0; --x) {
            auto& r = room[static_cast<size_t>(x)];
            if (empty(x, y)) {
                ++r;
                if (y == 0) ++rightGaps;
            } else if (y == 0 && len <= board.yCells) {
                // A shift opens a new column between two used ones, so it needs an empty column on
                // the side it pushes towards and a letter on the other side. With letters in
                // columns 1 and 2 of four, column 2 can shift right (3 is empty, 1 is used) and
                // column 1 can shift left (0 is empty, 2 is used). The opened column is empty, so
                // the word must merely fit the full height.
                if (rightGaps > 0 && x > 0 && !empty(x - 1, 0)) out.insert(out.begin(), {x, y, Type::ShiftRight});
                if (bottomGaps - rightGaps > 0 && x < board.xCells - 1 && !empty(x + 1, 0))
                    out.insert(out.begin(), {x, y, Type::ShiftLeft});
            }
            // A column counts if it has a free cell and the row rests on the floor or on a letter;
            // otherwise the word would overflow the board or hang in the air, and the span starts
            // again at zero.
            span = r >= 1 && (y == 0 || !empty(x, y - 1)) ? span + 1 : 0;
            if (firstWord || !empty(x, y)) run = 1;
            else if (run != -1) ++run;
            // run <= len makes the word cover at least one letter already there, len <= span keeps
            // every one of its cells supported. With letters in bottom columns 1 and 2 of four, a
            // two-letter word can start at 2, 1 or 0, but not at 3, where run is still -1.
            if (run != -1 && run <= len && len <= span) {
                out.push_back({x, y, Type::Horizontal});
                ++numHorizontal;
            }
            // An upright word goes in at an existing letter and lifts it and those above, so the
            // column needs len free cells. At most one per column: placedVerticals rules out a
            // second. On an empty board the first word may stand on the floor.
            if (!board.placedVerticals[static_cast<size_t>(x)] && r >= len && (!empty(x, y) || (firstWord && y == 0)))
                out.insert(out.begin(), {x, y, Type::Vertical});
        }
    }
    return out;
}

// Boards of every height profile met while lists are laid down, low and tall stacks alike.
TEST(BoardStepsTest, CandidatesAreThoseOfTheRulesOnEveryBoardOfASearch) {
    std::mt19937 rng(17);
    for (int list = 0; list < 60; ++list) {
        const Words words = RandomList(rng, 4, 12);
        BoardCreator::Random rand(static_cast<uint64_t>(list) + 1);
        // 3 to 8 columns by 4 to 12 rows, so that for some lists the words soon run out of places
        // and others build tall stacks.
        auto board = BoardCreator::CreateBoard(3 + list % 6, 4 + list % 9, rand);
        std::vector<Placement> candidates;
        for (size_t w = 0; w < words.size(); ++w) {
            // Lengths beyond that of the next word are asked too, so the scan is compared on each
            // board with words that fit easily and words that hardly fit.
            for (int len : {1, 2, 3, 5, 8}) {
                int expectedHorizontal = 0, numHorizontal = -1;
                const auto expected = CandidatesAsWritten(board, len, w == 0, expectedHorizontal);
                BoardCreator::GetPossibleStartingPlacements(board, len, w == 0, candidates, numHorizontal);
                ASSERT_EQ(candidates, expected) << "list " << list << " word " << w << " len " << len;
                ASSERT_EQ(numHorizontal, expectedHorizontal);
            }
            // Asked again for the real word, because candidates still holds the answer for length
            // 8.
            int numHorizontal = 0;
            BoardCreator::GetPossibleStartingPlacements(board, static_cast<int>(words[w].size()), w == 0, candidates,
                                                        numHorizontal);
            if (candidates.empty()) break;
            // The frame must be opened before the word is placed, as the changes made by the
            // placement are recorded in it.
            BoardCreator::PushUndoFrame(board);
            BoardCreator::PlaceWordAt(board, words[w], candidates[rng() % candidates.size()]);
        }
    }
}

// The word reads in a straight run from the placement, in one direction or the other.
bool ReadsAt(const BoardCreator::Board& board, const std::u16string& word, const Placement& p) {
    std::u16string run;
    // Only a flat word runs to the right. Upright and both shifted placements stand in column p.x
    // and run upwards from p.y.
    for (size_t i = 0; i < word.size(); ++i) {
        const int x = p.type == Type::Horizontal ? p.x + static_cast<int>(i) : p.x;
        const int y = p.type == Type::Horizontal ? p.y : p.y + static_cast<int>(i);
        run += board.Letter(x, y);
    }
    // The direction is drawn by the board's random generator, so the caller cannot know which end
    // comes first.
    std::u16string reversed(run.rbegin(), run.rend());
    return run == word || reversed == word;
}

std::string GravityFaults(const BoardCreator::Board& board) {
    int firstUsed = -1, lastUsed = -1;
    for (int x = 0; x < board.xCells; ++x) {
        bool ended = false;
        for (int y = 0; y < board.yCells; ++y) {
            if (board.Letter(x, y) == BoardData::kEmpty) ended = true;
            else if (ended) return "gap in column " + std::to_string(x);
        }
        // Looking at the bottom row is enough, as the loop above has shown that a column without a
        // bottom letter is empty. Empty columns at the left or right edge are fine here; they are
        // removed when the result is made.
        if (board.Letter(x, 0) != BoardData::kEmpty) {
            if (firstUsed == -1) firstUsed = x;
            if (lastUsed != x - 1 && lastUsed != -1) return "empty column inside the board";
            lastUsed = x;
        }
    }
    return {};
}

// Lays random lists down step by step, checking each placement and that undo restores the board.
TEST(BoardStepsTest, EveryPlacementReadsAsPlacedKeepsGravityAndUndoesExactly) {
    std::mt19937 rng(5);
    for (int list = 0; list < 200; ++list) {
        const Words words = RandomList(rng, 2, 10);
        BoardCreator::Random rand(static_cast<uint64_t>(list) + 1);
        auto board = BoardCreator::CreateBoard(6 + list % 4, 7, rand);
        std::vector<Placement> candidates;
        for (size_t w = 0; w < words.size(); ++w) {
            int numHorizontal = 0;
            BoardCreator::GetPossibleStartingPlacements(board, static_cast<int>(words[w].size()), w == 0, candidates,
                                                        numHorizontal);
            if (candidates.empty()) break;
            for (const auto& c : candidates) {
                if (c.type == Type::Vertical) {
                    ASSERT_FALSE(board.placedVerticals[static_cast<size_t>(c.x)]) << "second vertical in a column";
                }
            }

            // Copies, not references, to compare with after the undo. The flags count as much as
            // the letters: a flag left set would bar the column from upright words for the rest of
            // the attempt.
            const auto gridBefore = board.grid;
            const auto flagsBefore = board.placedVerticals;
            // Try one candidate and take it back, then keep another.
            const auto& tried = candidates[rng() % candidates.size()];
            BoardCreator::PushUndoFrame(board);
            BoardCreator::PlaceWordAt(board, words[w], tried);
            ASSERT_TRUE(ReadsAt(board, words[w], tried)) << "list " << list << " word " << w;
            ASSERT_EQ(GravityFaults(board), "") << "list " << list << " word " << w;
            // Takes back the latest frame, and with it the one placement made since. Letters that
            // were lifted or shifted to make room must return to their old cells.
            BoardCreator::UndoChanges(board);
            ASSERT_EQ(board.grid, gridBefore);
            ASSERT_EQ(board.placedVerticals, flagsBefore);

            // May be the same candidate as before. The list was made for the board before the
            // trial, so it is valid again only because the undo was exact.
            const auto& kept = candidates[rng() % candidates.size()];
            BoardCreator::PushUndoFrame(board);
            BoardCreator::PlaceWordAt(board, words[w], kept);
            ASSERT_TRUE(ReadsAt(board, words[w], kept));
            // A shifted word stands upright in its new column, so it sets the flag there just as a
            // plain upright one does.
            if (kept.type != Type::Horizontal) {
                ASSERT_TRUE(board.placedVerticals[static_cast<size_t>(kept.x)]);
            }
        }
        // Unwinding every frame gives back the empty board.
        while (!board.undos.empty()) BoardCreator::UndoChanges(board);
        ASSERT_TRUE(std::all_of(board.grid.begin(), board.grid.end(), [](char16_t c) { return c == 0; }));
        ASSERT_TRUE(std::none_of(board.placedVerticals.begin(), board.placedVerticals.end(), [](uint8_t f) { return f; }));
    }
}

TEST(BoardStepsTest, ShiftsOpenAColumnBetweenTwoStacks) {
    BoardCreator::Random rand(1);
    auto board = BoardCreator::CreateBoard(4, 3, rand);
    BoardCreator::PushUndoFrame(board);
    BoardCreator::PlaceWordAt(board, u"AB", {1, 0, Type::Horizontal});  // columns 1 and 2
    std::vector<Placement> candidates;
    int numHorizontal = 0;
    BoardCreator::GetPossibleStartingPlacements(board, 2, false, candidates, numHorizontal);
    const auto has = [&](Placement p) { return std::find(candidates.begin(), candidates.end(), p) != candidates.end(); };
    EXPECT_TRUE(has({2, 0, Type::ShiftRight}));
    EXPECT_TRUE(has({1, 0, Type::ShiftLeft}));

    // Which letter lies left depends on the random direction, so it is read from the board instead
    // of assumed.
    const char16_t left = board.Letter(1, 0), right = board.Letter(2, 0);
    BoardCreator::PushUndoFrame(board);
    // Column 2 opens: its letter moves to 3, column 1 stays, and XY stands between them.
    BoardCreator::PlaceWordAt(board, u"XY", {2, 0, Type::ShiftRight});
    EXPECT_EQ(board.Letter(1, 0), left);
    EXPECT_EQ(board.Letter(3, 0), right);
    EXPECT_TRUE(ReadsAt(board, u"XY", {2, 0, Type::Vertical}));
    EXPECT_TRUE(board.placedVerticals[2]);
    // Back to A and B side by side, so the left shift starts from the same board as the right one.
    BoardCreator::UndoChanges(board);

    BoardCreator::PushUndoFrame(board);
    // The mirror case: column 1 opens, its letter moves to 0 and column 2 stays. In both cases the
    // placement names the column in which the word will stand.
    BoardCreator::PlaceWordAt(board, u"XY", {1, 0, Type::ShiftLeft});
    EXPECT_EQ(board.Letter(0, 0), left);
    EXPECT_EQ(board.Letter(2, 0), right);
    EXPECT_TRUE(ReadsAt(board, u"XY", {1, 0, Type::Vertical}));
}

TEST(BoardStepsTest, ResultDropsEmptyColumnsAndTopRows) {
    BoardCreator::Random rand(1);
    auto board = BoardCreator::CreateBoard(5, 4, rand);
    BoardCreator::PushUndoFrame(board);
    // Two letters upright in column 3 of a board of five columns and four rows. Columns 0 to 2 and
    // 4 and the upper two rows are empty, which leaves 2 rows by 1 column, with the word now in
    // column 0.
    BoardCreator::PlaceWordAt(board, u"AB", {3, 0, Type::Vertical});
    const auto data = BoardCreator::CreateBoardData(board);
    EXPECT_EQ(data.rows, 2);
    EXPECT_EQ(data.cols, 1);
    ASSERT_EQ(data.board.size(), 2u);
    const std::u16string column{data.board[0][0], data.board[1][0]};
    EXPECT_TRUE(column == u"AB" || column == u"BA");
}

}  // namespace
}  // namespace Tessary::Glyphfall
