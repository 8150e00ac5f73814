#pragma once
// ObjectPool: keeps copies of one template and hands them out and takes them back instead of
// creating and destroying scene objects. The oldest idle copy is reused first; the pool grows by
// one copy only when every copy is out, and never destroys a copy.
//
//   ObjectPool coins(coinPrefab, 1, ObjectPool::CreatePoolContainer(root, "pool_container"),
//                    PoolBehaviour::ActiveFlag);
//   Object* coin = coins.GetObject(flyLayer);
//   ObjectPool::ReturnObjectToPool(*coin);   // any pool's copy, found through its marker
//
// PoolObject is the marker on every copy: whether it is idle and which pool owns it.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/graphic.h"
#include "platform/base/log.h"
#include "platform/engine/prefab.h"
#include "platform/engine/ref.h"
#include "platform/base/type_name.h"

namespace Tessary {

enum class PoolBehaviour {
    ActiveFlag = 0,  // idle copies are deactivated
    Fader = 1,       // idle copies stay active behind a group fader at opacity 0, input off
};

class ObjectPool;

class PoolObject : public Component {
public:
    bool isInPool = false;         // kept by the pool: change it only through ReturnObjectToPool
    Ref<ObjectPool> pool;          // reads null once the pool is gone
    Ref<CanvasGroup> canvasGroup;  // Fader pools only

private:
    friend class ObjectPool;
    size_t poolIndex = 0;  // place in the pool's creation order
};

class ObjectPool {
public:
    // Makes initialSize idle copies at once under parent.
    ObjectPool(Prefab objectTemplate, int initialSize, Object& parent, PoolBehaviour poolBehaviour);
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // A new inactive object under containerParent, to keep idle copies in.
    static Object& CreatePoolContainer(Object& containerParent, std::string name);

    // Hands out a copy (null only when a new one was needed and could not be made);
    // instantiated tells whether it had to be made. With parent, it is moved there keeping its
    // local placement.
    Object* GetObject();
    Object* GetObject(bool& instantiated);
    Object* GetObject(Object& parent);
    Object* GetObject(Object& parent, bool& instantiated);

    // The same, returning the copy's component of type T. A copy without one goes straight back
    // into the pool and null is returned.
    template <class T>
    T* GetObject() {
        bool instantiated = false;
        return Typed<T>(GetObject(instantiated));
    }
    template <class T>
    T* GetObject(bool& instantiated) {
        return Typed<T>(GetObject(instantiated));
    }
    template <class T>
    T* GetObject(Object& parent) {
        bool instantiated = false;
        return Typed<T>(GetObject(parent, instantiated));
    }
    template <class T>
    T* GetObject(Object& parent, bool& instantiated) {
        return Typed<T>(GetObject(parent, instantiated));
    }

    // Gives a copy back to the pool it came from; warns for an object of no pool.
    static void ReturnObjectToPool(Object& object);
    static void ReturnObjectToPool(PoolObject& poolObject);
    void ReturnAllObjectsToPool();

    PoolBehaviour Behaviour() const { return poolBehaviour; }
    // Where idle copies are kept (null once that object is gone).
    Object* Parent() const { return parent.get(); }
    // Every live copy this pool made, in creation order.
    std::vector<PoolObject*> PoolObjects() const;

    std::shared_ptr<const void> LifeToken() const { return life_; }

private:
    PoolObject* CreateCopy();
    PoolObject* FindIdle();
    void ForgetFreedCopies();
    void Show(PoolObject& p);
    void Hide(PoolObject& p);
    void Return(PoolObject& p);
    template <class T>
    T* Typed(Object* object) {
        if (!object) return nullptr;
        if (T* t = object->GetComponent<T>()) return t;
        Log::Error("[ObjectPool] GetObject: The gameObject {} has no {}", object->name(), TypeName<T>());
        ReturnObjectToPool(*object);
        return nullptr;
    }

    Prefab objectTemplate;
    std::vector<Ref<PoolObject>> poolObjects;
    size_t firstIdleHint = 0;  // no idle copy sits before this index
    Ref<Object> parent;
    PoolBehaviour poolBehaviour;
    std::shared_ptr<const void> life_ = std::make_shared<char>(0);
};

}  // namespace Tessary
