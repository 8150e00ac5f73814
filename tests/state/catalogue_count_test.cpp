/*
 * Checks how many levels a start of the game ends up with, given what the host's count document
 * says and what the store already holds. All but the last test use the fixture: store, settings
 * and routes come first, then the game is made and frames are stepped until the build sets
 * IsLevelLoaded. A usable number in the document wins and is saved under LevelCount; otherwise the
 * stored number serves, and with nothing stored the count is 500. Later tests cover network
 * failures, level starts made before the build, rebuilds and cache trimming.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/net/http_cache.h"
#include "platform/storage/key_value_store.h"
#include "platform/base/log.h"
#include "platform/engine/time.h"
#include "state/catalogue_fixture.h"
#include "state/level_catalogue.h"

namespace Tessary::Glyphfall::Testing {
namespace {

struct CountCase {
    // Becomes the suffix of the generated test's name, so it has to be unique and hold only
    // letters, digits or underscores.
    const char* name;
    std::string body;
    int status;
    std::optional<int> stored;  // under "LevelCount" before the start
    int expected;               // LevelCount afterwards
    std::optional<int> storedAfter;
    const char* warning;        // a warning fragment, or null
};

class CatalogueCountTest : public CatalogueTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CatalogueCountTest, CountComesFromTheDocumentOrFallsBack) {
    const CountCase& c = GetParam();
    if (c.stored) KeyValueStore::Default().Save("LevelCount", *c.stored);
    Serve("/arorvalen.json", c.body, c.status, "application/json");
    Log::Capture capture;
    StartAndBuild();

    EXPECT_EQ(game->LevelCount, c.expected);
    EXPECT_EQ(game->levels.size(), static_cast<size_t>(c.expected));
    EXPECT_EQ(game->Arabiclevels.size(), static_cast<size_t>(c.expected));
    if (c.storedAfter) {
        // A missing key would load as -1, which no case expects, so a lost value cannot pass.
        EXPECT_EQ(KeyValueStore::Default().Load("LevelCount", -1), *c.storedAfter);
    } else {
        // The 500 used here is a fallback for this run and is not written to the store, so a later
        // start cannot take it for a count the host gave.
        EXPECT_FALSE(KeyValueStore::Default().KeyExists("LevelCount"));
    }
    // A null warning skips the check; it does not demand a quiet log.
    if (c.warning) {
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, c.warning)) << c.warning;
    }
    // This holds for the 404 and 500 cases too: an answer with an error status is still an answer,
    // and the line belongs to requests that fail on the network.
    EXPECT_FALSE(capture.Contains(LogLevel::Error, "Cant read json config file"));
}

// 2147483648 is one more than an int holds, so it counts as no number and the stored 321 stays.
// 2147483647 fits, is cut to 100000 and saved in that form. -3 is read as a number but refused
// with a warning of its own. A huge value from the store is cut for this run only: 100000 levels
// are built while the store keeps 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CatalogueCountTest,
    ::testing::Values(
        CountCase{"Exact", R"({"LevelCount":600})", 200, std::nullopt, 600, 600, nullptr},
        CountCase{"ReplacesStored", R"({"count": 120 })", 200, 77, 120, 120, nullptr},
        CountCase{"TrailingNewline", "{\"LevelCount\":600}\n", 200, 321, 321, 321, "holds no count"},
        CountCase{"TrailingNewlineNothingStored", "{\"LevelCount\":600}\n", 200, std::nullopt, 500, std::nullopt,
                  "holds no count"},
        CountCase{"Empty", "", 200, 321, 321, 321, nullptr},
        CountCase{"EmptyObject", "{}", 200, 321, 321, 321, "holds no count"},
        CountCase{"NotANumber", R"({"LevelCount":"600"})", 200, 321, 321, 321, "holds no count"},
        CountCase{"Overflow", R"({"LevelCount":2147483648})", 200, 321, 321, 321, "holds no count"},
        CountCase{"Negative", R"({"LevelCount":-3})", 200, 321, 321, 321, "is not a number of levels"},
        CountCase{"Huge", R"({"LevelCount":2147483647})", 200, std::nullopt, 100000, 100000,
                  "above max_level_count"},
        CountCase{"ServerError", "<html>oops</html>", 500, 321, 321, 321, "holds no count"},
        CountCase{"NotFound", "not found\n", 404, std::nullopt, 500, std::nullopt, "holds no count"},
        CountCase{"StoredHugeIsClamped", "", 200, 2147483647, 100000, 2147483647, "above max_level_count"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogueTest, NoConnectionAtFirstStartGivesFiveHundredLevels) {
    // Replaces the address from SetUp before the game exists. The fixture's own server is never
    // started in this test.
    Set("level_count_url=http://127.0.0.1:" + std::to_string(Tessary::Testing::ClosedPort()) + "/arorvalen.json");
    Log::Capture capture;
    NewGame();
    ASSERT_TRUE(StepUntil([this] { return game->IsLevelLoaded; }));
    EXPECT_EQ(game->LevelCount, 500);
    EXPECT_EQ(game->levelsList().size(), 500u);
    // The quoted line stands as it is; why the request failed follows on a line of its own.
    EXPECT_TRUE(capture.ContainsLine(LogLevel::Error, "Cant read json config file"));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "Level count request failed: "));
    EXPECT_FALSE(KeyValueStore::Default().KeyExists("LevelCount"));
    // Built-in levels carry their file and picture; later ones only their number.
    EXPECT_FALSE(game->levels[19]->Words().empty());
    // The index is the level number less one: levels[19] is level 20, the last with a picture, and
    // levels[20] is level 21, the first without.
    EXPECT_NE(game->levels[19]->levelimage(), nullptr);
    EXPECT_EQ(game->levels[20]->levelimage(), nullptr);
    EXPECT_EQ(game->levels[499]->LevelNumber(), 500);
}

TEST_F(CatalogueTest, ARedirectLoopIsANetworkErrorAndTheStoredCountHolds) {
    KeyValueStore::Default().Save("LevelCount", 240);
    // The route redirects to itself, so the client never reaches a document and has to give up.
    server->Get("/arorvalen.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/arorvalen.json");
    });
    Log::Capture capture;
    StartAndBuild();
    EXPECT_EQ(game->LevelCount, 240);
    EXPECT_TRUE(capture.ContainsLine(LogLevel::Error, "Cant read json config file"));
}

TEST_F(CatalogueTest, AHostThatNeverAnswersTimesOutWhileFramesGoOn) {
    Tessary::Testing::SilentHost silent;
    Set("level_count_url=" + silent.Url("/arorvalen.json"));
    KeyValueStore::Default().Save("LevelCount", 240);
    Log::Capture capture;
    NewGame();
    const long before = Time::frameCount;
    // SetUp sets the web timeout to 2 seconds, so after 1 second the request is still open and
    // nothing is built.
    StepFor(1);
    EXPECT_FALSE(game->IsLevelLoaded);
    EXPECT_TRUE(busy->GetObject().activeSelf());
    // More than 30 frames in that second show that the wait does not block the frame loop.
    EXPECT_GT(Time::frameCount - before, 30);

    ASSERT_TRUE(StepUntil([this] { return game->IsLevelLoaded; }, 6));
    EXPECT_EQ(game->LevelCount, 240);
    EXPECT_TRUE(capture.ContainsLine(LogLevel::Error, "Cant read json config file"));
    EXPECT_FALSE(busy->GetObject().activeSelf());
}

TEST_F(CatalogueTest, StartsBeforeTheBuildWaitAndTheLastOneWins) {
    server->Get("/arorvalen.json", [](const httplib::Request&, httplib::Response& res) {
        // Keeps the build pending while both starts are made and three frames pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content(R"({"LevelCount":40})", "application/json");
    });
    StartServer();
    NewGame();
    LevelData first(LevelFile::FromText("a", "1-1***سیب\n"), 3, nullptr);
    LevelData second(LevelFile::FromText("b", "1-1***ماه\n"), 4, nullptr);
    game->StartLevel(first);
    game->StartLevel(second);
    Engine::StepFrames(3);
    ASSERT_FALSE(game->IsLevelLoaded);
    EXPECT_TRUE(controller->setups.empty());

    ASSERT_TRUE(StepUntil([this] { return !controller->setups.empty(); }));
    EXPECT_EQ(game->LevelCount, 40);
    // Level 3 is never set up: a second start before the build replaces the one that was waiting.
    EXPECT_EQ(controller->setups, std::vector<int>{4});

    // A rebuild (the connection popup's retry) does not start that level again.
    game->CreateLevelDatas();
    // Twice the route's 300 ms delay, so the rebuild's answer has time to arrive.
    StepFor(0.6);
    EXPECT_EQ(controller->setups, std::vector<int>{4});
}

TEST_F(CatalogueTest, ARebuildGrowsTheCatalogueAndKeepsWhatItsEntriesHold) {
    // Atomic because the route's handler reads it on a server thread while the test changes it.
    std::atomic<int> count = 30;
    server->Get("/arorvalen.json", [&count](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"LevelCount\":" + std::to_string(count.load()) + "}", "application/json");
    });
    StartAndBuild();
    // Kept across the rebuild on purpose: an equal address afterwards proves the entry itself
    // stayed, not a new one with the same contents.
    LevelData* level25 = game->levels[24].get();
    level25->Words().push_back(u"سیب");
    level25->Locations().push_back("1-1");

    count = 45;
    game->CreateLevelDatas();
    ASSERT_TRUE(StepUntil([this] { return game->LevelCount == 45; }));
    ASSERT_EQ(game->levels.size(), 45u);
    EXPECT_EQ(game->levels[24].get(), level25);
    EXPECT_EQ(level25->Words(), std::vector<std::u16string>{u"سیب"});

    // A smaller count adds and removes nothing.
    count = 10;
    game->CreateLevelDatas();
    ASSERT_TRUE(StepUntil([this] { return game->LevelCount == 10; }));
    // LevelCount follows the document down to 10 while the list stays at 45, so the two need not
    // be equal after a rebuild.
    EXPECT_EQ(game->levels.size(), 45u);
}

TEST_F(CatalogueTest, StartingTrimsTheDownloadCache) {
    const HttpCache cache = HttpCache::Default();
    for (const char* name : {"old", "fresh"}) {
        HttpCacheEntry entry;
        entry.url = std::string("http://127.0.0.1/arpic/") + name + ".png";
        entry.body = "1-1***سیب\r\n";
        ASSERT_TRUE(cache.Store(entry));
    }
    const auto old = cache.EntryPath("http://127.0.0.1/arpic/old.png");
    // Both entries were stored just now, so the write time is what sets them apart; 50 hours is
    // past the age the upkeep allows.
    std::filesystem::last_write_time(old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
    StartAndBuild();
    // Not running would also be true before the upkeep began, hence the second condition.
    ASSERT_TRUE(StepUntil([] { return !HttpCache::IsUpkeepRunning() && HttpCache::LastUpkeep(); }));
    EXPECT_FALSE(cache.Contains("http://127.0.0.1/arpic/old.png"));
    EXPECT_TRUE(cache.Contains("http://127.0.0.1/arpic/fresh.png"));
}

TEST(LevelCatalogueReadCount, ReadsOnlyTheSecondPieceOfTheInside) {
    struct Row {
        std::string body;
        std::optional<int> count;
    };
    // White space around the number and a plus sign are accepted, but a space inside it is not. A
    // line end after the closing brace spoils the reading, as in the TrailingNewline case. The
    // lowest int is read here although a build refuses negative counts; it is written as a
    // subtraction because 2147483648 alone does not fit an int.
    const Row rows[] = {
        {R"({"LevelCount":600})", 600},
        {R"({"a":  +7	})", 7},
        {R"({"a":600:"b"})", 600},
        {R"({"a":6 00})", std::nullopt},
        {R"({"a":})", std::nullopt},
        {"{\"a\":600}\r\n", std::nullopt},
        {"x", std::nullopt},
        {R"({"a":-2147483648})", -2147483647 - 1},
    };
    for (const Row& row : rows) EXPECT_EQ(LevelCatalogue::ReadCount(row.body), row.count) << row.body;
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
