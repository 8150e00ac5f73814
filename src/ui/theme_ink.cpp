/*
 * Picks a label's colour id from the shape it stands on. GroundId climbs the ancestors to find the
 * ground's id, InkFor maps that to an ink id, and Refresh stores the result and lets the base
 * class apply it. The choice is made at start, on a theme change and when RepaintGround changes
 * the ground.
 */
#include "ui/theme_ink.h"

#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "ui/theme_catalogue.h"

namespace Tessary::Glyphfall {

namespace Cat = ThemeCatalogue;

std::string ThemeInk::InkFor(const std::string& groundId, bool accent) {
    struct Pair {
        const char* ground;
        const char* ink;
        const char* accentInk;
    };
    static constexpr Pair kPairs[] = {
        {Cat::kBackground, Cat::kText, Cat::kAccentText},
        {Cat::kCard, Cat::kCardText, Cat::kAccentText},
        {Cat::kMuted, Cat::kCardText, Cat::kCardText},
        {Cat::kButton, Cat::kButtonText, Cat::kButtonText},
        {Cat::kTileNormalBkg, Cat::kTileNormalLetter, Cat::kTileNormalLetter},
        {Cat::kTileSelectedBkg, Cat::kTileSelectedLetter, Cat::kTileSelectedLetter},
        {Cat::kTileHintBkg, Cat::kTileHintLetter, Cat::kTileHintLetter},
        {Cat::kTileRefusedBkg, Cat::kTileRefusedLetter, Cat::kTileRefusedLetter},
    };
    for (const Pair& p : kPairs)
        if (groundId == p.ground) return accent ? p.accentInk : p.ink;
    // An empty id tells Refresh to leave the colour alone.
    return {};
}

std::string ThemeInk::GroundId(const Object& object) {
    // The climb starts at the parent, so an object's own image is never its ground.
    for (const Object* o = object.parent(); o; o = o->parent()) {
        const Image* image = o->GetComponent<Image>();
        if (!image) continue;
        for (ThemeColorBehaviour* themed : o->GetComponents<ThemeColorBehaviour>())
            if (!dynamic_cast<ThemeInk*>(themed)) return themed->id;
        // A drawn shape of its own fixed colour is the ground; a see-through one is not.
        if (image->color.a > 0.5f) return {};
    }
    return {};
}

bool ThemeInk::StandsDown() const {
    for (ThemeColorBehaviour* other : GetObject().GetComponents<ThemeColorBehaviour>())
        if (other != this) return true;  // an explicit colour wins
    return false;
}

// Replaces the base Start because the id has to be chosen before the theme is applied.
void ThemeInk::Start() {
    if (StandsDown()) return;
    ThemeManager* themes = ThemeManager::Exists() ? ThemeManager::Instance()
                                                  : Scene::Current().FindObjectOfType<ThemeManager>(true);
    if (!themes || !themes->Enabled()) return;
    themes->Register(*this);
    Refresh();
}

void ThemeInk::Refresh() {
    // Checked again because an explicit colour may have been added after this ink registered.
    if (StandsDown()) return;
    id = InkFor(GroundId(GetObject()), accent);
    if (!id.empty()) SetTheme();
}

ThemeInk& FollowGroundInk(Object& object, bool accent) {
    auto& ink = object.AddComponent<ThemeInk>();
    ink.accent = accent;
    return ink;
}

void RepaintGround(Object& ground, const std::string& id) {
    FollowThemeColor(ground, id);
    // The ground gets its new id and colour before the inks refresh, since they read that id
    // through GroundId.
    for (ThemeColorBehaviour* themed : ground.GetComponents<ThemeColorBehaviour>()) themed->SetTheme();
    std::vector<ThemeInk*> inks;
    ground.GetComponentsInChildren<ThemeInk>(inks, true);
    for (ThemeInk* ink : inks) ink->Refresh();
}

void FollowThemeColor(Object& object, const std::string& id) {
    for (ThemeColorBehaviour* themed : object.GetComponents<ThemeColorBehaviour>())
        if (!dynamic_cast<ThemeInk*>(themed)) {
            themed->id = id;
            return;
        }
    object.AddComponent<ThemeColorBehaviour>().id = id;
}

}  // namespace Tessary::Glyphfall
