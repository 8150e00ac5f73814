#include "ui/popup_manager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/animator.h"
#include "platform/canvas.h"
#include "platform/preferences.h"
#include "platform/web_request.h"
#include "ui/screen_fixture.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::Popup;
using Glyphfall::PopupData;

// Counts what the manager asks of a popup.
class RecordingPopup : public Popup {
public:
    // Both counters start at zero and only go up, so a test can tell a second call from none.
    // lastIn is a copy, which lets a test read the data after Show has returned.
    int initialized = 0, showing = 0;
    PopupData lastIn;
    void Initialize() override { ++initialized; }
    void OnShowing(const PopupData& inData) override {
        ++showing;
        lastIn = inData;
    }
};

// Each test starts with nothing showing, no level completed and four list entries that share two
// popups.
class PopupManagerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        game = &MakeGameManager(30, 0);
        dialog = &Glyphfall::BuildPopup<RecordingPopup>(*canvas, "Dialog", "Dialog");
        store = &Glyphfall::BuildPopup<RecordingPopup>(*canvas, "Store", "Store");
        // This stands for the panel shown in place of the shop. Its Animator needs a clip named
        // "Show" because the shop test reads that trigger back, and it starts inactive so that
        // activeSelf tells whether the manager opened it.
        locked = &canvas->CreateChild("UnlockShopPop");
        locked->AddComponent<Animator>().AddClip("Show", 0.2f, [](Object&, float) {});
        locked->SetActive(false);
        // The list repeats on purpose: store appears under two ids of its own and once more under
        // "dialog", an id already taken by the first entry.
        manager = &MakePopupManager(
            {{"dialog", dialog}, {"store", store}, {"store_golden", store}, {"dialog", store}}, locked);
        // The listeners join once the manager exists, so both lists hold only what the test itself
        // causes, in order and with repeats.
        manager->OnPopupShow.AddListener([this](Popup* p) { shown.push_back(p); });
        manager->OnPopupHide.AddListener([this](Popup* p) { hidden.push_back(p); });
    }

    Glyphfall::GameManager* game = nullptr;
    RecordingPopup* dialog = nullptr;
    RecordingPopup* store = nullptr;
    Object* locked = nullptr;
    PopupManager* manager = nullptr;
    std::vector<Popup*> shown, hidden;
};

// Initialize runs once per list entry, not once per popup, so a popup listed under several ids
// must bear repeated calls. The last entry reuses "dialog", yet the lookup still returns the first
// popup given that id.
TEST_F(PopupManagerTest, InitializesEachConfiguredPopupAndTheFirstIdWins) {
    EXPECT_EQ(dialog->initialized, 1);
    EXPECT_EQ(store->initialized, 3);  // listed three times
    EXPECT_EQ(manager->GetPopupById("dialog"), dialog);
    EXPECT_EQ(manager->GetPopupById("nothing"), nullptr);
}

TEST_F(PopupManagerTest, ShowAndHideRunTheWholeLifecycle) {
    // wasCancelled starts as the opposite of the expected value, so the check below passes only if
    // the callback really wrote it.
    bool called = false, wasCancelled = true;
    PopupData out;
    manager->Show("dialog", {std::any(7)}, [&](bool cancelled, const PopupData& data) {
        called = true;
        wasCancelled = cancelled;
        out = data;
    });
    EXPECT_TRUE(dialog->IsShowing());
    EXPECT_TRUE(dialog->GetObject().activeSelf());
    ASSERT_EQ(dialog->lastIn.size(), 1u);
    EXPECT_EQ(std::any_cast<int>(dialog->lastIn[0]), 7);
    EXPECT_EQ(shown, (std::vector<Popup*>{dialog}));
    // No frame has run yet, so the zero scale must be set within Show itself; otherwise the popup
    // could flash at full size. The half second that follows is longer than the 0.35 s animation,
    // so scale and alpha have both reached 1.
    EXPECT_FLOAT_EQ(dialog->animContainer->localScale.x, 0);  // scales in from nothing
    Engine::StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(dialog->GetComponent<CanvasGroup>()->alpha, 1);
    EXPECT_FLOAT_EQ(dialog->animContainer->localScale.x, 1);

    // Hide is called on the popup, not on the manager, and still the callback, the active list and
    // the hide event are all done when it returns. Only switching the object off waits for the
    // fade.
    dialog->Hide(false, {std::any(std::string("done"))});
    EXPECT_TRUE(called);
    EXPECT_FALSE(wasCancelled);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(out[0]), "done");
    EXPECT_TRUE(manager->activePopups.empty());
    EXPECT_EQ(hidden, (std::vector<Popup*>{dialog}));
    EXPECT_TRUE(dialog->GetObject().activeSelf());  // still fading out
    Engine::StepSeconds(0.5f);
    EXPECT_FALSE(dialog->GetObject().activeSelf());
}

TEST_F(PopupManagerTest, APopupFadesOutOverItsAnimationDuration) {
    // The times below depend on this duration: 0.3 s after Hide is still inside the 0.35 s fade,
    // and 0.4 s is past it. If the default changes, this stops the test before the later checks
    // mislead.
    ASSERT_FLOAT_EQ(dialog->animDuration, 0.35f);
    manager->Show("dialog");
    Engine::StepSeconds(0.5f);
    dialog->Hide(true);
    Engine::StepSeconds(0.3f);
    EXPECT_TRUE(dialog->GetObject().activeSelf()) << "still fading out";
    EXPECT_GT(dialog->GetComponent<CanvasGroup>()->alpha, 0);
    Engine::StepSeconds(0.1f);
    EXPECT_FALSE(dialog->GetObject().activeSelf());
}

// A failed Show must leave no trace: no list entry, no event and no callback. CloseActivePopup
// then returns false, which tells its caller that there was nothing to close.
TEST_F(PopupManagerTest, UnknownIdLogsAndNeverCallsBack) {
    Log::Capture capture;
    bool called = false;
    manager->Show("daily_gift", {}, [&](bool, const PopupData&) { called = true; });
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[PopupController] Popup with id daily_gift does not exist"));
    EXPECT_TRUE(manager->activePopups.empty());
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(manager->CloseActivePopup());
    EXPECT_FALSE(called);
}

// The second Show skips OnShowing but still adds a list entry and fires the event, so one popup
// counts twice in activePopups. Closing it runs only the newer callback and removes one entry,
// leaving 1 of 2.
TEST_F(PopupManagerTest, ShowingAnOpenPopupOnlyReplacesItsCallback) {
    int first = 0, second = 0;
    manager->Show("dialog", {}, [&](bool, const PopupData&) { ++first; });
    Engine::StepSeconds(0.1f);
    manager->Show("dialog", {}, [&](bool, const PopupData&) { ++second; });
    EXPECT_EQ(dialog->showing, 1);
    EXPECT_EQ(manager->activePopups.size(), 2u);
    EXPECT_EQ(shown.size(), 2u);

    // The back key closes it once; only the last entry of it leaves the list.
    EXPECT_TRUE(manager->CloseActivePopup());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(manager->activePopups.size(), 1u);
}

// The popup is reopened 0.1 s into a 0.35 s fade-out. The full second afterwards runs well past
// the moment the old fade would have ended, so a leftover fade that still switched the object off
// would be caught here.
TEST_F(PopupManagerTest, APopupReopenedWhileFadingOutStaysOpen) {
    manager->Show("dialog");
    Engine::StepSeconds(0.5f);
    dialog->Hide(true);
    Engine::StepSeconds(0.1f);
    manager->Show("dialog");
    Engine::StepSeconds(1.0f);
    EXPECT_TRUE(dialog->IsShowing());
    EXPECT_TRUE(dialog->GetObject().activeSelf());
    EXPECT_FLOAT_EQ(dialog->GetComponent<CanvasGroup>()->alpha, 1);
}

TEST_F(PopupManagerTest, TheShopOpensOnceLevelSixIsSolved) {
    struct Case {
        int lastCompleted;
        const char* id;
        bool opens;
    };
    const Case cases[] = {{0, "store", false}, {5, "store", false}, {5, "store_golden", false},
                          {6, "store", true},  {6, "store_golden", true}, {40, "store", true}};
    for (const Case& c : cases) {
        game->SetLastCompletedLevel(c.lastCompleted);
        locked->SetActive(false);
        shown.clear();
        manager->Show(c.id);
        EXPECT_EQ(store->IsShowing(), c.opens) << c.lastCompleted << " " << c.id;
        EXPECT_EQ(locked->activeSelf(), !c.opens) << c.lastCompleted << " " << c.id;
        EXPECT_EQ(shown.size(), c.opens ? 1u : 0u);
        if (!c.opens) {
            EXPECT_EQ(locked->GetComponent<Animator>()->CurrentTrigger(), "Show");
        }
        store->Hide(true);
    }
}

TEST_F(PopupManagerTest, TheLastShownPopupIsDrawnOnTopAndTakesTheTap) {
    // Built first, shown second: it must still stand over the store.
    game->SetLastCompletedLevel(10);
    manager->Show("store");
    manager->Show("dialog");
    Engine::StepSeconds(0.5f);
    EXPECT_GT(dialog->GetObject().SiblingIndex(), store->GetObject().SiblingIndex());
    // Both frames put their close button in the same place; the tap goes to the one on top.
    Object* close = dialog->GetObject().Find("Close");
    ASSERT_NE(close, nullptr);
    const Vec2 at = Canvas::WorldToScreen(close->transform().WorldRect().Center());
    Input::QueuePointerDown(at);
    Input::QueuePointerUp(at);
    Engine::StepSeconds(0.1f);
    EXPECT_FALSE(dialog->IsShowing());
    EXPECT_TRUE(store->IsShowing());
}

TEST_F(PopupManagerTest, TheLockedShopPanelComesToTheFrontAndClosesOnBack) {
    auto& screens = BuildScreenManager(*canvas, {&MakeScreen("main")});
    (void)screens;
    manager->Show("dialog");
    game->SetLastCompletedLevel(2);
    manager->Show("store");
    EXPECT_GT(locked->SiblingIndex(), dialog->GetObject().SiblingIndex());
    Input::QueueKeyDown(KeyCode::Escape);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_FALSE(locked->activeSelf());
    EXPECT_TRUE(dialog->IsShowing()) << "one press closes one thing";
}

TEST(PopupRemoteText, CopiesTheKnownKeysIntoThePreferences) {
    auto& prefs = Preferences::Default();
    // These are the default preferences, not a store made for this test, so the keys are cleared
    // first to keep old values from satisfying the checks.
    for (const auto& key : PopupManager::RemoteTextKeys()) prefs.DeleteKey(key);
    prefs.SetString("ia", "old");

    // The string is copied as it is and the number 42 is stored as the text "42". The array and
    // the key "xx" leave nothing behind, yet the call still succeeds.
    EXPECT_TRUE(PopupManager::ApplyRemoteText(R"({"ba":"banner-1","ri":42,"xx":"other","ii":["no"]})"));
    EXPECT_EQ(prefs.GetString("ba"), "banner-1");
    EXPECT_EQ(prefs.GetString("ri"), "42");
    EXPECT_EQ(prefs.GetString("ia"), "old");  // absent keys keep what they had
    EXPECT_FALSE(prefs.HasKey("ii"));
    EXPECT_FALSE(prefs.HasKey("xx"));

    Log::Capture capture;
    // Broken JSON and a valid array are refused alike, each with one warning, which makes the
    // count 2. What was stored before stays.
    EXPECT_FALSE(PopupManager::ApplyRemoteText("not json {"));
    EXPECT_FALSE(PopupManager::ApplyRemoteText("[1,2]"));
    EXPECT_EQ(capture.Count(LogLevel::Warning, "[PopupController] Remote text file is not a JSON object"), 2);
    EXPECT_EQ(prefs.GetString("ba"), "banner-1");
}

// One canned HTTP answer per connection on a loopback port; records the request lines. This
// suite has no HTTP server library, and the fetch needs no more than this.
class CannedHttpServer {
public:
    // The port is left at zero, so the system picks a free one and parallel runs don't collide.
    // The socket is already listening when the constructor returns, so a client may connect before
    // the thread reaches accept.
    CannedHttpServer(int status, std::string body) : status_(status), body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        // getsockname overwrites addr with the port actually given, in network byte order, hence
        // ntohs below.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~CannedHttpServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // With the socket shut down, accept fails and Serve returns, so the join ends. Destroying
        // a thread that was not joined would terminate the program.
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy made under the lock, since the server thread may be adding to the list
    // meanwhile.
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        for (;;) {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[1024];
            // Reads up to the blank line that ends the headers, which may arrive in several
            // pieces. If the peer closes early, whatever came so far is recorded.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                // Keeps the first line only, such as "GET /a HTTP/1.1". It is stored before the
                // answer goes out, so a recorded request does not mean the client has its reply.
                requests_.push_back(request.substr(0, request.find("\r\n")));
            }
            const std::string answer = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " +
                                       std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int status_;
    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

class PopupRemoteFetchTest : public ScreenTest {
protected:
    // The host setting must be in place before the manager is made, because creating it starts the
    // fetch. The waits go in this order: the in-flight count could also be zero before the request
    // has begun, so the server must have seen it first.
    void Fetch(CannedHttpServer& server, const std::string& host) {
        Settings::Global().ApplyOverride(std::string(PopupManager::kRemoteTextHostSetting) + "=" + host);
        MakePopupManager({});
        ASSERT_TRUE(StepUntilRealtime([&] { return !server.Requests().empty(); }));
        ASSERT_TRUE(StepUntilRealtime([] { return WebRequest::InFlightCount() == 0; }));
        Engine::StepFrames(2);
    }
};

TEST_F(PopupRemoteFetchTest, FetchesTheFileFromTheConfiguredHostWhenCreated) {
    CannedHttpServer server(200, R"({"ba":"b1","bi":"b2"})");
    Fetch(server, server.Url("/"));
    EXPECT_EQ(server.Requests().at(0), "GET /games/Pinwheel_analytic.txt HTTP/1.1");
    EXPECT_EQ(Preferences::Default().GetString("ba"), "b1");
    EXPECT_EQ(Preferences::Default().GetString("bi"), "b2");
}

TEST_F(PopupRemoteFetchTest, AnErrorStatusWritesNothing) {
    // The body is valid and would set "ba" with status 200, so only the 404 can account for the
    // missing key.
    CannedHttpServer server(404, R"({"ba":"b1"})");
    Fetch(server, server.Url(""));  // a host without its closing slash
    EXPECT_EQ(server.Requests().at(0), "GET /games/Pinwheel_analytic.txt HTTP/1.1");
    EXPECT_FALSE(Preferences::Default().HasKey("ba"));
}

}  // namespace
}  // namespace Tessary::Testing
