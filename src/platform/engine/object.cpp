#include "platform/engine/object.h"

#include <algorithm>

#include "platform/engine/component.h"
#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace Tessary {

Object& Object::Create(std::string name) { return Create(std::move(name), nullptr); }

Object& Object::Create(std::string name, Object* parent) {
    auto object = std::make_unique<Object>(std::move(name));
    if (!parent) return Scene::Current().AddRoot(std::move(object));
    Object& ref = *object;
    ref.parent_ = parent;
    ref.scene_ = parent->scene_;
    ref.activeInHierarchy_ = parent->activeInHierarchy_;
    ref.destroyPending_ = parent->destroyPending_;
    parent->children_.push_back(std::move(object));
    return ref;
}

Object::Object(std::string name) : name_(std::move(name)) {}

Object::~Object() {
    // Children first, then our components: a component may still look at its children.
    children_.clear();
    for (auto& c : components_)
        if (scene_) scene_->Unregister(*c);
    components_.clear();
}

void Object::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.object_ = this;
    c.createdFrame_ = Time::frameCount;
    components_.push_back(std::move(component));
    if (scene_) scene_->Register(c);
    if (destroyPending_) {
        c.destroyed_ = true;
        return;
    }
    if (!activeInHierarchy_) {
        // Under a scene being prepared: it wakes when the scene loads, in the order it would have now.
        if (scene_ && WouldBeActive()) scene_->NoteWouldWake(c);
        return;
    }
    c.BeforeAwake();
    c.awoken_ = true;
    c.Awake();
    if (c.enabled_ && !c.destroyed_ && activeInHierarchy_ && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        c.OnEnable();
    }
}

bool Object::IsComponentDestroyed(const Component& c) { return c.destroyed_; }

void Object::SetParent(Object* newParent) {
    if (newParent == parent_) return;
    for (Object* p = newParent; p; p = p->parent_) {
        if (p == this) {
            Log::Error("[Object] Cannot parent '{}' under its own descendant", name_);
            return;
        }
    }
    std::unique_ptr<Object> self;
    if (parent_) {
        auto& siblings = parent_->children_;
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
        self = std::move(*it);
        siblings.erase(it);
    } else {
        self = Scene::Current().TakeRoot(*this);
    }
    parent_ = newParent;
    if (newParent) {
        newParent->children_.push_back(std::move(self));
        RefreshActive(newParent->activeInHierarchy_);
    } else {
        Scene::Current().AddRoot(std::move(self));
        RefreshActive(true);
    }
}

int Object::SiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : Scene::Current().roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void Object::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : Scene::Current().roots_;
    const int current = SiblingIndex();
    if (current < 0) return;
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (index == current) return;
    auto self = std::move(list[current]);
    list.erase(list.begin() + current);
    list.insert(list.begin() + index, std::move(self));
}

bool Object::IsChildOf(const Object& ancestor) const {
    for (const Object* p = parent_; p; p = p->parent_)
        if (p == &ancestor) return true;
    return false;
}

Object* Object::Find(std::string_view nameOrPath) const {
    const auto slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        const auto head = nameOrPath.substr(0, slash);
        for (auto& c : children_)
            if (c->name_ == head)
                if (Object* found = c->Find(nameOrPath.substr(slash + 1))) return found;
        return nullptr;
    }
    for (auto& c : children_)
        if (c->name_ == nameOrPath) return c.get();
    for (auto& c : children_)
        if (Object* found = c->Find(nameOrPath)) return found;
    return nullptr;
}

void Object::SetActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
    if (value && !activeInHierarchy_ && scene_ && WouldBeActive()) scene_->NoteWouldWake(*this);
}

bool Object::WouldBeActive() const {
    for (const Object* o = this; o; o = o->parent_) {
        if (!o->activeSelf_ || o->destroyPending_) return false;
        if (!o->parent_) return o->dormant_;
    }
    return false;
}

void Object::RefreshActive(bool parentActive) {
    const bool now = parentActive && activeSelf_ && !destroyPending_ && !dormant_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // Callbacks may change the hierarchy; destruction is deferred, so these pointers stay valid.
    std::vector<Component*> comps;
    comps.reserve(components_.size());
    for (auto& c : components_) comps.push_back(c.get());
    for (Component* c : comps) {
        if (c->destroyed_) continue;
        if (now) {
            if (!activeInHierarchy_) break;
            if (!c->awoken_) {
                c->BeforeAwake();
                c->awoken_ = true;
                c->Awake();
            }
            if (c->enabled_ && !c->enabledCalled_ && activeInHierarchy_) {
                c->enabledCalled_ = true;
                c->OnEnable();
            }
        } else {
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
            c->StopAllRoutines();
        }
    }
    std::vector<Object*> kids;
    kids.reserve(children_.size());
    for (auto& k : children_) kids.push_back(k.get());
    for (Object* k : kids)
        if (k->parent_ == this) k->RefreshActive(activeInHierarchy_);
}

void Object::MarkDestroyed() {
    destroyPending_ = true;
    for (auto& c : components_) c->StopAllRoutines();
    for (auto& k : children_) k->MarkDestroyed();
}

void Object::Destroy() {
    if (destroyPending_) return;
    MarkDestroyed();
    Scene::Current().QueueDestroy(*this);
}

void Object::Destroy(Component& component) {
    if (component.destroyed_) return;
    component.destroyed_ = true;
    component.StopAllRoutines();
    Scene::Current().QueueDestroy(component);
}

void Object::DontDestroyOnLoad() {
    if (parent_) {
        Log::Warning("[Object] DontDestroyOnLoad only works for root objects ('{}')", name_);
        return;
    }
    keepOnLoad_ = true;
}

void Object::DestroyNow() {
    for (auto& k : children_) k->DestroyNow();
    for (auto& c : components_) {
        Component& comp = *c;
        if (comp.enabledCalled_) {
            comp.enabledCalled_ = false;
            comp.OnDisable();
        }
        const bool wasAwake = comp.awoken_;
        if (!comp.destroyed_ || wasAwake) {
            comp.destroyed_ = true;
            comp.StopAllRoutines();
            if (wasAwake) comp.OnDestroy();
        }
    }
    activeInHierarchy_ = false;
}

}  // namespace Tessary
