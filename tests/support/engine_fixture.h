#pragma once
// A clean engine for each test: an empty scene, a fresh clock, no queued input.

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/scene.h"

namespace Tessary::Testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Shutdown(); }
    void TearDown() override { Engine::Shutdown(); }
};

}  // namespace Tessary::Testing
