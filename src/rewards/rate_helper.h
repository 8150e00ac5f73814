#pragma once
// The rate prompt and what opens it.
//
// RateHelper (on the prompt): five stars the player presses and slides across, a face per star
// count, a comment line under them (Persian only), and the confirm button, shown once a star is
// chosen. Confirming stores "Rated", hides the main screen's rate button and, from three stars
// on, opens this app's page in the build's store.
//
// ActiveRate (a scene singleton): opens the prompt (after the level-complete flow asks, or from
// the main screen's rate button); once the player has rated, the prompt's texts invite the page
// follow instead, and opening it shows the follow popup while that reward is still to be had.
//
// NewRatingScript: a star slider that snaps to whole stars (multiples of 4 of its value).

#include <array>
#include <string>

#include "platform/animator.h"
#include "platform/button.h"
#include "platform/input.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/singleton.h"
#include "platform/slider.h"
#include "platform/text.h"
#include "ui/level_complete_handler.h"

namespace Tessary::Glyphfall {

class RateHelper : public Component {
public:
    Ref<Object> YesButton;
    Ref<Text> BazaarTitle, BazaarText;
    std::array<Ref<Object>, 5> Emoji;  // Emoji1 .. Emoji5
    Ref<Object> Comment;               // holds a Text
    std::array<std::string, 5> listOfComment;
    Ref<Text> GoogleTitle, GoogleText;
    Ref<Animator> CloseAnimator;
    Ref<Animator> animator;            // the stars: "Star1" .. "Star5"
    std::string AnimatorTrigger = "Close";
    std::string ShowTrigger = "Show";
    bool IsTouchDown = false;
    int starCount = 0;

    static constexpr float kCloseSeconds = 1.5f;

    void ShowPop();
    void onTouchDown() { IsTouchDown = true; }
    void onTouchUp();
    void onTouchDownStar(int star);   // onTouchDownStar1 .. 5
    void onTouchEnterStar(int star);  // onTouchEnterStar1 .. 5
    void SetEmoji();
    void ShowEmojiAndComment(int starNum);
    void onYesButtonClick();
    void Rate();
    void ClosePop();
    void onClose() { ClosePop(); }
    void FollowIns();

    void Awake() override;
    void Start() override;

private:
    Routine DeactivateLater();
    RoutineHandle closing_;
};

// The star row: a press picks the star under the pointer, sliding picks the ones it crosses,
// the release settles the choice.
class RateStars : public Component, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
public:
    Ref<RateHelper> helper;
    std::array<Ref<Object>, 5> stars;  // star 1 first

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

private:
    int StarAt(Vec2 screen) const;  // 1..5, or 0 between and outside the stars
    int last_ = 0;
};

class ActiveRate : public SingletonComponent<ActiveRate>, public RatePrompt {
public:
    static constexpr const char* kFollowMessageFa =
        "صفحهٔ اینستاگرام «Velmora» را دنبال کن تا 100 سکهٔ رایگان بگیری!";
    static constexpr const char* kFollowMessageAr = "تابعنا على إنستغرام لتحصل على 100 عملة";

    Ref<Object> RatePopup;
    std::string BazaarText, GoogleText, ArabicText;
    Ref<RateHelper> rateHelper;  // found on RatePopup at start

    static bool IsRated();
    static void SetIsRated(bool value);
    static bool IsFollowedInsta();
    static void SetIsFollowedInsta(bool value);
    static bool CanShown() { return !IsRated() || !IsFollowedInsta(); }

    void ActivatePop() override;
    void StartCheck();
    void Start() override;
};

class NewRatingScript : public Component {
public:
    Ref<Slider> StarSlider;
    // The whole part of the value, up to the next multiple of 4.
    static float Snap(float value);
    void OnStarChange();
};

}  // namespace Tessary::Glyphfall
