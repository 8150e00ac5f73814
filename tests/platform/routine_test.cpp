/*
 * Checks how coroutines started on a component are suspended, resumed and stopped as frames go by.
 * StartRoutine runs the body up to its first wait, and each engine step then resumes the routines
 * whose wait is over. The tests note the frame number at every resumption and compare it with a
 * count worked out by hand. Others switch off or destroy the owning object, or throw, and check
 * that the routine ends there. Whatever a routine points to must live as long as it can still be
 * resumed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/engine/component.h"
#include "platform/base/log.h"
#include "platform/engine/ref.h"
#include "platform/engine/time.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

struct Recorder : Component {
    // Frame numbers noted by the routines, in some tests multiplied by 10 with a step digit added.
    std::vector<long> frames;
    bool finished = false;
    bool ready = false;
};

// The parameters are copied into the coroutine's frame, but the pointer is not a share in the
// component, so the body may be resumed only while the component exists.
Routine WaitThenMark(Recorder* r, float seconds) {
    co_await WaitSeconds(seconds);
    r->frames.push_back(Time::frameCount);
    r->finished = true;
}

class RoutineTest : public EngineTest {};

TEST_F(RoutineTest, WaitSecondsFollowsScaledTime) {
    struct Case { float timeScale; float seconds; long frame; };
    // At 1/60 s a frame: 0.5 s of game time is 30 frames, 60 at half speed.
    for (const Case c : {Case{1.0f, 0.5f, 31}, Case{0.5f, 0.5f, 61}, Case{2.0f, 0.5f, 16}}) {
        // Starts each case from frame 0 again, since the expected numbers count from there. The
        // time scale is set after it. At double speed a frame is worth 1/30 s, so 0.5 s takes 15
        // frames and, from frame 1, ends in frame 16.
        Engine::Shutdown();
        Time::timeScale = c.timeScale;
        auto& r = Object::Create("r").AddComponent<Recorder>();
        Engine::Step(Engine::kHeadlessStep);  // started in frame 1
        r.StartRoutine(WaitThenMark(&r, c.seconds));
        // Far more than the longest wait, so the size check also shows that the routine did not
        // run twice.
        Engine::StepFrames(200);
        ASSERT_EQ(r.frames.size(), 1u) << "scale " << c.timeScale;
        EXPECT_EQ(r.frames[0], c.frame) << "scale " << c.timeScale;
    }
}

TEST_F(RoutineTest, ZeroTimeScaleHoldsGameTimeButNotRealtime) {
    auto& r = Object::Create("r").AddComponent<Recorder>();
    Time::timeScale = 0;
    r.StartRoutine(WaitThenMark(&r, 0.1f));
    bool realtimeDone = false;
    // The pointer is passed as a parameter, not captured. The closure is a temporary that dies
    // after this statement, so a capture would dangle at the first resumption, whereas parameters
    // live in the coroutine's frame.
    r.StartRoutine([](bool* done) -> Routine {
        co_await WaitSecondsRealtime(0.1f);
        *done = true;
    }(&realtimeDone));
    // Thirty frames of 1/60 s make 0.5 s, well past the 0.1 s that both routines wait for.
    Engine::StepFrames(30);
    EXPECT_FALSE(r.finished);
    EXPECT_TRUE(realtimeDone);
}

TEST_F(RoutineTest, FrameWaitsAndNestedRoutinesRunInOrder) {
    auto& r = Object::Create("r").AddComponent<Recorder>();
    auto inner = [](Recorder* rec) -> Routine {
        rec->frames.push_back(Time::frameCount * 10 + 1);
        co_await NextFrame();
        rec->frames.push_back(Time::frameCount * 10 + 2);
    };
    // Kept in a named local, so the closure and the inner routine it captures still exist while
    // the coroutine is suspended.
    auto outer = [inner](Recorder* rec) -> Routine {
        rec->frames.push_back(Time::frameCount * 10);
        co_await inner(rec);
        rec->frames.push_back(Time::frameCount * 10 + 3);
        co_await WaitUntil([rec] { return rec->ready; });
        rec->frames.push_back(Time::frameCount * 10 + 4);
    };
    r.StartRoutine(outer(&r));  // frame 0: runs up to the first wait at once
    Engine::StepFrames(3);
    r.ready = true;
    Engine::Step(Engine::kHeadlessStep);
    // Each entry is frame times 10 plus step. 0 and 1 are both from frame 0, as the inner routine
    // starts at once. 12 and 13 show the outer one continuing in the same frame the inner one
    // ends. 44 is frame 4, the first step after ready was set.
    EXPECT_EQ(r.frames, (std::vector<long>{0, 1, 12, 13, 44}));
}

TEST_F(RoutineTest, EndOfFrameResumesInTheSameFrame) {
    auto& r = Object::Create("r").AddComponent<Recorder>();
    Engine::Step(Engine::kHeadlessStep);
    r.StartRoutine([](Recorder* rec) -> Routine {
        co_await EndOfFrame();
        rec->frames.push_back(Time::frameCount);
    }(&r));
    EXPECT_TRUE(r.frames.empty());
    Engine::Step(Engine::kHeadlessStep);
    // The routine was started after frame 1 had ended, so the next end of a frame belongs to frame
    // 2.
    EXPECT_EQ(r.frames, (std::vector<long>{2}));
}

TEST_F(RoutineTest, DeactivatingTheObjectStopsItsRoutinesForGood) {
    auto& parent = Object::Create("parent");
    auto& r = parent.CreateChild("child").AddComponent<Recorder>();
    auto handle = r.StartRoutine(WaitThenMark(&r, 0.1f));
    EXPECT_TRUE(handle.IsRunning());
    // Switching off the parent is enough: the child becomes inactive with it and its routine stops
    // at once, without a step.
    parent.SetActive(false);
    EXPECT_FALSE(handle.IsRunning());
    parent.SetActive(true);
    // Long enough for the 0.1 s wait to have ended if reactivation had revived the routine.
    Engine::StepFrames(30);
    EXPECT_FALSE(r.finished);
}

TEST_F(RoutineTest, DestroyedObjectNeverResumesItsRoutine) {
    // The routine's frame holds a pointer into the component: resuming after the free would be
    // a use-after-free that the sanitizer build reports.
    auto& obj = Object::Create("doomed");
    auto& r = obj.AddComponent<Recorder>();
    bool resumed = false;
    r.StartRoutine([](Recorder* rec, bool* flag) -> Routine {
        co_await WaitSeconds(0.05f);
        *flag = true;
        rec->finished = true;
    }(&r, &resumed));
    obj.Destroy();
    // The 0.05 s wait is about 3 frames, but the object goes at the end of the first, so the
    // remaining frames would expose a late resumption.
    Engine::StepFrames(10);
    EXPECT_FALSE(resumed);
    // The scheduler must have dropped the routine altogether, not merely skipped it.
    EXPECT_EQ(RoutineScheduler::RunningCount(), 0u);
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectStopsAtItsNextWait) {
    auto& obj = Object::Create("self");
    auto& r = obj.AddComponent<Recorder>();
    int steps = 0;
    r.StartRoutine([](Object* o, int* s) -> Routine {
        ++*s;
        co_await NextFrame();
        ++*s;
        o->SetActive(false);
        ++*s;  // the current step runs to its end
        co_await NextFrame();
        ++*s;
    }(&obj, &steps));
    Engine::StepFrames(5);
    // One step when started and two in the next frame, the last of them after the object was
    // switched off. The fourth increment is not reached.
    EXPECT_EQ(steps, 3);
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectWarnsAndDoesNothing) {
    auto& obj = Object::Create("off");
    auto& r = obj.AddComponent<Recorder>();
    obj.SetActive(false);
    Log::Capture capture;
    auto handle = r.StartRoutine(WaitThenMark(&r, 0));
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "inactive object 'off'"));
}

TEST_F(RoutineTest, AnExceptionEndsTheRoutineWithAnError) {
    auto& r = Object::Create("r").AddComponent<Recorder>();
    Log::Capture capture;
    auto handle = r.StartRoutine([]() -> Routine {
        // Waiting first makes the exception arise inside a later engine step and not in
        // StartRoutine, so the step itself must contain it.
        co_await NextFrame();
        throw std::runtime_error("bad step");
    }());
    Engine::StepFrames(2);
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "bad step"));
}

}  // namespace
}  // namespace Tessary

namespace Tessary {
namespace {

TEST_F(RoutineTest, WaitUntilKeepsItsCapturesAliveAcrossFrames) {
    // Captures that own memory (a reference-counted handle, a string) must survive the wait.
    auto& r = Object::Create("r").AddComponent<Recorder>();
    auto flag = std::make_shared<bool>(false);
    r.StartRoutine([](Recorder* rec, std::shared_ptr<bool> f) -> Routine {
        Ref<Recorder> self(rec);
        std::string name = "a string long enough to live on the heap, not inline";
        // Named first: GCC 12 destroys a closure temporary inside co_await twice.
        auto ready = [self, f, name] { return *f && self && name.size() > 10; };
        co_await WaitUntil(ready);
        rec->finished = true;
    }(&r, flag));
    Engine::StepFrames(3);
    EXPECT_FALSE(r.finished);
    *flag = true;
    // The test and the routine share ownership of the flag, so the write above is what the waiting
    // condition reads in these frames.
    Engine::StepFrames(2);
    EXPECT_TRUE(r.finished);
}

}  // namespace
}  // namespace Tessary
