/*
 * Holds the frame clock's shared values with their starting state, and reads the steady clock,
 * which never jumps backwards.
 */
#include "platform/engine/time.h"

#include <chrono>

namespace Tessary {

float Time::deltaTime = 0;
float Time::unscaledDeltaTime = 0;
float Time::timeScale = 1;
double Time::time = 0;
double Time::unscaledTime = 0;
long Time::frameCount = 0;
float Time::fixedDeltaTime = 0.02f;
double Time::fixedTime = 0;
double Time::frameStartedAt = 0;

double Time::Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Leaves frameStartedAt alone: it is a steady-clock reading, not time counted from the start.
void Time::Reset() {
    deltaTime = unscaledDeltaTime = 0;
    timeScale = 1;
    time = unscaledTime = 0;
    frameCount = 0;
    fixedDeltaTime = 0.02f;
    fixedTime = 0;
}

}  // namespace Tessary
