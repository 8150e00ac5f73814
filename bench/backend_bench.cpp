// A frame while backend calls wait on a server that does not answer, against an idle frame:
// the calls advance with the other transfers at the start of each frame and must not cost the
// frame its budget.

#include <benchmark/benchmark.h>

#include "online/backend_client.h"
#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "support/http_test_server.h"

namespace {

using namespace Tessary;

struct Ticker : Component {
    float value = 0;
    void Update() override { value += 0.5f; }
};

void BM_FrameWithBackendCallsInFlight(benchmark::State& state) {
    Engine::Shutdown();
    for (int parent = 0; parent < 100; ++parent) {
        Object& p = Object::Create("group");
        for (int i = 0; i < 20; ++i) p.CreateChild("item").AddComponent<Ticker>();
    }
    Tessary::Testing::SilentHost silent;
    DesktopBackendClient client("http://127.0.0.1:" + std::to_string(silent.port()) + "/backend/", "glyphfall", 600);
    const int calls = static_cast<int>(state.range(0));
    for (int i = 0; i < calls; ++i) client.LoginWithCustomId("device-" + std::to_string(i), true, nullptr, nullptr);
    Engine::Step(Engine::kHeadlessStep);
    for (auto _ : state) Engine::Step(Engine::kHeadlessStep);
    state.counters["in_flight"] = static_cast<double>(client.InFlight());
    Engine::Shutdown();
}
BENCHMARK(BM_FrameWithBackendCallsInFlight)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
