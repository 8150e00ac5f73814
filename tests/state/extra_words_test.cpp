/*
 * Checks the extra-words list at three levels: text parsed into a word set, the binary dictionary
 * built and read back as bytes, and the game loading either kind of file through its settings. The
 * last tests open the dictionaries that ship and compare them with their source lists and
 * blocklists. Settings and the current language are global, so a test sets them before it loads a
 * list. Reading may still be under way when a set is handed out, and a lookup then waits for it to
 * end.
 */
#include "state/extra_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/application.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "state/catalogue_fixture.h"
#include "state/word_dictionary.h"

namespace Tessary::Glyphfall::Testing {
namespace {

using WordSet = ExtraWordsList::WordSet;

// Parse gives one set entry for each line that still has text after trimming. It drops fathatan
// (U+064B) but leaves other marks: the second row loses U+064B from its first word, while the
// fatha (U+064E) in its second word stays.
TEST(ExtraWordsParse, OneWordALine) {
    struct Row {
        const char* name;
        std::string text;
        WordSet words;
    };
    const Row rows[] = {
        {"CR LF ends and trimming", "\u0633\u06CC\u0628\r\n  \u0645\u0627\u0647 \r\n", {u"\u0633\u06CC\u0628", u"\u0645\u0627\u0647"}},
        {"fathatan alone is removed", "\u0634\u0643\u0631\u0627\u064B\n\u0645\u064E\u0627\u0647\n",
         {u"\u0634\u0643\u0631\u0627", u"\u0645\u064E\u0627\u0647"}},
        {"duplicates and blank lines", "\u0633\u06CC\u0628\n\n \r\n\u0633\u06CC\u0628", {u"\u0633\u06CC\u0628"}},
        {"a space inside a word stays", "\u0622\u0628 \u0627\u0646\u0628\u0627\u0631\n", {u"\u0622\u0628 \u0627\u0646\u0628\u0627\u0631"}},
        {"empty", "", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(ExtraWordsList::Parse(row.text), row.words) << row.name;
}

// ---- The dictionary file ------------------------------------------------------------------------

WordDictionary Make(std::vector<std::u16string> words) {
    // FromBytes reports failure through an empty result and a reason. The check below records the
    // reason without stopping, so the helper must still return something: an empty dictionary
    // rather than a dereferenced empty result.
    std::string error;
    auto d = WordDictionary::FromBytes(WordDictionary::Build(std::move(words)), error);
    EXPECT_TRUE(d) << error;
    return d ? std::move(*d) : WordDictionary{};
}

// Words() must come back sorted and without repeats, whatever order Build was given. For zz, a,
// zz, m, a the expected list is a, m, zz and the size is 3, not 5.
TEST(WordDictionary, HoldsExactlyTheWordsItWasBuiltFrom) {
    struct Row {
        const char* name;
        std::vector<std::u16string> words;
        std::vector<std::u16string> absent;
    };
    // The absent words are near misses: a prefix that is not a word itself, a word run on by one
    // letter, or an ending reached through the wrong start. In the letter-form row, the word with
    // U+06A9 is held and its U+0643 twin is not, so the dictionary itself does not treat the two
    // letters as equal.
    const Row rows[] = {
        {"prefixes of each other", {u"ab", u"abc", u"abcd", u"b"}, {u"a", u"abd", u"abcde", u"bc", u""}},
        {"shared endings merge but stay apart", {u"cats", u"bats", u"cat", u"rats", u"bat"}, {u"rat", u"cts", u"bts", u"ats"}},
        {"repeats and any order", {u"zz", u"a", u"zz", u"m", u"a"}, {u"z", u"am", u"zzz"}},
        {"both letter forms", {u"\u0633\u06CC\u0628", u"\u0633\u064A\u0628", u"\u06A9\u062A\u0627\u0628"},
         {u"\u0643\u062A\u0627\u0628", u"\u0633\u0628"}},
        {"a letter the list never uses", {u"ab"}, {u"a\u0698", u"\u0698"}},
        {"nothing", {}, {u"a"}},
    };
    for (const Row& row : rows) {
        const WordDictionary d = Make(row.words);
        std::vector<std::u16string> expected = row.words;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(d.Words(), expected) << row.name;
        EXPECT_EQ(d.size(), expected.size()) << row.name;
        for (const auto& w : expected) EXPECT_TRUE(d.Contains(w)) << row.name;
        for (const auto& w : row.absent) EXPECT_FALSE(d.Contains(w)) << row.name;
    }
}

// A minimal automaton needs 100 edges for the first letter, 100 for the second and 6 for "ending",
// 206 in all. Storing the ending once per second letter would already add about 600, so the limit
// of 300 fails as soon as sharing is lost.
TEST(WordDictionary, EqualEndingsAreStoredOnce) {
    // Ten thousand words over one shared ending: the automaton stays the size of its branches.
    std::vector<std::u16string> words;
    // The range runs past 'z' to U+00C4. The dictionary takes UTF-16 units, so they need not be
    // letters of one alphabet.
    for (char16_t a = u'a'; a < u'a' + 100; ++a)
        for (char16_t b = u'a'; b < u'a' + 100; ++b) words.push_back(std::u16string{a, b} + u"ending");
    const WordDictionary d = Make(words);
    EXPECT_EQ(d.size(), words.size());
    EXPECT_LT(d.edgeCount(), 300u);
}

TEST(WordDictionary, ADamagedFileIsRefusedWithTheReason) {
    const std::string good = WordDictionary::Build({u"cat", u"cats", u"dog"});
    // Works on a copy, so rows don't damage each other's bytes. XOR with one bit changes the byte
    // whatever it held, which a fixed replacement value could not promise.
    auto flip = [&](size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x40);
        return s;
    };
    struct Row {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Each row must fail at its own check. Cutting or adding bytes breaks the promised length, in
    // both directions. A flip near the end keeps the length right and leaves the checksum to
    // notice it, while a changed word count is reported as a count and not as a checksum error.
    const Row rows[] = {
        {"empty file", "", "not a word dictionary"},
        {"a text list", "cat\ncats\ndog\n", "not a word dictionary"},
        {"cut short", good.substr(0, good.size() - 3), "header promises"},
        {"one more byte", good + "x", "header promises"},
        {"a flipped bit in an edge", flip(good.size() - 2), "checksum mismatch"},
        {"a flipped bit in the word count", flip(8), "words where the header says"},
        {"impossible edge count", [&] { std::string s = good; s[19] = '\x7F'; return s; }(), "impossible sizes"},
    };
    for (const Row& row : rows) {
        // The string is new for each row, so a reason left by an earlier row can't make this one
        // pass.
        std::string error;
        EXPECT_FALSE(WordDictionary::FromBytes(row.bytes, error)) << row.name;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.name << ": " << error;
    }
}

// ---- The game's extra words ---------------------------------------------------------------------

class ExtraWordsTest : public CatalogueTest {
protected:
    void WriteDictionary(const std::filesystem::path& file, std::vector<std::u16string> words) {
        // The stream is a temporary, so the file is flushed and closed when this statement ends
        // and a test can load it at once. Binary mode keeps a byte equal to a newline from being
        // translated on Windows.
        std::ofstream(file, std::ios::binary) << WordDictionary::Build(std::move(words));
    }
};

// Each language has its own setting, and here one names a dictionary and the other a text list, so
// both formats pass through the same load. The second load must replace the set: one Arabic word
// remains, not three words.
TEST_F(ExtraWordsTest, TheCatalogueLoadsTheListOfTheCurrentLanguage) {
    const auto fa = folder / "fa.dawg";
    const auto ar = folder / "ar.txt";
    WriteDictionary(fa, {u"\u0633\u06CC\u0628", u"\u0645\u0627\u0647"});
    WriteFile(ar, "\u062A\u0641\u0627\u062D\n");
    Set("extra_words_file=" + fa.string());
    Set("extra_arabic_words_file=" + ar.string());
    Serve("/arorvalen.json", R"({"LevelCount":30})");
    StartAndBuild();
    EXPECT_EQ(game->ExtraWords.size(), 2u);
    EXPECT_TRUE(game->ExtraWords.contains(u"\u0633\u06CC\u0628"));
    EXPECT_TRUE(game->ExtraWords.contains(u"\u0645\u0627\u0647"));
    EXPECT_FALSE(game->ExtraWords.contains(u"\u062A\u0641\u0627\u062D"));

    LanguageManager::CurrentLanguage = GameLanguage::Arabic;
    ExtraWordsList::LoadExtraWords(*game);
    EXPECT_EQ(game->ExtraWords.size(), 1u);
    EXPECT_TRUE(game->ExtraWords.contains(u"\u062A\u0641\u0627\u062D"));
}

// The preload serves one load only. If it were kept, the second load would still give the first
// word although the file on disk has changed.
TEST_F(ExtraWordsTest, APreloadedListIsTakenOnceThenTheFileIsReadAgain) {
    const auto fa = folder / "fa.dawg";
    WriteDictionary(fa, {u"\u0633\u06CC\u0628"});
    Set("extra_words_file=" + fa.string());
    Serve("/arorvalen.json", R"({"LevelCount":30})");
    ExtraWordsList::Preload(true);
    StartAndBuild();  // the catalogue takes the preload
    // A lookup waits for the list to be read, so the file is not rewritten below while the first
    // read is still going on.
    EXPECT_TRUE(game->ExtraWords.contains(u"\u0633\u06CC\u0628"));

    WriteDictionary(fa, {u"\u0645\u0627\u0647"});
    ExtraWordsList::LoadExtraWords(*game);
    EXPECT_TRUE(game->ExtraWords.contains(u"\u0645\u0627\u0647"));
    EXPECT_FALSE(game->ExtraWords.contains(u"\u0633\u06CC\u0628"));
}

TEST_F(ExtraWordsTest, AWordAskedBeforeTheListIsReadWaitsForIt) {
    // The promise stands in for the loader: the set holds only a shared future and is not ready
    // until a dictionary is put in.
    std::promise<ExtraWordSet::Dictionary> loading;
    ExtraWordSet set(loading.get_future().share());
    EXPECT_FALSE(set.ready());
    // The short sleep makes it likely that the lookup below starts before the dictionary arrives
    // and has to block. Were the worker quicker, the expectations would still hold.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        loading.set_value(std::make_shared<const WordDictionary>(Make({u"\u0633\u06CC\u0628"})));
    });
    EXPECT_TRUE(set.contains(u"\u0633\u06CC\u0628"));
    EXPECT_TRUE(set.ready());
    // A std::thread that is destroyed while joinable ends the process, and the worker also uses
    // the promise by reference, so it is joined before either goes out of scope.
    worker.join();
}

TEST_F(ExtraWordsTest, AMissingDamagedOrUnconfiguredListLeavesTheSetEmptyAndTheGamePlaying) {
    Serve("/arorvalen.json", R"({"LevelCount":30})");
    StartAndBuild();
    // Puts a word in first, so that the empty set after the load shows that old content was thrown
    // away and not merely that nothing was added.
    game->ExtraWords.insert(u"old");
    Settings::Global().Clear();
    ExtraWordsList::LoadExtraWords(*game);
    EXPECT_TRUE(game->ExtraWords.empty());

    const auto damaged = folder / "fa.dawg";
    std::string bytes = WordDictionary::Build({u"\u0633\u06CC\u0628"});
    // Changes one bit of the last byte. The length still agrees with the header, so the damage has
    // to be found by the checksum.
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    WriteFile(damaged, bytes);
    struct Row {
        std::filesystem::path file;
        const char* error;
    };
    const Row rows[] = {
        {folder / "gone.txt", "gone.txt cannot be read"},
        {folder / "gone.dawg", "gone.dawg cannot be used"},
        {damaged, "fa.dawg cannot be used: checksum mismatch"},
    };
    for (const Row& row : rows) {
        Set("extra_words_file=" + row.file.string());
        // A new capture for each row makes the count below cover a single load: one warning,
        // however the file failed.
        Log::Capture capture;
        ExtraWordsList::LoadExtraWords(*game);
        // Lookups come before the log checks because they wait for the read to end, so errors
        // raised while reading are looked for after it.
        EXPECT_FALSE(game->ExtraWords.contains(u"\u0633\u06CC\u0628")) << row.file;
        EXPECT_FALSE(game->ExtraWords.contains(u"\u0645\u0627\u0647")) << row.file;
        EXPECT_TRUE(capture.Contains(LogLevel::Error, row.error)) << row.file;
        EXPECT_EQ(capture.Count(LogLevel::Warning, "No extra-words list is loaded"), 1) << row.file;
    }
}

// ---- What ships -----------------------------------------------------------------------------------

TEST(ExtraWordsFiles, EachShippedDictionaryHoldsExactlyTheWordsOfItsSourceList) {
    // The source lists are written sorted and without repeats, so the two can be walked side
    // by side, line against word, without building either set.
    Settings::Global().LoadFile(Application::assetsPath() / "config" / "game.json");
    // True stands for Persian and false for Arabic, here and in the tests below.
    for (const bool persian : {true, false}) {
        const std::string language = persian ? "fa" : "ar";
        std::string error;
        const auto dictionary = WordDictionary::Load(ExtraWordsList::ConfiguredFile(persian), error);
        ASSERT_TRUE(dictionary) << language << ": " << error;
        std::ifstream list(std::filesystem::path(GLYPHFALL_SOURCE_DIR) / "tools" / "content" / "words" / (language + ".txt"),
                           std::ios::binary);
        ASSERT_TRUE(list) << language;
        std::string line;
        std::u16string previous;
        size_t words = 0, mismatches = 0;
        dictionary->ForEachWord([&](std::u16string_view held) {
            std::u16string expected;
            // Skips lines that parse to nothing. If the list runs out first, expected stays empty
            // and the dictionary's surplus word counts as a mismatch.
            while (expected.empty() && std::getline(list, line)) {
                const auto parsed = ExtraWordsList::Parse(line);
                if (!parsed.empty()) expected = *parsed.begin();
            }
            ++words;
            if (expected != held && mismatches++ == 0)
                ADD_FAILURE() << language << ": word " << words << " is \"" << ToUtf8(std::u16string(held))
                              << "\" in the dictionary, \"" << ToUtf8(expected) << "\" in the list";
            // Strictly less is required, so a repeated line is caught as well as a wrong order.
            // The first word has no predecessor and is let through by the empty check. As above,
            // every mismatch is counted but only the first is printed, which keeps one shifted
            // line from flooding the output.
            if (!(previous < expected) && !previous.empty() && mismatches++ == 0)
                ADD_FAILURE() << language << ": the list is not sorted at \"" << ToUtf8(expected) << "\"";
            previous = expected;
        });
        // ForEachWord stops with the dictionary, so words left over in the list would go unnoticed
        // without this. Trailing blank lines are allowed.
        while (std::getline(list, line))
            EXPECT_TRUE(ExtraWordsList::Parse(line).empty()) << language << ": the list goes on past the dictionary";
        // Two empty or badly shortened files would agree with each other, so a minimum size is
        // demanded too.
        EXPECT_GT(words, 100000u) << language;
        EXPECT_EQ(mismatches, 0u) << language << ": remake it with glyphfall-words build";
    }
    Settings::Global().Clear();
}

TEST(ExtraWordsFiles, EitherLetterFormOfAShippedWordIsAccepted) {
    Settings::Global().LoadFile(Application::assetsPath() / "config" / "game.json");
    for (const bool persian : {true, false}) {
        // The lookup goes through the set that Open returns, not through WordDictionary, whose
        // Contains keeps the two letter forms apart.
        const auto set = ExtraWordsList::Open(ExtraWordsList::ConfiguredFile(persian));
        // "book" and "apple" in Persian and Arabic letters.
        for (const char16_t* word : {u"\u06A9\u062A\u0627\u0628", u"\u0643\u062A\u0627\u0628", u"\u0633\u06CC\u0628",
                                     u"\u0633\u064A\u0628"})
            EXPECT_TRUE(set.contains(word)) << (persian ? "fa " : "ar ") << ToUtf8(word);
    }
    Settings::Global().Clear();
}

// No vulgar or insulting word pays coins: every entry of a language's blocklist, in either letter
// form (and in Arabic with the article), is missing from the dictionary that ships.
TEST(ExtraWordsFiles, NoBlocklistedWordIsInAShippedDictionary) {
    Settings::Global().LoadFile(Application::assetsPath() / "config" / "game.json");
    for (const bool persian : {true, false}) {
        const std::string language = persian ? "fa" : "ar";
        std::string error;
        const auto dictionary = WordDictionary::Load(ExtraWordsList::ConfiguredFile(persian), error);
        ASSERT_TRUE(dictionary) << language << ": " << error;
        std::ifstream list(std::filesystem::path(GLYPHFALL_SOURCE_DIR) / "tools" / "content" / "words" /
                               ("blocklist_" + language + ".txt"),
                           std::ios::binary);
        ASSERT_TRUE(list) << language;
        std::string line;
        size_t checked = 0;
        while (std::getline(list, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::u16string word = ToUtf16(line);
            // The zero-width non-joiner is taken out before the length test and the lookups, so it
            // neither counts as a letter nor hides a match.
            std::erase(word, u'\u200C');
            if (word.size() < 3) continue;  // no board word is that short
            std::u16string other = word;
            // Swaps both letter pairs in both directions. The else branches matter: with separate
            // ifs, U+06CC would become U+064A and then be turned straight back.
            for (char16_t& c : other) {
                if (c == u'\u06CC') c = u'\u064A';
                else if (c == u'\u064A') c = u'\u06CC';
                else if (c == u'\u06A9') c = u'\u0643';
                else if (c == u'\u0643') c = u'\u06A9';
            }
            for (const std::u16string& form : {word, other, u"\u0627\u0644" + word}) {
                EXPECT_FALSE(dictionary->Contains(form)) << language << ": " << ToUtf8(form);
            }
            ++checked;
        }
        // Guards against a blocklist of nothing but comments and short entries, which would pass
        // without a single lookup.
        EXPECT_GT(checked, 10u) << language;
    }
    Settings::Global().Clear();
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
