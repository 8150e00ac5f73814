#pragma once
// The game's built-in themes: five complete palettes (saffron, night, forest, sea, petal), the
// first open from the start and the others unlocked by progress. Every theme fills every id
// below; the tiles' letters keep at least 4.5 : 1 contrast on their tile in all three states.
//
//   Ids()            the item id catalogue, in the order of every theme's items
//   Themes()         the themes in display order, each with a list picture and a decoration
//   UnlockLevels()   the level that unlocks theme i (0: open from the start)

#include <vector>

#include "ui/theme.h"

namespace Tessary::Glyphfall::ThemeCatalogue {

// Colours.
inline constexpr const char* kBackground = "background";            // screen backgrounds
inline constexpr const char* kText = "text";                        // labels on the background
inline constexpr const char* kTileNormalBkg = "tile_normal_bkg";
inline constexpr const char* kTileNormalLetter = "tile_normal_letter";
inline constexpr const char* kTileSelectedBkg = "tile_selected_bkg";
inline constexpr const char* kTileSelectedLetter = "tile_selected_letter";
inline constexpr const char* kTileHintBkg = "tile_hint_bkg";
inline constexpr const char* kTileHintLetter = "tile_hint_letter";
inline constexpr const char* kButton = "button";
inline constexpr const char* kButtonText = "button_text";
inline constexpr const char* kAccent = "accent";
inline constexpr const char* kCard = "card";                        // cards, panels, badges
inline constexpr const char* kCardText = "card_text";               // labels on cards and muted shapes
inline constexpr const char* kMuted = "muted";                      // tracks, quiet buttons, locked items
inline constexpr const char* kAccentText = "accent_text";           // accent-hued labels on background or card
inline constexpr const char* kTileRefusedBkg = "tile_refused_bkg";  // a refused word, tiles and bar
inline constexpr const char* kTileRefusedLetter = "tile_refused_letter";
// Pictures.
inline constexpr const char* kBackgroundImage = "background_image";  // soft shade over the background
// Decorative objects.
inline constexpr const char* kDecoration = "decoration";

std::vector<ItemId> Ids();
std::vector<Theme> Themes();
std::vector<int> UnlockLevels();

}  // namespace Tessary::Glyphfall::ThemeCatalogue
