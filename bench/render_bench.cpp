// Frame time of a scene shaped like the game screen: 80 letter tiles, 150 labels, 40 running
// animations, a picture panel and a counter that changes every frame. One iteration is one
// engine step plus one full render. Reports the median and the 99th percentile.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/graphic.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/engine/text.h"
#include "toolkit/ui_animation.h"
#include "bench_env.h"

namespace Tessary {
namespace {

// Counts frames into a label, so one text changes every frame as the coin counter does in play.
struct Counter : Component {
    // Must be set before the first Update, which dereferences it unchecked.
    Text* label = nullptr;
    int n = 0;
    // Runs from 1000 to 1499 and starts again, so the label keeps four digits while its text
    // changes.
    void Update() override { label->text = std::to_string(1000 + (n++ % 500)); }
};

// Adds to the current scene without clearing it, so RunFrames shuts the engine down first.
void BuildGameLikeScene() {
    static const char* kLetters[] = {"\xD8\xA8", "\xD9\xBE", "\xD8\xAA", "\xD8\xB3", "\xDA\xA9", "\xDA\xAF",
                                     "\xD9\x84", "\xD9\x85", "\xD9\x86", "\xD9\x88"};
    Object& canvas = Object::Create("Canvas");
    canvas.transform().StretchToParent();
    Object& bg = canvas.CreateChild("Background");
    bg.transform().StretchToParent();
    bg.AddComponent<Image>().color = Color::FromHex("#FFF6E5");

    Object& picture = canvas.CreateChild("Picture");
    picture.transform().sizeDelta = {1024, 700};
    picture.transform().anchoredPosition = {0, 450};
    auto& pic = picture.AddComponent<Image>();
    pic.color = Color::FromHex("#E3F2FB");
    pic.cornerRadius = 32;
    // The 150 labels below are children of this object, so they come under its mask.
    picture.AddComponent<RectMask2D>();

    Object& board = canvas.CreateChild("Board");
    board.transform().sizeDelta = {1000, 660};
    board.transform().anchoredPosition = {0, -370};
    for (int i = 0; i < 80; ++i) {
        Object& tile = board.CreateChild("Tile");
        tile.transform().sizeDelta = {100, 100};
        // Ten columns and eight rows: tile 23 is column 3, row 2, at (-150, 120). Rows are 80
        // apart but tiles are 100 high, so neighbouring rows overlap by 20.
        tile.transform().anchoredPosition = {-450.0f + (i % 10) * 100, 280.0f - (i / 10) * 80};
        auto& image = tile.AddComponent<Image>();
        image.color = Color::FromHex(i % 7 == 0 ? "#FFB547" : "#FFFFFF");
        image.cornerRadius = 18;
        Object& letter = tile.CreateChild("Letter");
        letter.transform().StretchToParent();
        auto& t = letter.AddComponent<Text>();
        t.text = kLetters[i % 10];
        t.font = FontWeight::Bold;
        t.fontSize = 60;
        t.color = Color::FromHex("#3A2E5C");
    }
    for (int i = 0; i < 150; ++i) {
        Object& label = picture.CreateChild("Label");
        label.transform().sizeDelta = {240, 50};
        // Five columns and thirty rows. The rows are 22 apart and the labels 50 high, so they
        // overlap heavily yet stay inside the picture.
        label.transform().anchoredPosition = {-380.0f + (i % 5) * 190, 320.0f - (i / 5) * 22};
        auto& t = label.AddComponent<Text>();
        // The number makes each of the 150 texts different, though the letter pairs repeat after
        // ten.
        t.text = std::string(kLetters[i % 10]) + kLetters[(i + 3) % 10] + " " + std::to_string(i);
        t.fontSize = 36;
        t.font = FontWeight::Medium;
        t.color = Color::FromHex("#14365A");
    }
    for (int i = 0; i < 40; ++i) {
        Object& dot = canvas.CreateChild("Confetti");
        dot.transform().sizeDelta = {30, 30};
        dot.transform().anchoredPosition = {-500.0f + i * 25, 850};
        dot.AddComponent<Image>().color = Color::FromHex("#E8743B");
        // The last argument grows from 2.0 to 3.95, so the dots drift out of step instead of
        // moving as one row.
        auto& a = UIAnimation::PositionY(dot.transform(), 850, -850, 2.0f + i * 0.05f);
        a.loopType = UIAnimation::LoopType::Reverse;
        a.Play();
    }
    Object& coins = canvas.CreateChild("Coins");
    coins.transform().sizeDelta = {300, 80};
    coins.transform().anchoredPosition = {-350, 880};
    auto& coinText = coins.AddComponent<Text>();
    coinText.fontSize = 52;
    coinText.font = FontWeight::Bold;
    // The label is assigned before any engine step can call Update.
    coins.AddComponent<Counter>().label = &coinText;
}

using Bench::Env;

// Shared by both frame benchmarks: the caller supplies the drawing and keeps its renderer alive
// until this returns. The scene is shut down here, before the caller's renderer is destroyed.
template <class RenderFrame>
void RunFrames(benchmark::State& state, RenderFrame&& render) {
    Engine::Shutdown();
    BuildGameLikeScene();
    for (int i = 0; i < 10; ++i) {  // warm the caches as a running game has them
        Engine::Step(Engine::kHeadlessStep);
        render();
    }
    std::vector<double> ms;
    for (auto _ : state) {
        // Each frame is timed separately because the benchmark's own clock gives no percentiles.
        // Storing the sample falls outside the measured span.
        const auto t0 = std::chrono::steady_clock::now();
        Engine::Step(Engine::kHeadlessStep);
        render();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        // With 300 samples these are indices 150 and 297, the latter being the third slowest
        // frame. An even count takes the upper of the two middle values.
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
    Engine::Shutdown();
}

void BM_FrameSoftware(benchmark::State& state) {
    Env();
    // The renderer gets a raw font pointer; Env keeps the ownership.
    OffscreenRenderer target(1080, 1920, Env().fonts.get());
    RunFrames(state, [&] { target.Render(); });
}
// A fixed count, so the percentile rests on the same number of samples in each run.
BENCHMARK(BM_FrameSoftware)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_FrameAccelerated(benchmark::State& state) {
    Env();
    // Without a visible display the benchmark is skipped with a message, before any window is
    // created.
    if (!Env().sdl->videoReady() || Env().sdl->videoIsInvisible()) {
        state.SkipWithError("no display: no accelerated renderer to measure");
        return;
    }
    // Window, renderer and scene renderer are declared in order of dependence, so they are
    // destroyed in the opposite order.
    WindowPtr window(SDL_CreateWindow("bench", 0, 0, 540, 960, SDL_WINDOW_HIDDEN));
    // A failed window leads to a null renderer, so a single check covers both failures.
    RendererPtr renderer(window ? SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_ACCELERATED) : nullptr);
    if (!renderer) {
        state.SkipWithError("no accelerated renderer");
        return;
    }
    // Zeroed first, so if the query fails the name is null and the label becomes "?".
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer.get(), &info);
    state.SetLabel(info.name ? info.name : "?");
    SceneRenderer scene(renderer.get(), Env().fonts.get());
    // SDL batches draw calls, so the flush and the present are part of the timed frame. The
    // renderer was created without asking for vsync.
    RunFrames(state, [&] {
        scene.Render(Scene::Current());
        SDL_RenderFlush(renderer.get());
        SDL_RenderPresent(renderer.get());
    });
}
BENCHMARK(BM_FrameAccelerated)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
}  // namespace Tessary
