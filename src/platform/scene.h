#pragma once
// The scene: its root objects, the registry of live components (in creation order, the order
// they update in), deferred destruction and scene loading.
//
//   SceneManager::Register("game", builder);  SceneManager::LoadScene("game");
// A load takes effect at the end of the frame: every object not kept with DontDestroyOnLoad is
// destroyed, then the builder makes the new scene.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/object.h"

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

    std::string name_;
    std::vector<std::unique_ptr<Object>> roots_;
    std::vector<Component*> components_;  // null slots are compacted at the end of the frame
    size_t freeSlots_ = 0;
    size_t fixedUpdateCount_ = 0;  // registered components that asked for FixedUpdate
    std::vector<Object*> pendingObjects_;
    std::vector<Component*> pendingComponents_;
};

class SceneManager {
public:
    using Builder = std::function<void(Scene&)>;

    static void Register(const std::string& name, Builder builder);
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
