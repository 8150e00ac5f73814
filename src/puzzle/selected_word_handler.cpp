/*
 * Controls the bar through its group alpha, x position and colours. A new selection cancels
 * running motion, undoes the refused look and shows the letters at once. A refused word swaps the
 * colours and starts a routine that swings the bar, centres it and fades it out; the refused
 * colours stay on through that fade until the next selection.
 */
#include "puzzle/selected_word_handler.h"

#include "ui/themable_behaviour.h"
#include "ui/theme_manager.h"

#include "lang/language_manager.h"
#include "platform/engine/graphic.h"
#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "ui/comfort_settings.h"
#include "toolkit/ui_animation.h"

namespace Tessary::Glyphfall {

// Adds a group fader if the bar has none; null only without a bar.
CanvasGroup* SelectedWordHandler::Group() const {
    Object* bar = container.get();
    if (!bar) return nullptr;
    if (auto* g = bar->GetComponent<CanvasGroup>()) return g;
    return &bar->AddComponent<CanvasGroup>();
}

void SelectedWordHandler::Initialize() {
    if (!container) {
        Log::Error("[SelectedWordHandler] Initialize: no bar is set");
        return;
    }
    container->SetActive(true);
    if (CanvasGroup* g = Group()) g->alpha = 0;
}

void SelectedWordHandler::StopAnimations() {
    // The routine goes first: left running, it would start another swing after the bar's
    // animations were removed.
    shakeRoutine.Stop();
    if (Object* bar = container.get()) UIAnimation::DestroyAllAnimations(*bar);
}

void SelectedWordHandler::SetSelectedLetters(const std::u16string& selectedLetters) {
    StopAnimations();
    ClearRefused();
    if (Object* bar = container.get()) {
        if (CanvasGroup* g = Group()) g->alpha = 1;
        // A shake cut off midway leaves the bar beside the centre, so x is put back here; this
        // holds only because the animations were stopped above.
        bar->transform().anchoredPosition = {0, 0};
    }
    if (Text* t = selectedLettersText.get()) t->text = ToUtf8(LanguageManager::DisplayLetters(selectedLetters));
}

void SelectedWordHandler::FadeOut() {
    Object* bar = container.get();
    if (!bar) return;
    UIAnimation::Alpha(*bar, 0, fadeAnimDuration).Play();
}

namespace {
Color ThemeColorOr(const std::string& id, Color fallback) {
    ThemeManager* themes = ThemeManager::Exists() ? ThemeManager::Instance() : nullptr;
    ThemeItem item;
    ItemId itemId;
    if (id.empty() || !themes || !themes->Enabled() || !themes->GetThemeItem(id, item, itemId) ||
        itemId.type != ThemeItemType::Color)
        return fallback;
    return item.color;
}
}  // namespace

void SelectedWordHandler::ShowRefused() {
    Graphic* bkg = background.get();
    Text* letters = selectedLettersText.get();
    // Saved only on the first refusal. A second one before the next selection would otherwise
    // store the refused colours as the bar's own, and ClearRefused would restore those.
    if (!refusedShown) {
        if (bkg) savedBackground = bkg->color;
        if (letters) savedLetters = letters->color;
    }
    refusedShown = true;
    if (bkg) bkg->color = ThemeColorOr(refusedBkgColorThemeId, Color::FromHex("#C62828"));
    if (letters) letters->color = ThemeColorOr(refusedLetterColorThemeId, Color::White());
}

void SelectedWordHandler::ClearRefused() {
    if (!refusedShown) return;
    refusedShown = false;
    Graphic* bkg = background.get();
    Text* letters = selectedLettersText.get();
    if (bkg) bkg->color = savedBackground;
    if (letters) letters->color = savedLetters;
    // Themed parts take the active theme's colours again (it may have changed meanwhile).
    for (Graphic* g : {bkg, static_cast<Graphic*>(letters)})
        if (g)
            for (ThemeColorBehaviour* themed : g->GetObject().GetComponents<ThemeColorBehaviour>()) themed->SetTheme();
}

void SelectedWordHandler::ShakeAndFadeOut() {
    ShowRefused();
    shakeRoutine.Stop();
    shakeRoutine = StartRoutine(Shake());
}

Routine SelectedWordHandler::Shake() {
    // With the defaults x goes to -10, 10, -10, then 0, with a 0.5 s wait each: 2 s until the
    // fade. The bar is fetched anew in each round because it may be destroyed during a wait.
    for (int i = 0; static_cast<float>(i) < shakeAmount; ++i) {
        Object* bar = container.get();
        if (!bar) co_return;
        // With less motion the bar stands still in its refused colours for the same time.
        if (!ComfortSettings::ReduceMotion())
            UIAnimation::PositionX(bar->transform(), i % 2 == 0 ? -shakeForce : shakeForce, shakeAnimDuration).Play();
        co_await WaitSeconds(shakeAnimDuration);
    }
    if (Object* bar = container.get()) UIAnimation::PositionX(bar->transform(), 0, shakeAnimDuration).Play();
    co_await WaitSeconds(shakeAnimDuration);
    shakeRoutine = {};
    FadeOut();
}

}  // namespace Tessary::Glyphfall
