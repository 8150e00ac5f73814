#pragma once
// SelectedWordHandler: the bar above the board that shows the letters being dragged. Each change
// of the selection shows it at once, centred and opaque; a finished drag fades it out; a word
// that is no word first shakes it sideways (left, right, left ... then back to centre), in the
// theme's refused colours, which the next selection clears.

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/engine/text.h"

namespace Tessary::Glyphfall {

class SelectedWordHandler : public Component {
public:
    Ref<Object> container;          // the bar; has a group fader, alpha and x are animated
    Ref<Text> selectedLettersText;  // shows the letters
    float shakeForce = 10;
    float shakeAmount = 3;
    float shakeAnimDuration = 0.5f;
    float fadeAnimDuration = 0.5f;
    // The refused look: the bar's background takes these theme colours while a word that is no
    // word shakes (empty ids: a fixed red and white).
    Ref<Graphic> background;
    std::string refusedBkgColorThemeId, refusedLetterColorThemeId;

    // Bar invisible (alpha 0), its object active.
    void Initialize();
    void SetSelectedLetters(const std::u16string& selectedLetters);
    void FadeOut();
    void ShakeAndFadeOut();

    bool IsShaking() const { return shakeRoutine.IsRunning(); }
    bool IsRefusedDisplayed() const { return refusedShown; }

private:
    Routine Shake();
    void StopAnimations();
    CanvasGroup* Group() const;
    void ShowRefused();
    void ClearRefused();

    RoutineHandle shakeRoutine;
    bool refusedShown = false;
    Color savedBackground, savedLetters;
};

}  // namespace Tessary::Glyphfall
