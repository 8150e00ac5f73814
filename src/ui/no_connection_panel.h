#pragma once
// The no-connection popup ("internet_checker", GameManager::InternetPopUp): a card with a
// struck-through signal icon, a message and a retry button. It opens through the popup manager
// (GameManager::ShowInternetPopUp, CheckInternet), so its × and the back key close it. The retry
// (Popup::OnRetry) leaves it open while the busy indicator turns and the probe runs; it closes
// only once the network answers and the waiting level start or the catalogue is tried again.

#include "platform/engine/animator.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace Tessary::Glyphfall {

class Popup;

// An inactive popup under `parent`; `busyIndicator` is the spinner the retry shows.
Popup& BuildNoConnectionPanel(Object& parent, bool persian, Ref<Animator> busyIndicator);

}  // namespace Tessary::Glyphfall
