#pragma once
// Switches the full-screen screens and keeps the back stack of screen ids.
//
//   Show(id)                 switch forward, unless id is already the current screen
//   Show(id, back, immediate) the full switch (no same-screen guard)
//   Back()                   to the screen on top of the back stack
//   Home()                   to the home screen, forgetting the history, and save
//   Update                   the back key, acted on once, by what is on top: a taker (a
//                            full-screen ad, a plain panel), else the top popup, else one
//                            screen back, else the home screen's own taker (the exit panel)
//   AddBackTaker(owner, order, take)  something drawn over the screens that may take the back
//                            key: `take` returns true when it did; higher orders are asked first
//
// Start-up runs when the component is created, so `screens` and `homeScreenId` must be set
// while its object is still inactive (see BuildScreenManager in ui_prefabs.h).

#include <functional>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/ref.h"
#include "platform/singleton.h"
#include "ui/screen.h"

namespace Tessary {

class ScreenManager : public SingletonComponent<ScreenManager> {
public:
    std::string homeScreenId = "main";
    std::vector<Ref<Screen>> screens;
    std::vector<std::string> backStack;  // most recent last

    Event<const std::string& /*fromScreenId*/, const std::string& /*toScreenId*/> OnSwitchingScreens;
    Event<const std::string& /*screenId*/> OnShowingScreen;

    const std::string& HomeScreenId() const { return homeScreenId; }
    Screen* CurrentScreen() const { return currentScreen.get(); }
    // The current screen's id, or the empty string when there is none.
    std::string CurrentScreenId() const;

    void Show(const std::string& screenId);
    void Show(const std::string& screenId, bool back, bool immediate);
    void Back();
    void Home();
    void ClearBackStack() { backStack.clear(); }
    // The first screen with that id, or null (logged).
    Screen* GetScreenById(const std::string& screenId) const;

    // Who is asked first: a full-screen ad covers everything, a plain panel stands over the
    // managed popups; the home screen's taker comes last, after the popups and the back stack.
    static constexpr int kFullScreenAdOrder = 300;
    static constexpr int kPanelOrder = 200;
    static constexpr int kHomeOrder = -100;
    // Kept until `owner` is destroyed. Takers of one order are asked last-added first.
    static void AddBackTaker(Component& owner, int order, std::function<bool()> take);
    // One press of the back key, as the frame's poll acts on it.
    void HandleBackKey();

    void Awake() override;
    void Update() override;

private:
    struct BackTaker {
        int order;
        Ref<Component> owner;
        std::function<bool()> take;
    };
    static std::vector<BackTaker>& BackTakers();
    static bool OfferBackKey(int above, int upTo);  // takers with above < order <= upTo

    Ref<Screen> currentScreen;
};

// A screen manager on a new object "ScreenManager" under `parent`, configured before it starts
// (which hides every screen and shows the home screen). Build the popup manager first: the
// welcome popup may open at start-up.
ScreenManager& BuildScreenManager(Object& parent, const std::vector<Screen*>& screens,
                                  const std::string& homeScreenId = "main");

}  // namespace Tessary
