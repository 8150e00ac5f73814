#include "platform/engine/input.h"

#include <algorithm>
#include <map>

#include "platform/engine/component.h"
#include "platform/engine/graphic.h"
#include "platform/engine/input_field.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene.h"

namespace Tessary {

Vec2 Input::lastPosition_{0, 0};

namespace {

enum class Kind { Down, Move, Up, Key, Text };

struct Queued {
    Kind kind;
    Vec2 position;
    int pointerId = 0;
    KeyCode key = KeyCode::Escape;
    std::string text;
};

struct Pressed {
    PointerEventData data;
    Ref<Object> downHandler;
    Ref<Object> clickHandler;
    Ref<Object> dragHandler;
    bool dragBegun = false;
};

struct InputState {
    std::vector<Queued> queue;
    std::vector<KeyCode> keysDown;
    std::map<int, Pressed> pressed;
};

InputState& State() {
    static InputState state;
    return state;
}

// Finds the topmost hit in drawing order (depth first, later siblings over earlier ones).
void RaycastInto(Object& o, Vec2 p, Object*& hit) {
    if (!o.activeInHierarchy() || o.IsDestroyed()) return;
    for (auto* g : o.GetComponents<CanvasGroup>())
        if (!g->blocksRaycasts) return;
    if (o.GetComponent<RectMask2D>() && !o.transform().ContainsScreenPoint(p)) return;
    for (auto* g : o.GetComponents<Graphic>())
        if (g->enabled() && g->raycastTarget && g->HitTest(p)) {
            hit = &o;
            break;
        }
    for (auto& child : o.children()) RaycastInto(*child, p, hit);
}

bool Interactable(const Object* o) {
    for (; o; o = o->parent())
        for (auto* g : o->GetComponents<CanvasGroup>())
            if (!g->interactable) return false;
    return true;
}

template <class Handler>
Object* FindHandler(Object* from) {
    for (Object* o = from; o; o = o->parent())
        for (auto& c : o->components())
            if (!c->IsDestroyed() && c->enabled() && dynamic_cast<Handler*>(c.get())) return o;
    return nullptr;
}

// Handlers may destroy or deactivate objects; deferred destruction keeps the pointers valid
// for the rest of the frame, and inactive objects get nothing.
template <class Handler, class F>
void Send(const Ref<Object>& ref, F&& f) {
    Object* target = ref.get();
    if (!target || target->IsDestroyed() || !target->activeInHierarchy()) return;
    std::vector<Handler*> handlers;
    for (auto& c : target->components())
        if (!c->IsDestroyed() && c->enabled())
            if (auto* h = dynamic_cast<Handler*>(c.get())) handlers.push_back(h);
    for (auto* h : handlers) f(*h);
}

void HandleUp(Pressed& pr, Vec2 position) {
    pr.data.delta = position - pr.data.position;
    pr.data.position = position;
    pr.data.raycastTarget = Input::Raycast(position);
    if (pr.dragBegun) Send<IEndDragHandler>(pr.dragHandler, [&](auto& h) { h.OnEndDrag(pr.data); });
    Send<IPointerUpHandler>(pr.downHandler, [&](auto& h) { h.OnPointerUp(pr.data); });
    if (pr.clickHandler && FindHandler<IPointerClickHandler>(pr.data.raycastTarget) == pr.clickHandler.get())
        Send<IPointerClickHandler>(pr.clickHandler, [&](auto& h) { h.OnPointerClick(pr.data); });
}

}  // namespace

void Input::QueuePointerDown(Vec2 position, int pointerId) { State().queue.push_back({Kind::Down, position, pointerId, {}, {}}); }
void Input::QueuePointerMove(Vec2 position, int pointerId) { State().queue.push_back({Kind::Move, position, pointerId, {}, {}}); }
void Input::QueuePointerUp(Vec2 position, int pointerId) { State().queue.push_back({Kind::Up, position, pointerId, {}, {}}); }
void Input::QueueKeyDown(KeyCode key) { State().queue.push_back({Kind::Key, {}, 0, key, {}}); }
void Input::QueueText(std::string utf8) { State().queue.push_back({Kind::Text, {}, 0, KeyCode::Escape, std::move(utf8)}); }

bool Input::GetKeyDown(KeyCode key) {
    auto& keys = State().keysDown;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool Input::IsPointerDown(int pointerId) { return State().pressed.count(pointerId) > 0; }

Object* Input::Raycast(Vec2 position) {
    Object* hit = nullptr;
    for (auto& root : Scene::Current().roots()) RaycastInto(*root, position, hit);
    return hit;
}

void Input::Dispatch() {
    auto& state = State();
    auto events = std::move(state.queue);
    state.queue.clear();
    for (auto& ev : events) {
        switch (ev.kind) {
            case Kind::Key:
                state.keysDown.push_back(ev.key);
                if (auto* field = InputField::Focused()) field->ProcessKey(ev.key);
                break;
            case Kind::Text:
                if (auto* field = InputField::Focused()) field->ProcessText(ev.text);
                break;
            case Kind::Down: {
                lastPosition_ = ev.position;
                // A second press of a pointer that never released: finish the first one.
                if (auto it = state.pressed.find(ev.pointerId); it != state.pressed.end()) {
                    Pressed old = it->second;
                    state.pressed.erase(it);
                    HandleUp(old, old.data.position);
                }
                Pressed pr;
                pr.data.pointerId = ev.pointerId;
                pr.data.position = pr.data.pressPosition = ev.position;
                Object* hit = Raycast(ev.position);
                pr.data.raycastTarget = hit;
                InputField::FocusFromPress(hit);
                if (hit && Interactable(hit)) {
                    pr.downHandler = FindHandler<IPointerDownHandler>(hit);
                    pr.clickHandler = FindHandler<IPointerClickHandler>(hit);
                    pr.dragHandler = FindHandler<IDragHandler>(hit);
                    if (!pr.dragHandler) pr.dragHandler = FindHandler<IBeginDragHandler>(hit);
                }
                pr.data.pointerPress = pr.downHandler ? pr.downHandler.get() : pr.clickHandler.get();
                state.pressed[ev.pointerId] = pr;
                Send<IPointerDownHandler>(pr.downHandler, [&](auto& h) { h.OnPointerDown(state.pressed[ev.pointerId].data); });
                break;
            }
            case Kind::Move: {
                lastPosition_ = ev.position;
                auto it = state.pressed.find(ev.pointerId);
                if (it == state.pressed.end()) break;
                Pressed& pr = it->second;
                pr.data.delta = ev.position - pr.data.position;
                pr.data.position = ev.position;
                pr.data.raycastTarget = Raycast(ev.position);
                if (!pr.dragHandler) break;
                PointerEventData data = pr.data;
                if (!pr.dragBegun) {
                    pr.dragBegun = true;
                    data.dragging = pr.data.dragging = true;
                    Send<IBeginDragHandler>(pr.dragHandler, [&](auto& h) { h.OnBeginDrag(data); });
                }
                Send<IDragHandler>(pr.dragHandler, [&](auto& h) { h.OnDrag(data); });
                break;
            }
            case Kind::Up: {
                lastPosition_ = ev.position;
                auto it = state.pressed.find(ev.pointerId);
                if (it == state.pressed.end()) break;  // a release without a press
                Pressed pr = it->second;
                state.pressed.erase(it);
                HandleUp(pr, ev.position);
                break;
            }
        }
    }
}

void Input::EndFrame() { State().keysDown.clear(); }

void Input::Reset() {
    auto& state = State();
    state.queue.clear();
    state.keysDown.clear();
    state.pressed.clear();
    lastPosition_ = {0, 0};
}

}  // namespace Tessary
