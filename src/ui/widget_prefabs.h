#pragma once
// Builders of the coin, hint, extra-word and theme widgets, in the game's visual style. They
// configure each component before it wakes, so the scene assembly only places and links them.
//
//   BuildThemeManager        the theme manager with the built-in catalogue
//   ThemeColor / ThemeImage / ThemeDecoration   make an element follow a theme item id
//   BuildCoinCounter         the counter (icon and number) with the coin manager and its pool
//   BuildHintBar             the game screen's bottom band: three hint buttons and the
//                            extra-words button with its ring; taps use the game manager
//   BuildExtraWordsPopup / BuildRewardAdGrantedPopup / BuildSettingsPopup   the popups,
//                            inactive, ready for the popup manager
//   BuildGiftBox             the daily gift's box (lid, base and the gift inside)
//   BuildThemeScreen         the screen "themes" with its list and row template

#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/object.h"
#include "platform/engine/prefab.h"
#include "platform/engine/text.h"
#include "ui/coin_animation_manager.h"
#include "ui/extra_words_button.h"
#include "ui/extra_words_popup.h"
#include "ui/gift_box.h"
#include "ui/hint_button.h"
#include "ui/reward_ad_granted_popup.h"
#include "ui/segmented_choice.h"
#include "ui/settings_popup.h"
#include "ui/theme_manager.h"
#include "ui/theme_screen.h"

namespace Tessary::Glyphfall {

// ---- Themes ----

// A theme manager on a new object "ThemeManager" under `parent`, with the five built-in themes.
ThemeManager& BuildThemeManager(Object& parent, bool themesEnabled = true);
// The object's graphic / image follows the item; the decoration copy is placed under it.
void ThemeColor(Object& object, const std::string& id);
void ThemeImage(Object& object, const std::string& id);
void ThemeDecoration(Object& object, const std::string& id);

// ---- Coins ----

struct CoinCounterParts {
    CoinAnimationManager& manager;
    Object& counter;  // the pill: place it (top bar, left)
    Object& icon;     // where flying coins land
    Text& text;
};
// The counter under `parent` and the manager on a new object "CoinAnimationManager" under
// `managers`; coins fly in `flyLayer` (a full-screen layer above the screens). Link
// manager.extraWordsMarker once the extra-words button exists.
CoinCounterParts BuildCoinCounter(Object& parent, Object& managers, Object& flyLayer);
// One flying coin: a gold disc.
Prefab CoinPrefab(float size = 80);

// ---- Hint bar ----

struct HintBarParts {
    Object& bar;
    HintButton& letter;
    HintButton& tile;
    HintButton& shuffle;
    ExtraWordsButton& extraWords;
    Object& extraWordsMarker;  // give it to the coin manager and the game controller
};
// The band y 1690-1880 (from the top) of `gameScreen`, full width.
HintBarParts BuildHintBar(Object& gameScreen, bool persian);

// ---- Popups ----

ExtraWordsPopup& BuildExtraWordsPopup(Object& popupLayer, bool persian);
RewardAdGrantedPopup& BuildRewardAdGrantedPopup(Object& popupLayer, bool persian);
SettingsPopup& BuildSettingsPopup(Object& popupLayer, bool persian);
// A switch with a sliding handle, 200 x 90.
ToggleSlider& BuildToggle(Object& parent, const std::string& name, Vec2 position);
// A row of captioned options, one chosen (see SegmentedChoice); option i is named name + i.
SegmentedChoice& BuildSegmentedChoice(Object& parent, const std::string& name, const std::vector<std::string>& captions,
                                      Vec2 position, Vec2 optionSize);

// A white ring `size` pixels across with a band `band` pixels wide, its edges smoothed over a
// pixel; tinted by the image colour.
SpritePtr RingSprite(int size, float band);

// ---- Gift box ----

GiftBox& BuildGiftBox(Object& parent, Vec2 position);

// ---- Theme screen ----

ThemeScreen& BuildThemeScreen(Object& canvas, bool persian);
// One row of the theme list.
Prefab ThemeListItemPrefab();

}  // namespace Tessary::Glyphfall
