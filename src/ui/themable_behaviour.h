#pragma once
// Themable elements: a component naming a theme item id that re-skins its object from the
// active theme, once when it starts and again on every theme change.
//
//   ThemeBehaviour             the base: looks its id up and applies the item when the type fits
//   ThemeColorBehaviour        the object's graphic takes the item's colour
//   ThemeImageBehaviour        the object's image takes the item's picture
//   ThemeDecorationBehaviour   a fresh copy of the item's decoration replaces the previous one
//
// An id the catalogue lacks, or one of another type, is logged and the element keeps its look.
// With themes disabled (or no theme manager) elements neither register nor change.

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/graphic.h"
#include "platform/engine/ref.h"
#include "ui/theme_manager.h"

namespace Tessary {

class ThemeBehaviour : public Component, public IThemeBehaviour {
public:
    std::string id;

    virtual ThemeItemType ItemType() const = 0;
    virtual void SetTheme(const ThemeItem& item) = 0;
    void NotifyThemeChanged() override { SetTheme(); }

    // Looks the id up in the active theme and applies it.
    void SetTheme();

    void Start() override;
};

class ThemeColorBehaviour : public ThemeBehaviour {
public:
    Ref<Graphic> graphic;  // found on the same object when created

    ThemeItemType ItemType() const override { return ThemeItemType::Color; }
    using ThemeBehaviour::SetTheme;
    void SetTheme(const ThemeItem& item) override;
    void Awake() override;
};

class ThemeImageBehaviour : public ThemeBehaviour {
public:
    Ref<Image> image;  // found on the same object when created

    ThemeItemType ItemType() const override { return ThemeItemType::Image; }
    using ThemeBehaviour::SetTheme;
    void SetTheme(const ThemeItem& item) override;
    void Awake() override;
};

class ThemeDecorationBehaviour : public ThemeBehaviour {
public:
    Ref<Object> instantiatedObj;  // the copy placed for the current theme

    ThemeItemType ItemType() const override { return ThemeItemType::Decoration; }
    using ThemeBehaviour::SetTheme;
    void SetTheme(const ThemeItem& item) override;
};

}  // namespace Tessary
