#pragma once
// Routines: C++20 coroutines that wait on the frame clock.
//
//   Routine Blink() {
//       co_await WaitSeconds(0.5f);   // scaled game time
//       co_await NextFrame();
//       co_await EndOfFrame();
//       auto done = [&] { return ready; };
//       co_await WaitUntil(done);     // name the predicate: GCC 12 destroys a closure
//                                     // temporary inside co_await twice when it owns memory
//       co_await OtherRoutine();      // runs it to its end, then carries on
//   }
//   component.StartRoutine(Blink());
//
// A routine belongs to the component that started it and stops (its frame is destroyed, it never
// resumes) when that component's object is deactivated or destroyed. Anything with a
// `bool IsDone() const` can be awaited too (web requests are).

#include "platform/std_coroutine.h"
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Tessary {

class Component;
struct RoutineState;

struct WaitSeconds {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
};
struct WaitSecondsRealtime {
    float seconds;
    explicit WaitSecondsRealtime(float s) : seconds(s) {}
};
struct NextFrame {};
struct EndOfFrame {};
struct WaitUntil {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
};
struct WaitWhile {
    std::function<bool()> predicate;
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
};

template <class T>
concept Pollable = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool Valid() const { return static_cast<bool>(handle_); }
    Handle Release() { return std::exchange(handle_, {}); }

    enum class WaitKind { None, Frame, EndOfFrame, Seconds, SecondsRealtime, Condition };
    struct ChildAwaiter;
    struct WaitAwaiter;

    struct promise_type {
        RoutineState* state = nullptr;  // the root's state, shared by nested routines
        std::coroutine_handle<> parent;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        WaitAwaiter await_transform(WaitSeconds w);
        WaitAwaiter await_transform(WaitSecondsRealtime w);
        WaitAwaiter await_transform(NextFrame);
        WaitAwaiter await_transform(EndOfFrame);
        WaitAwaiter await_transform(WaitUntil w);
        WaitAwaiter await_transform(WaitWhile w);
        ChildAwaiter await_transform(Routine&& child);
        template <Pollable T>
        WaitAwaiter await_transform(T& pollable);
    };

private:
    Handle handle_;
};

struct Routine::WaitAwaiter {
    WaitKind kind;
    double until = 0;
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle h);
    void await_resume() const noexcept {}
};

struct Routine::ChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child.Valid(); }
    std::coroutine_handle<> await_suspend(Handle parent);
    void await_resume() const noexcept {}
};


template <Pollable T>
Routine::WaitAwaiter Routine::promise_type::await_transform(T& pollable) {
    const T* p = &pollable;
    return WaitAwaiter{WaitKind::Condition, 0, [p] { return p->IsDone(); }};
}

// A weak reference to a started routine.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
    bool IsRunning() const;
    void Stop();

private:
    std::weak_ptr<RoutineState> state_;
};

// Runs every started routine; the engine calls the passes in frame order.
class RoutineScheduler {
public:
    static RoutineHandle Start(Component* owner, Routine routine);
    static void StopAll(Component* owner);
    static void Stop(const std::shared_ptr<RoutineState>& state);
    static void ResumeFramePass();  // time, frame and condition waits
    static void ResumeEndOfFramePass();
    static size_t RunningCount();
    static void StopEverything();  // scene teardown

private:
    static void Cleanup();
};

}  // namespace Tessary
