// Gift codes: against the real studio server (a code is credited once, then refused), and
// against a loopback peer for what the server never says (odd answers, silence, headers).

#include "rewards/gift_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/key_value_store.h"
#include "rewards/rewards_fixture.h"
#include "server/server_process.h"
#include "support/http_test_server.h"

namespace Tessary::Glyphfall {
namespace {

using Testing::StepUntilRealtime;

// Takes a gift code from the typed text to the credited coins over real HTTP on the loopback
// address. SetUp leaves the popup open, with 100 coins and a counter on OnGifted. A test points
// GiftApiUrl at its own server, then Check types, presses and steps the engine until the answer is
// in; tests that look at the state in between do those steps themselves. Answers arrive in real
// time, so the waits have a real-time limit. Server handlers run on other threads, and what they
// share with the test is locked or atomic.
class GiftCodeTest : public Testing::RewardsTest {
protected:
    void SetUp() override {
        RewardsTest::SetUp();
        Start("2026-12-18T08:00Z");
        popupManager->Show("gift_code");
        gifted = 0;
        heard = gifts->OnGifted.Subscribe([this] { ++gifted; });
    }
    // Types the code, presses the button and waits for the answer.
    void Check(const std::string& code) {
        gifts->GiftCode->SetText(code);
        ButtonOf(*gifts).Press();
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after the call still run.
        ASSERT_TRUE(StepUntilRealtime([&] { return !gifts->IsChecking(); }, 20));
        Engine::Step(Engine::kHeadlessStep);
    }
    static Button& ButtonOf(GiftManager& m) { return *m.CheckBtn; }
    bool ErrorShown() const { return gifts->ErrorText->activeSelf(); }

    // Declared before the subscription, whose callback increments it; members are destroyed in
    // reverse order, so the subscription goes first.
    int gifted = 0;
    Subscription heard;
};

TEST_F(GiftCodeTest, ACodeFromTheStudioServerIsCreditedOnceThenRefused) {
    using namespace Tessary::Server::Testing;
    const auto folder = FreshFolder("gift-code");
    {
        // The inner block ends the server process before its folder is deleted at the end of the
        // test.
        ServerProcess server(SqliteBackend(), folder);
        ASSERT_TRUE(server.Start()) << server.Log();
        // A single use is what makes the second attempt with the same code a refusal.
        ASSERT_EQ(server.Admin({"gift", "add", "WINTER-25", "--coins", "25", "--uses", "1"}).exitCode, 0);
        gifts->GiftApiUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/account/gift.php?gid=";

        Check("WINTER-25");
        EXPECT_EQ(game->NumCoins(), 125);
        EXPECT_EQ(coins->coinsText->text, "125");
        EXPECT_TRUE(reward->IsShowing());
        EXPECT_EQ(reward->coinsRewarded, 25);
        EXPECT_EQ(gifted, 1);
        EXPECT_FALSE(ErrorShown());
        EXPECT_TRUE(ButtonOf(*gifts).IsInteractable());

        // The reward popup has taken over after the first code, so the code popup is opened again
        // before the next attempt.
        popupManager->Show("gift_code");
        Check("WINTER-25");
        EXPECT_EQ(game->NumCoins(), 125);
        EXPECT_TRUE(ErrorShown());
        EXPECT_EQ(gifted, 1);
        EXPECT_TRUE(ButtonOf(*gifts).IsInteractable());

        Check("NO-SUCH-CODE");
        EXPECT_TRUE(ErrorShown());
        EXPECT_EQ(game->NumCoins(), 125);
    }
    // With an error code passed in, a failed deletion does not throw and cannot fail the test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST_F(GiftCodeTest, EveryAnswerButAPositiveAmountShowsTheErrorAndTheButtonComesBack) {
    Testing::HttpTestServer peer;
    std::mutex lock;
    std::string status = "200", body;
    peer->Post("/gift.php", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard hold(lock);
        res.status = std::stoi(status);
        res.set_content(body, "application/json");
    });
    peer.Start();
    gifts->GiftApiUrl = peer.Url("/gift.php?gid=");

    struct Case {
        const char* status;
        const char* body;
        int credited;
    } cases[] = {
        {"200", R"({"coins":50})", 50},
        {"200", R"({"coins":"50"})", 50},
        {"200", R"({ "coins" : " 7 " })", 7},
        {"200", R"({"coins":0})", 0},
        {"200", R"({"coins":"0"})", 0},
        {"200", "", 0},
        {"200", "50", 0},  // no colon
        {"200", R"({"coins":-20})", 0},
        {"200", R"({"coins":99999999999})", 0},  // past a 32-bit amount
        {"200", R"({"coins":2147483648})", 0},
        // More than any code could pay: a wrong answer, not a balance the game must hold.
        {"200", R"({"coins":2147483647})", 0},
        {"200", R"({"coins":10001})", 0},
        {"200", R"({"coins":10000})", 10000},
        {"200", R"({"coins":12.5})", 0},
        {"200", R"({"coins":50,"note":"x"})", 0},
        {"200", "<html>oops</html>", 0},
        {"500", R"({"coins":50})", 0},
        {"429", R"({"coins":0})", 0},
    };
    int expected = game->NumCoins();
    for (const Case& c : cases) {
        {
            std::lock_guard hold(lock);
            status = c.status;
            body = c.body;
        }
        const int before = gifted;
        Check("CODE");
        expected += c.credited;
        EXPECT_EQ(game->NumCoins(), expected) << c.status << " " << c.body;
        EXPECT_EQ(ErrorShown(), c.credited == 0) << c.status << " " << c.body;
        EXPECT_EQ(gifted - before, c.credited > 0 ? 1 : 0) << c.body;
        EXPECT_TRUE(ButtonOf(*gifts).IsInteractable()) << c.status << " " << c.body;
        popupManager->Show("gift_code");
    }
}

TEST_F(GiftCodeTest, TheCodeGoesInAPostFormWithARequestIdAndAsksNoCacheForAnAnswer) {
    Testing::HttpTestServer peer;
    std::mutex lock;
    std::string gid, device, target, cacheControl, pragma, requestId;
    peer->Post("/gift.php", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard hold(lock);
        gid = req.get_param_value("gid");
        device = req.get_param_value("deviceid");
        target = req.target;
        cacheControl = req.get_header_value("Cache-Control");
        pragma = req.get_header_value("Pragma");
        requestId = req.get_header_value("X-Request-Id");
        res.set_content(R"({"coins":1})", "application/json");
    });
    peer.Start();
    gifts->GiftApiUrl = peer.Url("/gift.php?gid=");
    Check("کد هدیه&x=1");
    std::lock_guard hold(lock);
    EXPECT_EQ(gid, "کد هدیه&x=1");
    EXPECT_FALSE(device.empty());
    // Nothing in the request line that a log on the way would keep.
    EXPECT_EQ(target, "/gift.php");
    EXPECT_EQ(cacheControl, "max-age=0, no-cache, no-store");
    EXPECT_EQ(pragma, "no-cache");
    EXPECT_EQ(requestId.size(), 32u) << requestId;
    EXPECT_EQ(requestId.find_first_not_of("0123456789abcdef"), std::string::npos) << requestId;
}

// The server counted the use but its answer never reached the game (a balancer's 502 after the
// process died, or the game itself stopped): the next start sends the same request again, the
// server answers as the first time, and the coins come once.
TEST_F(GiftCodeTest, ACodeWhoseAnswerWasLostIsCreditedOnceAtTheNextStart) {
    using namespace Tessary::Server::Testing;
    const auto folder = FreshFolder("gift-lost");
    {
        ServerProcess server(SqliteBackend(), folder);
        ASSERT_TRUE(server.Start()) << server.Log();
        ASSERT_EQ(server.Admin({"gift", "add", "ONE-USE", "--coins", "25", "--uses", "1"}).exitCode, 0);
        // Passes the request on, then loses the answer.
        Testing::HttpTestServer lossy;
        lossy->Post("/account/gift.php", [&](const httplib::Request& req, httplib::Response& res) {
            httplib::Client real("127.0.0.1", server.port());
            httplib::Headers headers;
            for (const char* name : {"X-Request-Id", "Cache-Control"})
                if (req.has_header(name)) headers.emplace(name, req.get_header_value(name));
            real.Post("/account/gift.php", headers, req.body, "application/x-www-form-urlencoded");
            res.status = 502;
        });
        lossy.Start();
        gifts->GiftApiUrl = lossy.Url("/account/gift.php?gid=");
        Check("ONE-USE");
        EXPECT_TRUE(ErrorShown());
        EXPECT_EQ(game->NumCoins(), 100);

        const std::string direct = "http://127.0.0.1:" + std::to_string(server.port()) + "/account/gift.php?gid=";
        Config(R"({"gift_api_url":")" + direct + R"("})");
        Restart("2026-12-18T09:00Z");
        ASSERT_TRUE(StepUntilRealtime([&] { return !gifts->IsChecking(); }, 20));
        Engine::Step(Engine::kHeadlessStep);
        EXPECT_EQ(game->NumCoins(), 125);
        // Nothing is left to send: another start pays nothing more.
        Restart("2026-12-18T10:00Z");
        ASSERT_TRUE(StepUntilRealtime([&] { return !gifts->IsChecking(); }, 20));
        EXPECT_EQ(game->NumCoins(), 125);
        // Typed again, the code is used up as before.
        popupManager->Show("gift_code");
        Check("ONE-USE");
        EXPECT_TRUE(ErrorShown());
        EXPECT_EQ(game->NumCoins(), 125);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A kill between "the answer came" and "the coins were added", or just after: the balance
// tells which, so the next start credits what is missing and nothing twice.
TEST_F(GiftCodeTest, AKillAroundTheCreditIsSettledFromTheBalance) {
    struct Case {
        int balanceAtKill;  // the coins without gifts when the game stopped
        int expected;
    };
    for (const Case& c : {Case{100, 140}, Case{140, 140}}) {
        game->SetCoins(c.balanceAtKill);
        KeyValueStore::Default().Save(GiftManager::kPendingKey,
                                      R"({"code":"K","id":"abc","answered":true,"amount":40,"before":100})");
        Restart("2026-12-18T09:00Z");
        EXPECT_EQ(game->CoinsWithoutGift(), c.expected) << c.balanceAtKill;
        EXPECT_FALSE(PendingRedeem(GiftManager::kPendingKey).Load()) << c.balanceAtKill;
    }
}

TEST_F(GiftCodeTest, AServerThatNeverAnswersEndsInTheErrorAndAnEmptyCodeIsNotSent) {
    Testing::SilentHost silent;
    gifts->GiftApiUrl = silent.Url("/gift.php?gid=");
    gifts->timeoutSeconds = 0.5f;
    gifts->GiftCode->SetText("CODE");
    ButtonOf(*gifts).Press();
    EXPECT_FALSE(ButtonOf(*gifts).IsInteractable());
    ASSERT_TRUE(StepUntilRealtime([&] { return !gifts->IsChecking(); }, 20));
    EXPECT_TRUE(ErrorShown());
    EXPECT_TRUE(ButtonOf(*gifts).IsInteractable());
    EXPECT_EQ(game->NumCoins(), 100);

    std::atomic<int> requests = 0;
    Testing::HttpTestServer peer;
    peer->Post("/gift.php", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.set_content(R"({"coins":5})", "application/json");
    });
    peer.Start();
    gifts->GiftApiUrl = peer.Url("/gift.php?gid=");
    gifts->OnClose();
    EXPECT_FALSE(ErrorShown());
    popupManager->Show("gift_code");
    gifts->GiftCode->SetText("   ");
    ButtonOf(*gifts).Press();
    Engine::StepFrames(5);
    EXPECT_EQ(requests.load(), 0);
    EXPECT_TRUE(ErrorShown());
    EXPECT_TRUE(ButtonOf(*gifts).IsInteractable());
}

TEST_F(GiftCodeTest, ACheckStillRunningWhenThePopupClosesIsCredited) {
    Testing::HttpTestServer peer;
    peer->Post("/gift.php", [&](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content(R"({"coins":40})", "application/json");
    });
    peer.Start();
    gifts->GiftApiUrl = peer.Url("/gift.php?gid=");
    gifts->GiftCode->SetText("LATE");
    ButtonOf(*gifts).Press();
    gifts->OnClose();
    Engine::StepSeconds(0.5f);  // the popup has faded out and is inactive
    EXPECT_FALSE(giftPopup->GetObject().activeSelf());
    ASSERT_TRUE(StepUntilRealtime([&] { return !gifts->IsChecking(); }, 20));
    EXPECT_EQ(game->NumCoins(), 140);
    EXPECT_TRUE(reward->IsShowing());

    // Opened again, it starts clean: no error left from before, the button ready.
    popupManager->Show("gift_code");
    EXPECT_FALSE(ErrorShown());
    EXPECT_TRUE(ButtonOf(*gifts).IsInteractable());
}

}  // namespace
}  // namespace Tessary::Glyphfall
