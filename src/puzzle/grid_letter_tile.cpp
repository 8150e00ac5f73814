/*
 * Draws one letter tile in a plain, selected, hinted or refused look and runs its pulse, shake,
 * twist, move and fade. Setup comes first: it records the resting scale and position that later
 * effects start from, and clears what the tile's last use left behind. SetColors caches each
 * look's colours and sprites, and the look changes hand them to Paint, which stops running colour
 * fades, records the look and passes it to ShowMark for the colour-safe shapes. The hint flag
 * outlives a selection or a refusal, so the tile can fall back to the hinted look afterwards.
 */
#include "puzzle/grid_letter_tile.h"

#include <algorithm>
#include <vector>

#include "platform/base/log.h"

#include <utility>

#include "ui/comfort_settings.h"
#include "toolkit/ui_animation.h"

namespace Tessary::Glyphfall {

// Runs once per tile, guarded by initialized in Setup, so a reused tile neither subscribes nor
// registers again. The subscription passes look, not mark: look keeps the painted state even while
// the marks are off, so switching the setting on brings the right mark back.
void GridLetterTile::Initialize() {
    initialized = true;
    comfortChanged = ComfortSettings::Changed().Subscribe([this] { ShowMark(look); });
    if (ThemeManager* themes = ThemeManager::Exists() ? ThemeManager::Instance() : nullptr) themes->Register(*this);
    SetColors();
}

// Alpha and the text object are restored because Remove leaves the tile faded out with its letter
// hidden. The hint flag must be cleared before SetSelected, which would otherwise paint the hinted
// look.
void GridLetterTile::Setup(char16_t letter) {
    if (!initialized) Initialize();
    EndRefused();
    LetterTile::Setup(letter);
    scale = transform().localScale;
    position = transform().anchoredPosition;
    CG()->alpha = 1;
    if (Text* t = letterText.get()) t->GetObject().SetActive(true);
    isHintDisplayed = false;
    SetSelected(false, false);
}

void GridLetterTile::SetColors() {
    SetColor(normalBkgColorThemeId, normalBkgColor, normalBkgImage);
    SetColor(normalLetterColorThemeId, normalLetterColor, normalLetterImage);
    SetColor(selectedBkgColorThemeId, selectedBkgColor, selectedBkgImage);
    SetColor(selectedLetterColorThemeId, selectedLetterColor, selectedLetterImage);
    SetColor(hintBkgColorThemeId, hintBkgColor, hintBkgImage);
    SetColor(hintLetterColorThemeId, hintLetterColor, hintLetterImage);
    SpritePtr unused;  // the refused look is colours only
    // An empty id leaves the refused colour at its present value instead of logging a failed
    // lookup.
    if (!refusedBkgColorThemeId.empty()) SetColor(refusedBkgColorThemeId, refusedBkgColor, unused);
    if (!refusedLetterColorThemeId.empty()) SetColor(refusedLetterColorThemeId, refusedLetterColor, unused);
}

// With themes off the colour becomes white and the image stays as it was; an unknown id changes
// neither. A colour item leaves the image alone, while an image item also sets white so that the
// sprite is not tinted.
void GridLetterTile::SetColor(const std::string& id, Color& color, SpritePtr& image) {
    ThemeManager* themes = ThemeManager::Exists() ? ThemeManager::Instance() : nullptr;
    if (!themes || !themes->Enabled()) {
        color = Color::White();
        return;
    }
    ThemeItem item;
    ItemId itemId;
    if (!themes->GetThemeItem(id, item, itemId)) {
        Log::Error("[GridLettTile] Could not find theme id \"{}\"", id);
        return;
    }
    if (itemId.type == ThemeItemType::Color) {
        color = item.color;
    } else if (itemId.type == ThemeItemType::Image) {
        image = item.image;
        color = Color::White();
        if (id.find("normal") != std::string::npos)
            if (Image* bkg = bkgImage.get()) {
                bkg->sprite = image;
                bkg->color = Color::White();
            }
    }
}

// A fade still running would go on writing its colour over the one Paint sets next. Only colour
// animations stop; moves and alpha fades carry on.
void GridLetterTile::StopColorAnimations() {
    for (Graphic* g : {static_cast<Graphic*>(bkgImage.get()), static_cast<Graphic*>(letterText.get())}) {
        if (!g) continue;
        for (UIAnimation* a : g->GetObject().GetComponents<UIAnimation>())
            if (a->type == UIAnimation::Type::Color) a->Stop();
    }
}

void GridLetterTile::Paint(Mark state, const SpritePtr& bkg, Color bkgColor, Color letterColor, bool animate) {
    StopColorAnimations();
    look = state;
    ShowMark(state);
    if (Image* img = bkgImage.get()) {
        img->sprite = bkg;
        if (animate) {
            UIAnimation::Color(*img, bkgColor, hintAnimDuration).Play();
        } else {
            img->color = bkgColor;
        }
    }
    if (Text* t = letterText.get()) {
        if (animate) {
            UIAnimation::Color(*t, letterColor, hintAnimDuration).Play();
        } else {
            t->color = letterColor;
        }
    }
}

void GridLetterTile::ShowMark(Mark state) {
    mark = ComfortSettings::ColourSafe() ? state : Mark::None;
    // The marks take the look's letter colour: it keeps its contrast on the look's background.
    const Color ink = mark == Mark::Selected  ? selectedLetterColor
                      : mark == Mark::Hinted  ? hintLetterColor
                      : mark == Mark::Refused ? refusedLetterColor
                                              : normalLetterColor;
    if (Image* border = borderImage.get()) {
        border->GetObject().SetActive(mark == Mark::Selected);
        border->color = ink;
        if (Image* bkg = bkgImage.get()) {
            // The background shrinks to let the border show around it. With borderWidth 3 and a
            // border radius of 10, sizeDelta becomes -6 on both axes and the radius 7; a border
            // wider than its radius gives 0. Other looks reset the inset to 0.
            const float inset = mark == Mark::Selected ? borderWidth : 0;
            bkg->transform().sizeDelta = {-2 * inset, -2 * inset};
            bkg->cornerRadius = std::max(0.0f, border->cornerRadius - inset);
        }
    }
    for (auto [object, shown] : {std::pair{hintMark.get(), mark == Mark::Hinted},
                                 std::pair{refusedMark.get(), mark == Mark::Refused}}) {
        if (!object) continue;
        object->SetActive(shown);
        std::vector<Image*> parts;
        object->GetComponentsInChildren<Image>(parts, true);
        for (Image* part : parts) part->color = ink;
    }
}

// Deselecting returns to the hinted look if a hint is set, and any selection change cuts a refused
// look short.
void GridLetterTile::SetSelected(bool isSelected, bool justSelected) {
    EndRefused();
    if (isSelected)
        Paint(Mark::Selected, selectedBkgImage, selectedBkgColor, selectedLetterColor, false);
    else if (isHintDisplayed)
        Paint(Mark::Hinted, hintBkgImage, hintBkgColor, hintLetterColor, false);
    else
        Paint(Mark::None, normalBkgImage, normalBkgColor, normalLetterColor, false);
    if (justSelected) Pulse(scale, pulseAmount, pulseForce, pulseAnimDuration);
}

void GridLetterTile::ShowHint(bool animate) {
    EndRefused();
    isHintDisplayed = true;
    Paint(Mark::Hinted, hintBkgImage, hintBkgColor, hintLetterColor, animate);
}

void GridLetterTile::HideHint(bool animate) {
    EndRefused();
    isHintDisplayed = false;
    Paint(Mark::None, normalBkgImage, normalBkgColor, normalLetterColor, animate);
}

// Swings around position.x, the recorded resting place. With shakeAmount 4 and shakeAnimDuration
// 0.05 the refused look lasts 0.05 * 5 = 0.25 seconds; a negative amount counts as 0. A second
// shake stops the earlier timer, which would otherwise end the new look too soon.
void GridLetterTile::Shake() {
    UIEffectsBehaviour::Shake(position.x, shakeAmount, shakeForce, shakeAnimDuration);
    // The shake's steps and its return to rest.
    const float seconds = shakeAnimDuration * static_cast<float>(std::max(shakeAmount, 0) + 1);
    refusedRoutine.Stop();
    isRefusedDisplayed = true;
    Paint(Mark::Refused, nullptr, refusedBkgColor, refusedLetterColor, false);
    refusedRoutine = StartRoutine(RefusedFor(seconds));
}

Routine GridLetterTile::RefusedFor(float seconds) {
    co_await WaitSeconds(seconds);
    // The handle is dropped first, so a later EndRefused has no finished routine to stop.
    refusedRoutine = {};
    isRefusedDisplayed = false;
    PaintState();
}

// Only stops the timer and clears the flag; the caller paints the next look.
void GridLetterTile::EndRefused() {
    refusedRoutine.Stop();
    isRefusedDisplayed = false;
}

void GridLetterTile::PaintState() {
    if (isHintDisplayed)
        Paint(Mark::Hinted, hintBkgImage, hintBkgColor, hintLetterColor, false);
    else
        Paint(Mark::None, normalBkgImage, normalBkgColor, normalLetterColor, false);
}

void GridLetterTile::Twist() { UIEffectsBehaviour::Twist(twistAmount, twistForce, twistAnimDuration); }

void GridLetterTile::Move(Vec2 toPos, AnimFinished animFinished) {
    // A move that is replaced still reports its end, so whoever counts moves stays in step.
    if (auto previous = std::exchange(pendingMoveFinished, nullptr)) previous(GetObject());
    pendingMoveFinished = std::move(animFinished);

    auto& x = UIAnimation::PositionX(*RectT(), toPos.x, moveAnimDuration);
    x.style = UIAnimation::Style::EaseOut;
    auto& y = UIAnimation::PositionY(*RectT(), toPos.y, moveAnimDuration);
    y.style = UIAnimation::Style::EaseOut;
    Ref<GridLetterTile> self(this);
    // Both axes run for the same time, so the end is reported from y alone and counted once. The
    // callback is taken out before it is called, so it cannot fire twice, and nothing happens if
    // the tile is gone.
    y.OnAnimationFinished = [self](Object& o) {
        if (!self) return;
        if (auto done = std::exchange(self->pendingMoveFinished, nullptr)) done(o);
    };
    x.Play();
    y.Play();
    // Set to the target at once, while the tile is still on its way, so a later shake is centred
    // on the new place.
    position = toPos;
}

void GridLetterTile::Remove(AnimFinished animFinished) {
    if (Text* t = letterText.get()) t->GetObject().SetActive(false);
    // A found word's tiles leave in the selected look the player made them with, not in the
    // plain look the release painted a moment before.
    EndRefused();
    Paint(Mark::Selected, selectedBkgImage, selectedBkgColor, selectedLetterColor, false);
    auto& fade = UIAnimation::Alpha(GetObject(), 0, fadeAnimDuration);
    fade.style = UIAnimation::Style::EaseOut;
    fade.OnAnimationFinished = [done = std::move(animFinished)](Object& o) {
        if (done) done(o);
    };
    fade.Play();
}

}  // namespace Tessary::Glyphfall
