// Frame cost of web transfers: Engine::Step while 20 requests to a loopback server are in
// flight. "Idle" requests wait on a host that never answers (the pump's fixed cost per
// transfer); "streaming" ones each download 1 MiB, restarted as they finish, so data arrives
// during the measured frames. The baseline is a frame with no request at all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/web_request.h"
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

// Frames while requests to a silent host run into their time-out and are sent again, so
// time-outs fall in the measured frames; the longest frame is reported beside the mean.
void BM_FrameWhileRequestsTimeOut(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    Tessary::Testing::SilentHost host;
    std::vector<WebRequest> requests;
    auto send = [&host](WebRequest& r, int i) {
        r = WebRequest::Get(host.Url("/arorvalen.json?" + std::to_string(i)));
        r.SetTimeout(0.05f);
        r.Send();
    };
    requests.resize(4);
    for (int i = 0; i < 4; ++i) send(requests[static_cast<size_t>(i)], i);
    double longest = 0;
    int timedOut = 0;
    for (auto _ : state) {
        const auto before = std::chrono::steady_clock::now();
        Engine::Step(Engine::kHeadlessStep);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // frames spread over real time
        for (size_t i = 0; i < requests.size(); ++i)
            if (requests[i].IsDone()) {
                ++timedOut;
                send(requests[i], timedOut + 4);
            }
        state.ResumeTiming();
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["timed_out"] = timedOut;
}
BENCHMARK(BM_FrameWhileRequestsTimeOut)->Iterations(3000);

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
