#pragma once
// ProgressRing: a ring drawn as two half-ring images, each revealed by turning it from 180°
// (hidden) to 0° (shown): the first half fills the first 50 %, the second half the rest.
// An optional radially filled image shows the same progress for renderers without masks.

#include "platform/engine/component.h"
#include "platform/engine/graphic.h"
#include "platform/engine/ref.h"
#include "platform/engine/transform.h"

namespace Tessary {

class ProgressRing : public Component {
public:
    RectTransform* firstHalf = nullptr;   // parts of the ring; they live as long as it does
    RectTransform* secondHalf = nullptr;
    Ref<Image> fillImage;                 // optional: Filled / Radial360, fillAmount = progress

    // percent in 0..1 (clamped); 0 at creation.
    void SetProgress(float percent);

    void Start() override;

private:
    bool progressSet_ = false;
};

}  // namespace Tessary
