#pragma once
// The loading scene that opens the game: a progress bar runs for LOADING_TIME seconds, the
// game scene starts loading once the bar reaches 90 % and takes over when the time is full.
//
// From the 90 % mark the game scene is prepared a step a frame, held dormant under the bar
// (a renderer warms its texts and pictures meanwhile); handing it to the scene manager when the
// time is full wakes it. A first frame long enough to jump past the mark still starts it: the
// load then makes what was not prepared. What is slow to read (the extra-words list of the
// player's language, the sound clips) is read on worker threads while the bar runs.

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"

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
    bool preparing = false;  // steps of the game scene still to make
};

// Builds the loading screen under `canvas`: background, title, bar and percent label, and the
// Loading component that moves on to `nextSceneName`.
Loading& BuildLoadingScene(Object& canvas, std::string nextSceneName);

}  // namespace Tessary::Glyphfall
