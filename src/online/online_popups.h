#pragma once
// The online services of the main scene and their popups:
//
//   "welcome_popup"   opened at start while IsFirstLaunch holds; its closing runs the
//                     restore-or-redeem step of the invite flow
//   "invite_friend"   the player's referral code (copy, share), a friend's code (paste, redeem),
//                     the referred note, and inside it the referrer-reward, set-name and
//                     "load saved data" panels
// plus the remote configuration, the analytics and the account client, built once per scene.

#include <string>

#include "platform/engine/object.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class InviteFriend;

// Closing it in any way runs the restore-or-redeem step when the invite flow is on.
class WelcomePopup : public Popup {
public:
    void OnHiding() override;
};

// Shows the coin total each time it opens.
class InvitePopup : public Popup {
public:
    std::string coinCaption;
    void OnShowing(const PopupData& inData) override;
};

struct OnlineParts {
    InviteFriend& invite;
    Popup& invitePopup;
    WelcomePopup& welcomePopup;
};

// `managers` holds the components; `popups` the popup layer; `mainScreen` gets the invite entry.
OnlineParts BuildOnlineServices(Object& managers, Object& popups, Object& mainScreen, bool persian);

}  // namespace Tessary::Glyphfall
