/*
 * Keeps the enable callbacks paired, ties routines to the component that started them, and finds
 * the type name for logs. Routines are registered with the scheduler under the component's
 * pointer, so they must be gone before it is freed.
 */
#include "platform/engine/component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/base/log.h"

namespace Tessary {

Component::~Component() {
    // A component freed with routines still registered must not leave them pointing at it.
    if (routineCount_ > 0) RoutineScheduler::StopAll(this);
}

Transform& Component::transform() const { return object_->transform(); }
const std::string& Component::name() const { return object_->name(); }

std::string Component::TypeName() const {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
    std::string full = status == 0 && demangled ? demangled.get() : typeid(*this).name();
    const auto angle = full.find('<');
    // Searching only before the first '<' keeps template arguments whole:
    // "Tessary::Pool<Tessary::Image>" becomes "Pool<Tessary::Image>".
    const auto colon = full.substr(0, angle).rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->activeInHierarchy() && !object_->IsDestroyed();
}

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (!object_ || destroyed_ || !object_->activeInHierarchy()) return;
    if (value && awoken_ && !enabledCalled_) {
        // Set before the callback, so an OnEnable that disables its own component still gets the
        // matching OnDisable.
        enabledCalled_ = true;
        OnEnable();
    } else if (!value && enabledCalled_) {
        enabledCalled_ = false;
        OnDisable();
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!object_ || !object_->activeInHierarchy() || object_->IsDestroyed() || destroyed_) {
        Log::Warning("[Routine] Cannot start a routine on inactive object '{}' ({})",
                     object_ ? object_->name() : std::string("?"), TypeName());
        // The routine is dropped without running, and the caller gets an empty handle.
        return {};
    }
    return RoutineScheduler::Start(this, std::move(routine));
}

void Component::StopAllRoutines() { RoutineScheduler::StopAll(this); }

}  // namespace Tessary
