#pragma once
// Switches the full-screen screens and keeps the back stack of screen ids.
//
//   Show(id)                 switch forward, unless id is already the current screen
//   Show(id, back, immediate) the full switch (no same-screen guard)
//   Back()                   to the screen on top of the back stack
//   Home()                   to the home screen, forgetting the history, and save
//   Update                   the back key: close the top popup, else go back one screen
//
// Start-up runs when the component is created, so `screens` and `homeScreenId` must be set
// while its object is still inactive (see BuildScreenManager in ui_prefabs.h).

#include <string>
#include <vector>

#include "platform/base/event.h"
#include "platform/engine/ref.h"
#include "platform/engine/singleton.h"
#include "toolkit/scene_seams.h"
#include "ui/screen.h"

namespace Tessary {

class ScreenManager : public SingletonComponent<ScreenManager>, public Glyphfall::IScreens {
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

    void Show(const std::string& screenId) override;
    void Show(const std::string& screenId, bool back, bool immediate);
    void Back();
    void Home();
    void ClearBackStack() { backStack.clear(); }
    // The first screen with that id, or null (logged).
    Screen* GetScreenById(const std::string& screenId) const;

    void Awake() override;
    void Update() override;

private:
    Ref<Screen> currentScreen;
};

// A screen manager on a new object "ScreenManager" under `parent`, configured before it starts
// (which hides every screen and shows the home screen). Build the popup manager first: the
// welcome popup may open at start-up.
ScreenManager& BuildScreenManager(Object& parent, const std::vector<Screen*>& screens,
                                  const std::string& homeScreenId = "main");

}  // namespace Tessary
