#pragma once
// The no-connection panel that a failed download activates (GameManager::InternetPopUp): a
// plain card with a message and a retry button (Popup::OnRetry: probe, then start the waiting
// level or rebuild the catalogue). Built inactive; activating the object shows it.

#include "platform/animator.h"
#include "platform/object.h"
#include "platform/ref.h"

namespace Tessary::Glyphfall {

class Popup;

// `busyIndicator` is the spinner the retry shows while it probes.
Object& BuildNoConnectionPanel(Object& canvas, bool persian, Ref<Animator> busyIndicator);

}  // namespace Tessary::Glyphfall
