#pragma once
// A game scene for the catalogue and download tests: the game manager with a recording level
// controller, the no-connection popup, the busy indicator and the game screen's picture view,
// against a content host on loopback whose routes each test adds before StartServer.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/graphic.h"
#include "platform/net/http_cache.h"
#include "platform/engine/picture_decoder.h"
#include "platform/base/settings.h"
#include "state/game_manager.h"
#include "state/level_picture_loader.h"
#include "state/save_manager.h"
#include "state/state_fixture.h"
#include "support/http_test_server.h"

namespace Tessary::Glyphfall::Testing {

struct RecordingController : Component, IGameController {
    std::vector<int> setups;  // level numbers, in order
    void Initialize() override {}
    void SetupGame(LevelData& level, LevelSaveData&) override { setups.push_back(level.LevelNumber()); }
    bool ShuffleBoard() override { return true; }
    bool ShowLetterHint() override { return true; }
    bool ShowTileHint() override { return true; }
};

// Pictures for the tests: bytes that start with "PICT" decode as a 2 x 1 picture.
inline bool DecodeTestPicture(std::span<const std::uint8_t> bytes, PixelBuffer& out) {
    if (bytes.size() < 4 || std::string(bytes.begin(), bytes.begin() + 4) != "PICT") return false;
    out.width = 2;
    out.height = 1;
    out.rgba.assign(8, 255);
    return true;
}

class CatalogueTest : public Tessary::Testing::StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        PictureDecoder::Install(DecodeTestPicture);
        Set("web_timeout_seconds=2");
        Set("level_count_url=" + server.Url("/arorvalen.json"));
        Set("content_url=" + server.Url("/arpic/"));
        MakeScene();
    }
    void TearDown() override {
        Engine::Shutdown();
        server.Stop();
        // The upkeep worker must not be walking the folder as it goes.
        for (int i = 0; i < 500 && HttpCache::IsUpkeepRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PictureDecoder::Install(nullptr);
        StateTest::TearDown();
    }

    static void Set(const std::string& assignment) { ASSERT_TRUE(Settings::Global().ApplyOverride(assignment)); }

    void MakeScene() {
        Object::Create("SaveManager").AddComponent<SaveManager>();
        controller = &Object::Create("GameController").AddComponent<RecordingController>();
        popup = &Object::Create("InternetPopUp");
        popup->SetActive(false);
        Object& spinner = Object::Create("BusyIndicator");
        busy = &spinner.AddComponent<Animator>();
        busy->AddClip("Show", 0.1f, [](Object&, float) {});
        busy->AddClip("Hide", 0.1f, [](Object&, float) {});
        spinner.SetActive(false);
        Object& view = Object::Create("LevelPicture");
        viewImage = &view.AddComponent<Image>();
        picture = &view.AddComponent<LoadLevelPicture>();
        waiting = &Object::Create("WaitingToLoadPicture");
        waiting->SetActive(false);
        picture->WaitingToLoadPicture = waiting;
    }

    GameManager& NewGame() {
        Object& holder = Object::Create("GameManager");
        holder.SetActive(false);
        GameManager& made = holder.AddComponent<GameManager>();
        made.gameController = controller;
        made.loadLevelPicture = picture;
        made.InternetPopUp = popup;
        made.BusyIndicator = busy;
        holder.SetActive(true);
        game = &made;
        return made;
    }

    // Serves `body` with `status` on `path`, counting the requests.
    void Serve(const std::string& path, std::string body, int status = 200, std::string type = "text/plain") {
        server->Get(path, [this, path, body, status, type](const httplib::Request&, httplib::Response& res) {
            Hit(path);
            res.status = status;
            res.set_content(body, type);
        });
    }
    void Hit(const std::string& path) {
        std::lock_guard lock(hitsMutex);
        ++hits[path];
    }
    int Hits(const std::string& path) {
        std::lock_guard lock(hitsMutex);
        return hits[path];
    }
    int AllHits() {
        std::lock_guard lock(hitsMutex);
        int n = 0;
        for (auto& [path, count] : hits) n += count;
        return n;
    }
    void StartServer() { server.Start(); }

    // Frames go on (with real time passing for the network) until `done` or the deadline.
    static bool StepUntil(const std::function<bool()>& done, double seconds = 5) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            Engine::Step(Engine::kHeadlessStep);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static void StepFor(double seconds) {
        StepUntil([] { return false; }, seconds);
    }
    void StartAndBuild() {
        StartServer();
        NewGame();
        ASSERT_TRUE(StepUntil([this] { return game->IsLevelLoaded; }));
    }

    // A cache entry that the client serves without asking the host.
    static void StoreFresh(const std::string& url, std::string body) {
        HttpCacheEntry entry;
        entry.url = url;
        entry.headers = {{"Cache-Control", "max-age=3600"}};
        entry.body = std::move(body);
        ASSERT_TRUE(HttpCache::Default().Store(std::move(entry)));
    }

    Tessary::Testing::HttpTestServer server;
    std::mutex hitsMutex;
    std::map<std::string, int> hits;
    RecordingController* controller = nullptr;
    Object* popup = nullptr;
    Animator* busy = nullptr;
    Image* viewImage = nullptr;
    LoadLevelPicture* picture = nullptr;
    Object* waiting = nullptr;
    GameManager* game = nullptr;
};

}  // namespace Tessary::Glyphfall::Testing
