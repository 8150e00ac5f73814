#pragma once
// The loading scene that opens the game: a progress bar runs for LOADING_TIME seconds, the
// game scene starts loading once the bar reaches 90 % and takes over when the time is full.
//
// The engine builds scenes in one go, so "loading in the background" is the request being
// made and "allowing activation" is handing it to the scene manager; the order of the two
// steps is kept so that a long first frame still starts the game scene. What is slow to read
// (the extra-words list of the player's language, the sound clips) is read on worker threads
// while the bar runs.

#include <string>

#include "platform/component.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/slider.h"
#include "platform/text.h"

namespace Tessary::Glyphfall {

class Loading : public Component {
public:
    static constexpr float LOADING_TIME = 3.0f;
    static constexpr float kStartLoadAt = 0.9f;  // bar value at which the game scene is requested

    Ref<Slider> slider;             // 0..1
    Ref<Text> percent;              // " % " and the whole percent
    std::string nextSceneName;      // the game scene
    float time = 0;                 // seconds since start
    bool isTimeFull = false;
    bool isLoaded = false;
    bool b_startChange = false;

    bool LoadStarted() const { return loadStarted; }

    void Start() override;
    void Update() override;

private:
    void StartLoad();
    void SetBar(float value);

    bool loadStarted = false;
};

// Builds the loading screen under `canvas`: background, title, bar and percent label, and the
// Loading component that moves on to `nextSceneName`.
Loading& BuildLoadingScene(Object& canvas, std::string nextSceneName);

}  // namespace Tessary::Glyphfall
