/*
 * Keeps one current screen and a stack of the ids left behind, and routes the back key. Awake
 * hides all screens, then shows the home screen; after that, switches go through the
 * three-argument Show, which hides the old screen, records it and tells listeners. The back key is
 * offered to registered takers and the popup manager before it moves through the stack. Takers
 * live in one list shared by the whole class.
 */
#include "ui/screen_manager.h"

#include <algorithm>
#include <limits>

#include "platform/graphic.h"
#include "platform/input.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "state/save_manager.h"
#include "ui/popup_manager.h"

namespace Tessary {

std::string ScreenManager::CurrentScreenId() const {
    Screen* current = currentScreen.get();
    return current ? current->id : std::string();
}

void ScreenManager::Awake() {
    backStack.clear();
    for (auto& ref : screens) {
        Screen* screen = ref.get();
        if (!screen) {
            Log::Warning("[ScreenController] A screen in the list is missing; skipped");
            continue;
        }
        if (!screen->GetComponent<CanvasGroup>()) screen->GetObject().AddComponent<CanvasGroup>();
        screen->Initialize();
        screen->GetObject().SetActive(true);
        // The immediate hide leaves each screen closed before the home screen is shown, so no
        // other page is left on top of it.
        screen->Hide(false, true);
    }
    Show(homeScreenId, false, true);

    // The referral flow clears this flag once the player has been welcomed.
    if (KeyValueStore::Default().Load("IsFirstLaunch", true)) {
        if (PopupManager* popups = PopupManager::Instance()) popups->Show("welcome_popup");
    }
}

std::vector<ScreenManager::BackTaker>& ScreenManager::BackTakers() {
    // A function-local static is built on first use, so takers can register before any screen
    // manager exists.
    static std::vector<BackTaker> takers;
    return takers;
}

void ScreenManager::AddBackTaker(Component& owner, int order, std::function<bool()> take) {
    auto& takers = BackTakers();
    // Entries of destroyed owners are dropped here, on the next registration; until then
    // OfferBackKey skips them.
    std::erase_if(takers, [](const BackTaker& t) { return !t.owner; });
    // Stable by order, the newest of an order first.
    auto at = std::find_if(takers.begin(), takers.end(), [order](const BackTaker& t) { return t.order <= order; });
    // The list stays in descending order. Adding 200 to 300, 200, -100 inserts before the old 200,
    // so the newer panel is asked first.
    takers.insert(at, {order, Ref<Component>(&owner), std::move(take)});
}

bool ScreenManager::OfferBackKey(int above, int upTo) {
    // A taker may add or drop takers while it acts: walk a copy.
    const std::vector<BackTaker> takers = BackTakers();
    for (const BackTaker& t : takers) {
        if (t.order <= above || t.order > upTo || !t.owner || !t.take) continue;
        // A taker whose object is inactive keeps its registration but is passed over, so a closed
        // panel doesn't swallow the key.
        if (!t.owner->GetObject().activeInHierarchy()) continue;
        if (t.take()) return true;
    }
    return false;
}

void ScreenManager::Update() {
    if (Input::BackKeyDown()) HandleBackKey();
}

// Each press stops at the first step that acts. Orders above 100, such as a panel's 200, come
// before popups; orders 1 to 100 come after them; 0 and below, such as the home taker's -100, are
// asked only when the home screen is current.
void ScreenManager::HandleBackKey() {
    constexpr int kPopupOrder = 100;
    if (OfferBackKey(kPopupOrder, std::numeric_limits<int>::max())) return;
    PopupManager* popups = PopupManager::Exists() ? PopupManager::Instance() : nullptr;
    if (popups && popups->CloseActivePopup()) return;
    if (OfferBackKey(0, kPopupOrder)) return;
    if (CurrentScreenId() != homeScreenId) {
        Back();
        return;
    }
    OfferBackKey(std::numeric_limits<int>::min(), 0);
}

void ScreenManager::Show(const std::string& screenId) {
    // The second test matters when there is no current screen: CurrentScreenId() is then empty and
    // could equal an empty id.
    if (screenId == CurrentScreenId() && currentScreen) return;
    Show(screenId, false, false);
}

// An unknown id returns before anything changes. During OnSwitchingScreens currentScreen is still
// the old screen; by OnShowingScreen it is the new one.
void ScreenManager::Show(const std::string& screenId, bool back, bool immediate) {
    Log::Info("[ScreenController] Showing screen " + screenId);
    Screen* next = GetScreenById(screenId);
    if (!next) {
        Log::Error("[ScreenController] Could not find screen with the given screenId: " + screenId);
        return;
    }
    if (Screen* current = currentScreen.get()) {
        const std::string currentId = current->id;
        current->Hide(back, immediate);
        // Only forward moves are recorded. Going main, a, b leaves [main, a]; Back() pops a and
        // shows it without pushing b, leaving [main].
        if (!back) backStack.push_back(currentId);
        OnSwitchingScreens.Invoke(currentId, screenId);
    }
    next->Show(back, immediate);
    currentScreen = next;
    OnShowingScreen.Invoke(screenId);
}

void ScreenManager::Back() {
    if (backStack.empty()) {
        Log::Warning("[ScreenController] There is no screen on the back stack to go back to.");
        return;
    }
    // Copied, because pop_back destroys the string it came from.
    const std::string screenId = backStack.back();
    backStack.pop_back();
    Show(screenId, true, false);
}

void ScreenManager::Home() {
    if (currentScreen && CurrentScreenId() == homeScreenId) return;
    // Passing back as true plays the return animation and keeps the screen being left off the
    // stack, which is then emptied.
    Show(homeScreenId, true, false);
    ClearBackStack();
    if (SaveManager* saves = SaveManager::Exists() ? SaveManager::Instance() : nullptr) saves->SaveAll();
}

Screen* ScreenManager::GetScreenById(const std::string& screenId) const {
    for (auto& ref : screens)
        if (Screen* screen = ref.get(); screen && screen->id == screenId) return screen;
    Log::Error("[ScreenTransitionController] No Screen exists with the id " + screenId);
    return nullptr;
}

ScreenManager& BuildScreenManager(Object& parent, const std::vector<Screen*>& screens, const std::string& homeScreenId) {
    Object& holder = parent.CreateChild("ScreenManager");
    // Adding the component to an inactive object holds Awake back until SetActive(true), when the
    // home id and the screen list are in place.
    holder.SetActive(false);
    auto& manager = holder.AddComponent<ScreenManager>();
    manager.homeScreenId = homeScreenId;
    for (Screen* screen : screens) manager.screens.emplace_back(screen);
    holder.SetActive(true);
    return manager;
}

}  // namespace Tessary
