// Limits counted per client address behind a load balancer: with the balancer trusted, each
// player has their own count; without it, a header naming another address changes nothing.
#include "postgres_backend.h"

namespace Tessary::Server::Testing {
namespace {

class ProxyAddressTest : public ServerTest {
protected:
    // The status of a wrong gift-code guess sent as if from `client`.
    int Guess(const std::string& client) {
        httplib::Client http("127.0.0.1", server->port());
        auto res = http.Get("/account/gift.php?gid=WRONG", {{"X-Real-IP", client}});
        return res ? res->status : 0;
    }
};

TEST_P(ProxyAddressTest, GiftGuessesAreCountedPerPlayerBehindATrustedBalancer) {
    struct Case {
        std::string name;
        std::vector<std::string> flags;
        int otherPlayerStatus;  // a second address after the first used up its guesses
    };
    const Case cases[] = {
        {"balancer trusted", {"--trusted-proxy", "127.0.0.1"}, 200},
        {"nobody trusted", {}, 429},
    };
    for (const auto& c : cases) {
        server->Kill();
        ASSERT_EQ(server->Admin({"setting", "set", "gift_failures_per_window", "2"}).exitCode, 0) << c.name;
        ASSERT_TRUE(server->Start(c.flags)) << server->Log();
        const std::string first = "198.51.100." + std::to_string(&c - cases + 1);
        EXPECT_EQ(Guess(first), 200) << c.name;
        EXPECT_EQ(Guess(first), 200) << c.name;
        EXPECT_EQ(Guess(first), 429) << c.name << ": the guesser is held back";
        EXPECT_EQ(Guess("203.0.113.7"), c.otherPlayerStatus) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, ProxyAddressTest, AllBackends(), BackendName);

}  // namespace
}  // namespace Tessary::Server::Testing
