#pragma once
// One entry of the promotion wall: the promoted app (WallItemModel), what the player has done
// about it (RewardItemState, kept in the key-value store under "<Package>_State") and its view
// (RewardWallItem: icon, title, description, gift and the store button).
//
//   Setup(item, onGift)          shows the entry, starts its icon download, and marks an app
//                                installed before the wall ever showed it as Gifted (no coins)
//   OnInstallOrGetRewardClick    opens the app's page in the build's store; Clicked
//   RefreshState                 when the game has the focus again: a Clicked app that is now
//                                installed becomes Gifted and `onGift` credits it, once
//
// Icons come through the HTTP cache and decode only when their header names a size up to
// kMaxIconSide; anything else leaves the placeholder in place.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/component.h"
#include "platform/engine/graphic.h"
#include "platform/net/cached_request.h"
#include "platform/base/json.h"
#include "platform/engine/ref.h"
#include "platform/engine/text.h"

namespace Tessary::Glyphfall {

struct WallItemModel {
    std::string Icon;
    std::string Title;
    std::string Desc;
    std::string Package;
    int Gift = 0;
    std::string CafeUrl;
    std::string GoogleUrl;
};

enum class RewardItemState { Clicked = 1, Gifted = 2, None = 3 };

// The entries of a wall document that can be shown. A document that is not a list gives none;
// an entry that is not an object, has no valid package id, or has a member of the wrong type
// is left out. A missing text is empty; a missing or negative Gift is 0. Each left-out entry
// and a document that is not a list get a log line.
std::vector<WallItemModel> ReadWallDocument(const JsonValue& document);

class RewardWallItem : public Component {
public:
    static constexpr int kMaxIconSide = 1024;
    static constexpr float kIconTimeoutSeconds = 20;
    static constexpr const char* kStateSuffix = "_State";

    Ref<Image> Icon;
    Ref<Text> Title, ShortDesc, Gift;
    Ref<Button> InstallOrGetReward;
    WallItemModel wallItemModel;
    std::function<void(const WallItemModel&)> itemGiftAction;

    void Setup(const WallItemModel& wallItem, std::function<void(const WallItemModel&)> onItemGift);
    void OnInstallOrGetRewardClick();
    void RefreshState();

    RewardItemState LastState() const;
    void SetLastState(RewardItemState state);
    static RewardItemState StateOf(const std::string& package);

    void OnApplicationFocus(bool focused) override;

private:
    void ShowIcon(CachedRequest& request);
    void HideButton();

    std::unique_ptr<CachedRequest> iconRequest_;
};

}  // namespace Tessary::Glyphfall
