#pragma once
// GiftManager: the gift-code popup's logic. The typed code goes to the account server's
// "gift.php" (GiftApiUrl, ending in "gid="), as a POST form with the fields "gid" and
// "deviceid" so that no log or balancer on the way sees the code in a query, with
// "Cache-Control: max-age=0, no-cache, no-store", "Pragma: no-cache" and "X-Request-Id"; the
// answer is a small JSON object whose one member is the coin amount ({"coins":50}, also
// {"coins":"50"}).
//
// The code and its request id are kept (PendingRedeem, "gift_code_pending") before the request
// goes: if the game dies before the answer is credited, the next start sends the same request
// again and the server answers it as the first time, so the coins come exactly once.
//
//   CheckGift()         the check button: untappable while the request runs
//   OnGiftReady(n)      n coins credited (counter refreshed), "reward_ad_granted" shows n,
//                       the button comes back, OnGifted is raised
//   OnGiftConsumed()    nothing credited: the error text shows, the button comes back
//   OnClose()           hides the error text and the popup
//   ReadAmount(body)    the amount of an answer: the part after the first colon, without
//                       quotes and closing braces, trimmed, as a 32-bit integer; 0 when it does
//                       not read (no colon, not a number, out of range)
//
// An error status, no answer within timeoutSeconds, an empty body or an amount of 0 or less
// all end in OnGiftConsumed; the server alone decides how often a code may be used. An empty
// code is not sent. The component lives outside the popup, so a check that is still running
// when the player closes the popup is still credited.

#include <string>
#include <string_view>

#include "platform/button.h"
#include "platform/event.h"
#include "platform/input_field.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "rewards/pending_redeem.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class GiftManager : public Component {
public:
    static constexpr const char* kGrantedPopup = "reward_ad_granted";

    std::string GiftApiUrl;
    Ref<Button> CheckBtn;
    Ref<InputField> GiftCode;
    Ref<Object> ErrorText;
    Ref<Popup> GetCoinsPopup;
    Event<> OnGifted;
    float timeoutSeconds = 15;

    void CheckGift();
    void OnGiftReady(int amount);
    void OnGiftConsumed();
    void OnClose();
    bool IsChecking() const { return checking; }

    static int ReadAmount(std::string_view body);
    // Where the form goes: GiftApiUrl without its trailing "gid=".
    static std::string PostUrl(const std::string& giftApiUrl);
    static constexpr const char* kPendingKey = "gift_code_pending";

    void Start() override;

private:
    Routine CheckRoutine(std::string code, bool typed);
    Routine SendRoutine(PendingRedeem::Entry entry, bool typed);
    void Granted(int amount);  // the popup, the field and the button after a credit
    void SetButton(bool interactable);

    bool checking = false;
    Subscription popupShown;
};

}  // namespace Tessary::Glyphfall
