/*
 * Holds the running scene's root objects and component registry, carries out queued destruction,
 * and builds or swaps scenes. LoadScene only notes a name; ApplyPendingLoad passes it to
 * LoadSceneNow, which destroys the old roots and runs the builder. With PrepareStep, the new roots
 * are made early and held dormant, and LoadSceneNow finishes the remaining steps, clears the old
 * scene and wakes them. The one Scene object and the registry of builders last for the whole
 * process, so a load changes the scene's contents, not its address.
 */
#include "platform/engine/scene.h"

#include <algorithm>
#include <functional>

#include "platform/base/log.h"

namespace Tessary {
namespace {

// Marks a component that holds no slot in the registry.
constexpr size_t kNoSlot = static_cast<size_t>(-1);

// `preparing` is empty when no preparation is under way. Steps before `nextStep` have been run and
// moved from, so they cannot be run again.
struct SceneRegistry {
    std::map<std::string, SceneManager::Builder> builders;
    std::map<std::string, std::function<SceneManager::Steps()>> plans;
    std::string pending;
    // The scene being prepared and the steps of its build not yet made.
    std::string preparing;
    SceneManager::Steps steps;
    size_t nextStep = 0;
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
    Object& ref = *object;
    ref.parent_ = nullptr;
    ref.scene_ = this;
    // Being off in the hierarchy, whatever its own switch says, is what keeps a dormant root from
    // waking; WakeDormantRoots works the flag out anew.
    if (preparing_) {
        ref.dormant_ = true;
        ref.activeInHierarchy_ = false;
        dormantRoots_.push_back(&ref);
    }
    roots_.push_back(std::move(object));
    return ref;
}

// Passes ownership to the caller, or gives null if the object is not a root. The dormant list is
// purged too, as it holds plain pointers.
std::unique_ptr<Object> Scene::TakeRoot(Object& object) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& r) { return r.get() == &object; });
    if (it == roots_.end()) return nullptr;
    std::erase(dormantRoots_, &object);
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
        // For "a/b/c" the root must be named "a" and is searched for "b/c". If that fails, the
        // loop goes on, since another root may share the name.
        if (Object* found = r->Find(nameOrPath.substr(slash + 1))) return found;
    }
    return nullptr;
}

void Scene::Register(Component& c) {
    // The stored slot lets Unregister find the component without a search.
    c.registryIndex_ = components_.size();
    components_.push_back(&c);
    if (c.fixedUpdate_) {
        ++fixedUpdateCount_;
        // Remembers that this component was counted, so the total stays right even if fixedUpdate_
        // changes before Unregister.
        c.fixedCounted_ = true;
    }
}

void Scene::Unregister(Component& c) {
    if (c.registryIndex_ == kNoSlot || c.registryIndex_ >= components_.size()) return;
    if (components_[c.registryIndex_] != &c) return;
    // The slot is emptied rather than erased, so the other components' indices stay correct until
    // Compact. A second call for the same component returns early.
    components_[c.registryIndex_] = nullptr;
    c.registryIndex_ = kNoSlot;
    ++freeSlots_;
    if (c.fixedCounted_) {
        --fixedUpdateCount_;
        c.fixedCounted_ = false;
    }
}

// Closes the gaps in place and keeps creation order: slots A, null, C become A at 0 and C at 1.
// Indices shift, so it must not run while the registry is being iterated.
void Scene::Compact() {
    if (freeSlots_ == 0) return;
    size_t w = 0;
    for (size_t r = 0; r < components_.size(); ++r) {
        if (!components_[r]) continue;
        components_[r]->registryIndex_ = w;
        components_[w++] = components_[r];
    }
    components_.resize(w);
    freeSlots_ = 0;
}

void Scene::FlushDestroyed() {
    // OnDestroy may destroy more; keep going until nothing is queued.
    while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
        // The queue is moved out first because the callbacks below may queue more, which the outer
        // loop picks up in its next round.
        auto comps = std::move(pendingComponents_);
        pendingComponents_.clear();
        for (Component* c : comps) {
            Object& owner = c->GetObject();
            if (c->enabledCalled_) {
                // Cleared before the callback so that OnDisable is not called twice. A component
                // that never woke gets no OnDestroy.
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
        for (Object* o : objects) {
            bool covered = false;
            // If a parent and its child are both queued, the child is covered by the parent and
            // only the parent becomes a top; freeing both separately would free the child twice.
            for (Object* p = o->parent_; p && !covered; p = p->parent_)
                covered = std::find(objects.begin(), objects.end(), p) != objects.end();
            if (!covered && std::find(tops.begin(), tops.end(), o) == tops.end()) tops.push_back(o);
        }
        // DestroyNow runs for each top before any is freed, so the doomed objects still exist
        // while it works.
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

// With keepPersistent, both roots kept across loads and dormant ones are spared. Roots leave
// roots_ in the flush, after this loop has finished iterating.
void Scene::DestroyRoots(bool keepPersistent) {
    for (auto& r : roots_)
        if (!(keepPersistent && (r->keepOnLoad_ || r->dormant_))) r->Destroy();
    FlushDestroyed();
}

// Once the flag is off, DestroyRoots(true) no longer spares these roots, so a load that drops a
// preparation must call this first.
void Scene::ForgetDormantRoots() {
    for (Object* root : dormantRoots_) root->dormant_ = false;
    dormantRoots_.clear();
    wakeOrder_.clear();
}

void Scene::NoteWouldWake(Object& o) {
    // An object that is off hides its whole subtree, so nothing below it is noted.
    if (!o.activeSelf_ || o.destroyPending_) return;
    for (auto& c : o.components_)
        if (!c->awoken_ && !c->destroyed_) wakeOrder_.push_back(c.get());
    for (auto& child : o.children_) NoteWouldWake(*child);
}

void Scene::WakeDormantRoots() {
    // Both lists are moved out so that callbacks which add to them do not disturb the loops below.
    std::vector<Object*> roots = std::move(dormantRoots_);
    dormantRoots_.clear();
    std::vector<Component*> order = std::move(wakeOrder_);
    wakeOrder_.clear();
    for (Object* r : roots) r->dormant_ = false;
    // First every flag, so each Awake sees the hierarchy as it will stand; then the components
    // in the order the build would have woken them, each switched on as it wakes when its object
    // is on; then whatever is on and not yet woken or switched on, in hierarchy order.
    const std::function<void(Object&, bool)> settle = [&](Object& o, bool parentActive) {
        o.activeInHierarchy_ = parentActive && o.activeSelf_ && !o.destroyPending_;
        for (auto& child : o.children_) settle(*child, o.activeInHierarchy_);
    };
    for (Object* r : roots) settle(*r, true);
    for (Component* c : order) {
        // A component noted twice is skipped the second time because it has already woken.
        if (c->destroyed_ || c->awoken_) continue;
        c->BeforeAwake();
        // Set before the call, so that anything Awake triggers does not wake it again.
        c->awoken_ = true;
        c->Awake();
        Object& owner = c->GetObject();
        // Checked after Awake, which may have disabled or destroyed the component or switched its
        // object off.
        if (c->enabled_ && !c->destroyed_ && owner.activeInHierarchy_ && !c->enabledCalled_) {
            c->enabledCalled_ = true;
            c->OnEnable();
        }
    }
    const std::function<void(Object&)> wake = [&](Object& o) {
        if (!o.activeInHierarchy_) return;
        // Components and children are walked through copies because the callbacks can change both
        // lists.
        std::vector<Component*> comps;
        for (auto& c : o.components_) comps.push_back(c.get());
        for (Component* c : comps) {
            if (c->destroyed_ || !o.activeInHierarchy_) continue;
            if (!c->awoken_) {
                c->BeforeAwake();
                c->awoken_ = true;
                c->Awake();
            }
            if (c->enabled_ && !c->destroyed_ && o.activeInHierarchy_ && !c->enabledCalled_) {
                c->enabledCalled_ = true;
                c->OnEnable();
            }
        }
        std::vector<Object*> kids;
        for (auto& k : o.children_) kids.push_back(k.get());
        // A child that a callback moved to another parent is left out here.
        for (Object* k : kids)
            if (k->parent_ == &o) wake(*k);
    };
    for (Object* r : roots) wake(*r);
}

void Scene::DestroyAll() {
    // A preparation under way goes too.
    Registry().preparing.clear();
    Registry().steps.clear();
    ForgetDormantRoots();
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
    // Only the latest request is kept: a second call before the load takes effect replaces the
    // first.
    Registry().pending = name;
    return true;
}

void SceneManager::RegisterInSteps(const std::string& name, std::function<Steps()> plan) {
    Registry().plans[name] = plan;
    // Registering a plain builder as well lets the scene load without preparation, with a fresh
    // list of steps each time.
    Registry().builders[name] = [plan](Scene&) {
        for (auto& step : plan()) step();
    };
}

bool SceneManager::PrepareStep(const std::string& name) {
    SceneRegistry& r = Registry();
    if (r.preparing != name) {
        auto it = r.plans.find(name);
        // One preparation at a time: asking for another scene while one is under way returns false
        // and changes nothing.
        if (it == r.plans.end() || !r.preparing.empty()) return false;
        r.preparing = name;
        r.steps = it->second();
        r.nextStep = 0;
    }
    if (r.nextStep >= r.steps.size()) return false;
    Scene& scene = Scene::Current();
    // Set only around the step, so roots the running scene makes between steps are not held
    // dormant.
    scene.preparing_ = true;
    auto step = std::move(r.steps[r.nextStep++]);
    step();
    scene.preparing_ = false;
    // The call that runs the last step already returns false: three steps give true, true, false.
    return r.nextStep < r.steps.size();
}

bool SceneManager::IsPrepared(const std::string& name) {
    const SceneRegistry& r = Registry();
    return r.preparing == name && r.nextStep >= r.steps.size();
}

bool SceneManager::LoadSceneNow(const std::string& name) {
    SceneRegistry& r = Registry();
    auto it = r.builders.find(name);
    if (it == r.builders.end()) {
        Log::Error("[SceneManager] Unknown scene: {}", name);
        return false;
    }
    Scene& scene = Scene::Current();
    if (r.preparing == name) {
        // What was not prepared yet is made now, held like the rest; then the old scene goes
        // and the prepared one wakes.
        while (PrepareStep(name)) {
        }
        r.preparing.clear();
        r.steps.clear();
        // The old scene goes before the new one wakes, so an Awake in the new scene does not find
        // the old roots, except kept ones.
        scene.DestroyRoots(true);
        scene.name_ = name;
        scene.WakeDormantRoots();
        return true;
    }
    // Another scene loads: a preparation under way is dropped with the rest.
    r.preparing.clear();
    r.steps.clear();
    scene.ForgetDormantRoots();
    scene.DestroyRoots(true);
    scene.name_ = name;
    auto builder = it->second;  // the builder may register scenes
    builder(scene);
    return true;
}

void SceneManager::ApplyPendingLoad() {
    if (Registry().pending.empty()) return;
    // Emptied before loading, so a LoadScene called by the builder is kept for the next time this
    // runs.
    const std::string name = std::exchange(Registry().pending, {});
    LoadSceneNow(name);
}

}  // namespace Tessary
