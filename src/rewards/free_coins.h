#pragma once
// The page follow and the free-coins panel.
//
// InstagramPopUp: the follow popup, shown after levels 10 and 25 while the reward is to be had
// (and by the rate prompt once rated). Following stores "InstagramFollowed", opens the studio's
// page and pays `amount` coins once.
//
// OpenURL: a link. OpenLink opens `url`; FollowInsta (the main screen's follow button and the
// panel's follow entry) opens the studio's page every time and pays 100 coins the first time.
//
// FreeCoinView: the free-coins panel, the popup "free_coins": invite a friend, the promotion
// wall (shown only once a wall popup exists), follow the studio, watch a video. An entry whose
// reward was received says so in the player's language.

#include <string>

#include "lang/text_switcher.h"
#include "platform/animator.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/text.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class InstagramPopUp : public Component {
public:
    Ref<Animator> CloseAnimator;  // "Show" when it opens, "Hide" when it closes
    int amount = 100;
    Ref<Object> coinsFrom;        // where the reward coins fly from

    void onFollow();
    void FollowIns();
    void onClose();
    void Awake() override;
    void OnEnable() override;
};

class OpenURL : public Component {
public:
    static constexpr int kFollowReward = 100;
    static constexpr float kFollowCoinDelay = 1;

    std::string url;           // the studio's web site by default
    Ref<Text> instaRewardText;  // optional
    Ref<Object> coinsEffect;   // where the coins fly from

    void OpenLink();
    void FollowInsta();
    void Start() override;
};

class FreeCoinView : public Popup {
public:
    static inline Ref<FreeCoinView> Instance;

    std::string InvitePopup = "invite_friend";  // popup ids
    std::string WallPopup = "more_apps";
    Ref<Object> InviteEntry, WallEntry;
    Ref<Object> SubtextInvite, SubtextFollow;  // each with a Text and a TextSwitcher
    std::string PersianReceivedText = "دریافت شد!";
    std::string ArabicReceivedText = "تم الاستلام!";

    void OnInviteClick();
    void OnWallClick();
    // Both language texts of the subtext become the received ones; the current one shows.
    void MarkReceived(const Ref<Object>& subtext) const;
    void Refresh();

    void Awake() override;
    void OnShowing(const PopupData& inData) override;
};

}  // namespace Tessary::Glyphfall
