// UI animation and object pool costs.
//
//   LiveAnimations      1,000 looping PositionX animations stepped for 600 frames per iteration
//   IdleFrames          the same 1,000 objects without animations: the engine's own share
//   PoolHandOutReturn   N copies handed out and returned one by one, from a warm pool
//                       (args: hiding behaviour, N); big pools pay for re-parenting among N siblings
//   PoolReturnAll       10,000 copies handed out, then ReturnAllObjectsToPool

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "toolkit/object_pool.h"
#include "toolkit/ui_animation.h"

namespace Tessary {
namespace {

// Also the divisor of the per-object counter in RunFrames, so both stay in step when this changes.
constexpr int kAnimations = 1000;
constexpr int kFrames = 600;
constexpr int kCopies = 10000;

// Has no Update of its own, so an idle tile carries a component without adding work to the frame.
struct Idle : Component {};

// Shared body of the first two benchmarks; subtracting the idle run from the animated one leaves
// the cost of the animations. The Shutdown calls at both ends keep one run's objects out of the
// next.
void RunFrames(benchmark::State& state, bool animate) {
    Log::SetQuiet(true);
    Engine::Shutdown();
    Object& root = Object::Create("root");
    for (int i = 0; i < kAnimations; ++i) {
        Object& o = root.CreateChild("tile");
        if (!animate) {
            o.AddComponent<Idle>();
            continue;
        }
        // The target runs from 100 to 1099 and the last argument from 0.5 to 1.499, so no two
        // tiles get the same animation.
        UIAnimation& a = UIAnimation::PositionX(o.transform(), 0, 100 + i, 0.5f + 0.001f * i);
        a.loopType = UIAnimation::LoopType::Reverse;  // stays live for the whole run
        a.style = UIAnimation::Style::EaseOut;
        a.Play();
    }
    // Stepping once before the loop keeps this first-frame work out of the measured time.
    Engine::Step(Engine::kHeadlessStep);  // components start

    double seconds = 0;
    long frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Engine::StepFrames(kFrames);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += kFrames;
        benchmark::DoNotOptimize(root.GetChild(0).transform().anchoredPosition.x);
    }
    state.counters["us_per_frame"] = seconds * 1e6 / static_cast<double>(frames);
    // Example: 0.6 s spent on 600 frames is 1000 us per frame, and over 1000 objects 1000 ns per
    // object and frame.
    state.counters["ns_per_object_frame"] = seconds * 1e9 / (static_cast<double>(frames) * kAnimations);
    Engine::Shutdown();
}

void LiveAnimations(benchmark::State& state) { RunFrames(state, true); }
void IdleFrames(benchmark::State& state) { RunFrames(state, false); }

// The lambda captures nothing, so the returned prefab stays usable after this function ends.
Prefab TileTemplate() {
    return [](Object& parent) -> Object& {
        Object& o = parent.CreateChild("copy");
        o.transform().sizeDelta = {150, 150};
        return o;
    };
}

void PoolHandOutReturn(benchmark::State& state) {
    Log::SetQuiet(true);
    Engine::Shutdown();
    Object& root = Object::Create("root");
    Object& layer = root.CreateChild("layer");
    const int copies = static_cast<int>(state.range(1));
    ObjectPool pool(TileTemplate(), copies, ObjectPool::CreatePoolContainer(root, "pool_container"),
                    static_cast<PoolBehaviour>(state.range(0)));
    std::vector<Object*> out;
    // Reserved once, and clear() keeps the capacity, so the loop never times a growing vector.
    out.reserve(static_cast<size_t>(copies));
    for (auto _ : state) {
        for (int i = 0; i < copies; ++i) out.push_back(pool.GetObject(layer));
        for (Object* o : out) ObjectPool::ReturnObjectToPool(*o);
        out.clear();
    }
    // One item is a full round trip: 10 iterations with 100 copies count as 1000 items, not 2000.
    state.SetItemsProcessed(state.iterations() * copies);
    Engine::Shutdown();
}

void PoolReturnAll(benchmark::State& state) {
    Log::SetQuiet(true);
    Engine::Shutdown();
    Object& root = Object::Create("root");
    Object& layer = root.CreateChild("layer");
    ObjectPool pool(TileTemplate(), kCopies, ObjectPool::CreatePoolContainer(root, "pool_container"),
                    PoolBehaviour::ActiveFlag);
    for (auto _ : state) {
        for (int i = 0; i < kCopies; ++i) benchmark::DoNotOptimize(pool.GetObject(layer));
        // Needs no list of the copies handed out, unlike PoolHandOutReturn, which returns them
        // through pointers it kept.
        pool.ReturnAllObjectsToPool();
    }
    state.SetItemsProcessed(state.iterations() * kCopies);
    Engine::Shutdown();
}

BENCHMARK(LiveAnimations)->Unit(benchmark::kMillisecond);
BENCHMARK(IdleFrames)->Unit(benchmark::kMillisecond);
// The product gives four runs, two behaviours by two sizes; the behaviour travels as an int in
// range(0) and is cast back there.
BENCHMARK(PoolHandOutReturn)
    ->ArgsProduct({{static_cast<int>(PoolBehaviour::ActiveFlag), static_cast<int>(PoolBehaviour::Fader)}, {100, kCopies}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(PoolReturnAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessary
