// The connectivity probe against a real loopback host.

#include "state/connectivity_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/base/settings.h"
#include "support/engine_fixture.h"
#include "support/http_test_server.h"
#include "ui/popup_manager.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

using Tessary::Testing::HttpTestServer;

class CheckNetTest : public Tessary::Testing::EngineTest {
protected:
    // Both handlers are registered before the host starts to listen. The 404 path gives a host
    // that answers and still has to count as no connection.
    void SetUp() override {
        EngineTest::SetUp();
        server->Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
        server->Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server.Start();
    }
    // The engine goes down while the host still runs, and the probe_url override is cleared so
    // that it does not carry over into the next test.
    void TearDown() override {
        Engine::Shutdown();
        server.Stop();
        Settings::Global().Clear();
        EngineTest::TearDown();
    }
    static void Probe(const std::string& url) { ASSERT_TRUE(Settings::Global().ApplyOverride("probe_url=" + url)); }
    // Frames with real time passing, until `done` or a few seconds.
    static bool StepUntil(const std::function<bool()>& done) {
        // The condition is looked at after a step, so at least one frame runs even if it already
        // holds. The short sleep gives the network real time, which headless frames alone do not
        // use up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            Engine::Step(Engine::kHeadlessStep);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    HttpTestServer server;
};

TEST_F(CheckNetTest, ExactlyOneCallbackRunsOnceWhenTheProbeEnds) {
    struct Case {
        const char* name;
        std::string url;
        bool reachable;
    };
    const Case cases[] = {
        {"answering host", server.Url("/ok"), true},
        {"error status", server.Url("/missing"), false},
        {"nothing listening", "http://127.0.0.1:" + std::to_string(Tessary::Testing::ClosedPort()) + "/", false},
    };
    for (const auto& c : cases) {
        Probe(c.url);
        Component& host = Object::Create("Host").AddComponent<CheckNet>();
        int successes = 0, errors = 0;
        CheckNetUtil::CheckNet(host, [&] { ++successes; }, [&] { ++errors; });
        // Still 0 right after the call: neither callback may run from inside CheckNet itself.
        EXPECT_EQ(successes + errors, 0) << c.name << ": nothing before the answer";
        ASSERT_TRUE(StepUntil([&] { return successes + errors > 0; })) << c.name;
        // Thirty more frames give a second or opposite callback the chance to show, so the exact
        // counts below mean once and not just at least once.
        for (int i = 0; i < 30; ++i) Engine::Step(Engine::kHeadlessStep);
        EXPECT_EQ(successes, c.reachable ? 1 : 0) << c.name;
        EXPECT_EQ(errors, c.reachable ? 0 : 1) << c.name;
    }
}

TEST_F(CheckNetTest, AnElementsCheckRaisesOnNetAvailableOrOpensTheNoConnectionPopupOnce) {
    Object& canvas = Object::Create("Canvas");
    Popup& noConnection = BuildPopup<Popup>(canvas, "InternetCheckerPopup", "");
    PopupManager& popups = BuildPopupManager(Object::Create("Managers"), {{"internet_checker", &noConnection}}, nullptr);
    // This check goes through the component: success raises its event, while failure goes to the
    // popup manager built above, which knows the popup as internet_checker.
    CheckNet& element = Object::Create("Element").AddComponent<CheckNet>();
    int available = 0;
    element.OnNetAvailable.AddListener([&] { ++available; });

    Probe(server.Url("/ok"));
    element.CheckInternet();
    ASSERT_TRUE(StepUntil([&] { return available == 1; }));
    EXPECT_FALSE(noConnection.IsShowing());

    Probe(server.Url("/missing"));
    // Two checks are started back to back, so both can fail while the popup is already open. The
    // wait ends at the first failure and the 60 frames after it leave room for the second.
    element.CheckInternet();
    element.CheckInternet();
    ASSERT_TRUE(StepUntil([&] { return noConnection.IsShowing(); }));
    for (int i = 0; i < 60; ++i) Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(popups.activePopups.size(), 1u) << "the second failure does not stack it";
    // Still 1 from the first probe, so the failed checks did not raise the event.
    EXPECT_EQ(available, 1);
}

}  // namespace
}  // namespace Tessary::Glyphfall
