#include "platform/engine/engine.h"

#include <new>
#include <vector>

#include "platform/engine/input.h"
#include "platform/base/log.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace Tessary {

namespace {

double fixedAccumulator = 0;  // game time not yet taken by a fixed step

// Running out of memory in one piece of a frame must not end the game: that piece is lost for
// this frame, the rest of the frame runs, and the next frame comes.
template <class F>
void Guarded(const char* what, F&& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        try {
            Log::Error("[Engine] Out of memory in {}; it is skipped for this frame", what);
        } catch (...) {
        }
    }
}

}  // namespace

Event<>& Engine::OnFrameStart() {
    static Event<> e;
    return e;
}
Event<>& Engine::OnLateUpdate() {
    static Event<> e;
    return e;
}
Event<>& Engine::OnFrameEnd() {
    static Event<> e;
    return e;
}

void Engine::Step(float dt) {
    Time::frameStartedAt = Time::Now();
    if (dt < 0) dt = 0;
    Time::unscaledDeltaTime = dt;
    Time::deltaTime = dt * Time::timeScale;
    Time::time += Time::deltaTime;
    Time::unscaledTime += dt;
    ++Time::frameCount;

    Scene& scene = Scene::Current();
    Guarded("a frame-start hook", [] { OnFrameStart().Invoke(); });
    Guarded("input", [] { Input::Dispatch(); });

    // Components made during this frame start next frame.
    const size_t count = scene.components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = scene.components_[i];
        if (!c || c->started_ || !c->IsActiveAndEnabled() || c->createdFrame_ == Time::frameCount) continue;
        c->started_ = true;
        Guarded("a component's Start", [c] { c->Start(); });
    }
    // Whole fixed steps of the game time this frame brought. A long stall runs at most
    // kMaxFixedStepsPerFrame of them and drops the rest: the game slows down instead of
    // spending every following frame catching up.
    const double step = Time::fixedDeltaTime;
    if (step > 0) {
        fixedAccumulator += Time::deltaTime;
        int steps = 0;
        // The small slack keeps 1/60 s frames from losing a step to rounding.
        while (fixedAccumulator + 1e-9 >= step && steps < kMaxFixedStepsPerFrame) {
            fixedAccumulator -= step;
            Time::fixedTime += step;
            ++steps;
            if (scene.fixedUpdateCount_ == 0) continue;
            for (size_t i = 0; i < count; ++i) {
                Component* c = scene.components_[i];
                if (!c || !c->fixedUpdate_ || !c->started_ || !c->IsActiveAndEnabled()) continue;
                Guarded("a component's FixedUpdate", [c] { c->FixedUpdate(); });
            }
        }
        if (fixedAccumulator >= step) fixedAccumulator = 0;
        if (fixedAccumulator < 0) fixedAccumulator = 0;
    }
    for (size_t i = 0; i < count; ++i) {
        Component* c = scene.components_[i];
        if (!c || !c->started_ || !c->IsActiveAndEnabled()) continue;
        Guarded("a component's Update", [c] { c->Update(); });
    }

    Guarded("the routines", [] { RoutineScheduler::ResumeFramePass(); });
    Guarded("a late hook", [] { OnLateUpdate().Invoke(); });
    Guarded("the end-of-frame routines", [] { RoutineScheduler::ResumeEndOfFramePass(); });
    Guarded("a frame-end hook", [] { OnFrameEnd().Invoke(); });
    Input::EndFrame();
    scene.FlushDestroyed();
    SceneManager::ApplyPendingLoad();
}

void Engine::StepFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Step(dt);
}

bool Engine::StepUntil(const std::function<bool()>& done, int maxFrames, float dt) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Step(dt);
    }
    return done();
}

void Engine::StepSeconds(float seconds, float dt) {
    const double end = Time::unscaledTime + seconds - 1e-6;
    while (Time::unscaledTime < end) Step(dt);
}

namespace {
template <class F>
void ForEachLive(F&& f) {
    Scene& scene = Scene::Current();
    std::vector<Component*> snapshot;
    for (Component* c : scene.FindObjectsOfType<Component>(false)) snapshot.push_back(c);
    for (Component* c : snapshot)
        if (c->IsActiveAndEnabled()) f(*c);
}
}  // namespace

void Engine::SendApplicationPause(bool paused) {
    ForEachLive([&](Component& c) { c.OnApplicationPause(paused); });
}
void Engine::SendApplicationFocus(bool focused) {
    ForEachLive([&](Component& c) { c.OnApplicationFocus(focused); });
}
void Engine::SendApplicationQuit() {
    ForEachLive([](Component& c) { c.OnApplicationQuit(); });
}

void Engine::Shutdown() {
    Scene::Current().DestroyAll();
    RoutineScheduler::StopEverything();
    Input::Reset();
    Time::Reset();
    fixedAccumulator = 0;
}

}  // namespace Tessary
