#pragma once
// Turns SDL events into the engine's input and application state:
//   mouse (left button) and touch    -> Input::QueuePointerDown/Move/Up in canvas coordinates
//   Escape, Android back             -> KeyCode::Escape; Backspace, Return, Space, arrows
//   text input                       -> Input::QueueText (the focused input field)
//   minimised / background           -> Application::SetPaused, audio paused
//   focus lost / gained              -> Application::SetFocused
//   window closed, app terminating   -> Application::Quit

#include <SDL.h>

#include <functional>
#include <map>

#include "platform/base/math.h"

namespace Tessary {

class EventPump {
public:
    using PointMapper = std::function<Vec2(Vec2 windowPoint)>;
    using SizeSource = std::function<Vec2()>;

    // windowToCanvas maps window points; windowSize gives the window's size in points (touch
    // positions arrive normalised to it).
    EventPump(PointMapper windowToCanvas, SizeSource windowSize);

    void PollAll();
    void Handle(const SDL_Event& event);
    // Shows or hides the text-entry keyboard to follow the focused input field.
    void SyncTextInput();

    bool minimized() const { return minimized_; }

private:
    int PointerForFinger(SDL_FingerID finger, bool allocate);
    void SetPaused(bool paused);

    PointMapper toCanvas_;
    SizeSource windowSize_;
    std::map<SDL_FingerID, int> fingers_;
    bool minimized_ = false;
};

}  // namespace Tessary
