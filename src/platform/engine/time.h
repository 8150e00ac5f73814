#pragma once
// The frame clock. Engine::Step advances it; everything else only reads it.

namespace Tessary {

class Time {
public:
    static float deltaTime;          // scaled seconds of the current frame
    static float unscaledDeltaTime;  // real seconds of the current frame
    static float timeScale;          // 1 = normal speed, 0 = paused game time
    static double time;              // scaled seconds since start
    static double unscaledTime;      // real seconds since start
    static long frameCount;          // frames stepped so far
    static float fixedDeltaTime;     // the fixed step (seconds of game time): 50 steps a second
    static double fixedTime;         // game time of the last fixed step
    static double frameStartedAt;    // steady-clock seconds when this frame's step began (work
                                     // done after it, such as drawing, can tell what is left)
    static double Now();             // steady-clock seconds

    // Back to the state of a fresh start (tests, scene reloads keep it running).
    static void Reset();
};

}  // namespace Tessary
