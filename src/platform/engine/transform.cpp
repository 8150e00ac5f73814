/*
 * Derives an object's rectangle, pivot position and matrices from its anchors, pivot and offsets,
 * with nothing cached. Each query climbs the parent chain afresh, so a change to a parent shows at
 * once and the cost grows with depth; without a parent, the canvas world rectangle takes the
 * parent's place. Setters run the layout formulas backwards and store only anchoredPosition or
 * sizeDelta.
 */
#include "platform/engine/transform.h"

#include <algorithm>

#include "platform/engine/canvas.h"
#include "platform/engine/object.h"

namespace Tessary {

Transform* Transform::parent() const {
    Object* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

namespace {
Rect ParentRect(const Transform& t) {
    const Transform* p = t.parent();
    return p ? p->rect() : Canvas::WorldRect();
}
}  // namespace

Vec2 Transform::ParentSize() const { return ParentRect(*this).Size(); }

// The pivot is the origin, so the minimum corner lies at minus pivot times size: 200 x 100 with
// pivot (0.5, 0) gives x = -100, y = 0.
Rect Transform::rect() const {
    const Vec2 ps = ParentSize();
    const Vec2 size = Vec2::Scale(ps, anchorMax - anchorMin) + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// For a 400 wide parent with a centred pivot, both x anchors at 0.25 and an offset of 10, x is
// -200 + 100 + 10 = -90.
Vec2 Transform::localPosition() const {
    const Rect pr = ParentRect(*this);
    const Vec2 anchor = anchorMin + Vec2::Scale(anchorMax - anchorMin, pivot);
    return pr.Min() + Vec2::Scale(pr.Size(), anchor) + anchoredPosition;
}

// The offset enters localPosition() as a plain sum, so adding the missing difference is enough,
// whatever the anchors are.
void Transform::SetLocalPosition(Vec2 p) { anchoredPosition += p - localPosition(); }

Vec2 Transform::position() const {
    const Transform* p = parent();
    return p ? p->LocalToWorld().Apply(localPosition()) : localPosition();
}

void Transform::SetPosition(Vec2 world) {
    const Transform* p = parent();
    SetLocalPosition(p ? p->WorldToLocal().Apply(world) : world);
}

// Multiplies scales per axis and ignores rotation, so it is not exact below a rotated, unevenly
// scaled parent.
Vec2 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? Vec2::Scale(p->lossyScale(), localScale) : localScale;
}

// With a 400 wide parent, anchors 0 to 1 and a wanted width of 300, sizeDelta.x becomes -100.
void Transform::SetSizeWithCurrentAnchors(Vec2 size) {
    sizeDelta = size - Vec2::Scale(ParentSize(), anchorMax - anchorMin);
}

void Transform::StretchToParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    anchoredPosition = {0, 0};
    sizeDelta = {0, 0};
}

Affine Transform::LocalMatrix() const { return Affine::TRS(localPosition(), localRotation, localScale); }

Affine Transform::LocalToWorld() const {
    const Transform* p = parent();
    return p ? p->LocalToWorld() * LocalMatrix() : LocalMatrix();
}

void Transform::GetWorldCorners(Vec2 out[4]) const {
    const Rect r = rect();
    const Affine m = LocalToWorld();
    out[0] = m.Apply({r.x, r.y});
    out[1] = m.Apply({r.x, r.y + r.height});
    out[2] = m.Apply({r.x + r.width, r.y + r.height});
    out[3] = m.Apply({r.x + r.width, r.y});
}

Rect Transform::WorldRect() const {
    Vec2 c[4];
    GetWorldCorners(c);
    // Rotation can make any corner the extreme one, so all four take part.
    float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, c[i].x);
        maxX = std::max(maxX, c[i].x);
        minY = std::min(minY, c[i].y);
        maxY = std::max(maxY, c[i].y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

Vec2 Transform::ScreenPointToLocal(Vec2 screen) const { return WorldToLocal().Apply(Canvas::ScreenToWorld(screen)); }

int Transform::GetSiblingIndex() const { return owner_.SiblingIndex(); }
void Transform::SetSiblingIndex(int index) { owner_.SetSiblingIndex(index); }
void Transform::SetAsLastSibling() { owner_.SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { owner_.SetSiblingIndex(0); }

void Transform::SetParent(Object* newParent, bool worldPositionStays) {
    // Must be read before the parent changes, because position() goes through the parent. Only the
    // pivot's position is restored; scale, rotation and sizeDelta keep their local values.
    const Vec2 world = position();
    owner_.SetParent(newParent);
    if (worldPositionStays) SetPosition(world);
}

}  // namespace Tessary
