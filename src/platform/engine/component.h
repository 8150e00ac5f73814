#pragma once
// A component: behaviour attached to an object. The engine calls, in order:
//   Awake        once, when the component first exists on an active object
//   OnEnable     each time it becomes active and enabled
//   Start        once, before its first Update
//   FixedUpdate  at the fixed step (Time::fixedDeltaTime of game time), for components that
//                asked for it with ReceiveFixedUpdate(); zero or more times a frame, before Update
//   Update       every frame while active and enabled
//   OnDisable    each time it stops being active and enabled
//   OnDestroy    once, when it (or its object) is destroyed at the end of a frame
//   OnApplicationPause(bool) / OnApplicationFocus(bool) / OnApplicationQuit()
// Routines started here stop when the object is deactivated or destroyed.

#include <string>

#include "platform/engine/routine.h"

namespace Tessary {

class Object;
class Transform;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    Object& GetObject() const { return *object_; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool IsActiveAndEnabled() const;
    bool IsDestroyed() const { return destroyed_; }
    // Expires when the component is freed (see Ref).
    std::shared_ptr<const void> LifeToken() const { return life_; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    RoutineHandle StartRoutine(Routine routine);
    void StopAllRoutines();

    // The concrete type's short name, for log lines.
    virtual std::string TypeName() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

protected:
    // Runs just before Awake; singleton bases register here so subclasses need not chain Awake.
    virtual void BeforeAwake() {}
    // Opts into FixedUpdate; call in the constructor (most components never need the fixed
    // step, and the engine skips its pass while none in the scene asked for it).
    void ReceiveFixedUpdate() { fixedUpdate_ = true; }

private:
    friend class Object;
    friend class Engine;
    friend class Scene;
    friend class RoutineScheduler;
    friend struct ComponentAccess;

    Object* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
    bool destroyed_ = false;
    bool fixedUpdate_ = false;
    bool fixedCounted_ = false;  // counted by the scene as wanting the fixed step
    long createdFrame_ = 0;
    size_t routineCount_ = 0;
    std::shared_ptr<const void> life_ = std::make_shared<char>(0);
    size_t registryIndex_ = static_cast<size_t>(-1);  // slot in the scene registry, -1 when none
};

}  // namespace Tessary

#include "platform/engine/object.h"

namespace Tessary {

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInParent() const {
    return object_->GetComponentInParent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return object_->GetComponentInChildren<T>(includeInactive);
}

}  // namespace Tessary
