#include "state/extra_words.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/application.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "state/catalogue_fixture.h"

namespace Tessary::Glyphfall::Testing {
namespace {

using WordSet = ExtraWordsList::WordSet;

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

class ExtraWordsTest : public CatalogueTest {};

TEST_F(ExtraWordsTest, TheCatalogueLoadsTheListOfTheCurrentLanguage) {
    const auto fa = folder / "fa.txt";
    const auto ar = folder / "ar.txt";
    WriteFile(fa, "\u0633\u06CC\u0628\n\u0645\u0627\u0647\n");
    WriteFile(ar, "\u062A\u0641\u0627\u062D\n");
    Set("extra_words_file=" + fa.string());
    Set("extra_arabic_words_file=" + ar.string());
    Serve("/arorvalen.json", R"({"LevelCount":30})");
    StartAndBuild();
    EXPECT_EQ(game->ExtraWords, (WordSet{u"\u0633\u06CC\u0628", u"\u0645\u0627\u0647"}));

    LanguageManager::CurrentLanguage = GameLanguage::Arabic;
    ExtraWordsList::LoadExtraWords(*game);
    EXPECT_EQ(game->ExtraWords, WordSet{u"\u062A\u0641\u0627\u062D"});
}

TEST_F(ExtraWordsTest, AMissingOrUnconfiguredListLeavesTheSetEmpty) {
    Serve("/arorvalen.json", R"({"LevelCount":30})");
    StartAndBuild();
    game->ExtraWords = {u"old"};
    Settings::Global().Clear();
    ExtraWordsList::LoadExtraWords(*game);
    EXPECT_TRUE(game->ExtraWords.empty());

    Set("extra_words_file=" + (folder / "gone.txt").string());
    Log::Capture capture;
    ExtraWordsList::LoadExtraWords(*game);
    EXPECT_TRUE(game->ExtraWords.empty());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "gone.txt cannot be read"));
}

TEST(ExtraWordsFiles, TheShippedListsLoad) {
    for (const char* file : {"words/fa.txt", "words/ar.txt"}) {
        const WordSet words = ExtraWordsList::LoadFile(Application::assetsPath() / file);
        EXPECT_GT(words.size(), 100000u) << file;
        EXPECT_FALSE(words.contains(u"")) << file;
        for (const std::u16string& w : words) {
            ASSERT_EQ(w.find_first_of(u"\r\n\u064B"), std::u16string::npos) << file;
        }
    }
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
