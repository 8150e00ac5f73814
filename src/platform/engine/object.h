#pragma once
// A scene object: a name, an active flag, a place in the hierarchy, a transform and the
// components it owns. Children are owned by their parent, root objects by the scene.
// Destroy() is deferred to the end of the frame; the object stops updating at once.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/transform.h"

namespace Tessary {

class Component;
class Scene;

class Object {
public:
    // A new root object of the current scene.
    static Object& Create(std::string name);
    // A new child of `parent` (or a root when parent is null).
    static Object& Create(std::string name, Object* parent);

    explicit Object(std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    Object* parent() const { return parent_; }
    size_t childCount() const { return children_.size(); }
    Object& GetChild(size_t index) const { return *children_.at(index); }
    const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
    Object& CreateChild(std::string name) { return Create(std::move(name), this); }
    // Moves this object under another parent (null: to the root), keeping its components.
    void SetParent(Object* newParent);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    bool IsChildOf(const Object& ancestor) const;

    // The first descendant (depth first, self excluded) with that name, or a path "a/b/c".
    Object* Find(std::string_view nameOrPath) const;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsComponentDestroyed(*c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !IsComponentDestroyed(*c)) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Object* o = this; o; o = o->parent_)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& child : children_)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto* t : GetComponents<T>()) out.push_back(t);
        for (auto& child : children_) child->GetComponentsInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    void Destroy();
    static void Destroy(Component& component);
    bool IsDestroyed() const { return destroyPending_; }

    // Survives scene loads (kept as a root of the next scene).
    void DontDestroyOnLoad();
    bool IsDontDestroyOnLoad() const { return keepOnLoad_; }

    // Expires when the object is freed (see Ref).
    std::shared_ptr<const void> LifeToken() const { return life_; }

private:
    friend class Scene;
    friend class Engine;

    void Attach(std::unique_ptr<Component> component);
    static bool IsComponentDestroyed(const Component& c);
    void RefreshActive(bool parentActive);
    // True when this object would be active but for a dormant root above it (or itself).
    bool WouldBeActive() const;
    void MarkDestroyed();
    void DestroyNow();  // end of frame: callbacks, then the owner frees it

    std::string name_;
    Transform transform_{*this};
    Object* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyPending_ = false;
    bool keepOnLoad_ = false;
    bool dormant_ = false;  // a root of a scene being prepared: inactive, whatever activeSelf says
    std::shared_ptr<const void> life_ = std::make_shared<char>(0);
};

}  // namespace Tessary
