/*
 * Builds the card that tells the player a level needs the internet, in Persian or Arabic, and
 * wires its retry button to the popup.
 */
#include "state/no_connection_panel.h"

#include "ui/popup.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

Object& BuildNoConnectionPanel(Object& canvas, bool persian, Ref<Animator> busyIndicator) {
    Popup& popup = BuildPopup<Popup>(canvas, "InternetPopUp", persian ? "اتصال اینترنت" : "الاتصال بالإنترنت", 700);
    popup.BusyIndicator = std::move(busyIndicator);
    Object& card = popup.animContainer->GetObject();
    Text& body = BuildLabel(card, "Body",
                            persian ? "برای دریافت این مرحله به اینترنت وصل شوید." : "اتصل بالإنترنت لتنزيل هذا المستوى.",
                            UiType::kBody, FontWeight::Regular, UiPalette::Ink());
    // The margin is taken off twice, once for each side of the card.
    body.transform().sizeDelta = {UiMetrics::kCardWidth - 2 * UiMetrics::kMargin, 200};
    body.transform().anchoredPosition = {0, 40};
    Button& retry = BuildPrimaryButton(card, "Retry", persian ? "تلاش دوباره" : "أعد المحاولة", {0, -180}, {480, 140});
    // The listener holds a Ref and tests it at the click, so an empty one makes the click do
    // nothing.
    retry.onClick.AddListener([ref = Ref<Popup>(&popup)] {
        if (ref) ref->OnRetry();
    });
    return popup.GetObject();
}

}  // namespace Tessary::Glyphfall
