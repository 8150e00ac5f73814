// The real game, as a player meets it: start-up to the first main-screen frame, the frames
// after the loading bar, the exit, software frames of the main screen and of levels 1 and 20,
// the peak memory of the real binary at level 1, and the size of the installed assets.
//
// Frames are rendered at 1080 x 1920 by the software renderer that the headless game uses.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/game_scene.h"
#include "platform/device/application.h"
#include "platform/engine/button.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/audio/audio_manager.h"
#include "platform/sdl/image_decoder.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/ttf_font_metrics.h"
#include "puzzle/game_controller.h"
#include "puzzle/grid_handler.h"
#include "state/game_manager.h"
#include "ui/loading_scene.h"
#include "ui/popup.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"
#include "bench_env.h"

extern char** environ;

namespace Tessary::Glyphfall {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

const char* Language(const benchmark::State& state) { return state.range(0) == 0 ? "fa" : "ar"; }

fs::path FreshDataDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("glyphfall-bench-" + std::to_string(::getpid()) + "-" + name);
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir;
}

bool OnScreen(const char* id) {
    auto* screens = ScreenManager::Exists() ? ScreenManager::Instance() : nullptr;
    return screens && screens->CurrentScreenId() == id;
}

Button* FindButton(Object& object, const std::string& name) {
    if (!object.activeInHierarchy()) return nullptr;
    if (object.name() == name)
        if (auto* b = object.GetComponent<Button>()) return b;
    for (const auto& child : object.children())
        if (Button* b = FindButton(*child, name)) return b;
    return nullptr;
}

bool Press(const std::string& name) {
    for (const auto& root : Scene::Current().roots())
        if (Button* b = FindButton(*root, name)) {
            b->Press();
            return true;
        }
    return false;
}

bool BoardReady() {
    auto* c = Scene::Current().FindObjectOfType<GameController>();
    if (!c || !OnScreen("game")) return false;
    GridHandler* g = c->gridHandler.get();
    return !c->IsWaitingForBoard() && g && !g->IsBusy();
}

// One game from an empty data folder, set up the way the binary sets itself up.
class GameSession {
public:
    explicit GameSession(const char* language, const std::string& name) : dir_(FreshDataDir(name)) {
        CommandLine cl;
        cl.headless = true;
        cl.dataDir = dir_.string();
        cl.language = language;
        app_ = std::make_unique<App>(cl);
        Application::SetPaused(false);
        ok_ = app_->Setup();
        Sdl::ImageDecoder::Install();
        Sdl::SdlMixer::Install();
        AudioManager::Instance().OpenDevice();
        fonts_ = std::make_unique<TtfFontMetrics>(Application::assetsPath() / "fonts");
        FontMetrics::Install(fonts_.get());
        target_ = std::make_unique<OffscreenRenderer>(static_cast<int>(Canvas::kReferenceWidth),
                                                      static_cast<int>(Canvas::kReferenceHeight), fonts_.get());
        SceneManager::LoadSceneNow(kLoadingSceneName);
    }
    ~GameSession() {
        if (app_) Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    bool ok() const { return ok_ && target_->ok(); }
    // Steps without drawing, as the headless game does, until `done`; false after maxFrames.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 6000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Engine::Step(Engine::kHeadlessStep);
        }
        return done();
    }
    // One frame as a player sees it: a step and a full software render; its time in ms.
    double Frame() {
        const auto t0 = Clock::now();
        Engine::Step(Engine::kHeadlessStep);
        const auto t1 = Clock::now();
        lastDrawn_ = target_->Render();
        lastStepMs_ = Ms(t0, t1);
        return Ms(t0, Clock::now());
    }
    double lastStepMs() const { return lastStepMs_; }
    bool lastDrawn() const { return lastDrawn_; }  // false: held, the last frame stayed up
    OffscreenRenderer& target() { return *target_; }
    void Stop() {
        app_->Shutdown();
        target_.reset();
        FontMetrics::Install(Env().fonts.get());
        fonts_.reset();
        app_.reset();
    }

private:
    static Bench::SdlEnvironment& Env() { return Bench::Env(); }
    fs::path dir_;
    std::unique_ptr<App> app_;
    std::unique_ptr<TtfFontMetrics> fonts_;
    std::unique_ptr<OffscreenRenderer> target_;
    double lastStepMs_ = 0;
    bool lastDrawn_ = true;
    bool ok_ = false;
};

// True on the last frame of the loading bar: its next step hands over to the game scene.
bool NextStepEndsTheLoadingBar() {
    auto* loading = Scene::Current().FindObjectOfType<Loading>();
    return !loading || loading->time + Engine::kHeadlessStep >= Loading::LOADING_TIME;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Start-up to the first main-screen frame and the exit that follows. Headless, the loading bar
// is only simulated time, so its frames are stepped as fast as they go and not drawn.
void BM_StartToMainScreen(benchmark::State& state) {
    Bench::Env();
    std::vector<double> start, exit;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto session = std::make_unique<GameSession>(Language(state), "start");
        if (!session->ok()) {
            state.SkipWithError("the game did not set up");
            return;
        }
        session->StepUntil(NextStepEndsTheLoadingBar);
        while (!OnScreen("main")) session->Frame();
        session->Frame();  // the first main-screen frame
        start.push_back(Ms(t0, Clock::now()));
        const auto e0 = Clock::now();
        session->Stop();
        exit.push_back(Ms(e0, Clock::now()));
        session.reset();
    }
    state.counters["start_ms"] = Median(start);
    state.counters["exit_ms"] = Median(exit);
    state.SetLabel(Language(state));
}
BENCHMARK(BM_StartToMainScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// A first start as a player sees it: every frame drawn and paced at 60 a second, so the loading
// bar takes its real three seconds and the work started under it runs alongside, as in the
// window. The longest frame (step and draw) from the one that leaves the loading bar through
// two seconds of the main screen, the longest frame of the bar itself, how many frames after
// the bar took over 8 ms, and how many of them kept the bar's last frame up (held while the
// woken scene's labels were made).
void BM_FramesAroundLoading(benchmark::State& state) {
    Bench::Env();
    std::vector<double> after, during, over, holds;
    for (auto _ : state) {
        auto session = std::make_unique<GameSession>(Language(state), "paced");
        if (!session->ok()) {
            state.SkipWithError("the game did not set up");
            return;
        }
        const auto frameTime = std::chrono::microseconds(16667);
        auto next = Clock::now();
        double worstBar = 0, worstAfter = 0;
        int slow = 0, afterFrames = 0, held = 0;
        bool barDone = false;
        while (afterFrames <= 120) {
            if (!barDone && NextStepEndsTheLoadingBar()) barDone = true;
            const double ms = session->Frame();
            // GLYPHFALL_BENCH_SLOW_FRAMES=1 lists the slow ones, split into step and draw; a
            // number above 1 lists the frames over that many milliseconds instead.
            static const char* listed = std::getenv("GLYPHFALL_BENCH_SLOW_FRAMES");
            static const double listOver = listed ? (std::atof(listed) > 1 ? std::atof(listed) : 8.0) : 0;
            if (listed && ms > listOver)
                std::fprintf(stderr, "slow frame %s %d: %.2f ms (step %.2f%s)\n", barDone ? "after the bar" : "in the bar",
                             barDone ? afterFrames : 0, ms, session->lastStepMs(), session->lastDrawn() ? "" : ", held");
            if (barDone) {
                worstAfter = std::max(worstAfter, ms);
                if (ms > 8) ++slow;
                if (!session->lastDrawn()) ++held;
                if (OnScreen("main") || afterFrames > 0) ++afterFrames;
            } else {
                worstBar = std::max(worstBar, ms);
            }
            next += frameTime;
            std::this_thread::sleep_until(next);
        }
        after.push_back(worstAfter);
        during.push_back(worstBar);
        over.push_back(slow);
        holds.push_back(held);
        session->Stop();
    }
    state.counters["longest_after_bar_ms"] = Median(after);
    state.counters["longest_bar_frame_ms"] = Median(during);
    state.counters["frames_over_8ms"] = Median(over);
    state.counters["held_frames"] = Median(holds);
    state.SetLabel(Language(state));
}
BENCHMARK(BM_FramesAroundLoading)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Software frames of one screen of the real scene: `level` 0 is the main screen; `popup`, when
// given, is open over it (its dim layer and card).
void GameFrames(benchmark::State& state, int level, const char* popup = nullptr) {
    Bench::Env();
    GameSession session("fa", "frames");
    if (!session.ok() || !session.StepUntil([] { return OnScreen("main"); })) {
        state.SkipWithError("no main screen");
        return;
    }
    session.StepUntil([] { return GameManager::Exists() && GameManager::Instance()->IsLevelLoaded; });
    // A fresh data folder is a first launch: close the welcome popup, or its dimmed overlay is
    // what gets measured instead of the screen.
    if (Press("StartButton")) {
        session.StepUntil([] {
            const auto* welcome = PopupManager::Instance()->GetPopupById("welcome_popup");
            return !welcome || (!welcome->IsShowing() && !welcome->GetObject().activeSelf());
        });
    }
    if (level > 0) {
        GameManager::Instance()->SetLastCompletedLevel(level - 1);
        if (!Press("playButton") || !session.StepUntil(BoardReady)) {
            state.SkipWithError("the level did not open");
            return;
        }
        const int number = GameManager::Instance()->ActiveLevelData
                               ? GameManager::Instance()->ActiveLevelData->LevelNumber()
                               : 0;
        if (number != level) {
            state.SkipWithError("another level opened");
            return;
        }
    }
    if (popup) {
        // 0: translucent parts left to SDL's own blending, as before the renderer blended them itself.
        if (state.range(0) == 0) session.target().sceneRenderer().SetSoftwareTarget(nullptr);
        state.SetLabel(state.range(0) == 0 ? "SDL blending" : "direct blending");
        PopupManager::Instance()->Show(popup);
    }
    for (int i = 0; i < 90; ++i) session.Frame();  // intro animations done, every cache warm
    std::vector<double> ms;
    for (auto _ : state) ms.push_back(session.Frame());
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
}
void BM_GameFrameMainScreen(benchmark::State& state) { GameFrames(state, 0); }
void BM_GameFrameLevel1(benchmark::State& state) { GameFrames(state, 1); }
void BM_GameFrameLevel20(benchmark::State& state) { GameFrames(state, 20); }
BENCHMARK(BM_GameFrameMainScreen)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_GameFrameLevel1)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_GameFrameLevel20)->Unit(benchmark::kMillisecond)->Iterations(300);
void BM_GameFrameSettingsPopup(benchmark::State& state) { GameFrames(state, 0, "settings"); }
BENCHMARK(BM_GameFrameSettingsPopup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

// The settings popup scaling in over the main screen, opened and closed again and again: the
// frames of its animation (a new size every frame, so every label and picture is stretched).
void BM_GameFramePopupScaleIn(benchmark::State& state) {
    Bench::Env();
    GameSession session("fa", "scale-in");
    if (!session.ok() || !session.StepUntil([] { return OnScreen("main"); })) {
        state.SkipWithError("no main screen");
        return;
    }
    session.StepUntil([] { return GameManager::Exists() && GameManager::Instance()->IsLevelLoaded; });
    if (Press("StartButton")) Engine::StepSeconds(1);
    auto* popups = PopupManager::Instance();
    // Once before measuring: the first opening also renders the popup's texts.
    popups->Show("settings");
    for (int i = 0; i < 30; ++i) session.Frame();
    std::vector<double> ms;
    for (auto _ : state) {
        popups->GetPopupById("settings")->Hide(false);
        for (int i = 0; i < 30; ++i) session.Frame();
        popups->Show("settings");
        for (int i = 0; i < 22; ++i) ms.push_back(session.Frame());
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["max_ms"] = ms.back();
    }
}
BENCHMARK(BM_GameFramePopupScaleIn)->Iterations(20)->Unit(benchmark::kMillisecond);

// Peak resident memory of the real binary playing level 1 (its own process, so nothing of the
// benchmark is counted).
void BM_PeakMemoryAtLevel1(benchmark::State& state) {
    const fs::path dir = FreshDataDir(std::string("memory-") + Language(state));
    const fs::path script = dir / "level1.txt";
    std::ofstream(script) << "wait 3.5\npress playButton\nwait 2\nstate\nquit\n";
    std::vector<double> peaks;
    for (auto _ : state) {
        const std::string data = (dir / "data").string();
        std::vector<std::string> args{GLYPHFALL_BINARY, "--headless", "--script", script.string(), "--lang",
                                      Language(state), "--data-dir", data};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            state.SkipWithError("cannot start the game binary");
            return;
        }
        // The child's own high-water mark, read until it exits (its exit status figures in
        // wait4's usage would also count this process's memory from before the exec).
        const std::string status = "/proc/" + std::to_string(pid) + "/status";
        double peak = 0;
        int code = 0;
        while (waitpid(pid, &code, WNOHANG) == 0) {
            std::ifstream in(status);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, std::stod(line.substr(6)) / 1024.0);
            usleep(2000);
        }
        if (!WIFEXITED(code) || WEXITSTATUS(code) != 0) {
            state.SkipWithError("the game binary failed");
            return;
        }
        peaks.push_back(peak);
        std::error_code ec;
        fs::remove_all(data, ec);
    }
    std::sort(peaks.begin(), peaks.end());
    state.counters["peak_MB"] = peaks.empty() ? 0 : peaks[peaks.size() / 2];
    state.SetLabel(Language(state));
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_PeakMemoryAtLevel1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// What an install carries: every file under the assets folder.
void BM_InstalledAssets(benchmark::State& state) {
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(Application::assetsPath(), ec))
            if (e.is_regular_file(ec)) bytes += e.file_size(ec);
    }
    state.counters["assets_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_InstalledAssets)->Iterations(1);

}  // namespace
}  // namespace Tessary::Glyphfall
