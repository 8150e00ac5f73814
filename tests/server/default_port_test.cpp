// The installed game and a server started with its defaults meet: every loopback address in
// the game's shipped settings names the port the server listens on when none is given.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/json.h"
#include "server_app.h"

namespace Tessary::Server {
namespace {

TEST(DefaultPort, TheGamesShippedAddressesNameTheServersDefaultPort) {
    const std::filesystem::path file = std::filesystem::path(GLYPHFALL_SOURCE_DIR) / "assets" / "config" / "game.json";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = JsonReader::Parse(text.str());
    ASSERT_TRUE(parsed) << parsed.error;
    const std::string loopback = "http://127.0.0.1:";
    const std::string expected = loopback + std::to_string(ServerOptions{}.port) + "/";
    int addresses = 0;
    for (const auto& [key, value] : parsed.document->Members()) {
        if (!value.IsString() || value.AsString().rfind(loopback, 0) != 0) continue;
        ++addresses;
        EXPECT_EQ(value.AsString().rfind(expected, 0), 0u) << key << " = " << value.AsString();
    }
    EXPECT_GT(addresses, 0) << "the shipped settings point the game at a local server";
}

}  // namespace
}  // namespace Tessary::Server
