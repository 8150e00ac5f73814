#pragma once
// Every object's place: a UI rectangle (anchors, pivot, anchored position, size delta) plus
// local scale and rotation. Objects that are not UI simply keep the default centre anchors,
// for which the anchored position is the local position.
//
// Coordinates are y-up. A child's rectangle is laid out inside its parent's rectangle:
//   size            = parent size * (anchorMax - anchorMin) + sizeDelta
//   pivot (local)   = parent rect min + parent size * lerp(anchorMin, anchorMax, pivot) + anchoredPosition

#include "platform/base/math.h"

namespace Tessary {

class Object;

class Transform {
public:
    explicit Transform(Object& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{0, 0};
    Vec2 localScale{1, 1};
    float localRotation = 0;  // degrees, counter-clockwise

    Object& GetObject() const { return owner_; }
    Transform* parent() const;

    Rect rect() const;                  // own rectangle relative to the pivot
    Vec2 ParentSize() const;
    Vec2 localPosition() const;         // the pivot in the parent's pivot space
    void SetLocalPosition(Vec2 p);      // moves the anchored position to match
    Vec2 position() const;              // world position of the pivot
    void SetPosition(Vec2 world);
    Vec2 lossyScale() const;
    void SetSizeWithCurrentAnchors(Vec2 size);  // makes rect().Size() equal to size
    // Stretches to fill the parent (anchors 0..1, no size delta, centred).
    void StretchToParent();

    Affine LocalMatrix() const;
    Affine LocalToWorld() const;
    Affine WorldToLocal() const { return LocalToWorld().Inverse(); }
    Vec2 TransformPoint(Vec2 local) const { return LocalToWorld().Apply(local); }
    Vec2 InverseTransformPoint(Vec2 world) const { return WorldToLocal().Apply(world); }
    // The four world corners, bottom-left first, counter-clockwise.
    void GetWorldCorners(Vec2 out[4]) const;
    // The axis-aligned world bounds of the rectangle.
    Rect WorldRect() const;
    // A screen point (canvas coordinates, y-down from the top-left) in this rectangle's local space.
    Vec2 ScreenPointToLocal(Vec2 screen) const;
    bool ContainsScreenPoint(Vec2 screen) const { return rect().Contains(ScreenPointToLocal(screen)); }

    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    void SetParent(Object* newParent, bool worldPositionStays = false);

private:
    Object& owner_;
};

using RectTransform = Transform;

}  // namespace Tessary
