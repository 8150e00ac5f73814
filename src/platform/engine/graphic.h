#pragma once
// Drawable UI components. They hold what to draw; the back end draws them.
//
//   Graphic        colour and raycast flag, the base of everything drawn
//   Image          a sprite drawn simple, sliced (nine-patch) or filled (sliders, rings)
//   CanvasGroup    group fader: alpha multiplies down the tree, input can be switched off
//   RectMask2D     clips children (scroll views) for drawing and for input

#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/sprite.h"

namespace Tessary {

class Graphic : public Component {
public:
    Color color = Color::White();
    Color tint = Color::White();  // state tint (buttons), multiplied with color when drawn
    bool raycastTarget = true;

    // The alpha of every group fader above (and on) this object multiplied together.
    float InheritedAlpha() const;
    // Whether this graphic would take a press at the screen point (ignores groups above).
    virtual bool HitTest(Vec2 screen) const;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    enum class OriginHorizontal { Left = 0, Right = 1 };
    enum class OriginVertical { Bottom = 0, Top = 1 };
    enum class Origin360 { Bottom = 0, Right = 1, Top = 2, Left = 3 };

    SpritePtr sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;  // one of the Origin enumerations, by fill method
    float fillAmount = 1;
    bool fillClockwise = true;
    bool preserveAspect = false;
    float cornerRadius = 0;  // drawn shape without a sprite: a rounded rectangle

    // Sets the rectangle's size to the sprite's pixel size, when known.
    void SetNativeSize();
};

class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

class RectMask2D : public Component {};

// Lets the back end keep what this object and its children draw as one picture, made once and
// reused for as long as nothing in it changes (its graphics, texts, colours or size); moving
// the object keeps the picture (while it fades or turns it is drawn part by part). For small, many-times-repeated pieces (letter tiles).
class RenderCache : public Component {};

}  // namespace Tessary
