/*
 * Runs the desktop backend client over real HTTP, in part against a server process that each
 * BackendClientTest starts in a fresh folder, in part against loopback peers that answer wrongly
 * or not at all. Calls are asynchronous: a test hands the callbacks of an Outcome to the client,
 * then Wait steps the engine until one of them has run. Login comes before the other calls, since
 * a client that is not logged in refuses them itself. A refusal by a server function arrives
 * through the success callback, while transport, status and format faults arrive as a
 * BackendError.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "online/backend_client.h"
#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "server/server_process.h"
#include "support/engine_fixture.h"
#include "support/http_test_server.h"

namespace Tessary::Glyphfall::Testing {
namespace {

using Tessary::Testing::EngineTest;
using Tessary::Testing::HttpTestServer;
using Tessary::Testing::StepUntilRealtime;
namespace ServerTesting = Tessary::Server::Testing;

// Runs one call to its end and gives back what it reported.
template <class T>
struct Outcome {
    // The success callback fills value and the failure callback fills error, so a test that
    // asserts on one of them also notices when the call ended the other way.
    std::optional<T> value;
    std::optional<BackendError> error;
    // Counts both callbacks together: a call that reported twice, or once each way, would show 2
    // here.
    int callbacks = 0;
    // The callback keeps a pointer to this object, so the Outcome has to stay in place until the
    // call has ended. The tests hold it in a local and wait before leaving its scope.
    BackendClient::Done<T> Done() {
        return [this](const T& v) { value = v, ++callbacks; };
    }
    BackendClient::Failed Failed() {
        return [this](const BackendError& e) { error = e, ++callbacks; };
    }
    // True means only that the call ended, by success or by failure, so callers look at value or
    // error next.
    bool Wait() { return StepUntilRealtime([this] { return callbacks > 0; }); }
};

class BackendClientTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder = ServerTesting::FreshFolder("backend-client");
        server = std::make_unique<ServerTesting::ServerProcess>(ServerTesting::SqliteBackend(), folder);
        ASSERT_TRUE(server->Start()) << server->Log();
    }
    // The server process is let go before the folder it was given is deleted, and the engine
    // fixture that was set up first goes last.
    void TearDown() override {
        server.reset();
        std::filesystem::remove_all(folder);
        EngineTest::TearDown();
    }
    // Reads the port from the running server, so it works only after SetUp has started it. The
    // last argument is the client's time-out.
    std::unique_ptr<DesktopBackendClient> Client(const std::string& title = "glyphfall") {
        return std::make_unique<DesktopBackendClient>(
            "http://127.0.0.1:" + std::to_string(server->port()) + "/backend", title, 5);
    }
    // Returns a string, so it cannot use ASSERT, which needs a void function. A failed login is
    // recorded by EXPECT and gives an empty id, which callers turn into a fatal failure.
    std::string Login(DesktopBackendClient& client, const std::string& device) {
        Outcome<BackendLogin> login;
        client.LoginWithCustomId(device, true, login.Done(), login.Failed());
        EXPECT_TRUE(login.Wait());
        EXPECT_TRUE(login.value) << (login.error ? login.error->Report() : "");
        return login.value ? login.value->playerId : "";
    }

    std::filesystem::path folder;
    std::unique_ptr<ServerTesting::ServerProcess> server;
};

TEST_F(BackendClientTest, ReferralRoundTripAgainstTheServer) {
    auto owner = Client(), friendClient = Client();
    const std::string ownerId = Login(*owner, "device-owner");
    ASSERT_FALSE(ownerId.empty());
    ASSERT_TRUE(owner->IsClientLoggedIn());
    ASSERT_FALSE(Login(*friendClient, "device-friend").empty());

    // The friend's account is new on a fresh server, so adding 70 takes the balance from 0 to 70,
    // and balance and change come out equal.
    Outcome<BackendCurrencyChange> add;
    friendClient->AddUserVirtualCurrency("CN", 70, add.Done(), add.Failed());
    ASSERT_TRUE(add.Wait());
    ASSERT_TRUE(add.value);
    EXPECT_EQ(add.value->currency, "CN");
    EXPECT_EQ(add.value->balance, 70);
    EXPECT_EQ(add.value->balanceChange, 70);

    // The owner's player id itself serves as the referral code, which is why Login hands it back.
    JsonValue parameter = JsonValue::Object().Set("referralCode", JsonValue::String(ownerId));
    Outcome<BackendFunctionResult> redeem;
    friendClient->ExecuteFunction("RedeemReferral", parameter, true, redeem.Done(), redeem.Failed());
    ASSERT_TRUE(redeem.Wait());
    ASSERT_TRUE(redeem.value);
    EXPECT_FALSE(redeem.value->hasError);
    ASSERT_TRUE(redeem.value->result.IsArray());
    EXPECT_EQ(redeem.value->result.Size(), 1u);

    // A second redeem is the function's own refusal, not a failed call.
    Outcome<BackendFunctionResult> again;
    friendClient->ExecuteFunction("RedeemReferral", parameter, true, again.Done(), again.Failed());
    ASSERT_TRUE(again.Wait());
    ASSERT_TRUE(again.value);
    EXPECT_TRUE(again.value->hasError);
    EXPECT_EQ(again.value->error, "ReferralAlreadyRedeemed");
    EXPECT_EQ(again.callbacks, 1);

    // Read through the owner's client: the 70 CN went to the friend's account, so the owner still
    // has 0, and a currency the inventory does not list reads as 0 instead of failing.
    Outcome<BackendInventory> inventory;
    owner->GetUserInventory(inventory.Done(), inventory.Failed());
    ASSERT_TRUE(inventory.Wait());
    ASSERT_TRUE(inventory.value);
    EXPECT_GT(inventory.value->Balance("GM"), 0);
    EXPECT_EQ(inventory.value->Balance("CN"), 0);
    EXPECT_EQ(inventory.value->Balance("XX"), 0);

    Outcome<std::string> name;
    // Text outside ASCII has to survive the way to the server and back unchanged.
    owner->UpdateDisplayName("نام من", name.Done(), name.Failed());
    ASSERT_TRUE(name.Wait());
    EXPECT_EQ(name.value, "نام من");
}

// The ticket only ever travels in its header: no log line of the game holds it.
TEST_F(BackendClientTest, TicketNeverLogged) {
    // Begins before the client exists, so whatever is logged during login is searched too.
    Log::Capture capture;
    auto client = Client();
    ASSERT_FALSE(Login(*client, "device-t").empty());
    // Takes no callbacks, so the wait for InFlight to reach 0 further down is what tells that the
    // event has been sent before the server's stats are read.
    client->WritePlayerEvent("level_finished", JsonValue::Object().Set("level_finished", JsonValue::Number(3)));
    Outcome<BackendInventory> inventory;
    client->GetUserInventory(inventory.Done(), inventory.Failed());
    ASSERT_TRUE(inventory.Wait());
    ASSERT_TRUE(StepUntilRealtime([&] { return client->InFlight() == 0; }));
    const auto stats = server->Admin({"stats"});
    EXPECT_NE(stats.out.find("1 players reported"), std::string::npos) << stats.out;
    // Tickets are 64 hex digits.
    const std::regex ticket("[0-9a-fA-F]{64}");
    for (const auto& line : capture.Lines()) EXPECT_FALSE(std::regex_search(line.text, ticket)) << line.text;
}

TEST_F(BackendClientTest, RefusedLoginAndCallsWithoutLogin) {
    auto client = Client("another-title");
    Outcome<BackendLogin> login;
    client->LoginWithCustomId("device-x", true, login.Done(), login.Failed());
    ASSERT_TRUE(login.Wait());
    ASSERT_TRUE(login.error);
    EXPECT_EQ(login.error->httpStatus, 400);
    EXPECT_EQ(login.error->error, "InvalidTitleId");
    EXPECT_FALSE(client->IsClientLoggedIn());

    // There is no Wait here: without a login the failure is reported before the call returns.
    Outcome<BackendInventory> inventory;
    client->GetUserInventory(inventory.Done(), inventory.Failed());
    ASSERT_TRUE(inventory.error);
    EXPECT_EQ(inventory.error->error, "NotLoggedIn");
}

// Each detail is followed by a space and a line break, and one more line break ends the report.
// With no details just the leading space and that last break remain.
TEST(BackendErrorTest, ReportLayout) {
    EXPECT_EQ((BackendError{409, "Refused", "No.", {"a", "b"}}).Report(), "HTTP:409\n ERROR:Refused -- No.\n a \nb \n\n");
    EXPECT_EQ((BackendError{0, "NetworkError", "down", {}}).Report(), "HTTP:0\n ERROR:NetworkError -- down\n \n");
}

// Answers glyphfall-server never gives: each ends the call with one failure naming the fault.
TEST_F(EngineTest, BadAnswersFailOnce) {
    HttpTestServer peer;
    // Atomic because the test writes it while the peer's handler reads it on another thread.
    std::atomic<int> mode = 0;
    peer->Post("/backend/login", [&](const auto&, auto& res) {
        switch (mode.load()) {
        case 0: res.status = 500; res.set_content("oops", "text/plain"); break;
        case 1: res.set_content("{not json", "application/json"); break;
        case 2: res.set_content(R"({"playerId":"P"})", "application/json"); break;
        default: res.set_content("[]", "application/json"); break;
        }
    });
    peer.Start();
    DesktopBackendClient client(peer.Url("/backend/"), "glyphfall", 5);
    // Row i belongs to mode i. Mode 0 fails by its status; the other three arrive with status 200
    // and fail by their content: broken JSON, an object with nothing but a player id, and a list
    // where an object is expected.
    const std::vector<std::pair<int, std::string>> expected = {
        {500, "HttpError"}, {200, "InvalidAnswer"}, {200, "InvalidAnswer"}, {200, "InvalidAnswer"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        mode = static_cast<int>(i);
        Outcome<BackendLogin> login;
        client.LoginWithCustomId("d", true, login.Done(), login.Failed());
        ASSERT_TRUE(login.Wait());
        ASSERT_TRUE(login.error);
        EXPECT_EQ(login.callbacks, 1);
        EXPECT_EQ(login.error->httpStatus, expected[i].first);
        EXPECT_EQ(login.error->error, expected[i].second);
        EXPECT_FALSE(client.IsClientLoggedIn());
    }
}

// A backend that never answers ends in the client's own time-out, not in a wait for ever.
TEST_F(EngineTest, SilentBackendTimesOut) {
    Tessary::Testing::SilentHost silent;
    // Half a second is the client's limit here, and it has to run out before Wait gives up. Status
    // 0 then stands for an exchange that got no HTTP answer.
    DesktopBackendClient client("http://127.0.0.1:" + std::to_string(silent.port()) + "/backend/", "glyphfall", 0.5f);
    Outcome<BackendLogin> login;
    client.LoginWithCustomId("d", true, login.Done(), login.Failed());
    ASSERT_TRUE(login.Wait());
    ASSERT_TRUE(login.error);
    EXPECT_EQ(login.error->httpStatus, 0);
    EXPECT_EQ(login.error->error, "NetworkError");
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
