// Frame cost of web transfers: Engine::Step while 20 requests to a loopback server are in
// flight. "Idle" requests wait on a host that never answers (the pump's fixed cost per
// transfer); "streaming" ones each download 1 MiB, restarted as they finish, so data arrives
// during the measured frames. The baseline is a frame with no request at all.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/net/web_request.h"
#include "support/http_test_server.h"

namespace {

using Tessary::Engine;
using Tessary::WebRequest;
constexpr int kInFlight = 20;

void BM_FrameWithoutRequests(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    for (auto _ : state) Engine::Step(Engine::kHeadlessStep);
}
BENCHMARK(BM_FrameWithoutRequests);

void BM_FrameWith20IdleRequests(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    Tessary::Testing::SilentHost host;
    std::vector<WebRequest> requests;
    for (int i = 0; i < kInFlight; ++i) {
        requests.push_back(WebRequest::Get(host.Url("/arpic/" + std::to_string(i) + ".jpg")));
        requests.back().SetTimeout(3600);
        requests.back().Send();
    }
    for (int i = 0; i < 10; ++i) Engine::Step(Engine::kHeadlessStep);  // connected and waiting
    for (auto _ : state) Engine::Step(Engine::kHeadlessStep);
    state.counters["in_flight"] = static_cast<double>(WebRequest::InFlightCount());
}
BENCHMARK(BM_FrameWith20IdleRequests);

void BM_FrameWith20StreamingDownloads(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    const std::string body(1024 * 1024, 'p');  // outlives the server's handler threads
    Tessary::Testing::HttpTestServer server;
    server->Get("/arpic/big.jpg", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    server.Start();
    std::vector<std::unique_ptr<WebRequest>> requests(kInFlight);
    auto start = [&](std::unique_ptr<WebRequest>& slot) {
        slot = std::make_unique<WebRequest>(WebRequest::Get(server.Url("/arpic/big.jpg")));
        slot->Send();
    };
    for (auto& slot : requests) start(slot);
    std::int64_t completed = 0, bytes = 0;
    for (auto _ : state) {
        Engine::Step(Engine::kHeadlessStep);
        state.PauseTiming();
        for (auto& slot : requests)
            if (slot->IsDone()) {
                ++completed;
                bytes += static_cast<std::int64_t>(slot->Text().size());
                start(slot);
            }
        state.ResumeTiming();
    }
    requests.clear();
    state.counters["downloads"] = static_cast<double>(completed);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FrameWith20StreamingDownloads)->Iterations(3000);

}  // namespace
