#pragma once
// The frame loop. One Step is one frame:
//   1. the clock advances (dt scaled by Time::timeScale)
//   2. frame-start hooks (web transfers, finished workers) and queued input
//   3. Start for components that have not started, then the fixed steps that fit in the game
//      time so far (FixedUpdate, Time::fixedDeltaTime each), then Update for every active component
//   4. routines waiting on time, frames or conditions
//   5. late hooks (UI animations)
//   6. routines waiting for the end of the frame
//   7. deferred destruction, then a pending scene load
// The headless loop calls Step(1/60) directly; the window loop calls it with real frame time.
// Running out of memory (std::bad_alloc) in any of these is logged and skips only that piece.

#include <functional>

#include "platform/base/event.h"

namespace Tessary {

class Engine {
public:
    static constexpr float kHeadlessStep = 1.0f / 60.0f;
    static constexpr int kMaxFixedStepsPerFrame = 8;  // a longer stall is not caught up

    static void Step(float dt);
    static void StepFrames(int frames, float dt = kHeadlessStep);
    // Steps until the predicate holds or the frame budget runs out; returns whether it held.
    static bool StepUntil(const std::function<bool()>& done, int maxFrames, float dt = kHeadlessStep);
    static void StepSeconds(float seconds, float dt = kHeadlessStep);

    static Event<>& OnFrameStart();  // before input and Update
    static Event<>& OnLateUpdate();  // after the routine pass (animations)
    static Event<>& OnFrameEnd();    // after end-of-frame routines, before destruction

    // Application notifications to every live component.
    static void SendApplicationPause(bool paused);
    static void SendApplicationFocus(bool focused);
    static void SendApplicationQuit();

    // Everything gone: objects (kept ones too), routines, input, the clock. Tests and shutdown.
    static void Shutdown();
};

}  // namespace Tessary
