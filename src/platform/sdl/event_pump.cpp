/*
 * Drains SDL's queue and passes each event on as a pointer, key, text, pause, focus or quit call.
 * Pointer positions go through toCanvas_ before they are queued, touches after scaling by the
 * window's size. fingers_ keeps one pointer number per finger from its down to its up, and
 * minimized_ records that the window was hidden, so that only a return from that state resumes.
 * SyncTextInput stands apart from the events: it compares the focused field with SDL's own state.
 */
#include "platform/sdl/event_pump.h"

#include "platform/device/application.h"
#include "platform/engine/input.h"
#include "platform/engine/input_field.h"
#include "platform/audio/audio_manager.h"

namespace Tessary {

EventPump::EventPump(PointMapper windowToCanvas, SizeSource windowSize)
    : toCanvas_(std::move(windowToCanvas)), windowSize_(std::move(windowSize)) {}

void EventPump::PollAll() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
}

// The application and the audio change together, whichever event caused the pause.
void EventPump::SetPaused(bool paused) {
    Application::SetPaused(paused);
    AudioManager::Instance().SetApplicationPaused(paused);
}

int EventPump::PointerForFinger(SDL_FingerID finger, bool allocate) {
    if (auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
    if (!allocate) return -1;
    // The first finger down is pointer 0, like the mouse, so single-touch code sees one pointer.
    int id = 0;
    // Finds the lowest number no finger holds: with fingers on 0 and 1, lifting the first frees 0,
    // and the next finger gets 0 while the other keeps 1.
    auto taken = [&](int candidate) {
        for (auto& [f, p] : fingers_)
            if (p == candidate) return true;
        return false;
    };
    while (taken(id)) ++id;
    fingers_[finger] = id;
    return id;
}

void EventPump::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            Application::Quit();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            SetPaused(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            SetPaused(false);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    minimized_ = true;
                    SetPaused(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    // SHOWN and MAXIMIZED also arrive for a window that was not hidden; without
                    // the flag they would lift a pause that came from elsewhere, such as the app
                    // going to the background.
                    if (minimized_) {
                        minimized_ = false;
                        SetPaused(false);
                    }
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST: Application::SetFocused(false); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: Application::SetFocused(true); break;
                case SDL_WINDOWEVENT_CLOSE: Application::Quit(); break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL also makes mouse events out of touches, marked SDL_TOUCH_MOUSEID. Without this
            // test one finger would be queued twice, as mouse and as touch.
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                Input::QueuePointerDown(toCanvas_({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
            break;
        case SDL_MOUSEMOTION:
            // Moves count only while the left button is held; plain hovering is dropped.
            if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
                Input::QueuePointerMove(toCanvas_({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                Input::QueuePointerUp(toCanvas_({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touch positions run from 0 to 1: x 0.5 in a window 540 points wide is point 270.
            const Vec2 size = windowSize_();
            const Vec2 p = toCanvas_({e.tfinger.x * size.x, e.tfinger.y * size.y});
            const int id = PointerForFinger(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) break;  // a finger that went down before we started listening
            if (e.type == SDL_FINGERDOWN) {
                Input::QueuePointerDown(p, id);
            } else if (e.type == SDL_FINGERMOTION) {
                Input::QueuePointerMove(p, id);
            } else {
                Input::QueuePointerUp(p, id);
                // Erased only after the up is queued, since the number was looked up from this
                // entry; from here on another finger may take it.
                fingers_.erase(e.tfinger.fingerId);
            }
            break;
        }
        case SDL_KEYDOWN: {
            const SDL_Keycode key = e.key.keysym.sym;
            if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
                // Key repeat is dropped for Escape and Return, so holding them counts as one
                // press. Backspace, Space and the arrows let repeats through.
                if (!e.key.repeat) Input::QueueKeyDown(KeyCode::Escape);
            } else if (key == SDLK_BACKSPACE) {
                Input::QueueKeyDown(KeyCode::Backspace);
            } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                if (!e.key.repeat) Input::QueueKeyDown(KeyCode::Return);
            } else if (key == SDLK_SPACE) {
                Input::QueueKeyDown(KeyCode::Space);
            } else if (key == SDLK_LEFT) {
                Input::QueueKeyDown(KeyCode::Left);
            } else if (key == SDLK_RIGHT) {
                Input::QueueKeyDown(KeyCode::Right);
            } else if (key == SDLK_UP) {
                Input::QueueKeyDown(KeyCode::Up);
            } else if (key == SDLK_DOWN) {
                Input::QueueKeyDown(KeyCode::Down);
            }
            break;
        }
        case SDL_TEXTINPUT:
            Input::QueueText(e.text.text);
            break;
        default:
            break;
    }
}

// Calls SDL only when the wanted state differs from the current one, so it can run every frame.
void EventPump::SyncTextInput() {
    const bool want = InputField::Focused() != nullptr;
    if (want && !SDL_IsTextInputActive())
        SDL_StartTextInput();
    else if (!want && SDL_IsTextInputActive())
        SDL_StopTextInput();
}

}  // namespace Tessary
