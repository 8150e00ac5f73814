#pragma once
// The colour of a label or a tinted icon, taken from the active theme and paired with the ground
// it stands on: the nearest enclosing shape that follows a theme colour (a screen background, a
// card, a button, a muted shape, a tile). So a label re-skins with every theme, and stays
// readable, without naming its ink by hand.
//
//   ThemeInk            a ThemeColorBehaviour whose id is chosen when it starts
//   ThemeInk::InkFor    the ink id for a ground id ("" when the ground has no paired ink)
//
// A label with its own explicit theme colour keeps it (the ink stands down). A label on a shape
// of fixed colours (a gold coin, a picture) keeps the colour it was built with.

#include <string>

#include "ui/themable_behaviour.h"

namespace Tessary::Glyphfall {

class ThemeInk : public ThemeColorBehaviour {
public:
    bool accent = false;  // an accent-hued label (taglines, progress figures) rather than plain ink

    static std::string InkFor(const std::string& groundId, bool accent);
    // The theme colour id of the ground under `object` (its nearest themed ancestor shape).
    static std::string GroundId(const Object& object);

    // Chooses the ink again for the ground as it is now (a ground that changed its colour id).
    void Refresh();
    void NotifyThemeChanged() override { Refresh(); }
    void Start() override;

private:
    bool StandsDown() const;
};

// Adds the ink to a label or icon object (see above).
ThemeInk& FollowGroundInk(Object& object, bool accent = false);
// The object's graphic follows the theme colour `id`; a second call changes the id.
void FollowThemeColor(Object& object, const std::string& id);
// Gives a ground a new colour id, applies it, and lets every ink on it choose again.
void RepaintGround(Object& ground, const std::string& id);

}  // namespace Tessary::Glyphfall
