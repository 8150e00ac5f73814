/*
 * Holds the active theme as an index into the theme list, the unlocked themes as a list of names,
 * and the elements to notify when the theme changes. Awake joins the save manager, empties both
 * lists, loads the record and pulls the index back into range. A switch stores the new index first
 * and then tells the elements, so whatever they look up through GetThemeItem already comes from
 * the new theme. Locks are decided by name, and the active theme is looked up by position.
 */
#include "ui/theme_manager.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "state/save_manager.h"

namespace Tessary {

namespace {

SaveManager* FindSaveManager() {
    if (SaveManager::Exists()) return SaveManager::Instance();
    return Scene::Current().FindObjectOfType<SaveManager>(true);
}

}  // namespace

void ThemeManager::Awake() {
    if (SaveManager* saves = FindSaveManager()) saves->Register(*this);
    // LoadRecord only adds names, so the list has to be empty before LoadSave. Elements that
    // registered before this point are forgotten too.
    unlockedThemes.clear();
    themeBehaviours.clear();
    if (!LoadSave()) ActiveThemeIndex = 0;
    KeepActiveIndexInRange();
}

// The pointer leads into the themes vector, so it must not be kept across a change of that list.
const Theme* ThemeManager::ActiveTheme() const {
    if (ActiveThemeIndex < 0 || ActiveThemeIndex >= static_cast<int>(themes.size())) return nullptr;
    return &themes[static_cast<size_t>(ActiveThemeIndex)];
}

// Elements are recognised by address. Dead entries have to go before the duplicate check: a new
// element may be created at a freed one's address, and the stale entry would then make it look
// registered already.
void ThemeManager::Register(IThemeBehaviour& behaviour) {
    // Pooled and destroyed elements leave dead entries; drop them as new ones come.
    std::erase_if(themeBehaviours, [](const Registered& r) { return r.alive.expired(); });
    for (const Registered& r : themeBehaviours)
        if (r.behaviour == &behaviour) return;
    themeBehaviours.push_back({&behaviour, behaviour.ThemeToken()});
}

size_t ThemeManager::RegisteredCount() const {
    return static_cast<size_t>(
        std::count_if(themeBehaviours.begin(), themeBehaviours.end(), [](const Registered& r) { return !r.alive.expired(); }));
}

// Identity is tried over the whole list before names are, so one of our own themes is found at its
// own place even if another has the same name.
int ThemeManager::IndexOf(const Theme& theme) const {
    for (size_t i = 0; i < themes.size(); ++i)
        if (&themes[i] == &theme) return static_cast<int>(i);
    // A copy of a theme (not one of ours) is matched by its name.
    for (size_t i = 0; i < themes.size(); ++i)
        if (themes[i].name == theme.name) return static_cast<int>(i);
    return -1;
}

void ThemeManager::SetActiveTheme(const Theme& theme) {
    const int index = IndexOf(theme);
    if (index < 0) {
        Log::Error("[ThemeManager] SetActiveTheme: the theme \"{}\" is not in the theme list", theme.name);
        return;
    }
    SetActiveTheme(index);
}

// Choosing the theme that is already active is not skipped: every live element is told again.
void ThemeManager::SetActiveTheme(int themeIndex) {
    if (themeIndex < 0 || themeIndex >= static_cast<int>(themes.size())) {
        Log::Error("[ThemeManager] SetActiveTheme: no theme at index {} (there are {})", themeIndex, themes.size());
        return;
    }
    ActiveThemeIndex = themeIndex;
    // By index: an element may register another while it is told.
    for (size_t i = 0; i < themeBehaviours.size(); ++i) {
        // A copy, because a Register call made during the notification may reallocate the vector
        // or remove entries from it, which would leave a reference dangling.
        Registered r = themeBehaviours[i];
        if (!r.alive.expired()) r.behaviour->NotifyThemeChanged();
    }
}

// ids and each theme's items are parallel lists: the item for ids[i] is themeItems[i]. An unknown
// id fails silently, while a known id that the active theme has no item for is logged. Both
// failures reset the two outputs to default values.
bool ThemeManager::GetThemeItem(const std::string& id, ThemeItem& themeItem, ItemId& itemId) const {
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i].id != id) continue;
        const Theme* active = ActiveTheme();
        if (!active || i >= active->themeItems.size()) {
            Log::Error("[ThemeManager] The active theme \"{}\" has no item for the id \"{}\"", active ? active->name : "",
                       id);
            break;
        }
        itemId = ids[i];
        themeItem = active->themeItems[i];
        return true;
    }
    themeItem = ThemeItem{};
    itemId = ItemId{};
    return false;
}

bool ThemeManager::IsThemeLocked(int index) const {
    if (index < 0 || index >= static_cast<int>(themes.size())) return true;
    return IsThemeLocked(themes[static_cast<size_t>(index)]);
}

bool ThemeManager::IsThemeLocked(const Theme& theme) const {
#ifdef GLYPHFALL_DEV_BUILD
    if (debugUnlockAllThemes) return false;
#endif
    if (!theme.isLocked) return false;
    return !IsUnlocked(theme.name);
}

bool ThemeManager::IsUnlocked(const std::string& name) const {
    return std::find(unlockedThemes.begin(), unlockedThemes.end(), name) != unlockedThemes.end();
}

// Adding a name twice has no effect, and the order of unlocking is kept. The theme need not be in
// the list, since only its name is stored.
void ThemeManager::UnlockTheme(const Theme& theme) {
    if (!IsUnlocked(theme.name)) unlockedThemes.push_back(theme.name);
}

void ThemeManager::UnlockTheme(int themeIndex) {
    if (themeIndex < 0 || themeIndex >= static_cast<int>(themes.size())) {
        Log::Error("[ThemeManager] UnlockTheme: no theme at index {} (there are {})", themeIndex, themes.size());
        return;
    }
    UnlockTheme(themes[static_cast<size_t>(themeIndex)]);
}

// The active theme is saved by position and the unlocked ones by name. Reordering the themes
// therefore keeps the unlocks but makes the saved index point at a different theme.
JsonValue ThemeManager::Save() const {
    JsonValue unlocked = JsonValue::Array();
    for (const std::string& name : unlockedThemes) unlocked.Push(JsonValue::String(name));
    return JsonValue::Object()
        .Set("active_theme_index", JsonValue::Number(ActiveThemeIndex))
        .Set("unlocked_themes", std::move(unlocked));
}

bool ThemeManager::LoadSave() {
    SaveManager* saves = FindSaveManager();
    return LoadRecord(saves ? saves->LoadSave(*this) : nullptr);
}

bool ThemeManager::LoadRecord(const JsonValue* node) {
    if (!node || node->IsNull()) return false;
    const JsonValue& index = (*node)["active_theme_index"];
    ActiveThemeIndex = index.AsInt(0);
    // Reading twice with different fallbacks exposes a value that cannot be read as an integer: it
    // gives 0 above and -1 here. A stored 3 gives 3 both times, and a stored -1 passes here and is
    // left to KeepActiveIndexInRange.
    if (!index.IsNull() && index.AsInt(-1) != ActiveThemeIndex)
        Log::Warning("[ThemeManager] Saved \"active_theme_index\" is not a whole number: {}; using the first theme",
                     index.ToString());
    const JsonValue& unlocked = (*node)["unlocked_themes"];
    if (!unlocked.IsNull() && !unlocked.IsArray())
        Log::Warning("[ThemeManager] Saved \"unlocked_themes\" is not a list; no theme is unlocked");
    // Names no longer in the catalogue stay: they do no harm and survive a later save.
    for (const JsonValue& name : unlocked.Items())
        if (!IsUnlocked(name.AsString())) unlockedThemes.push_back(name.AsString());
    KeepActiveIndexInRange();
    return true;
}

// With five themes a saved 7 becomes 0. An empty list leaves the index untouched, and ActiveTheme
// then returns null.
void ThemeManager::KeepActiveIndexInRange() {
    if (themes.empty() || (ActiveThemeIndex >= 0 && ActiveThemeIndex < static_cast<int>(themes.size()))) return;
    Log::Warning("[ThemeManager] Saved \"active_theme_index\" {} is outside the {} themes; using the first theme",
                 ActiveThemeIndex, themes.size());
    ActiveThemeIndex = 0;
}

}  // namespace Tessary
