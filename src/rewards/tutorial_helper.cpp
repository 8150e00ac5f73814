#include "rewards/tutorial_helper.h"

#include <algorithm>
#include <cmath>

#include "platform/button.h"
#include "platform/graphic.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/transform.h"
#include "puzzle/grid_handler.h"
#include "state/game_manager.h"
#include "ui/comfort_settings.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

// ---- TutorialHelper ----

int TutorialHelper::StepForLevel(int level) {
    if (level >= 0 && level <= 2) return level;
    if (level == 5) return 3;
    if (level == 7) return 4;
    return -1;
}

void TutorialHelper::Start() {
    for (const Ref<Object>& step : Steps) {
        Object* o = step.get();
        if (!o) continue;
        if (auto* button = o->GetComponentInChildren<Button>(true))
            button->onClick.AddListener([step] {
                if (Object* shown = step.get()) shown->SetActive(false);
            });
    }
    if (GameManager* game = GameManager::InstanceOrNull())
        nextLevel = game->OnNextLevel.Subscribe([this] {
            GameManager* g = GameManager::InstanceOrNull();
            // The level being started, so that a replay shows that level's step and not the
            // step of the player's progress.
            if (g && g->ActiveLevelData) ShowTutorial(g->ActiveLevelData->LevelNumber() - 1);
        });
    // The level-complete card (shown as a null popup) ends the lesson: the step must not stand
    // over the solved picture and its answers.
    if (PopupManager* popups = PopupManager::Exists() ? PopupManager::Instance() : nullptr)
        popupShown = popups->OnPopupShow.Subscribe([this](Popup* popup) {
            if (popup) return;
            for (const Ref<Object>& step : Steps)
                if (Object* o = step.get()) o->SetActive(false);
        });
}

void TutorialHelper::Update() {
    // A popup opened over the level hides the step (hand and card) until it closes.
    Object* layer = !Steps.empty() && Steps.front() ? Steps.front()->parent() : nullptr;
    if (!layer) return;
    PopupManager* popups = PopupManager::Exists() ? PopupManager::Instance() : nullptr;
    bool covered = false;
    if (popups)
        for (const auto& p : popups->activePopups) covered = covered || (p && !p->IsDestroyed() && p->IsShowing());
    if (auto* group = layer->GetComponent<CanvasGroup>()) {
        group->alpha = covered ? 0.0f : 1.0f;
        group->blocksRaycasts = group->interactable = !covered;
    } else if (covered) {
        auto& added = layer->AddComponent<CanvasGroup>();
        added.alpha = 0;
        added.blocksRaycasts = added.interactable = false;
    }
}

void TutorialHelper::ShowTutorial(int level) {
    const int step = StepForLevel(level);
    if (step < 0 || step >= static_cast<int>(Steps.size()) || !Steps[step]) return;
    for (int i = 0; i < static_cast<int>(Steps.size()); ++i)
        if (Object* o = Steps[i].get(); o && i != step) o->SetActive(false);
    Steps[step]->SetActive(true);
}

int TutorialHelper::ShownStep() const {
    for (int i = 0; i < static_cast<int>(Steps.size()); ++i)
        if (const Object* o = Steps[i].get(); o && o->activeSelf()) return i;
    return -1;
}

// ---- TutorialHand ----

namespace {
float Smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
}  // namespace

bool TutorialHand::Place(float seconds, Vec2& tip, float& pressed) const {
    if (gesture == Gesture::Tap) {
        const Object* button = target.get();
        if (!button || !button->activeInHierarchy()) return false;
        const Transform* t = &button->transform();
        // Comes down onto the upper half of the button (the wrist stays on the screen below a
        // bottom bar), presses it, lifts off.
        const float phase = std::fmod(seconds, kTapCycle) / kTapCycle;
        // With motion reduced the finger stays on the button and only presses.
        const float lift = ComfortSettings::ReduceMotion() ? 0.0f
                           : phase < 0.5f                  ? 1 - Smooth(phase / 0.5f)
                                                           : Smooth((phase - 0.7f) / 0.3f);
        tip = t->position() + Vec2{35 * lift, 30 + 70 * lift};
        pressed = phase >= 0.45f && phase < 0.75f ? 1.0f : 0.0f;
        return true;
    }
    GridHandler* g = grid.get();
    if (!g || !g->gridContainer || g->IsBusy() || g->selectableWords.empty()) return false;
    const SelectableWord& s = g->selectableWords.front();
    const int last = static_cast<int>(s.word.size()) - 1;
    const int endRow = s.isVertical ? s.startRow + last : s.startRow;
    const int endCol = s.isVertical ? s.startCol : s.startCol + last;
    // From the word's first letter to its last, as the player reads it.
    const GridHandler::GridCell* from = g->Cell(s.isReversed ? endRow : s.startRow, s.isReversed ? endCol : s.startCol);
    const GridHandler::GridCell* to = g->Cell(s.isReversed ? s.startRow : endRow, s.isReversed ? s.startCol : endCol);
    if (!from || !to || from->isBlank || to->isBlank) return false;
    const Transform& board = g->gridContainer->transform();
    const Vec2 a = board.TransformPoint(from->position), b = board.TransformPoint(to->position);
    // 0-0.15 press on the first letter, 0.15-0.65 slide, 0.65-0.8 lift at the last, then rest.
    const float phase = std::fmod(seconds, kDragCycle) / kDragCycle;
    // With motion reduced the hand stands on the first letter, then on the last.
    const float along = ComfortSettings::ReduceMotion() ? (phase < 0.4f ? 0.0f : 1.0f) : Smooth((phase - 0.15f) / 0.5f);
    tip = a + (b - a) * along;
    pressed = phase >= 0.1f && phase < 0.7f ? 1.0f : 0.0f;
    return phase < 0.85f;
}

void TutorialHand::Update() {
    elapsed += Time::deltaTime;
    Vec2 tip;
    float pressed = 0;
    const bool shown = Place(elapsed, tip, pressed);
    if (CanvasGroup* f = fader.get()) f->alpha = shown ? 1.0f : 0.0f;
    if (Image* r = ripple.get(); r && !shown) r->color.a = 0;
    if (!shown) return;
    Transform& t = transform();
    t.SetPosition(tip);
    const float scale = 1 - 0.1f * pressed;
    t.localScale = {scale, scale};
    // A ring spreads from where the finger presses.
    if (Image* r = ripple.get()) {
        if (pressed > 0 && pressStart < 0) pressStart = elapsed;
        if (pressed <= 0) pressStart = -1;
        const float grow = pressStart < 0 ? 1.0f : std::clamp((elapsed - pressStart) / 0.4f, 0.0f, 1.0f);
        r->transform().SetPosition(tip);
        r->transform().localScale = {0.5f + grow, 0.5f + grow};
        r->color.a = pressStart < 0 ? 0.0f : 0.8f * (1 - grow);
    }
}

// ---- ActivateOnLevel ----

void ActivateOnLevel::Awake() { Subscribe(); }

void ActivateOnLevel::Start() {
    // Made before the game manager: it subscribes now, and catches up with a level in play.
    if (subscribed) return;
    Subscribe();
    if (GameManager* game = GameManager::InstanceOrNull(); game && game->ActiveLevelData) Apply();
}

void ActivateOnLevel::Subscribe() {
    GameManager* game = GameManager::InstanceOrNull();
    if (!game) return;
    nextLevel = game->OnNextLevel.Subscribe([this] { Apply(); });
    subscribed = true;
}

void ActivateOnLevel::Apply() {
    if (GameManager* game = GameManager::InstanceOrNull())
        GetObject().SetActive(game->LastCompletedLevel() >= ActivationLevel - 1);
}

}  // namespace Tessary::Glyphfall
