// One engine frame with many live components, each with an Update.

#include <benchmark/benchmark.h>

#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace {

using namespace Tessary;

struct Ticker : Component {
    float value = 0;
    void Update() override { value += 0.5f; }
};

void BM_EngineFrame(benchmark::State& state) {
    Engine::Shutdown();
    const int count = static_cast<int>(state.range(0));
    // Spread over a shallow tree, as screens hold their widgets.
    for (int parent = 0; parent < count / 20; ++parent) {
        Object& p = Object::Create("group");
        for (int i = 0; i < 20; ++i) p.CreateChild("item").AddComponent<Ticker>();
    }
    Engine::Step(Engine::kHeadlessStep);
    for (auto _ : state) Engine::Step(Engine::kHeadlessStep);
    state.counters["components"] = count;
    state.SetItemsProcessed(state.iterations() * count);
    Engine::Shutdown();
}
BENCHMARK(BM_EngineFrame)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
