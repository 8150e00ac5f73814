/*
 * Tests the studio's wall, its pictures and the house ads from both ends: admin commands put
 * content in, and HTTP requests read it back or report events. The tests are parameterised, so
 * each runs once per storage backend. Refused commands are mixed in between accepted ones, and the
 * later reads show that they left no trace. In the ads test the order matters: creatives first,
 * then a login for the ticket, then events, and the totals last.
 */
#include <gtest/gtest.h>

#include "platform/json.h"
#include "postgres_backend.h"

namespace Tessary::Server::Testing {
namespace {

// Text that does not parse gives a default JsonValue, so a bad response fails the expectations
// that follow instead of dereferencing a missing document.
JsonValue Json(const std::string& text) {
    auto parsed = JsonReader::Parse(text);
    return parsed ? *parsed.document : JsonValue();
}

using StudioAdsTest = ServerTest;

// The served wall is compared with this text byte for byte, so key order and spacing matter.
constexpr const char* kWall =
    R"([{"Icon":"http://127.0.0.1/studio/icon-1.png","Title":"Other game","Desc":"Try it","Package":"com.example.other",)"
    R"("Gift":25,"CafeUrl":"https://cafebazaar.ir/app/com.example.other","GoogleUrl":""}])";

TEST_P(StudioAdsTest, TheWallAndItsPicturesComeFromTheDatabase) {
    Http http = Client();
    // A wall that was never set is an empty list, not an error.
    EXPECT_EQ(http.Get("/studio/wall.json").body, "[]");
    const fs::path icon = folder / "icon.png";
    // Only the eight signature bytes are real PNG; what follows is plain text, so "media add" must
    // not need a picture it can decode.
    std::ofstream(icon, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "picture";
    ASSERT_EQ(server->Admin({"media", "add", "icon-1.png", icon.string()}).exitCode, 0);
    ASSERT_EQ(server->Admin({"wall", "set", kWall}).exitCode, 0);
    // An object where a list belongs, an entry with nothing but an icon, and an entry with all its
    // keys but a Gift of -1.
    for (const char* bad : {R"({"Icon":"x"})", R"([{"Icon":"x"}])", R"([{"Icon":"","Title":"","Desc":"","Package":"p",)"
                                                                     R"("Gift":-1,"CafeUrl":"","GoogleUrl":""}])"})
        EXPECT_NE(server->Admin({"wall", "set", bad}).exitCode, 0) << bad;
    EXPECT_NE(server->Admin({"media", "add", "../escape.png", icon.string()}).exitCode, 0);

    // Still the first wall, although three bad ones were offered after it.
    EXPECT_EQ(http.Get("/studio/wall.json").body, kWall);
    const auto picture = http.Get("/studio/icon-1.png");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body, std::string("\x89PNG\r\n\x1a\n", 8) + "picture");
    EXPECT_EQ(http.Get("/studio/missing.png").status, 404);
    // %2F decodes to a slash, so this asks for "../studio.db"; it must be treated as an unknown
    // picture.
    EXPECT_EQ(http.Get("/studio/..%2Fstudio.db").status, 404);
}

TEST_P(StudioAdsTest, TheWallMayComeFromAFolderInstead) {
    const fs::path studio = folder / "studio";
    fs::create_directories(studio / "icons");
    std::ofstream(studio / "wall.json") << kWall;
    std::ofstream(studio / "icons" / "1.png", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "icon";
    // Lies one level above the studio folder, exactly where "../secret.txt" would lead.
    std::ofstream(folder / "secret.txt") << "secret";
    // A second process with a data folder of its own, so it does not share files with the
    // fixture's server.
    ServerProcess fromFolder(GetParam(), folder / "second");
    ASSERT_TRUE(fromFolder.Start({"--studio", studio.string()})) << fromFolder.Log();
    Http http = fromFolder.Client();
    EXPECT_EQ(http.Get("/studio/wall.json").body, kWall);
    EXPECT_EQ(http.Get("/studio/icons/1.png").status, 200);
    // Any 4xx will do: 403 / 100 and 404 / 100 are both 4.
    EXPECT_EQ(http.Get("/studio/../secret.txt").status / 100, 4);
    EXPECT_EQ(http.Get("/studio/%2e%2e/secret.txt").status / 100, 4);
}

TEST_P(StudioAdsTest, HouseAdsListCreativesAndCountWhatWasSeen) {
    ASSERT_EQ(server->Admin({"ads", "add", "b1", "--kind", "banner", "--picture", "http://127.0.0.1/studio/b1.png",
                             "--link", "https://example.com/b"})
                  .exitCode,
              0);
    ASSERT_EQ(server->Admin({"ads", "add", "r1", "--kind", "rewarded", "--picture", "http://127.0.0.1/studio/r1.png",
                             "--link", "https://example.com/r", "--seconds", "15"})
                  .exitCode,
              0);
    // In turn: a rewarded ad without --seconds, a kind that does not exist, and a picture address
    // that is not http.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"ads", "add", "r2", "--kind", "rewarded", "--picture", "http://x/p.png", "--link", "https://x"},
             {"ads", "add", "p1", "--kind", "popup", "--picture", "http://x/p.png", "--link", "https://x"},
             {"ads", "add", "j1", "--kind", "banner", "--picture", "javascript:alert(1)", "--link", "https://x"}})
        EXPECT_NE(server->Admin(bad).exitCode, 0) << bad[2];

    Http http = Client();
    const JsonValue inventory = Json(http.Get("/ads/inventory.json").body);
    // Exactly two, so none of the refused creatives was stored. b1 comes before r1, both by id and
    // by order of adding.
    ASSERT_EQ(inventory["creatives"].Size(), 2u);
    EXPECT_EQ(inventory["creatives"][0]["kind"].AsString(), "banner");
    EXPECT_FALSE(inventory["creatives"][0].Has("seconds"));
    EXPECT_EQ(inventory["creatives"][1]["seconds"].AsInt(), 15);
    EXPECT_EQ(inventory["creatives"][1]["link"].AsString(), "https://example.com/r");

    // Only a logged-in player's events count: none without a ticket, nor with a made-up one.
    const std::string ticket =
        Json(http.PostJson("/backend/login", R"({"titleId":"glyphfall","customId":"viewer","createAccount":true})").body)
            ["ticket"]
                .AsString();
    ASSERT_EQ(ticket.size(), 64u);
    // The 64 letters have the length of a real ticket, so a length check alone would let them
    // through.
    for (const std::string& forged : {std::string(), std::string(64, 'a'), std::string("short")})
        EXPECT_EQ(http.PostJson("/ads/events", R"({"creative":"r1","event":"complete"})", forged).status, 401) << forged;

    struct Case {
        std::string body;
        int status;
    };
    // The four accepted events are the ones counted below. A banner cannot be completed, hence
    // 400. The id "b1" followed by a NUL must give 404; code that stopped at the NUL would take it
    // for b1.
    for (const Case& c : std::vector<Case>{{R"({"creative":"b1","event":"impression"})", 200},
                                           {R"({"creative":"b1","event":"click"})", 200},
                                           {R"({"creative":"r1","event":"impression"})", 200},
                                           {R"({"creative":"r1","event":"complete"})", 200},
                                           {R"({"creative":"b1","event":"complete"})", 400},
                                           {R"({"creative":"zz","event":"click"})", 404},
                                           {std::string(R"({"creative":"b1\u0000","event":"click"})"), 404},
                                           {R"({"creative":"b1","event":"buy"})", 400},
                                           {R"(nonsense)", 400}})
        EXPECT_EQ(http.PostJson("/ads/events", c.body, ticket).status, c.status) << c.body;

    const std::string stats = server->Admin({"stats"}).out;
    // The match includes the column spacing, so a change to the layout of the stats output breaks
    // it. Any refused event that was counted would raise one of these numbers.
    EXPECT_NE(stats.find("banner        impressions       1  clicks       1  completed       0"), std::string::npos)
        << stats;
    EXPECT_NE(stats.find("rewarded      impressions       1  clicks       0  completed       1"), std::string::npos)
        << stats;
}

// TEST_P bodies run only through this line; BackendName supplies the suffix that tells the runs
// apart.
INSTANTIATE_TEST_SUITE_P(Storage, StudioAdsTest, AllBackends(), BackendName);

}  // namespace
}  // namespace Tessary::Server::Testing
