#pragma once
// TutorialHelper: an overlay at the start of the first levels that teaches one thing, with a
// pointing hand acting it out. Steps 0 to 4 are shown when levels 1, 2, 3, 6 and 8 start (after
// 0, 1, 2, 5 and 7 levels); the first button inside a step puts it away. A new step replaces one
// still showing. Replaying an early level shows its step again. A popup opened over the level
// hides the step until it closes; the level-complete card puts it away.
//
// TutorialHand moves a hand along the gesture a step teaches: a drag along a word that lies on
// the board now, or a tap on a button. With motion reduced it stands still at the gesture's
// ends instead of sliding.
//
// ActivateOnLevel: its object is shown from level ActivationLevel on (by progress).

#include <vector>

#include "platform/component.h"
#include "platform/event.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace Tessary {
class Object;
class Transform;
class CanvasGroup;
class Image;
}  // namespace Tessary

namespace Tessary::Glyphfall {

class GridHandler;

class TutorialHelper : public Component {
public:
    std::vector<Ref<Object>> Steps;

    void Start() override;
    void Update() override;
    // Shows the step for a number of completed levels, if it has one.
    void ShowTutorial(int level);
    // The step for a number of completed levels: 0, 1, 2 for 0, 1, 2; 3 for 5; 4 for 7; else -1.
    static int StepForLevel(int level);
    // The step showing now, or -1.
    int ShownStep() const;

private:
    Subscription nextLevel;
    Subscription popupShown;
};

class TutorialHand : public Component {
public:
    enum class Gesture { Drag, Tap };
    static constexpr float kDragCycle = 2.6f;  // seconds: press, slide, lift, pause
    static constexpr float kTapCycle = 1.2f;

    Gesture gesture = Gesture::Tap;
    Ref<GridHandler> grid;   // Drag: the board whose first selectable word is shown
    Ref<Object> target;      // Tap: the button pressed
    Ref<CanvasGroup> fader;  // the hand's own, hidden while there is nothing to point at
    Ref<Image> ripple;       // a ring that spreads from each press (optional)

    void OnEnable() override {
        elapsed = 0;
        pressStart = -1;
    }
    void Update() override;
    // Where the fingertip is at `seconds` into the gesture, in world coordinates; false while
    // there is nothing to point at (the board is being made or moving).
    bool Place(float seconds, Vec2& tip, float& pressed) const;

private:
    float elapsed = 0;
    float pressStart = -1;
};

class ActivateOnLevel : public Component {
public:
    int ActivationLevel = 1;

    void Awake() override;
    void Start() override;
    void Apply();

private:
    void Subscribe();
    Subscription nextLevel;
    bool subscribed = false;
};

}  // namespace Tessary::Glyphfall
