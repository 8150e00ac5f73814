/*
 * Owns the root objects of the current scene, tracks components in a slot table and switches
 * between scenes built by registered functions. Destruction is queued and carried out by
 * FlushDestroyed, which runs the closing callbacks, frees the memory and then closes the gaps left
 * in the table. Loading by LoadScene only notes a name; ApplyPendingLoad later clears the
 * non-persistent roots and runs the builder.
 */
#include "platform/scene.h"

#include <algorithm>

#include "platform/log.h"

namespace Tessary {
namespace {

constexpr size_t kNoSlot = static_cast<size_t>(-1);

struct SceneRegistry {
    std::map<std::string, SceneManager::Builder> builders;
    std::string pending;
};

SceneRegistry& Registry() {
    static SceneRegistry registry;
    return registry;
}

}  // namespace

Scene& Scene::Current() {
    static Scene scene;
    return scene;
}

Object& Scene::AddRoot(std::unique_ptr<Object> object) {
    // Taken before the move below empties the pointer; the object must not be null.
    Object& ref = *object;
    ref.parent_ = nullptr;
    ref.scene_ = this;
    roots_.push_back(std::move(object));
    return ref;
}

std::unique_ptr<Object> Scene::TakeRoot(Object& object) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& r) { return r.get() == &object; });
    if (it == roots_.end()) return nullptr;
    auto owned = std::move(*it);
    roots_.erase(it);
    return owned;
}

Object* Scene::Find(std::string_view nameOrPath) const {
    const auto slash = nameOrPath.find('/');
    const auto head = nameOrPath.substr(0, slash);
    for (auto& r : roots_) {
        if (r->name() != head) continue;
        if (slash == std::string_view::npos) return r.get();
        // For "Menu/Play/Icon" the root "Menu" is asked for "Play/Icon". If it has no such child,
        // the search goes on, since a later root may share the name.
        if (Object* found = r->Find(nameOrPath.substr(slash + 1))) return found;
    }
    return nullptr;
}

void Scene::Register(Component& c) {
    c.registryIndex_ = components_.size();
    components_.push_back(&c);
    if (c.fixedUpdate_) {
        ++fixedUpdateCount_;
        // Remembers that this component was counted, so Unregister takes off exactly what was
        // added even if fixedUpdate_ has changed since.
        c.fixedCounted_ = true;
    }
}

void Scene::Unregister(Component& c) {
    if (c.registryIndex_ == kNoSlot || c.registryIndex_ >= components_.size()) return;
    if (components_[c.registryIndex_] != &c) return;
    // The slot is emptied, not erased, so the indices stored in other components stay right until
    // Compact renumbers them.
    components_[c.registryIndex_] = nullptr;
    c.registryIndex_ = kNoSlot;
    ++freeSlots_;
    if (c.fixedCounted_) {
        --fixedUpdateCount_;
        c.fixedCounted_ = false;
    }
}

void Scene::Compact() {
    if (freeSlots_ == 0) return;
    size_t w = 0;
    for (size_t r = 0; r < components_.size(); ++r) {
        if (!components_[r]) continue;
        components_[r]->registryIndex_ = w;
        // The write position never passes the read position, so nothing unread is overwritten: A,
        // null, B becomes A, B, and B's index goes from 2 to 1.
        components_[w++] = components_[r];
    }
    components_.resize(w);
    freeSlots_ = 0;
}

void Scene::FlushDestroyed() {
    // OnDestroy may destroy more; keep going until nothing is queued.
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        // Works on a moved-out batch, because callbacks may add to the queue during the loop;
        // additions wait for the next round.
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (Component* c : comps) {
            Object& owner = c->GetObject();
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
            if (c->awoken_) c->OnDestroy();
            // Must come before the erase below, which frees the component.
            Unregister(*c);
            auto& list = owner.components_;
            std::erase_if(list, [&](auto& p) { return p.get() == c; });
        }

        auto objects = std::move(pendingObjects_);
        pendingObjects_.clear();
        // Only the top of each destroyed subtree is freed; its descendants go with it.
        std::vector<Object*> tops;
        // If a parent and its child are both queued, only the parent is kept, as freeing the child
        // separately would touch it twice. An object queued twice is kept once.
        for (Object* o : objects) {
            bool covered = false;
            for (Object* p = o->parent_; p && !covered; p = p->parent_)
                covered = std::find(objects.begin(), objects.end(), p) != objects.end();
            if (!covered && std::find(tops.begin(), tops.end(), o) == tops.end()) tops.push_back(o);
        }
        // Runs for the whole batch before any of it is freed.
        for (Object* o : tops) o->DestroyNow();
        for (Object* o : tops) {
            if (o->parent_) {
                auto& siblings = o->parent_->children_;
                std::erase_if(siblings, [&](auto& p) { return p.get() == o; });
            } else {
                TakeRoot(*o).reset();
            }
        }
    }
    Compact();
}

void Scene::DestroyRoots(bool keepPersistent) {
    for (auto& r : roots_)
        if (!(keepPersistent && r->keepOnLoad_)) r->Destroy();
    FlushDestroyed();
}

void Scene::DestroyAll() {
    DestroyRoots(false);
    pendingObjects_.clear();
    pendingComponents_.clear();
}

void SceneManager::Register(const std::string& name, Builder builder) {
    Registry().builders[name] = std::move(builder);
}

bool SceneManager::LoadScene(const std::string& name) {
    if (!Registry().builders.count(name)) {
        Log::Error("[SceneManager] Unknown scene: {}", name);
        return false;
    }
    Registry().pending = name;
    return true;
}

bool SceneManager::LoadSceneNow(const std::string& name) {
    auto it = Registry().builders.find(name);
    if (it == Registry().builders.end()) {
        Log::Error("[SceneManager] Unknown scene: {}", name);
        return false;
    }
    Scene& scene = Scene::Current();
    scene.DestroyRoots(true);
    scene.name_ = name;
    // Copied because registering this same name again would replace the stored function while it
    // runs.
    auto builder = it->second;  // the builder may register scenes
    builder(scene);
    return true;
}

void SceneManager::ApplyPendingLoad() {
    if (Registry().pending.empty()) return;
    // Emptied before loading, so a LoadScene call made by the builder stays queued for the next
    // ApplyPendingLoad.
    const std::string name = std::exchange(Registry().pending, {});
    LoadSceneNow(name);
}

}  // namespace Tessary
