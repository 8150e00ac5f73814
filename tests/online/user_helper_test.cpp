/*
 * Checks the account client's query text on its own, then its register, login, save and load
 * routines against a real account server process started for each test. SetUp starts the server,
 * points the helper at its port and counts the four events. Run steps the engine until one routine
 * has ended, so a test reads as plain calls followed by checks on the counters and on UserDatas.
 * One test later moves the same helper to an HTTP server inside the test itself, to see the raw
 * requests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lang/language_manager.h"
#include "online/user_helper.h"
#include "platform/application.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "server/server_process.h"
#include "support/engine_fixture.h"
#include "support/game_stores.h"
#include "support/http_test_server.h"

#include <mutex>

namespace Tessary::Glyphfall::Testing {
namespace {

using namespace Tessary::Testing;
namespace ServerTesting = Tessary::Server::Testing;

// Empty email and code are left out of the query altogether, and a false last argument leaves out
// the arabic flag. The flag follows the global language, which is why the test sets it and puts it
// back to None at the end.
TEST(UserHelperQueryTest, OrderAndEncoding) {
    LanguageManager::CurrentLanguage = GameLanguage::Persian;
    EXPECT_EQ(UserHelper::Query("d1", "", "", true), "?deviceid=d1&arabic=False");
    // Without the encoding, the & in the code 12&3 would start a new parameter and the + in the
    // address could be read as a space.
    EXPECT_EQ(UserHelper::Query("d 1", "a+b@x.ir", "12&3", true), "?deviceid=d%201&email=a%2Bb%40x.ir&code=12%263&arabic=False");
    EXPECT_EQ(UserHelper::Query("d1", "", "", false), "?deviceid=d1");
    LanguageManager::CurrentLanguage = GameLanguage::Arabic;
    EXPECT_EQ(UserHelper::Query("d1", "", "", true), "?deviceid=d1&arabic=True");
    LanguageManager::CurrentLanguage = GameLanguage::None;
}

class UserHelperTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stores = OpenGameStores("user-helper");
        folder = ServerTesting::FreshFolder("user-helper");
        server = std::make_unique<ServerTesting::ServerProcess>(ServerTesting::SqliteBackend(), folder);
        ASSERT_TRUE(server->Start()) << server->Log();
        Object& o = Object::Create("UserHelper");
        // The object stays inactive until baseUrl is set, so the helper first becomes active with
        // the test server's address.
        o.SetActive(false);
        helper = &o.AddComponent<UserHelper>();
        helper->baseUrl = "http://127.0.0.1:" + std::to_string(server->port()) + "/account/";
        o.SetActive(true);
        helper->OnRegistered.AddListener([this] { ++registered; });
        helper->OnLoggedIn.AddListener([this] { ++loggedIn; });
        helper->OnSaved.AddListener([this] { ++saved; });
        helper->OnDataLoaded.AddListener([this] { ++loaded; });
    }
    void TearDown() override {
        // The order matters: the engine stops before the server its routines talk to, and the
        // server process ends before the folder it works in is deleted.
        Engine::Shutdown();
        server.reset();
        std::filesystem::remove_all(folder);
        CloseGameStores(stores);
    }
    // Waits in real time because the answer comes from another process. A failed ASSERT in here
    // leaves only Run, so the calling test carries on to its own checks.
    void Run(Routine routine) {
        auto handle = helper->StartRoutine(std::move(routine));
        ASSERT_TRUE(StepUntilRealtime([&] { return !handle.IsRunning(); }));
    }

    std::filesystem::path stores, folder;
    std::unique_ptr<ServerTesting::ServerProcess> server;
    UserHelper* helper = nullptr;
    int registered = 0, loggedIn = 0, saved = 0, loaded = 0;
};

TEST_F(UserHelperTest, OperationsAgainstTheAccountServer) {
    // Unknown device: nothing to load, the record is cleared.
    helper->UserDatas = UserHelper::UserData{};
    // The record was filled in just before, so finding it empty afterwards shows that the load
    // cleared it.
    Run(helper->LoadUserData());
    EXPECT_FALSE(helper->UserDatas);
    EXPECT_EQ(loaded, 0);

    Run(helper->Register(""));
    EXPECT_EQ(registered, 1);

    // An anonymous login and an unknown address raise nothing and keep the record.
    Run(helper->Login("", ""));
    Run(helper->Login("nobody@example.com", "123456"));
    EXPECT_EQ(loggedIn, 0);
    EXPECT_FALSE(helper->UserDatas);

    helper->UserDatas = UserHelper::UserData{};
    Run(helper->SaveUserData());
    EXPECT_EQ(saved, 1);
    // Emptied locally, so the record seen after the next load must have come from that load.
    helper->UserDatas.reset();
    Run(helper->LoadUserData());
    EXPECT_TRUE(helper->UserDatas);
    EXPECT_EQ(loaded, 1);
}

// The whole e-mail login as the game runs it, every request a POST form with an empty query.
TEST_F(UserHelperTest, AMailedCodeLogsInWithNothingInTheQuery) {
    Run(helper->Register("helper@example.com"));
    // Logging in with an empty code is what makes the server mail one; the second login sends that
    // code back.
    Run(helper->Login("helper@example.com", ""));
    const std::string code = ServerTesting::LoginCodeInMail(server->NewestMail());
    ASSERT_EQ(code.size(), 6u);
    Run(helper->Login("helper@example.com", code));
    EXPECT_EQ(loggedIn, 1);
    EXPECT_TRUE(helper->UserDatas);

    Testing::HttpTestServer peer;
    std::vector<std::string> seen;
    // The handlers run on the server's own threads, so the list is guarded both there and where
    // the test reads it.
    std::mutex lock;
    for (const char* path : {"/register.php", "/login.php", "/saveuserdata.php", "/loaduser.php"})
        peer->Post(path, [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard hold(lock);
            // The target would include any query string, so an exact match on the bare path proves
            // the query was empty, while the device id must then have come from the form body.
            seen.push_back(req.method + " " + req.target + " " + req.get_param_value("deviceid"));
            res.set_content("{}", "application/json");
        });
    peer.Start();
    helper->baseUrl = peer.Url("/");
    Run(helper->Register("a@b.org"));
    Run(helper->Login("a@b.org", "123456"));
    Run(helper->SaveUserData());
    Run(helper->LoadUserData());
    const std::string device = Application::DeviceId();
    std::lock_guard hold(lock);
    EXPECT_EQ(seen, (std::vector<std::string>{"POST /register.php " + device, "POST /login.php " + device,
                                              "POST /saveuserdata.php " + device, "POST /loaduser.php " + device}));
}

TEST_F(UserHelperTest, ServerDownRaisesNothing) {
    server->Kill();
    helper->UserDatas = UserHelper::UserData{};
    Run(helper->Register("a@example.com"));
    Run(helper->SaveUserData());
    Run(helper->LoadUserData());
    EXPECT_EQ(registered + saved + loaded + loggedIn, 0);
    // A load that cannot reach the server does not leave the earlier record in place.
    EXPECT_FALSE(helper->UserDatas);
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
