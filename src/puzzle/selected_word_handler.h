#pragma once
// SelectedWordHandler: the bar above the board that shows the letters being dragged. Each change
// of the selection shows it at once, centred and opaque; a finished drag fades it out; a word
// that is no word first shakes it sideways (left, right, left ... then back to centre).

#include <string>

#include "platform/component.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/text.h"

namespace Tessary::Glyphfall {

class SelectedWordHandler : public Component {
public:
    Ref<Object> container;          // the bar; has a group fader, alpha and x are animated
    Ref<Text> selectedLettersText;  // shows the letters
    float shakeForce = 10;
    float shakeAmount = 3;
    float shakeAnimDuration = 0.5f;
    float fadeAnimDuration = 0.5f;

    // Bar invisible (alpha 0), its object active.
    void Initialize();
    void SetSelectedLetters(const std::u16string& selectedLetters);
    void FadeOut();
    void ShakeAndFadeOut();

    bool IsShaking() const { return shakeRoutine.IsRunning(); }

private:
    Routine Shake();
    void StopAnimations();
    CanvasGroup* Group() const;

    RoutineHandle shakeRoutine;
};

}  // namespace Tessary::Glyphfall
