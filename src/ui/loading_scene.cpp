#include "ui/loading_scene.h"

#include <fmt/format.h>

#include "lang/language_manager.h"
#include "platform/device/application.h"
#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "state/extra_words.h"
#include "ui/sound_info.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

void Loading::Start() {
    ExtraWordsList::Preload(LanguageManager::StartLanguage() == GameLanguage::Persian);
    PreloadGameSounds(Application::assetsPath() / "sounds");
}

void Loading::Update() {
    // One step of the game scene a frame, from the frame after the request.
    if (preparing) preparing = SceneManager::PrepareStep(nextSceneName);
    // The mark is reached at 0.9 * 3 = 2.7 seconds, which leaves about 0.3 seconds of frames for
    // preparation steps. A first frame of 3.5 seconds skips the lower branch, so the request and
    // the load then fall in the same frame.
    time += Time::deltaTime;
    if (time >= LOADING_TIME && !isLoaded) {
        SetBar(1);
        if (Text* label = percent.get()) label->text = " % 100";
        isTimeFull = true;
        // A first frame long enough to jump past the 90 % mark never requested the load.
        if (!loadStarted) StartLoad();
        // Set before the attempt and whatever its result, so a failed load is logged once and not
        // tried again in each frame.
        isLoaded = true;
        if (!SceneManager::LoadScene(nextSceneName))
            Log::Error("[Loading] The game scene \"{}\" could not be loaded; staying on the loading screen", nextSceneName);
    }
    if (time < LOADING_TIME) {
        const float bar = time / LOADING_TIME;
        SetBar(bar);
        // The cast cuts off the fraction: 1.5 seconds show 50, and 2.99 seconds show 99. The full
        // 100 is written by the branch above.
        if (Text* label = percent.get()) label->text = fmt::format(" % {}", static_cast<int>(bar * 100));
        // The flag limits this request to the first frame at or past the mark.
        if (bar >= kStartLoadAt && !b_startChange) {
            b_startChange = true;
            StartLoad();
        }
    }
}

void Loading::StartLoad() {
    loadStarted = true;
    preparing = true;
    Log::Info("[Loading] Preparing scene " + nextSceneName);
}

void Loading::SetBar(float value) {
    if (Slider* bar = slider.get()) bar->SetValue(value);
}

Loading& BuildLoadingScene(Object& canvas, std::string nextSceneName) {
    Object& root = canvas.CreateChild("Loading");
    // Kept inactive until the component has its bar, label and scene name, so it does not start
    // with them unset.
    root.SetActive(false);
    root.transform().StretchToParent();
    auto& background = root.AddComponent<Image>();
    background.color = UiPalette::Background();

    Text& title = BuildLabel(root, "Title", "Glyphfall", UiType::kTitle + 24, FontWeight::Bold,
                             UiPalette::Ink());
    title.transform().anchoredPosition = {0, 320};
    title.transform().sizeDelta = {900, 160};
    // The name in the player's script, read from the store: the language manager comes later.
    const bool persian = LanguageManager::StartLanguage() == GameLanguage::Persian;
    Text& name = BuildLabel(root, "Name", persian ? LanguageManager::kGameNameFa : LanguageManager::kGameNameAr,
                            UiType::kTitle, FontWeight::Bold, UiPalette::Accent());
    name.transform().anchoredPosition = {0, 200};
    name.transform().sizeDelta = {900, 110};

    Slider& bar = BuildProgressBar(root, "Bar", {720, 36});
    bar.transform().anchoredPosition = {0, -420};
    // Progress fills from right to left in this interface.
    bar.direction = Slider::Direction::RightToLeft;

    Text& label = BuildLabel(root, "Percent", " % 0", UiType::kCaption, FontWeight::Medium, UiPalette::Ink());
    label.transform().anchoredPosition = {0, -500};
    label.transform().sizeDelta = {400, 60};

    auto& loading = root.AddComponent<Loading>();
    loading.slider = &bar;
    loading.percent = &label;
    loading.nextSceneName = std::move(nextSceneName);
    root.SetActive(true);
    return loading;
}

}  // namespace Tessary::Glyphfall
