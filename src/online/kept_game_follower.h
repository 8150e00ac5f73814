#pragma once
// A component that is kept across scene loads, of which only the first instance lives (a
// second removes itself at creation), and that hears every level set-up of whichever game
// manager the current scene has.

#include "platform/engine/component.h"
#include "platform/base/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

template <class T>
class KeptGameFollower : public Component {
public:
    static T* Instance() {
        T* one = TheOne().get();
        return one && !one->IsDestroyed() ? one : nullptr;
    }

    void Awake() override {
        if (Instance() && Instance() != static_cast<T*>(this)) {
            GetObject().Destroy();
            return;
        }
        TheOne() = Ref<T>(static_cast<T*>(this));
        GetObject().DontDestroyOnLoad();
    }
    void Start() override { Follow(GameManager::Exists() ? GameManager::Instance() : nullptr); }
    // A scene load brings a new game manager; this follows it.
    void Update() override {
        if (Instance() != static_cast<T*>(this)) return;
        GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
        if (game != followed.get()) Follow(game);
    }
    void OnDestroy() override { nextLevel.Reset(); }

protected:
    virtual void OnNextLevel() = 0;
    GameManager* Followed() const { return followed.get(); }

private:
    static Ref<T>& TheOne() {
        static Ref<T> one;
        return one;
    }
    void Follow(GameManager* game) {
        followed = Ref<GameManager>(game);
        nextLevel = game ? game->OnNextLevel.Subscribe([this] { OnNextLevel(); }) : Subscription();
    }

    Ref<GameManager> followed;
    Subscription nextLevel;
};

}  // namespace Tessary::Glyphfall
