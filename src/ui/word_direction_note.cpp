#include "ui/word_direction_note.h"

#include <algorithm>

#include "platform/animator.h"
#include "platform/graphic.h"
#include "platform/object.h"
#include "puzzle/game_controller.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

Object& BuildReversedWordNote(Object& gameScreen, bool persian) {
    Object& root = gameScreen.CreateChild("ReversedWordNote");
    // Where the refused letters were, over the picture's lower edge, once they have faded: clear
    // of a tutorial card above and of the board below.
    root.transform().anchorMin = root.transform().anchorMax = {0.5f, 1};
    root.transform().pivot = {0.5f, 1};
    root.transform().anchoredPosition = {0, -750};
    root.transform().sizeDelta = {UiMetrics::kCardWidth, 100};
    auto& group = root.AddComponent<CanvasGroup>();
    group.alpha = 0;
    group.interactable = false;
    group.blocksRaycasts = false;
    auto& pill = root.AddComponent<Image>();
    pill.color = UiPalette::Ink();
    pill.cornerRadius = 55;
    pill.raycastTarget = false;
    Text& text = BuildLabel(root, "Text", persian ? "از حرف اول کلمه بکش" : "اسحب من الحرف الأول للكلمة",
                            UiType::kBody, FontWeight::Bold, UiPalette::AccentInk());
    text.transform().sizeDelta = {UiMetrics::kCardWidth - 60, 100};
    FitText(text, TextFit::Mode::OneLine);

    auto& animator = root.AddComponent<Animator>();
    constexpr float kLength = GameController::kReversedNoteSeconds;
    animator.AddClip("Show", kLength, [](Object& object, float t) {
        auto* fader = object.GetComponent<CanvasGroup>();
        if (!fader) return;
        // Waits for the refused letters' shake and fade, comes in, holds, goes.
        const float s = t * kLength, wait = 0.6f, in = 0.25f, out = 0.5f;
        fader->alpha = s < wait ? 0.0f : s < wait + in ? (s - wait) / in : s > kLength - out ? std::max(0.0f, (kLength - s) / out) : 1.0f;
    });
    root.SetActive(false);
    return root;
}

}  // namespace Tessary::Glyphfall
