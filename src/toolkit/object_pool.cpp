/*
 * Hands out copies made from a template and takes them back for reuse, growing when none is idle.
 * Each copy carries a PoolObject marker with its pool, its slot in the list and whether it is
 * idle; GetObject clears the idle flag and Return sets it. Depending on the pool's behaviour, a
 * copy is hidden by its active flag or by its CanvasGroup. The list does not keep copies alive, so
 * freed ones are dropped when a search meets them.
 */
#include "toolkit/object_pool.h"

#include <algorithm>
#include <utility>

#include "platform/engine/object.h"

namespace Tessary {

ObjectPool::ObjectPool(Prefab objectTemplate_, int initialSize, Object& parent_, PoolBehaviour poolBehaviour_)
    : objectTemplate(std::move(objectTemplate_)), parent(&parent_), poolBehaviour(poolBehaviour_) {
    if (initialSize < 0) {
        Log::Warning("[ObjectPool] Negative initial size {} for the pool under {}; starting empty", initialSize,
                     parent_.name());
        // A negative number cast to size_t would become a huge reservation.
        initialSize = 0;
    }
    poolObjects.reserve(static_cast<size_t>(initialSize));
    // A failed copy means that the container or the template is missing, so further tries would
    // fail too and the loop stops.
    for (int i = 0; i < initialSize; ++i)
        if (!CreateCopy()) break;
}

Object& ObjectPool::CreatePoolContainer(Object& containerParent, std::string name) {
    Object& container = containerParent.CreateChild(std::move(name));
    container.SetActive(false);
    return container;
}

PoolObject* ObjectPool::CreateCopy() {
    Object* container = parent.get();
    if (!container || container->IsDestroyed()) {
        Log::Error("[ObjectPool] Cannot make a new copy: the pool's container is gone");
        return nullptr;
    }
    if (!objectTemplate) {
        Log::Error("[ObjectPool] Cannot make a new copy under {}: the pool has no template", container->name());
        return nullptr;
    }
    Object& copy = objectTemplate(*container);
    PoolObject* marker = copy.GetComponent<PoolObject>();
    if (!marker) marker = &copy.AddComponent<PoolObject>();
    marker->pool = this;
    // Taken before the marker is appended, so it equals the slot the marker is about to get.
    marker->poolIndex = poolObjects.size();
    if (poolBehaviour == PoolBehaviour::Fader) {
        CanvasGroup* group = copy.GetComponent<CanvasGroup>();
        marker->canvasGroup = group ? group : &copy.AddComponent<CanvasGroup>();
    }
    poolObjects.emplace_back(marker);
    // A new copy enters the pool by the same path as a returned one, so it starts hidden and idle;
    // GetObject then shows it if it was made on demand.
    Return(*marker);
    return marker;
}

Object* ObjectPool::GetObject() {
    bool instantiated = false;
    return GetObject(instantiated);
}

Object* ObjectPool::GetObject(Object& newParent) {
    bool instantiated = false;
    return GetObject(newParent, instantiated);
}

PoolObject* ObjectPool::FindIdle() {
    // The oldest idle copy; the hint only skips a prefix known to be handed out.
    for (size_t i = firstIdleHint; i < poolObjects.size(); ++i) {
        PoolObject* p = poolObjects[i].get();
        if (!p) {
            // Slots shift when freed copies are dropped, so the search starts again from the
            // beginning, this time over a list cleared of them.
            ForgetFreedCopies();
            return FindIdle();
        }
        // A copy waiting for the end of the frame to be destroyed is skipped for good.
        if (p->isInPool && !p->IsDestroyed() && !p->GetObject().IsDestroyed()) {
            firstIdleHint = i + 1;
            return p;
        }
    }
    firstIdleHint = poolObjects.size();
    return nullptr;
}

void ObjectPool::ForgetFreedCopies() {
    // Copies destroyed by their users are dropped from the list.
    std::erase_if(poolObjects, [](const Ref<PoolObject>& r) { return !r; });
    // Return lowers the hint to a copy's poolIndex, so the numbers must follow the slots: once a
    // freed copy in slot 1 is dropped, the copy in slot 2 becomes number 1.
    for (size_t i = 0; i < poolObjects.size(); ++i) poolObjects[i]->poolIndex = i;
    firstIdleHint = 0;
}

Object* ObjectPool::GetObject(bool& instantiated) {
    instantiated = false;
    PoolObject* found = FindIdle();
    if (!found) {
        found = CreateCopy();
        if (!found) return nullptr;
        instantiated = true;
        // The search found nothing idle and the new copy is last, so the hint moves past it: with
        // three copies out, the new one takes slot 3 and the hint becomes 4.
        firstIdleHint = poolObjects.size();
    }
    Show(*found);
    found->isInPool = false;
    return &found->GetObject();
}

Object* ObjectPool::GetObject(Object& newParent, bool& instantiated) {
    Object* object = GetObject(instantiated);
    if (object) object->SetParent(&newParent);  // local placement is kept
    return object;
}

void ObjectPool::Show(PoolObject& p) {
    if (poolBehaviour == PoolBehaviour::ActiveFlag) {
        p.GetObject().SetActive(true);
        return;
    }
    // The group may have been removed since the copy was made, so it is looked up again or added
    // anew.
    if (!p.canvasGroup) {
        CanvasGroup* group = p.GetObject().GetComponent<CanvasGroup>();
        p.canvasGroup = group ? group : &p.GetObject().AddComponent<CanvasGroup>();
    }
    if (CanvasGroup* g = p.canvasGroup.get()) {
        g->alpha = 1;
        g->interactable = true;
        g->blocksRaycasts = true;
    }
}

void ObjectPool::Hide(PoolObject& p) {
    if (poolBehaviour == PoolBehaviour::ActiveFlag) {
        p.GetObject().SetActive(false);
        return;
    }
    if (!p.canvasGroup) {
        CanvasGroup* group = p.GetObject().GetComponent<CanvasGroup>();
        p.canvasGroup = group ? group : &p.GetObject().AddComponent<CanvasGroup>();
    }
    if (CanvasGroup* g = p.canvasGroup.get()) {
        g->alpha = 0;
        g->interactable = false;
        g->blocksRaycasts = false;
    }
}

void ObjectPool::Return(PoolObject& p) {
    Object& object = p.GetObject();
    if (!object.IsDestroyed()) {
        // Without a container the copy stays under its present parent, but it is still hidden and
        // marked idle.
        if (Object* container = parent.get(); container && !container->IsDestroyed()) object.SetParent(container);
        Hide(p);
    }
    // Set after Hide, so a callback that takes a copy while this one is being put away is not
    // given this one.
    p.isInPool = true;
    // With the hint at 5, returning copy 2 brings it back to 2, so the next search does not miss
    // that copy.
    firstIdleHint = std::min(firstIdleHint, p.poolIndex);
}

void ObjectPool::ReturnObjectToPool(Object& object) {
    PoolObject* marker = object.GetComponent<PoolObject>();
    if (!marker) {
        Log::Warning("[ObjectPool] ReturnToPool: The gameObject " + object.name() + " does not belong to any pool.");
        return;
    }
    ReturnObjectToPool(*marker);
}

void ObjectPool::ReturnObjectToPool(PoolObject& poolObject) {
    ObjectPool* pool = poolObject.pool.get();
    if (!pool) {
        // Its pool is gone, so it belongs to none.
        Log::Warning("[ObjectPool] ReturnToPool: The gameObject " + poolObject.GetObject().name() +
                     " does not belong to any pool.");
        return;
    }
    // The marker decides which pool takes the copy back.
    pool->Return(poolObject);
}

void ObjectPool::ReturnAllObjectsToPool() {
    // Disabling a copy runs its callbacks, which may take copies from this pool.
    const auto snapshot = poolObjects;
    for (const Ref<PoolObject>& r : snapshot)
        if (PoolObject* p = r.get()) Return(*p);
}

// Lists idle and handed-out copies alike, in slot order. The pointers do not keep the copies
// alive.
std::vector<PoolObject*> ObjectPool::PoolObjects() const {
    std::vector<PoolObject*> out;
    out.reserve(poolObjects.size());
    for (const Ref<PoolObject>& r : poolObjects)
        if (PoolObject* p = r.get()) out.push_back(p);
    return out;
}

}  // namespace Tessary
