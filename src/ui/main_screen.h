#pragma once
// The home screen "main": the logo of the language, the next level's picture and the one play
// button, which always starts the first unsolved level. Refreshed every time it is shown.
//
//   OnPlayButtonClicked()   start level LastCompletedLevel + 1 (level 1 for a new player)
//   SetPlayButtonText()     caption «مرحلهٔ N» / «المستوى N», or the all-levels-completed state
//   SetMenuLevelPicture()   the next level's picture
//   SetLevelBtn()           the caption alone, from the next level's own number
// The first two wait for the level catalogue through the game manager's single
// OnLevelsLoaded slot when it is not built yet. `instance` gives the free-coin and profile
// flows their buttons and badges.

#include <string>
#include <vector>

#include "platform/button.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/text.h"
#include "ui/screen.h"

namespace Tessary::Glyphfall {

class LevelData;

class MainScreen : public Screen {
public:
    static inline Ref<MainScreen> instance;

    Ref<Text> playButtonText;
    Ref<Object> playButton;
    Ref<Object> AllLevelsCompleted;
    Event<> OnNoMoreLevels;
    Ref<Component> MenuLevelPicture;  // the menu's level picture view (an ILevelPicture)
    Ref<Object> LogoFa, LogoEn;
    Ref<Object> RateButton, FollowButton;
    std::vector<Ref<Object>> Hints;  // the three hint buttons' stock badges
    std::vector<Ref<Object>> Costs;  // and their price labels

    // «مرحلهٔ N» in Persian, «المستوى N» in Arabic.
    static std::string LevelCaption(int levelNumber);

    void Show(bool back, bool immediate) override;
    void OnPlayButtonClicked();
    void SetPlayButtonText();
    void SetMenuLevelPicture();
    void SetLevelBtn();

    void Awake() override;
    void Start() override;

private:
    void SetPlayButtonTextNow();
    void SetMenuLevelPictureNow();
    void ShowNoMoreLevels();
    void SetCaption(const std::string& caption);
};

// Builds the main screen (id "main") under `canvas`: logo, picture card, play button, the
// bottom row of round buttons (settings, themes, level list, free coins, language), the rate and
// follow shortcuts and the all-levels-completed note. The round buttons are returned for the scene to wire; the level
// list button already shows the screen "levels".
struct MainScreenParts {
    MainScreen& screen;
    Object& pictureCard;     // put the menu level picture view here
    Button& settingsButton;
    Button& themesButton;
    Button& levelListButton;
    Button& freeCoinsButton;
    Button& languageButton;
    Button& rateButton;      // free-coin shortcuts, wired by the free-coin flow
    Button& followButton;
};
MainScreenParts BuildMainScreen(Object& canvas, bool persian);

}  // namespace Tessary::Glyphfall
