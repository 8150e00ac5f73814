/*
 * Announces the last level of a chapter when the game moves to the next level. The builder makes a
 * hidden pill with a "Show" clip that works its opacity; the component finds that Animator in
 * Start and only triggers it.
 */
#include "ui/last_level_toaster.h"

#include "lang/language_manager.h"
#include "state/game_manager.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

void LastLevelToaster::Start() {
    animator = GetComponent<Animator>();
    if (GameManager* game = GameManager::Instance())
        nextLevelSubscription = game->OnNextLevel.Subscribe([this] { OnLevelChange(); });
}

void LastLevelToaster::OnLevelChange() {
    GameManager* game = GameManager::Instance();
    if (!game) return;
    const int last = game->LastCompletedLevel();
    // The level about to be played is last + 1. With last = 19 that is level 20, so the toast
    // shows, and 19 / 10 + 1 names chapter 2; with last = 20 nothing happens.
    if ((last + 1) % 10 != 0) return;
    if (Text* info = InfoText.get()) info->text = (LanguageManager::IsPersian() ? "آخرین مرحلهٔ فصل " : "المستوى الأخير من الفصل ") +
                                                std::to_string(last / 10 + 1);
    if (Animator* anim = animator.get()) anim->SetTrigger("Show");
}

LastLevelToaster& BuildLastLevelToaster(Object& gameScreen) {
    Object& root = gameScreen.CreateChild("LastLevelToaster");
    root.transform().anchorMin = root.transform().anchorMax = {0.5f, 1};
    root.transform().sizeDelta = {UiMetrics::kCardWidth, 120};
    root.transform().anchoredPosition = {0, -240};
    auto& group = root.AddComponent<CanvasGroup>();
    group.alpha = 0;
    // The pill is there all the time, even at opacity 0, so it must not take presses meant for the
    // board.
    group.interactable = false;
    group.blocksRaycasts = false;
    auto& pill = root.AddComponent<Image>();
    pill.color = UiPalette::Ink();
    pill.cornerRadius = 60;
    pill.raycastTarget = false;
    Text& info = BuildLabel(root, "InfoText", "", UiType::kCaption, FontWeight::Medium, UiPalette::AccentInk());
    info.transform().StretchToParent();

    // In, hold, out: the toast never stays over the board.
    auto& animator = root.AddComponent<Animator>();
    animator.AddClip("Show", 2.6f, [](Object& object, float t) {
        auto* fader = object.GetComponent<CanvasGroup>();
        if (!fader) return;
        const float in = 0.12f, out = 0.85f;
        // t is the share of the clip played, from 0 to 1. Over 2.6 s the toast fades in for about
        // 0.31 s, holds until 2.21 s and fades out in the last 0.39 s; at t = 0.925 its opacity is
        // half.
        fader->alpha = t < in ? t / in : t > out ? (1 - t) / (1 - out) : 1.0f;
    });

    auto& toaster = root.AddComponent<LastLevelToaster>();
    toaster.InfoText = &info;
    return toaster;
}

}  // namespace Tessary::Glyphfall
