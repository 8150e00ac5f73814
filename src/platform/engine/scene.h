#pragma once
// The scene: its root objects, the registry of live components (in creation order, the order
// they update in), deferred destruction and scene loading.
//
//   SceneManager::Register("game", builder);  SceneManager::LoadScene("game");
// A load takes effect at the end of the frame: every object not kept with DontDestroyOnLoad is
// destroyed, then the builder makes the new scene.
//
// A scene registered in steps can also be prepared ahead of its load, a step a frame
// (PrepareStep), while another scene still runs: its roots are held dormant, so nothing of it
// wakes, starts, updates or draws. The load then wakes it in the order the build would have
// woken it (Awake of each component, as it was made or switched on), switches on what the build
// left on (OnEnable), and runs any steps not yet made first.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace Tessary {

class Scene {
public:
    static Scene& Current();
    Scene() = default;
    ~Scene() { roots_.clear(); }  // objects unregister from the registry, which must still exist
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<Object>>& roots() const { return roots_; }

    // Every live component of a type, in creation order; inactive ones only when asked.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (Component* c : components_)
            if (c && !c->IsDestroyed() && (includeInactive || c->GetObject().activeInHierarchy()))
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (c && !c->IsDestroyed() && (includeInactive || c->GetObject().activeInHierarchy()))
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
    // A root (or, with a path "a/b", a descendant of a root) by name.
    Object* Find(std::string_view nameOrPath) const;

    size_t ComponentCount() const { return components_.size() - freeSlots_; }
    // Roots of a scene being prepared, in the order they were made; renderers may warm their
    // caches from them.
    const std::vector<Object*>& dormantRoots() const { return dormantRoots_; }
    // Destroys every object now, kept ones too (shutdown and tests).
    void DestroyAll();

private:
    friend class Object;
    friend class Engine;
    friend class SceneManager;

    Object& AddRoot(std::unique_ptr<Object> object);
    std::unique_ptr<Object> TakeRoot(Object& object);
    void Register(Component& c);
    void Unregister(Component& c);
    void QueueDestroy(Object& o) { pendingObjects_.push_back(&o); }
    void QueueDestroy(Component& c) { pendingComponents_.push_back(&c); }
    void FlushDestroyed();
    void Compact();
    void DestroyRoots(bool keepPersistent);
    // What would have woken now but for a dormant root: the components of `o`'s subtree that
    // are switched on, or the one component just added.
    void NoteWouldWake(Object& o);
    void NoteWouldWake(Component& c) { wakeOrder_.push_back(&c); }
    // Wakes a prepared scene: see the file comment.
    void WakeDormantRoots();
    // Dormant roots become plain roots (a scene load that is not theirs destroys them).
    void ForgetDormantRoots();

    std::string name_;
    std::vector<std::unique_ptr<Object>> roots_;
    std::vector<Component*> components_;  // null slots are compacted at the end of the frame
    size_t freeSlots_ = 0;
    size_t fixedUpdateCount_ = 0;  // registered components that asked for FixedUpdate
    std::vector<Object*> pendingObjects_;
    std::vector<Component*> pendingComponents_;
    bool preparing_ = false;  // roots made now are held dormant
    std::vector<Object*> dormantRoots_;
    std::vector<Component*> wakeOrder_;  // may hold a component twice, or one gone since
};

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;

    static void Register(const std::string& name, Builder builder);
    // A scene built by a list of steps, made afresh for each build; LoadScene runs them in one go.
    using Steps = std::vector<std::function<void()>>;
    static void RegisterInSteps(const std::string& name, std::function<Steps()> plan);
    // The next step of preparing `name` ahead of its load; false once none is left (or when it
    // is not a scene registered in steps).
    static bool PrepareStep(const std::string& name);
    static bool IsPrepared(const std::string& name);
    // Loads at the end of the current frame; returns false (with an error) for an unknown scene.
    static bool LoadScene(const std::string& name);
    // Loads at once; for start-up, before the first frame.
    static bool LoadSceneNow(const std::string& name);
    static const std::string& ActiveSceneName() { return Scene::Current().name(); }

private:
    friend class Engine;
    static void ApplyPendingLoad();
};

}  // namespace Tessary
