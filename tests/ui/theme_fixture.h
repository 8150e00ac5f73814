#pragma once
// A theme manager with a small catalogue: a colour, a picture and a decoration per theme.
//   "open"    starts unlocked (isLocked false)
//   "locked"  starts locked
//   "free"    isLocked false as well, listed last

#include <string>
#include <vector>

#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "support/engine_fixture.h"
#include "ui/theme_manager.h"

namespace Tessary::Testing {

class ThemeTest : public EngineTest {
protected:
    static Prefab Marker(const std::string& name) {
        return [name](Object& parent) -> Object& { return parent.CreateChild(name); };
    }
    static Theme MakeTheme(const std::string& name, bool locked, Color color, const std::string& decoration) {
        Theme t;
        t.name = name;
        t.arName = name + "_ar";
        t.isLocked = locked;
        t.themeItems = {ThemeItem{color, nullptr, nullptr}, ThemeItem{Color::White(), Sprite::FromFile(name + ".png"), nullptr},
                        ThemeItem{Color::White(), nullptr, Marker(decoration)}};
        return t;
    }
    static Color Red() { return {1, 0, 0, 1}; }
    static Color Green() { return {0, 1, 0, 1}; }
    static Color Blue() { return {0, 0, 1, 1}; }

    // Configured while inactive, as the scene does; record is applied as if loaded.
    ThemeManager& MakeManager(bool enabled = true) {
        Object& o = Object::Create("ThemeManager");
        o.SetActive(false);
        auto& tm = o.AddComponent<ThemeManager>();
        tm.themesEnabled = enabled;
        tm.ids = {{"bg", ThemeItemType::Color}, {"pic", ThemeItemType::Image}, {"deco", ThemeItemType::Decoration}};
        tm.themes = {MakeTheme("open", false, Red(), "deco_open"), MakeTheme("locked", true, Green(), "deco_locked"),
                     MakeTheme("free", false, Blue(), "deco_free")};
        o.SetActive(true);
        return tm;
    }
};

}  // namespace Tessary::Testing
