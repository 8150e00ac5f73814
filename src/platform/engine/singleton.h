#pragma once
// Scene singletons, generic over the concrete component class.
//
//   SingletonComponent<T>   registers itself when created; the first one stays, a second one
//                           only warns. Instance() searches the scene when none is registered.
//   Singleton<T>            created on demand: Instance() finds the one in the scene or makes a
//                           kept object "(singleton) T" for it. Guarded by a lock.

#include <mutex>
#include <string>

#include "platform/engine/component.h"
#include "platform/base/log.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene.h"
#include "platform/base/type_name.h"

namespace Tessary {

template <class T>
class SingletonComponent : public Component {
public:
    static T* Instance() {
        if (T* t = Registered()) return t;
        if (T* found = Scene::Current().FindObjectOfType<T>()) {
            instance_ = found;
            return found;
        }
        Log::Warning("[SingletonComponent] Returning null instance for component of type {}.", ::Tessary::TypeName<T>());
        return nullptr;
    }
    static bool Exists() { return Registered() != nullptr; }
    // The registered instance, else one in the scene (inactive objects too); null without a warning.
    static T* InstanceOrNull() {
        if (T* t = Registered()) return t;
        return Scene::Current().FindObjectOfType<T>(true);
    }

protected:
    void BeforeAwake() override { SetInstance(); }

    void SetInstance() {
        T* self = static_cast<T*>(this);
        T* current = Registered();
        if (current && current != self) {
            Log::Warning("[SingletonComponent] Instance already set for type " + ::Tessary::TypeName<T>());
            return;
        }
        instance_ = self;
    }

private:
    // A destroyed instance counts as none; the reference itself expires when it is freed.
    static T* Registered() {
        T* t = instance_.get();
        return t && !t->IsDestroyed() ? t : nullptr;
    }
    static inline Ref<T> instance_;
};

template <class T>
class Singleton : public Component {
public:
    static T* Instance() {
        std::lock_guard lock(mutex_);
        if (T* t = instance_.get(); t && !t->IsDestroyed()) return t;
        auto all = Scene::Current().FindObjectsOfType<T>(true);
        if (all.size() > 1) {
            Log::Error("[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
                       "Reopening the scene might fix it.");
            instance_ = all.front();
            return all.front();
        }
        if (all.empty()) {
            Object& holder = Object::Create("(singleton) " + ::Tessary::TypeName<T>());
            T& created = holder.AddComponent<T>();
            holder.DontDestroyOnLoad();
            instance_ = &created;
            Log::Info("[Singleton] An instance of " + ::Tessary::TypeName<T>() + " is needed in the scene, so '" + holder.name() +
                      "' was created and is kept across scene loads.");
            return &created;
        }
        instance_ = all.front();
        Log::Info("[Singleton] Using instance already created: " + all.front()->GetObject().name());
        return all.front();
    }

private:
    static inline std::mutex mutex_;
    static inline Ref<T> instance_;
};

}  // namespace Tessary
