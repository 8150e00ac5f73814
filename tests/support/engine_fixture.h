#pragma once
// A clean engine for each test: an empty scene, a fresh clock, no queued input.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace Tessary::Testing {

// Steps frames until `done` holds or `seconds` of real time pass. For waits on other threads or
// processes (a loopback server, a worker): frame counts alone race with them on a busy machine.
inline bool StepUntilRealtime(const std::function<bool()>& done, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Engine::Step(Engine::kHeadlessStep);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Shutdown(); }
    void TearDown() override { Engine::Shutdown(); }
};

}  // namespace Tessary::Testing
