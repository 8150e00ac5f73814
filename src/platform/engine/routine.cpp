/*
 * Runs coroutines step by step on behalf of components. Start wraps a routine in a RoutineState
 * and runs it to its first wait; each wait records in that state what it waits for and which
 * coroutine to resume, and the two passes later resume those that are due. Ending a routine only
 * sets a flag; Cleanup takes flagged states off the list and lets go of their frames. The list has
 * no lock, so these calls belong on one thread.
 */
#include "platform/engine/routine.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/engine/component.h"
#include "platform/base/log.h"
#include "platform/engine/time.h"

namespace Tessary {

// The scheduler's list holds these by shared_ptr and a RoutineHandle must lock its reference to
// reach one. The promises of a routine and its children point back here with plain pointers.
struct RoutineState {
    Routine::Handle root;
    std::coroutine_handle<> leaf;  // the innermost routine, the one to resume
    Component* owner = nullptr;
    Routine::WaitKind kind = Routine::WaitKind::None;
    double until = 0;
    long waitFrame = 0;
    std::function<bool()> condition;
    bool finished = false;
    // True while the coroutine is executing, when its frame must not be destroyed; Stop and
    // StopAll put off cleanup because of it.
    bool running = false;
    bool stopped = false;

    ~RoutineState() {
        if (root) root.destroy();
    }
};

namespace {

// Waits in scaled time may land a hair short after summing float steps.
constexpr double kTimeEpsilon = 1e-5;

std::vector<std::shared_ptr<RoutineState>>& Routines() {
    static std::vector<std::shared_ptr<RoutineState>> routines;
    return routines;
}

// Pass a shared_ptr of your own, not a reference into Routines(): the resumed step may start
// routines and reallocate that list. The old wait is cleared first because the step may record a
// new one.
void ResumeState(const std::shared_ptr<RoutineState>& state) {
    state->kind = Routine::WaitKind::None;
    state->condition = nullptr;
    state->running = true;
    state->leaf.resume();
    state->running = false;
}

}  // namespace

void RoutineScheduler::Cleanup() {
    auto& all = Routines();
    // Destroying a frame can run destructors that start or stop routines: take them out first.
    std::vector<std::shared_ptr<RoutineState>> dead;
    for (auto& s : all)
        if (s->finished || s->stopped) dead.push_back(s);
    if (dead.empty()) return;
    std::erase_if(all, [](auto& s) { return s->finished || s->stopped; });
    // The count drops here and not when a routine is stopped, so routineCount_ includes stopped
    // routines still awaiting cleanup.
    for (auto& s : dead)
        if (s->owner) s->owner->routineCount_--;
    dead.clear();
}

namespace {

bool Ready(const RoutineState& s) {
    switch (s.kind) {
        // Strictly greater, so a routine that waits during frame 10 is not due before frame 11.
        case Routine::WaitKind::Frame: return Time::frameCount > s.waitFrame;
        // With `until` at 0.3, a summed time of 0.299995 already counts as due.
        case Routine::WaitKind::Seconds: return Time::time + kTimeEpsilon >= s.until;
        case Routine::WaitKind::SecondsRealtime: return Time::unscaledTime + kTimeEpsilon >= s.until;
        case Routine::WaitKind::Condition: return !s.condition || s.condition();
        // EndOfFrame has a pass of its own, and None means no wait is recorded.
        case Routine::WaitKind::EndOfFrame:
        case Routine::WaitKind::None: return false;
    }
    return false;
}

}  // namespace

// Destroys the frame held so far before taking the other's; the self check keeps a routine from
// destroying the frame it is about to keep.
Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(o.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

// A finished child hands control straight to its parent within the same resume, so nesting costs
// no extra frame. A finished root returns to ResumeState and stays suspended here until its state
// is released.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    if (p.parent) {
        if (p.state) p.state->leaf = p.parent;
        return p.parent;
    }
    if (p.state) p.state->finished = true;
    return std::noop_coroutine();
}

// The exception is logged and goes no further, so resume() returns normally and ResumeState still
// clears `running`.
void Routine::promise_type::unhandled_exception() {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        Log::Error("[Routine] Routine stopped by an exception: {}", e.what());
    } catch (...) {
        Log::Error("[Routine] Routine stopped by an unknown exception");
    }
    // The whole chain ends: an outer routine must not carry on past a failed step.
    if (state) state->stopped = true;
}

Routine::WaitAwaiter Routine::promise_type::await_transform(WaitSeconds w) {
    // The deadline is fixed when the wait begins: at time 2.0, a wait of 0.5 is due at 2.5. Ready
    // must compare it with the same clock, which differs for the realtime wait.
    return WaitAwaiter{WaitKind::Seconds, Time::time + w.seconds, nullptr};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitSecondsRealtime w) {
    return WaitAwaiter{WaitKind::SecondsRealtime, Time::unscaledTime + w.seconds, nullptr};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
    return WaitAwaiter{WaitKind::Frame, 0, nullptr};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(EndOfFrame) {
    return WaitAwaiter{WaitKind::EndOfFrame, 0, nullptr};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitUntil w) {
    return WaitAwaiter{WaitKind::Condition, 0, std::move(w.predicate)};
}
Routine::WaitAwaiter Routine::promise_type::await_transform(WaitWhile w) {
    auto p = std::move(w.predicate);
    // Negated here so that Ready needs a single test for both kinds of condition.
    return WaitAwaiter{WaitKind::Condition, 0, [p] { return !p(); }};
}
Routine::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
    return ChildAwaiter{std::move(child)};
}

void Routine::WaitAwaiter::await_suspend(Handle h) {
    RoutineState* s = h.promise().state;
    // A coroutine without a scheduler state just suspends; no pass will resume it.
    if (!s) return;
    s->kind = kind;
    s->until = until;
    s->waitFrame = Time::frameCount;
    s->condition = std::move(condition);
    s->leaf = h;
}

std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) {
    auto ch = Handle::from_address(child.handle_.address());
    // The links must be set before the child runs, since its waits and its end read them. If A
    // awaits B and B awaits C, the leaf moves from A to B to C, and back to B when C ends.
    ch.promise().parent = parent;
    ch.promise().state = parent.promise().state;
    if (ch.promise().state) ch.promise().state->leaf = ch;
    return ch;
}

bool RoutineHandle::IsRunning() const {
    auto s = state_.lock();
    return s && !s->finished && !s->stopped;
}

void RoutineHandle::Stop() {
    if (auto s = state_.lock()) RoutineScheduler::Stop(s);
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
    if (!routine.Valid()) return {};
    auto state = std::make_shared<RoutineState>();
    state->root = routine.Release();
    state->root.promise().state = state.get();
    state->leaf = state->root;
    state->owner = owner;
    if (owner) owner->routineCount_++;
    // Listed before its first step, so that a StopAll called from within that step finds it.
    Routines().push_back(state);
    // Like a plain call, the routine runs at once up to its first wait.
    ResumeState(state);
    RoutineHandle handle{state};
    // A routine that ended without waiting leaves the list at once; its frame goes with the local
    // `state` on return.
    if (state->finished || state->stopped) Cleanup();
    return handle;
}

void RoutineScheduler::Stop(const std::shared_ptr<RoutineState>& state) {
    if (!state || state->finished || state->stopped) return;
    state->stopped = true;
    // A routine that stops itself finishes its current step; its frame goes at the next cleanup.
    if (!state->running) RoutineScheduler::Cleanup();
}

void RoutineScheduler::StopAll(Component* owner) {
    if (!owner || owner->routineCount_ == 0) return;
    bool any = false;
    for (auto& s : Routines()) {
        if (s->owner == owner && !s->finished && !s->stopped) {
            s->stopped = true;
            any = true;
        }
    }
    if (!any) return;
    // Looks at every routine, not only the owner's, because Cleanup works on the whole list.
    const bool anyRunning = std::any_of(Routines().begin(), Routines().end(),
                                        [](auto& s) { return s->running; });
    if (!anyRunning) Cleanup();
}

void RoutineScheduler::ResumeFramePass() {
    auto& all = Routines();
    // Routines started during this pass wait for the next one.
    const size_t count = all.size();
    // Gathered first and resumed afterwards, because a step can add to the list or remove from it.
    // The shared_ptr copies keep each state alive meanwhile.
    std::vector<std::shared_ptr<RoutineState>> ready;
    ready.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto& s = all[i];
        if (!s->finished && !s->stopped && Ready(*s)) ready.push_back(s);
    }
    // The flags are checked again since a routine resumed earlier in this loop may have stopped a
    // later one.
    for (auto& s : ready)
        if (!s->finished && !s->stopped) ResumeState(s);
    Cleanup();
}

void RoutineScheduler::ResumeEndOfFramePass() {
    std::vector<std::shared_ptr<RoutineState>> ready;
    for (auto& s : Routines())
        if (!s->finished && !s->stopped && s->kind == Routine::WaitKind::EndOfFrame) ready.push_back(s);
    // A routine that waits for the end of frame again during this loop is not in `ready`, so it
    // resumes in a later pass.
    for (auto& s : ready)
        if (!s->finished && !s->stopped) ResumeState(s);
    Cleanup();
}

size_t RoutineScheduler::RunningCount() {
    return std::count_if(Routines().begin(), Routines().end(),
                         [](auto& s) { return !s->finished && !s->stopped; });
}

// Unlike StopAll, this cleans up without looking at `running`, so call it from outside any
// routine's step.
void RoutineScheduler::StopEverything() {
    for (auto& s : Routines()) s->stopped = true;
    Cleanup();
}

}  // namespace Tessary
