#pragma once
// Pointer and key input.
//
// The back end (or a test, or an automation script) queues events; Engine::Step dispatches
// them at the start of the frame. A press goes to the topmost raycast target under the pointer
// (last in drawing order) whose group faders let input through; the handler found for the press
// keeps the drags and the release of that pointer. A group fader with blocksRaycasts off lets
// the pointer pass through to what lies beneath; one with interactable off swallows the press
// without delivering it. Positions are canvas coordinates, y-down from the top-left.

#include <string>
#include <vector>

#include "platform/base/math.h"

namespace Tessary {

class Object;

enum class KeyCode { Escape, Return, Backspace, Space, Left, Right, Up, Down };

struct PointerEventData {
    int pointerId = 0;
    Vec2 position;       // current
    Vec2 pressPosition;  // where the press began
    Vec2 delta;          // since the previous event of this pointer
    Object* pointerPress = nullptr;  // the object whose handler took the press
    Object* raycastTarget = nullptr; // what lies under the pointer now (null: nothing)
    bool dragging = false;
};

struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};

class Input {
public:
    static void QueuePointerDown(Vec2 position, int pointerId = 0);
    static void QueuePointerMove(Vec2 position, int pointerId = 0);
    static void QueuePointerUp(Vec2 position, int pointerId = 0);
    static void QueueKeyDown(KeyCode key);
    static void QueueText(std::string utf8);

    // True during the frame in which the key went down.
    static bool GetKeyDown(KeyCode key);
    // The back key: Escape on desktop, Back on Android.
    static bool BackKeyDown() { return GetKeyDown(KeyCode::Escape); }
    static bool IsPointerDown(int pointerId = 0);
    static Vec2 PointerPosition() { return lastPosition_; }

    // The topmost object whose graphic takes input at the point, or null.
    static Object* Raycast(Vec2 position);

    // Engine internals.
    static void Dispatch();
    static void EndFrame();
    static void Reset();

private:
    static Vec2 lastPosition_;
};

}  // namespace Tessary
