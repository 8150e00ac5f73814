#pragma once
// The data of a theme: what each themable element of the interface takes from it.
//
//   ThemeItemType   what an item holds: a colour, a picture or a decorative object
//   ItemId          one entry of the theme manager's id catalogue: an id and its type
//   ThemeItem       one theme's value for one id (only the field of the id's type is used)
//   Theme           a named set of items, one per catalogue id and in the same order

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/prefab.h"
#include "platform/engine/sprite.h"

namespace Tessary {

enum class ThemeItemType { Color = 0, Image = 1, Decoration = 2 };

// "Color", "Image", "Decoration": the names the error lines use.
std::string_view ThemeItemTypeText(ThemeItemType type);

struct ItemId {
    std::string id;
    ThemeItemType type = ThemeItemType::Color;
};

struct ThemeItem {
    Color color = Color::White();
    SpritePtr image;
    Prefab decoration;  // makes a fresh copy under the given parent
};

struct Theme {
    std::string name;    // the Persian display name, also the key the unlocked set keeps
    std::string arName;  // the Arabic display name
    SpritePtr listItemImage;
    bool setActiveThemeInEditor = false;  // kept for the scene data; nothing reads it at run time
    bool isLocked = false;                // starts locked until unlocked by progress
    std::vector<ThemeItem> themeItems;    // one per catalogue id, same order
};

}  // namespace Tessary
