#pragma once
// GridLetterTile: one letter block of the board. Three looks (normal, selected, hinted), each a
// background colour and picture plus a letter colour taken from the theme, and the block's
// motions: pulse when it joins a selection, shake for a word that is no word, twist for a word
// found before, fall and slide to a new cell, fade out when its word is found. While it shakes
// a block wears a fourth look, refused, so a word that is no word never looks accepted.
//
// With the colour-safe setting each look also has a shape of its own: a thick border when
// selected, a dot in the corner when hinted, a cross in the corner when refused.
//
// `position` is where the block rests (the target of its last move) and `scale` its rest scale;
// shakes and pulses return there.

#include <functional>
#include <string>

#include "platform/base/event.h"
#include "platform/engine/graphic.h"
#include "platform/base/math.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "puzzle/letter_tile.h"
#include "ui/theme_manager.h"

namespace Tessary::Glyphfall {

class GridLetterTile : public LetterTile, public IThemeBehaviour {
public:
    using AnimFinished = std::function<void(Object&)>;

    // Theme item ids of the six colours (empty: no theme colour).
    std::string normalBkgColorThemeId, normalLetterColorThemeId;
    std::string selectedBkgColorThemeId, selectedLetterColorThemeId;
    std::string hintBkgColorThemeId, hintLetterColorThemeId;
    std::string refusedBkgColorThemeId, refusedLetterColorThemeId;

    // Effects.
    int shakeAmount = 3;
    float shakeForce = 12;
    float shakeAnimDuration = 0.08f;
    int twistAmount = 2;
    float twistForce = 10;
    float twistAnimDuration = 0.08f;
    int pulseAmount = 1;
    float pulseForce = 1.15f;
    float pulseAnimDuration = 0.2f;

    // Seconds.
    float fadeAnimDuration = 0.3f;
    float moveAnimDuration = 0.25f;
    float hintAnimDuration = 0.3f;

    // The colour-safe marks (set by the prefab; any may be missing).
    Ref<Image> borderImage;   // under the background, shown round it when selected
    Ref<Object> hintMark;     // the corner dot
    Ref<Object> refusedMark;  // the corner cross
    float borderWidth = 0;    // how far the background draws in to show the border

    enum class Mark { None, Selected, Hinted, Refused };
    Mark ShownMark() const { return mark; }  // None whenever the colour-safe setting is off

    bool initialized = false;
    Vec2 scale{1, 1};
    Vec2 position{0, 0};
    bool isHintDisplayed = false;

    Color normalBkgColor, normalLetterColor;
    Color selectedBkgColor, selectedLetterColor;
    Color hintBkgColor, hintLetterColor;
    Color refusedBkgColor{0.78f, 0.16f, 0.16f, 1}, refusedLetterColor = Color::White();
    SpritePtr normalBkgImage, normalLetterImage;
    SpritePtr selectedBkgImage, selectedLetterImage;
    SpritePtr hintBkgImage, hintLetterImage;  // the letter pictures are kept, never shown

    bool IsHintDisplayed() const { return isHintDisplayed; }
    // True while the block shows the refused look (during its shake).
    bool IsRefusedDisplayed() const { return isRefusedDisplayed; }

    // Shows the letter in the normal look, fully opaque, at its current place and scale.
    void Setup(char16_t letter) override;
    void Initialize();

    // Paints the selected, hinted or normal look; a tile that just joined the selection pulses.
    void SetSelected(bool isSelected, bool justSelected);
    void ShowHint(bool animate);
    void HideHint(bool animate);
    // Shakes sideways in the refused look, back to its own look when the shake ends.
    void Shake();
    void Twist();
    // Slides to toPos; animFinished runs once when the slide ends (or when a newer move replaces it).
    void Move(Vec2 toPos, AnimFinished animFinished);
    // Hides the letter and fades the block out; animFinished gets the tile's object at the end.
    void Remove(AnimFinished animFinished);

    void NotifyThemeChanged() override { SetColors(); }
    void SetColors();
    // The theme's colour or picture for one role; without a theme every colour is white.
    void SetColor(const std::string& id, Color& color, SpritePtr& image);

private:
    void StopColorAnimations();
    void Paint(Mark look, const SpritePtr& bkg, Color bkgColor, Color letterColor, bool animate);
    void ShowMark(Mark look);
    void PaintState();  // the look the block's state asks for (hinted or normal)
    void EndRefused();
    Routine RefusedFor(float seconds);

    bool isRefusedDisplayed = false;
    RoutineHandle refusedRoutine;

    AnimFinished pendingMoveFinished;
    Mark look = Mark::None;  // the look painted last
    Mark mark = Mark::None;  // the mark shown for it
    Subscription comfortChanged;
};

}  // namespace Tessary::Glyphfall
