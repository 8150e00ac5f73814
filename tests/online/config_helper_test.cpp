/*
 * Checks how the remote config document becomes a record and how the component that downloads it
 * behaves. Parsing is tested alone over a table of bodies; downloading is tested against a
 * loopback host, a closed port and the real server. The component starts its first download by
 * itself once the engine steps. LoadedData gives a record at any time: the defaults while nothing
 * is loaded, in which case it also starts another download, and the document's values afterwards.
 * The tests follow this through DownloadsStarted and isLoaded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "online/remote_config.h"
#include "platform/engine/engine.h"
#include "platform/net/web_request.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "server/server_process.h"
#include "support/engine_fixture.h"
#include "support/http_test_server.h"

namespace Tessary::Glyphfall::Testing {
namespace {

using Tessary::Testing::EngineTest;
using Tessary::Testing::HttpTestServer;
using Tessary::Testing::StepUntilRealtime;

struct DocumentCase {
    const char* name;
    std::string body;
    bool record;  // a record is built
    // Compared only when a record is built, as is ads, so rows without a record leave them at 0
    // and empty.
    int rewardedCounts;
    std::vector<std::string> ads;
};

// Found by gtest through the argument's namespace; failures then print the case name instead of
// the raw bytes of the struct.
void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.name; }

class ConfigDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(ConfigDocumentTest, MembersOverDefaults) {
    const DocumentCase& c = GetParam();
    const auto data = ConfigData::FromJson(c.body);
    ASSERT_EQ(data.has_value(), c.record);
    if (!data) return;
    EXPECT_EQ(data->RewardedCounts, c.rewardedCounts);
    EXPECT_EQ(data->Ads, c.ads);
}

const std::vector<std::string> kDefaultAds{"mediation", "second_network"};

// Members fall back one by one: a bad Ads list keeps the count of 4 beside it. A count that is
// text, has a fraction (2.5) or does not fit an int (1e12) becomes 20, while 0 is taken as given.
// Only a body that is no JSON object gives no record. The names become part of the test names, so
// they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Documents, ConfigDocumentTest,
    ::testing::Values(DocumentCase{"OnlyCounts", R"({"RewardedCounts":3})", true, 3, kDefaultAds},
                      DocumentCase{"Both", R"({"Ads":["x"],"RewardedCounts":0,"Other":true})", true, 0, {"x"}},
                      DocumentCase{"Empty", "{}", true, 20, kDefaultAds},
                      DocumentCase{"CountsAsText", R"({"RewardedCounts":"x"})", true, 20, kDefaultAds},
                      DocumentCase{"CountsFraction", R"({"RewardedCounts":2.5})", true, 20, kDefaultAds},
                      DocumentCase{"CountsTooLarge", R"({"RewardedCounts":1e12})", true, 20, kDefaultAds},
                      DocumentCase{"AdsNotText", R"({"Ads":[1,2],"RewardedCounts":4})", true, 4, kDefaultAds},
                      DocumentCase{"List", "[]", false, 0, {}},
                      DocumentCase{"Garbage", "<html>", false, 0, {}},
                      DocumentCase{"Nothing", "", false, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class ConfigHelperTest : public EngineTest {
protected:
    // The address is set after AddComponent, so it must be in place before the first engine step,
    // when the download starts.
    ConfigHelper& Make(const std::string& url) {
        auto& helper = Object::Create("ConfigHelper").AddComponent<ConfigHelper>();
        helper.ServerName = url;
        return helper;
    }
};

// A document the game cannot use leaves the defaults and the next read asks again.
TEST_F(ConfigHelperTest, UnusableDocumentsKeepDefaultsAndAskAgain) {
    HttpTestServer server;
    std::atomic<int> served = 0;
    // Valid JSON with a count of 3, padded by 5 MiB, so its size is the one reason to refuse it
    // and an accepted document would show as 3 instead of 20.
    const std::string huge = "{\"RewardedCounts\":3,\"pad\":\"" + std::string(5 * 1024 * 1024, 'a') + "\"}";
    server->Get("/list.json", [&](const auto&, auto& res) { ++served, res.set_content("[]", "application/json"); });
    server->Get("/huge.json", [&](const auto&, auto& res) { ++served, res.set_content(huge, "application/json"); });
    server->Get("/fail.json", [&](const auto&, auto& res) { ++served, res.status = 500; });
    server.Start();
    for (const char* path : {"/list.json", "/huge.json", "/fail.json"}) {
        SCOPED_TRACE(path);
        // Ends the last round's helper before the counter goes back to 0, so that its requests do
        // not count in this round.
        Engine::Shutdown();
        served = 0;
        Log::Capture capture;
        ConfigHelper& helper = Make(server.Url(path));
        // Both conditions are needed: served rises on the host's thread before the client has
        // handled the answer, and the in-flight count is also 0 before the request starts.
        ASSERT_TRUE(StepUntilRealtime([&] { return served == 1 && WebRequest::InFlightCount() == 0; }));
        EXPECT_FALSE(helper.isLoaded);
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, "[ConfigHelper]") ||
                    capture.Contains(LogLevel::Error, "[ConfigHelper]"));
        // This read returns the defaults and starts the second download, which the last wait sees
        // through to its end.
        EXPECT_EQ(helper.LoadedData().RewardedCounts, 20);
        EXPECT_EQ(helper.DownloadsStarted(), 2);
        ASSERT_TRUE(StepUntilRealtime([&] { return served == 2 && WebRequest::InFlightCount() == 0; }));
    }
}

// With nothing listening the record holds the defaults; reading before the first download
// has ended starts a second one.
TEST_F(ConfigHelperTest, OfflineStartReadsDefaults) {
    ConfigHelper& helper = Make("http://127.0.0.1:" + std::to_string(Tessary::Testing::ClosedPort()) + "/config.json");
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(helper.DownloadsStarted(), 1);
    EXPECT_EQ(helper.LoadedData().RewardedCounts, 20);
    EXPECT_EQ(helper.DownloadsStarted(), 2);
    ASSERT_TRUE(StepUntilRealtime([] { return WebRequest::InFlightCount() == 0; }));
    EXPECT_FALSE(helper.isLoaded);
    EXPECT_EQ(helper.LoadedData().Ads, kDefaultAds);
}

// The studio's own document, set with the admin command, reaches the game.
TEST_F(ConfigHelperTest, ReadsTheStudioServersDocument) {
    using namespace Tessary::Server::Testing;
    const auto folder = FreshFolder("config");
    {
        // The inner scope ends the server process before its folder is removed.
        ServerProcess server(SqliteBackend(), folder);
        ASSERT_TRUE(server.Start()) << server.Log();
        // Set before the helper exists, so that its first download already finds the document and
        // the count of downloads stays at 1.
        ASSERT_EQ(server.Admin({"config", "set", R"({"RewardedCounts":3})"}).exitCode, 0);
        ConfigHelper& helper = Make("http://127.0.0.1:" + std::to_string(server.port()) + "/account/config.json");
        ASSERT_TRUE(StepUntilRealtime([&] { return helper.isLoaded; })) << server.Log();
        EXPECT_EQ(helper.LoadedData().RewardedCounts, 3);
        EXPECT_EQ(helper.LoadedData().Ads, kDefaultAds);
        EXPECT_EQ(helper.DownloadsStarted(), 1);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
