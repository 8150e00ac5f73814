/*
 * Works out a graphic's inherited fade and hit area, and sizes an image to its sprite.
 */
#include "platform/engine/graphic.h"

#include <algorithm>

namespace Tessary {

float Graphic::InheritedAlpha() const {
    float a = 1;
    for (const Object* o = &GetObject(); o; o = o->parent())
        for (auto* g : o->GetComponents<CanvasGroup>()) a *= g->alpha;
    // A group at 0.5 here under a parent's 0.5 gives 0.25.
    return a;
}

bool Graphic::HitTest(Vec2 screen) const { return transform().ContainsScreenPoint(screen); }

void Image::SetNativeSize() {
    if (!sprite) return;
    const Vec2 s = sprite->size();
    if (s.x > 0 && s.y > 0) transform().SetSizeWithCurrentAnchors(s);
}

}  // namespace Tessary
