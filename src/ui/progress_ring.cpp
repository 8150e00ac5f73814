#include "ui/progress_ring.h"

#include <cmath>

#include "platform/base/log.h"
#include "platform/base/math.h"

namespace Tessary {

void ProgressRing::Start() {
    // Scene wiring happens after the component is added, so "0 at creation" lands here,
    // unless the owner has already set a value.
    if (!progressSet_) SetProgress(0);
}

void ProgressRing::SetProgress(float percent) {
    progressSet_ = true;
    if (!std::isfinite(percent)) {
        Log::Warning("[ProgressRing] SetProgress: not a number on {}; showing 0", GetObject().name());
        percent = 0;
    }
    if (firstHalf) firstHalf->localRotation = 180 - 180 * Mathf::Clamp01(2 * percent);
    if (secondHalf) secondHalf->localRotation = 180 - 180 * Mathf::Clamp01(2 * (percent - 0.5f));
    if (Image* image = fillImage.get()) {
        image->type = Image::Type::Filled;
        image->fillMethod = Image::FillMethod::Radial360;
        image->fillAmount = Mathf::Clamp01(percent);
    }
}

}  // namespace Tessary
