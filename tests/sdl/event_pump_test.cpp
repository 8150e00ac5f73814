/*
 * Feeds hand-built SDL events to an EventPump and checks what comes out in the engine: pointer
 * hits, back-key presses, field text, and pause, focus and quit state. No real window input is
 * involved; the fixture's pump gets a fixed 1000 x 500 output size and a viewport fitted to it.
 * Pointer, key and text tests call Handle first and then step the engine before looking at
 * components, while the window and quit tests check straight after Handle. The last test covers
 * the viewport arithmetic alone, without the fixture.
 */
#include "platform/sdl/event_pump.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/device/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/graphic.h"
#include "platform/engine/input.h"
#include "platform/engine/input_field.h"
#include "platform/engine/object.h"
#include "platform/audio/audio_manager.h"
#include "platform/sdl/canvas_viewport.h"
#include "sdl_fixture.h"

namespace Tessary {
namespace {

// Keeps pointer callbacks in arrival order, so a test can check sequence, pointer id and position
// together. Kinds are 'd' for down, 'm' for drag and 'u' for up.
struct Recorder : Component, IPointerDownHandler, IDragHandler, IPointerUpHandler {
    struct Hit {
        char kind;
        int pointer;
        Vec2 position;
    };
    std::vector<Hit> hits;
    void OnPointerDown(PointerEventData& e) override { hits.push_back({'d', e.pointerId, e.position}); }
    void OnDrag(PointerEventData& e) override { hits.push_back({'m', e.pointerId, e.position}); }
    void OnPointerUp(PointerEventData& e) override { hits.push_back({'u', e.pointerId, e.position}); }
};

// A landscape 1000 x 500 window: the canvas is 281.25 points wide, centred (359.375 .. 640.625).
class EventPumpTest : public Testing::SdlTest {
protected:
    void SetUp() override {
        SdlTest::SetUp();
        Object& canvas = CanvasRoot();
        // Covers the whole 1080 x 1920 canvas, so a press anywhere inside it lands on the
        // recorder.
        Image& surface = Box(canvas, "Surface", {1080, 1920}, {0, 0}, Color::White());
        recorder = &surface.GetObject().AddComponent<Recorder>();
    }
    // Application and audio state is reached through statics and a singleton and would outlive the
    // test: without these resets the minimise and quit tests could leave a later one paused,
    // unfocused or quitting.
    void TearDown() override {
        Application::SetPaused(false);
        Application::SetFocused(true);
        Application::ClearQuit();
        AudioManager::Instance().SetApplicationPaused(false);
        SdlTest::TearDown();
    }
    // Motion and button data are different members of the SDL_Event union, so only the one
    // matching the type is filled. Motion carries the held left button in its state mask, which
    // makes it a drag.
    static SDL_Event Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = SDL_BUTTON_LEFT;
        }
        return e;
    }
    // Coordinates are fractions of the output, as SDL reports touches: x 0.5 of 1000 is output
    // pixel 500.
    static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event Key(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        return e;
    }
    static SDL_Event Window(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        return e;
    }

    CanvasViewport viewport = CanvasViewport::Fit(1000, 500);
    // The lambda reads viewport through this on each call, so a test that replaced viewport would
    // change the mapping too.
    EventPump pump{[this](Vec2 p) { return viewport.OutputToCanvas(p); }, [] { return Vec2{1000, 500}; }};
    Recorder* recorder = nullptr;
};

TEST_F(EventPumpTest, MouseDragArrivesInCanvasCoordinates) {
    pump.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 500, 250));
    pump.Handle(Mouse(SDL_MOUSEMOTION, 640, 0));
    pump.Handle(Mouse(SDL_MOUSEBUTTONUP, 640, 0));
    Engine::Step(Engine::kHeadlessStep);
    ASSERT_EQ(recorder->hits.size(), 3u);
    EXPECT_NEAR(recorder->hits[0].position.x, 540, 1);
    EXPECT_NEAR(recorder->hits[0].position.y, 960, 1);
    // Scale is 500 / 1920 = 0.2604, so (640 - 359.375) / 0.2604 = 1077.6, just inside the right
    // edge at 1080.
    EXPECT_NEAR(recorder->hits[1].position.x, 1077.6f, 1);
    EXPECT_NEAR(recorder->hits[1].position.y, 0, 1);
    EXPECT_EQ(recorder->hits[2].kind, 'u');
}

TEST_F(EventPumpTest, MotionWithoutButtonAndRightClicksAreIgnored) {
    SDL_Event hover = Mouse(SDL_MOUSEMOTION, 500, 250);
    hover.motion.state = 0;
    SDL_Event right = Mouse(SDL_MOUSEBUTTONDOWN, 500, 250);
    right.button.button = SDL_BUTTON_RIGHT;
    pump.Handle(hover);
    pump.Handle(right);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_TRUE(recorder->hits.empty());
}

TEST_F(EventPumpTest, TwoFingersAreTwoPointersAndFreeTheirIds) {
    pump.Handle(Finger(SDL_FINGERDOWN, 11, 0.5f, 0.5f));
    pump.Handle(Finger(SDL_FINGERDOWN, 22, 0.5f, 0.25f));
    pump.Handle(Finger(SDL_FINGERUP, 11, 0.5f, 0.5f));
    pump.Handle(Finger(SDL_FINGERDOWN, 33, 0.5f, 0.5f));
    pump.Handle(Finger(SDL_FINGERMOTION, 99, 0.5f, 0.5f));  // never went down: dropped
    Engine::Step(Engine::kHeadlessStep);
    // Five events give four hits: down, down, up, down. The stray motion adds none.
    ASSERT_EQ(recorder->hits.size(), 4u);
    EXPECT_EQ(recorder->hits[0].pointer, 0);
    EXPECT_EQ(recorder->hits[1].pointer, 1);
    // 0.25 of 500 is output y 125, and 125 / 0.2604 = 480.
    EXPECT_NEAR(recorder->hits[1].position.y, 480, 1);
    EXPECT_EQ(recorder->hits[3].pointer, 0);  // the first finger's id is free again
}

TEST_F(EventPumpTest, EscapeAndAndroidBackAreTheBackKey) {
    struct BackPoller : Component {
        int presses = 0;
        void Update() override { presses += Input::BackKeyDown() ? 1 : 0; }
    };
    auto& poller = recorder->GetObject().AddComponent<BackPoller>();
    Engine::Step(Engine::kHeadlessStep);  // the poller starts
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
        pump.Handle(Key(key));
        // Two frames per key: a press that stayed down past its first frame would be counted twice
        // and break the total of 2.
        Engine::StepFrames(2);
    }
    SDL_Event held = Key(SDLK_ESCAPE);
    held.key.repeat = 1;  // auto-repeat of a held key is not another press
    pump.Handle(held);
    Engine::StepFrames(2);
    EXPECT_EQ(poller.presses, 2);
}

TEST_F(EventPumpTest, TypedTextAndEditingKeysReachTheFocusedField) {
    auto& field = recorder->GetObject().AddComponent<InputField>();
    field.ActivateInputField();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The literal is split because a hex escape takes every hex digit after it, and "a" and "b"
    // are hex digits.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "\xD8\xB3\xD9\x84" "ab");  // "سلab"
    pump.Handle(text);
    pump.Handle(Key(SDLK_BACKSPACE));
    Engine::Step(Engine::kHeadlessStep);
    // Text and backspace arrive before the same step, so their order must be kept: only the "b"
    // typed last is gone.
    EXPECT_EQ(field.text(), "\xD8\xB3\xD9\x84" "a");
    pump.Handle(Key(SDLK_RETURN));
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_FALSE(field.isFocused());
}

TEST_F(EventPumpTest, MinimisingPausesAndRestoringResumes) {
    struct Watcher : Component {
        std::vector<bool> pauses, focus;
        void OnApplicationPause(bool p) override { pauses.push_back(p); }
        void OnApplicationFocus(bool f) override { focus.push_back(f); }
    };
    auto& w = recorder->GetObject().AddComponent<Watcher>();
    pump.Handle(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    pump.Handle(Window(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_TRUE(pump.minimized());
    EXPECT_TRUE(Application::isPaused());
    pump.Handle(Window(SDL_WINDOWEVENT_RESTORED));
    pump.Handle(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_FALSE(Application::isPaused());
    // One entry per change, with no engine step in between: the callbacks have to run during
    // Handle.
    EXPECT_EQ(w.pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.focus, (std::vector<bool>{false, true}));
}

TEST_F(EventPumpTest, ClosingTheWindowAsksToQuit) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    pump.Handle(quit);
    EXPECT_TRUE(Application::IsQuitRequested());
}

TEST(CanvasViewport, FitsAndLetterboxes) {
    const CanvasViewport tall = CanvasViewport::Fit(540, 1200);  // bars above and below
    // The smaller ratio wins: 540 / 1080 = 0.5 against 1200 / 1920 = 0.625. The canvas is then 960
    // high, leaving (1200 - 960) / 2 = 120 above it.
    EXPECT_FLOAT_EQ(tall.scale, 0.5f);
    EXPECT_FLOAT_EQ(tall.offset.y, 120);
    EXPECT_FLOAT_EQ(tall.OutputToCanvas({270, 120}).y, 0);
    const Vec2 back = tall.OutputToCanvas(tall.CanvasToOutput({123, 456}));
    EXPECT_NEAR(back.x, 123, 1e-3);
    EXPECT_NEAR(back.y, 456, 1e-3);
    // With scale 0 the inverse mapping has nothing to divide by, so it must give 0 rather than
    // infinity or NaN.
    EXPECT_FLOAT_EQ(CanvasViewport::Fit(0, 0).scale, 0);
    EXPECT_FLOAT_EQ(CanvasViewport::Fit(0, 0).OutputToCanvas({5, 5}).x, 0);  // a zero-sized window
}

}  // namespace
}  // namespace Tessary
