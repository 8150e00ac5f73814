/*
 * Connects a themed component to the theme manager and applies the item its id names. Start
 * registers the component and applies the current theme; later changes arrive through
 * NotifyThemeChanged and take the same SetTheme path. That path checks the id and the type, then
 * hands the item to the subclass, which changes its graphic, image or decoration.
 */
#include "ui/themable_behaviour.h"

#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace Tessary {

namespace {

// Quietly absent: a scene without themes is not an error.
ThemeManager* FindThemeManager() {
    if (ThemeManager::Exists()) return ThemeManager::Instance();
    return Scene::Current().FindObjectOfType<ThemeManager>(true);
}

}  // namespace

void ThemeBehaviour::Start() {
    ThemeManager* themes = FindThemeManager();
    if (!themes || !themes->Enabled()) return;
    themes->Register(*this);
    // Registration serves later changes; the theme already active is applied here.
    SetTheme();
}

void ThemeBehaviour::SetTheme() {
    ThemeManager* themes = FindThemeManager();
    if (!themes || !themes->Enabled()) return;
    ThemeItem item;
    ItemId itemId;
    if (!themes->GetThemeItem(id, item, itemId)) {
        Log::Error("[ThemeBehaviour] Could not find theme id \"{}\", gameObject: {}", id, GetObject().name());
        return;
    }
    // An item carries a field for each type, so a mismatch would otherwise go unnoticed: a
    // picture's id on a colour element would paint it the default white.
    if (itemId.type != ItemType()) {
        Log::Error("[ThemeBehaviour] The theme id \"{}\" is set to type \"{}\" but we were expecting it to be \"{}\"", id,
                   ThemeItemTypeText(itemId.type), ThemeItemTypeText(ItemType()));
        return;
    }
    SetTheme(item);
}

void ThemeColorBehaviour::Awake() {
    graphic = GetComponent<Graphic>();
    if (!graphic) Log::Error("[ThemeBehaviour] There is no graphic to colour on gameObject: {}", GetObject().name());
}

void ThemeColorBehaviour::SetTheme(const ThemeItem& item) {
    if (Graphic* g = graphic.get()) g->color = item.color;
}

void ThemeImageBehaviour::Awake() {
    image = GetComponent<Image>();
    if (!image) Log::Error("[ThemeBehaviour] There is no image to change on gameObject: {}", GetObject().name());
}

void ThemeImageBehaviour::SetTheme(const ThemeItem& item) {
    if (Image* i = image.get()) i->sprite = item.image;
}

void ThemeDecorationBehaviour::SetTheme(const ThemeItem& item) {
    if (Object* old = instantiatedObj.get()) {
        // Destruction waits for the frame's end; hidden now so two never show together.
        old->SetActive(false);
        old->Destroy();
    }
    // Cleared first, so an item without a decoration leaves no reference to the old copy.
    instantiatedObj.reset();
    if (item.decoration) instantiatedObj = &item.decoration(GetObject());
}

}  // namespace Tessary
