// Every label of the game scene reads on what it stands on, in every theme: the real scene is
// built, every part of it is woken once (popups, notes, list rows), and for each theme the
// colour of every Text is measured against the colour drawn beneath it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/game_scene.h"
#include "platform/engine/engine.h"
#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "state/game_manager.h"
#include "support/engine_fixture.h"
#include "support/game_stores.h"
#include "lang/language_manager.h"
#include "platform/engine/button.h"
#include "ui/screen_manager.h"
#include "ui/ui_prefabs.h"
#include "ui/toggle_slider.h"
#include "ui/theme_manager.h"

namespace Tessary::Glyphfall {
namespace {

double Channel(float c) {
    const double v = std::clamp(c, 0.0f, 1.0f);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double Luminance(Color c) { return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b); }
double Contrast(Color a, Color b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color Over(Color top, Color under) {
    const float a = top.a;
    return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1};
}

// What an image paints: its colour, times the mean of its pixels when they are in memory. A
// button's passing state tint (pressed, or disabled while its screen is hidden) is left out.
Color Paint(const Image& image) {
    Color c = image.color;
    if (image.sprite && image.sprite->pixels() && !image.sprite->pixels()->rgba.empty()) {
        const auto& px = image.sprite->pixels()->rgba;
        double sum[4] = {0, 0, 0, 0};
        for (size_t i = 0; i + 3 < px.size(); i += 4)
            for (int k = 0; k < 4; ++k) sum[k] += px[i + static_cast<size_t>(k)] / 255.0;
        const double n = static_cast<double>(px.size() / 4);
        c = {c.r * static_cast<float>(sum[0] / n), c.g * static_cast<float>(sum[1] / n),
             c.b * static_cast<float>(sum[2] / n), c.a * static_cast<float>(sum[3] / n)};
    }
    return c;
}

bool Contains(const Object& o, Vec2 point) {
    const Rect r = o.transform().WorldRect();
    return point.x >= r.x && point.x <= r.x + r.width && point.y >= r.y && point.y <= r.y + r.height;
}

// The colour beneath a label: the shapes drawn under its centre (its object's, earlier siblings'
// of it and of each ancestor, the ancestors'), composed from the nearest opaque one up.
Color GroundOf(const Object& label) {
    const Vec2 centre = label.transform().WorldRect().Center();
    std::vector<Color> layers;  // nearest first
    auto add = [&](const Object& o) {
        for (const Image* image : o.GetComponents<Image>())
            if (image->enabled() && (!image->sprite || image->sprite->pixels())) layers.push_back(Paint(*image));
    };
    for (const Object* o = &label; o; o = o->parent()) {
        // A caption under its button stands on what is under the button, not on the button.
        if (o == &label || Contains(*o, centre)) add(*o);
        if (const Object* p = o->parent()) {
            const auto& siblings = p->children();
            auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == o; });
            while (at != siblings.begin()) {
                --at;
                if ((*at)->activeSelf() && Contains(**at, centre)) add(**at);
            }
        }
    }
    Color ground = Color::White();
    size_t from = layers.size();
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].a >= 0.99f) {
            from = i;
            break;
        }
    if (from < layers.size()) ground = layers[from];
    for (size_t i = std::min(from, layers.size()); i-- > 0;) ground = Over(layers[i], ground);
    return ground;
}

std::string Hex(Color c) {
    char s[8];
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    std::snprintf(s, sizeof s, "#%02X%02X%02X", b(c.r), b(c.g), b(c.b));
    return s;
}

std::string PathOf(const Object& o) {
    std::string path = o.name();
    for (const Object* p = o.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}

class SceneContrastTest : public Testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder = Testing::OpenGameStores("contrast");
        RegisterScenes();
    }
    void TearDown() override {
        Engine::Shutdown();
        Testing::CloseGameStores(folder);
    }

    // Every inactive object shown for a frame, so every component has started as it would when
    // the player first sees it; then put back as it was.
    static void WakeEverything() {
        std::vector<Object*> sleeping;
        std::vector<Object*> stack;
        for (const auto& root : Scene::Current().roots()) stack.push_back(root.get());
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            if (!o->activeSelf()) sleeping.push_back(o);
            for (const auto& child : o->children()) stack.push_back(child.get());
        }
        for (Object* o : sleeping) o->SetActive(true);
        Engine::StepFrames(2);
        for (Object* o : sleeping) o->SetActive(false);
        Engine::StepFrames(1);
    }

    void CheckEveryLabel();
    std::filesystem::path folder;
};

// The whole check for the scene as built in the current language.
void SceneContrastTest::CheckEveryLabel() {
    const std::string language = LanguageManager::IsPersian() ? "fa" : "ar";
    ASSERT_TRUE(SceneManager::LoadSceneNow(kMainSceneName));
    Engine::StepFrames(3);
    GameManager* game = GameManager::Instance();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(Testing::StepUntilRealtime([&] { return game->IsLevelLoaded; }));
    // The rows of the lists exist once their screens have been shown.
    ScreenManager* screens = ScreenManager::Instance();
    ASSERT_NE(screens, nullptr);
    for (const char* id : {"levels", "themes", "main"}) {
        screens->Show(id, false, true);
        Engine::StepFrames(2);
    }
    WakeEverything();

    ThemeManager* themes = ThemeManager::Instance();
    ASSERT_NE(themes, nullptr);
    ASSERT_GE(themes->Themes().size(), 2u);
    for (int t = 0; t < static_cast<int>(themes->Themes().size()); ++t) {
        themes->SetActiveTheme(t);
        for (const char* id : {"levels", "themes", "main"}) {
            screens->Show(id, false, true);
            Engine::StepFrames(1);
        }
        // The "all levels completed" note takes the play button's place when it shows.
        Object* play = Scene::Current().Find("Canvas/Screens/MainScreen/playButton");
        Object* done = Scene::Current().Find("Canvas/Screens/MainScreen/AllLevelsCompleted");
        ASSERT_TRUE(play && done);
        play->SetActive(false);
        done->SetActive(true);
        Engine::StepFrames(1);
        // Switches show one of their two words; both are read, each in its own state.
        std::vector<ToggleSlider*> toggles;
        for (const auto& root : Scene::Current().roots()) root->GetComponentsInChildren<ToggleSlider>(toggles, true);
        double worst = 100;
        size_t count = 0;
        for (bool on : {true, false}) {
            for (ToggleSlider* toggle : toggles) toggle->SetToggle(on, false);
            std::vector<Text*> texts;
            for (const auto& root : Scene::Current().roots()) root->GetComponentsInChildren<Text>(texts, true);
            ASSERT_FALSE(texts.empty());
            count = texts.size();
            for (const Text* text : texts) {
                if (text->color.a < 0.05f) continue;  // not shown in this state
                Color ink = text->color;
                ink.a = 1;  // a label part faded now is read when it shows in full
                const Color ground = GroundOf(text->GetObject());
                const double ratio = Contrast(ink, ground);
                worst = std::min(worst, ratio);
                EXPECT_GE(ratio, 4.5) << language << " " << themes->Themes()[static_cast<size_t>(t)].arName << ": "
                                      << PathOf(text->GetObject()) << " \"" << text->text << "\" ink " << Hex(ink)
                                      << " on " << Hex(ground);
            }
        }
        play->SetActive(true);
        done->SetActive(false);
        std::printf("%s %s: %zu labels, lowest contrast %.2f\n", language.c_str(),
                    themes->Themes()[static_cast<size_t>(t)].arName.c_str(), count, worst);
    }
}

TEST_F(SceneContrastTest, EveryLabelReadsOnItsGroundInEveryTheme) {
    for (GameLanguage language : {GameLanguage::Persian, GameLanguage::Arabic}) {
        LanguageManager::CurrentLanguage = language;
        CheckEveryLabel();
        if (HasFatalFailure()) return;
    }
}

// Every round button shows an icon, and no two buttons of one screen or popup share a caption
// (a player tells them apart by their words as well as their pictures).
TEST_F(SceneContrastTest, RoundButtonsCarryIconsAndEveryCaptionOfAScreenIsItsOwn) {
    for (const char* language : {"fa", "ar"}) {
        LanguageManager::CurrentLanguage = std::string(language) == "fa" ? GameLanguage::Persian : GameLanguage::Arabic;
        ASSERT_TRUE(SceneManager::LoadSceneNow(kMainSceneName));
        Engine::StepFrames(3);
        std::vector<const Object*> places;
        for (const char* layer : {"Canvas/Screens", "Canvas/Popups"})
            if (const Object* o = Scene::Current().Find(layer))
                for (const auto& child : o->children()) places.push_back(child.get());
        ASSERT_GE(places.size(), 4u);
        for (const Object* place : places) {
            std::vector<Button*> buttons;
            place->GetComponentsInChildren<Button>(buttons, true);
            std::map<std::string, std::string> captions;
            for (Button* button : buttons) {
                const Object& o = button->GetObject();
                const Image* face = o.GetComponent<Image>();
                const Vec2 size = o.transform().sizeDelta;
                const bool round = face && !face->sprite && size.x == size.y && face->cornerRadius * 2 >= size.x - 1;
                if (round) {
                    const Object* icon = o.Find("Icon");
                    EXPECT_TRUE(icon && icon->GetComponent<Image>()) << language << " " << PathOf(o) << " has no icon";
                }
                if (Text* caption = ButtonCaption(*button); caption && !caption->text.empty()) {
                    auto [at, fresh] = captions.emplace(caption->text, PathOf(o));
                    EXPECT_TRUE(fresh) << language << ": \"" << caption->text << "\" on both " << at->second << " and "
                                       << PathOf(o);
                }
            }
        }
    }
}

}  // namespace
}  // namespace Tessary::Glyphfall
