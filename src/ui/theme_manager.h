#pragma once
// ThemeManager: the catalogue of themes, the active one, the set unlocked by progress, and the
// themable elements that re-skin themselves when the active theme changes.
//
//   ids / themes                 the item id catalogue and every theme's items in the same order
//   Register(behaviour)          an element joins once, when it starts; freed ones are skipped
//   SetActiveTheme(theme|index)  makes it active and tells every registered element, in order
//   GetThemeItem(id, item, itemId)  the active theme's item for an id (false: unknown id)
//   IsThemeLocked / UnlockTheme  by the theme's name; themes with isLocked false are always open
//
// Neither switching nor unlocking saves: the save record "theme_manager" ("active_theme_index",
// "unlocked_themes") is written with the next save of the save manager. Configure `ids` and
// `themes` while the object is inactive: the record is read when the component is created, and
// a saved index outside the list falls back to the first theme with a warning.

#include <memory>
#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/engine/singleton.h"
#include "state/saveable.h"
#include "ui/theme.h"

namespace Tessary {

// What a themable element offers the theme manager.
class IThemeBehaviour {
public:
    virtual ~IThemeBehaviour() = default;
    virtual void NotifyThemeChanged() = 0;

    // Expires when the element is freed, so the manager never calls a dead one.
    std::weak_ptr<const void> ThemeToken() const { return life_; }

protected:
    IThemeBehaviour() = default;
    IThemeBehaviour(const IThemeBehaviour&) : IThemeBehaviour() {}
    IThemeBehaviour& operator=(const IThemeBehaviour&) { return *this; }

private:
    std::shared_ptr<const void> life_ = std::make_shared<char>(0);
};

class ThemeManager : public SingletonComponent<ThemeManager>, public ISaveable {
public:
    using Type = ThemeItemType;
    static constexpr const char* kSaveId = "theme_manager";

    bool themesEnabled = true;         // false: themable elements do nothing
    bool debugUnlockAllThemes = false; // development builds only
    std::vector<ItemId> ids;
    std::vector<Theme> themes;
    std::vector<std::string> unlockedThemes;  // names, in the order they were unlocked
    int ActiveThemeIndex = 0;

    bool Enabled() const { return themesEnabled; }
    const std::vector<Theme>& Themes() const { return themes; }
    // Null only when there are no themes.
    const Theme* ActiveTheme() const;

    void Register(IThemeBehaviour& behaviour);
    size_t RegisteredCount() const;  // live registered elements

    void SetActiveTheme(const Theme& theme);
    // An index outside the list logs an error and changes nothing.
    void SetActiveTheme(int themeIndex);
    bool GetThemeItem(const std::string& id, ThemeItem& themeItem, ItemId& itemId) const;

    bool IsThemeLocked(int index) const;  // an index outside the list counts as locked
    bool IsThemeLocked(const Theme& theme) const;
    void UnlockTheme(const Theme& theme);
    void UnlockTheme(int themeIndex);
    bool IsUnlocked(const std::string& name) const;

    // The save record.
    std::string SaveId() const override { return kSaveId; }
    JsonValue Save() const override;
    bool LoadSave();
    // Applies a record; false when there is none (nothing changes).
    bool LoadRecord(const JsonValue* node);

    void Awake() override;

private:
    struct Registered {
        IThemeBehaviour* behaviour;
        std::weak_ptr<const void> alive;
    };
    int IndexOf(const Theme& theme) const;
    void KeepActiveIndexInRange();

    std::vector<Registered> themeBehaviours;
};

}  // namespace Tessary
