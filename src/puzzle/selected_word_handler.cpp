#include "puzzle/selected_word_handler.h"

#include "lang/language_manager.h"
#include "platform/graphic.h"
#include "platform/log.h"
#include "platform/utf.h"
#include "ui/ui_animation.h"

namespace Tessary::Glyphfall {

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
    shakeRoutine.Stop();
    if (Object* bar = container.get()) UIAnimation::DestroyAllAnimations(*bar);
}

void SelectedWordHandler::SetSelectedLetters(const std::u16string& selectedLetters) {
    StopAnimations();
    if (Object* bar = container.get()) {
        if (CanvasGroup* g = Group()) g->alpha = 1;
        bar->transform().anchoredPosition = {0, 0};
    }
    if (Text* t = selectedLettersText.get()) t->text = ToUtf8(LanguageManager::DisplayLetters(selectedLetters));
}

void SelectedWordHandler::FadeOut() {
    Object* bar = container.get();
    if (!bar) return;
    UIAnimation::Alpha(*bar, 0, fadeAnimDuration).Play();
}

void SelectedWordHandler::ShakeAndFadeOut() {
    shakeRoutine.Stop();
    shakeRoutine = StartRoutine(Shake());
}

Routine SelectedWordHandler::Shake() {
    for (int i = 0; static_cast<float>(i) < shakeAmount; ++i) {
        Object* bar = container.get();
        if (!bar) co_return;
        UIAnimation::PositionX(bar->transform(), i % 2 == 0 ? -shakeForce : shakeForce, shakeAnimDuration).Play();
        co_await WaitSeconds(shakeAnimDuration);
    }
    if (Object* bar = container.get()) UIAnimation::PositionX(bar->transform(), 0, shakeAnimDuration).Play();
    co_await WaitSeconds(shakeAnimDuration);
    shakeRoutine = {};
    FadeOut();
}

}  // namespace Tessary::Glyphfall
