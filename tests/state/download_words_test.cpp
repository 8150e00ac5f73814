/*
 * Checks how a level's words come from the content host and how their text is read. The scene
 * tests start level 21 or a later one after the build, then wait for the recording controller to
 * receive a setup or for the connection popup. Words that arrive are kept on the catalogue entry,
 * so a second start needs no request; a failure sets nothing up and leaves isOnNext true. The
 * tests without a scene call LevelDownloads directly, for the choice of address and for the line
 * format of location, three asterisks and word.
 */
#include <gtest/gtest.h>

#include "platform/net/http_cache.h"
#include "platform/base/log.h"
#include "state/catalogue_fixture.h"
#include "lang/language_manager.h"
#include "platform/base/settings.h"
#include "state/level_downloads.h"
#include "state/level_picture_loader.h"

namespace Tessary::Glyphfall::Testing {
namespace {

// A kasra in the first word, a space in the second, a shadda in the third, a blank line.
const std::string kWords21 =
    "191-319***\u0643\u0650\u062A\u0627\u0628\r\n"
    "189-689***\u0622\u0628 \u0627\u0646\u0628\u0627\u0631\r\n"
    "\r\n"
    "419-175***\u0633\u06CC\u0651\u0628\r\n";

class DownloadWordsTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        Serve("/arorvalen.json", R"({"LevelCount":60})");
    }
    // Goes the way the game does: with level 20 recorded as completed, the next level is 21. The
    // catalogue has to be built already where a test reads the entry right after.
    void StartLevel(int number) {
        game->SetLastCompletedLevel(number - 1);
        game->StartNextLevel();
    }
};

TEST_F(DownloadWordsTest, LevelTwentyOneDownloadsItsWordsOnceARun) {
    Serve("/arpic/21.png", kWords21);
    StartAndBuild();
    StartLevel(21);
    ASSERT_TRUE(StepUntil([this] { return !controller->setups.empty(); }));

    // The entry for level 21. A pointer or reference to it stays good over both starts, as the
    // words are added to the entry in place.
    LevelData& level = *game->levels[20];
    // The kasra and shadda are gone and the second word is joined; the blank line adds nothing, so
    // four lines give three words.
    EXPECT_EQ(level.Words(), (std::vector<std::u16string>{u"\u0643\u062A\u0627\u0628", u"\u0622\u0628\u0627\u0646\u0628\u0627\u0631",
                                                          u"\u0633\u06CC\u0628"}));
    EXPECT_EQ(level.Locations(), (std::vector<std::string>{"191-319", "189-689", "419-175"}));
    // Only the word written with a space has an entry, from its joined form to its written form.
    EXPECT_EQ(level.wordshavespace(),
              (std::map<std::u16string, std::u16string>{{u"\u0622\u0628\u0627\u0646\u0628\u0627\u0631", u"\u0622\u0628 \u0627\u0646\u0628\u0627\u0631"}}));
    EXPECT_EQ(game->ActiveLevelData, &level);
    EXPECT_EQ(Hits("/arpic/21.png"), 1);

    // The second start finds the words on the entry: the host still counts one request, and the
    // list holds 3 words rather than 6.
    StartLevel(21);
    ASSERT_TRUE(StepUntil([this] { return controller->setups.size() == 2; }));
    EXPECT_EQ(controller->setups, (std::vector<int>{21, 21}));
    EXPECT_EQ(Hits("/arpic/21.png"), 1);
    EXPECT_EQ(level.Words().size(), 3u);
}

TEST_F(DownloadWordsTest, LevelTwentyNeverDownloads) {
    StartAndBuild();
    // Without its built-in picture, level 20 would be the likeliest to ask the host, yet neither
    // the start nor loadPicture may do so.
    game->levels[19]->setLevelimage(nullptr);
    StartLevel(20);
    ASSERT_TRUE(StepUntil([this] { return !controller->setups.empty(); }));
    picture->loadPicture(*game->levels[19], true);
    StepFor(0.2);
    EXPECT_EQ(controller->setups, std::vector<int>{20});
    EXPECT_EQ(AllHits(), 1);  // the count document only
    EXPECT_FALSE(waiting->activeSelf());
}

// Each language downloads the levels of its own folder; a build with one folder serves both.
TEST(LevelDownloadsContentUrl, EachLanguageReadsItsOwnSetting) {
    struct Row {
        GameLanguage language;
        bool arabicSet;
        const char* url;
    };
    // In the last row Arabic has no address of its own and falls back to content_url.
    const Row rows[] = {{GameLanguage::Persian, true, "http://h/arpic/"},
                        {GameLanguage::Arabic, true, "http://h/ar/arpic/"},
                        {GameLanguage::Arabic, false, "http://h/arpic/"}};
    // The language is global and this test has no fixture to restore it, so it is saved here and
    // put back at the end.
    const GameLanguage before = LanguageManager::CurrentLanguage;
    for (const Row& row : rows) {
        // Clears what the row before set; otherwise the third row would still find the
        // content_url_ar of the second.
        Settings::Global().Clear();
        ASSERT_TRUE(Settings::Global().ApplyOverride("content_url=http://h/arpic/"));
        if (row.arabicSet) {
            ASSERT_TRUE(Settings::Global().ApplyOverride("content_url_ar=http://h/ar/arpic/"));
        }
        LanguageManager::CurrentLanguage = row.language;
        EXPECT_EQ(LevelDownloads::ContentUrl(), row.url);
        // A new object already carries the address of the current language, so one made before a
        // change of language or setting can hold an older one.
        EXPECT_EQ(LevelDownloads().url, row.url);
        EXPECT_EQ(LoadLevelPicture().url, row.url);
    }
    LanguageManager::CurrentLanguage = before;
    Settings::Global().Clear();
}

TEST(LevelDownloadsReadWords, LinesLocationsAndDuplicates) {
    struct Row {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> words;
        std::vector<std::string> locations;
    };
    const Row rows[] = {
        {"blank and lone LF lines are skipped", u"1-2***\u0633\u06CC\u0628\r\n \r\n\n\r\n3-4***\u0645\u0627\u0647\r\n",
         {u"\u0633\u06CC\u0628", u"\u0645\u0627\u0647"}, {"1-2", "3-4"}},
        {"a line without the separator ends the reading",
         u"1-2***\u0633\u06CC\u0628\r\njunk\r\n3-4***\u0645\u0627\u0647\r\n", {u"\u0633\u06CC\u0628"}, {"1-2"}},
        {"a duplicate after mark removal keeps the first location",
         u"1-2***\u0633\u06CC\u0628\r\n3-4***\u0633\u06CC\u0651\u0628\r\n", {u"\u0633\u06CC\u0628"}, {"1-2"}},
        {"a third piece is ignored, white space trimmed", u" 5-6 ***  \u0645\u0627\u0647 ***x\r\n", {u"\u0645\u0627\u0647"},
         {"5-6"}},
        {"a word of marks only is no word", u"1-2***\u064E\u0650\r\n3-4***\u0645\u0627\u0647", {u"\u0645\u0627\u0647"},
         {"3-4"}},
        {"case is kept", u"1-2***abc\r\n", {u"abc"}, {"1-2"}},
        {"nothing", u"", {}, {}},
    };
    for (const Row& row : rows) {
        const LevelDownloads::Words read = LevelDownloads::ReadWords(row.text);
        EXPECT_EQ(read.words, row.words) << row.name;
        EXPECT_EQ(read.locations, row.locations) << row.name;
    }
}

TEST(LevelDownloadsReadWords, WordsWrittenApartKeepTheirWrittenFormAndReachTheBoardWithoutBreaks) {
    // A space, a ZWNJ (تخم‌مرغ), both, and a plain word.
    const auto read = LevelDownloads::ReadWords(
        u"1-1***\u0622\u0628 \u0627\u0646\u0628\u0627\u0631\r\n"
        u"2-2***\u062A\u062E\u0645\u200C\u0645\u0631\u063A\r\n"
        u"3-3***\u0633\u06CC\u0628\u200C\u0632\u0645\u06CC\u0646\u06CC \u0633\u0631\u062E\r\n"
        u"4-4***\u0645\u0627\u0647\r\n");
    // The key is the word without spaces and ZWNJs, the value the word as written. The fourth word
    // has no break and gets no entry.
    EXPECT_EQ(read.spaced, (std::map<std::u16string, std::u16string>{
                               {u"\u0622\u0628\u0627\u0646\u0628\u0627\u0631", u"\u0622\u0628 \u0627\u0646\u0628\u0627\u0631"},
                               {u"\u062A\u062E\u0645\u0645\u0631\u063A", u"\u062A\u062E\u0645\u200C\u0645\u0631\u063A"},
                               {u"\u0633\u06CC\u0628\u0632\u0645\u06CC\u0646\u06CC\u0633\u0631\u062E",
                                u"\u0633\u06CC\u0628\u200C\u0632\u0645\u06CC\u0646\u06CC \u0633\u0631\u062E"}}));
    // Appended to a level as the download does: the next read of the words drops the breaks.
    LevelData level(30);
    auto& words = level.Words();  // each read makes a new list
    words.insert(words.end(), read.words.begin(), read.words.end());
    // Looks the words up by their joined form, although the list was given the written forms.
    for (const auto& entry : read.spaced) EXPECT_TRUE(level.IsWordInLevel(entry.first));
    EXPECT_EQ(level.Words().size(), 4u);
}

TEST(LevelDownloadsReadWords, TheFirstWrittenFormOfASpacelessKeyStays) {
    const auto read = LevelDownloads::ReadWords(u"1-1***\u0622\u0628 \u0627\u0646\u0628\u0627\u0631\r\n2-2***\u0622\u0628\u0627\u0646 \u0628\u0627\u0631\r\n");
    // Both lines give the same letters once the space is removed, but they count as two words
    // because duplicates are compared with their spaces. The map has room for one of them under
    // the shared key, and the later line does not overwrite it.
    EXPECT_EQ(read.words.size(), 2u);
    EXPECT_EQ(read.spaced, (std::map<std::u16string, std::u16string>{
                               {u"\u0622\u0628\u0627\u0646\u0628\u0627\u0631", u"\u0622\u0628 \u0627\u0646\u0628\u0627\u0631"}}));
}

TEST_F(DownloadWordsTest, ACachedEmptyEntryIsDeletedAndFetchedAgain) {
    Serve("/arpic/21.png", kWords21);
    // Fresh for an hour, so the empty body would be served again at each start if the entry were
    // not deleted.
    StoreFresh(server.Url("/arpic/21.png"), "");
    StartAndBuild();
    Log::Capture capture;
    StartLevel(21);
    ASSERT_TRUE(StepUntil([this] { return !controller->setups.empty(); }));
    // The empty body came from the cache, so the host is asked once, by the fetch after the
    // deletion.
    EXPECT_EQ(Hits("/arpic/21.png"), 1);
    EXPECT_EQ(game->levels[20]->Words().size(), 3u);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "cached words of level 21 are empty"));
    EXPECT_FALSE(popup->activeSelf());
}

TEST_F(DownloadWordsTest, AnEmptyFileOnTheHostIsTriedThreeTimesThenFails) {
    Serve("/arpic/21.png", "");
    StartAndBuild();
    Log::Capture capture;
    StartLevel(21);
    ASSERT_TRUE(StepUntil([this] { return popup->activeSelf(); }));
    // Leaves time for a fourth request, which must not come.
    StepFor(0.3);
    EXPECT_EQ(Hits("/arpic/21.png"), 3);
    // The start is still pending behind the popup, and the controller has been given nothing.
    EXPECT_TRUE(game->isOnNext);
    EXPECT_TRUE(controller->setups.empty());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "words of level 21 could not be downloaded: the file was empty 3 times"));
}

struct FailureCase {
    const char* name;
    // Called before the server starts.
    std::function<void(CatalogueTest&, httplib::Server&)> route;  // null: no route (404)
    // A fragment of the error line that tells this failure from the others.
    const char* why;
};

class DownloadWordsFailureTest : public DownloadWordsTest, public ::testing::WithParamInterface<FailureCase> {
public:
    // Public and static because the case lambdas stand outside the class and cannot reach the
    // fixture's protected Serve. The body is copied into the handler, which runs long after the
    // caller's string is gone.
    static void Route(httplib::Server& s, std::string body, int status = 200) {
        s.Get("/arpic/21.png", [body, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "text/plain");
        });
    }
};

TEST_P(DownloadWordsFailureTest, EndsOnTheConnectionPopup) {
    // Shorter than the 1800 ms of the NeverAnswers route, so that case ends in a timeout and not
    // in a late answer.
    Set("web_timeout_seconds=1");
    if (GetParam().route) GetParam().route(*this, server.server());
    StartAndBuild();
    // Starts after the build, so log lines of the count request cannot satisfy the checks.
    Log::Capture capture;
    StartLevel(21);
    ASSERT_TRUE(StepUntil([this] { return popup->activeSelf(); }, 5));
    EXPECT_TRUE(game->isOnNext);
    EXPECT_TRUE(controller->setups.empty());
    // A failed download leaves no part of its words on the level.
    EXPECT_TRUE(game->levels[20]->Words().empty());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "The words of level 21 could not be downloaded"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, GetParam().why)) << GetParam().why;
    // Nothing unusable is kept for next time.
    EXPECT_FALSE(HttpCache::Default().Contains(server.Url("/arpic/21.png")));
}

// The cases run from answers with an error status, through requests that get no answer, to bodies
// that arrive whole with status 200 but cannot be used. Each one has to end the same way for the
// player and differ only in the logged reason.
INSTANTIATE_TEST_SUITE_P(
    Hosts, DownloadWordsFailureTest,
    ::testing::Values(
        FailureCase{"NotFound", nullptr, "status 404"},
        FailureCase{"ServerError", [](CatalogueTest&, httplib::Server& s) { DownloadWordsFailureTest::Route(s, "oops", 500); },
                    "status 500"},
        FailureCase{"RedirectLoop",
                    [](CatalogueTest&, httplib::Server& s) {
                        s.Get("/arpic/21.png", [](const httplib::Request&, httplib::Response& res) {
                            res.set_redirect("/arpic/21.png");
                        });
                    },
                    "network error"},
        FailureCase{"NeverAnswers",
                    [](CatalogueTest&, httplib::Server& s) {
                        s.Get("/arpic/21.png", [](const httplib::Request&, httplib::Response& res) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1800));
                            // A valid words line, so only the delay can make this case fail.
                            res.set_content("1-1***x\r\n", "text/plain");
                        });
                    },
                    "network error"},
        FailureCase{"Binary",
                    [](CatalogueTest&, httplib::Server& s) {
                        std::string bytes = "PK\x03\x04";
                        // 37 is odd, so each run of 256 steps yields every byte value once. The
                        // text breaks early: the fifth byte is 148, a UTF-8 continuation byte, and
                        // follows 111, which starts no sequence.
                        for (int i = 0; i < 4000; ++i) bytes.push_back(static_cast<char>((i * 37) & 0xFF));
                        DownloadWordsFailureTest::Route(s, bytes);
                    },
                    "not UTF-8 text"},
        FailureCase{"TenMegabytes",
                    [](CatalogueTest&, httplib::Server& s) {
                        // Each line takes 16 bytes in UTF-8: 8 for the location and separator, 6
                        // for three letters, 2 for the line end. 655360 lines make exactly
                        // 10485760 bytes. The lines are valid, so it is the size that gets the
                        // file refused.
                        std::string big;
                        while (big.size() < 10u << 20) big += "12-34***\u0633\u06CC\u0628\r\n";
                        DownloadWordsFailureTest::Route(s, big);
                    },
                    "over the bound"},
        FailureCase{"NoSeparator",
                    [](CatalogueTest&, httplib::Server& s) {
                        // Not empty and proper UTF-8, but the first line has no separator and ends
                        // the reading before a word is found.
                        DownloadWordsFailureTest::Route(s, "\u0633\u06CC\u0628\r\n\u0645\u0627\u0647\r\n");
                    },
                    "holds no word"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadWordsTest, ALaterStartReplacesADownloadInFlight) {
    server->Get("/arpic/21.png", [this](const httplib::Request&, httplib::Response& res) {
        // Counted before the sleep, so the test can see the request while its answer is still held
        // back.
        Hit("/arpic/21.png");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        res.set_content(kWords21, "text/plain");
    });
    Serve("/arpic/22.png", "5-5***\u0645\u0627\u0647\r\n");
    StartAndBuild();
    StartLevel(21);
    // Makes sure that level 21's download has really begun before level 22 replaces it.
    ASSERT_TRUE(StepUntil([this] { return Hits("/arpic/21.png") == 1; }));
    StartLevel(22);
    // Twice the 400 ms delay, so the answer for level 21 has time to arrive and be ignored.
    StepFor(0.8);
    EXPECT_EQ(controller->setups, std::vector<int>{22});
    // The late words are not even kept on level 21's entry.
    EXPECT_TRUE(game->levels[20]->Words().empty());
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
