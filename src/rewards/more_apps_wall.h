#pragma once
// The promotion wall (popup "more_apps"): the studio's other apps, read from the wall document
// ("wall.json" on the studio's configuration host, setting "wall_url") each time it opens, each
// with its icon, texts, coin gift and store button (RewardWallItem).
//
//   FetchApps()              the loading routine: GET the document, then list every entry that
//                            is not this app and has an address in the build's store
//   OnItemGift(item)         credits item.Gift (the counter catches up when the wall closes),
//                            shows the total in PlayerCoin and plays CoinEffect
//   IsAppInstalled(id)       the device services' installed-app query
//
// A long list is not built at once: entry views are made a screenful at a time as the list
// scrolls towards its end, so a document of thousands of entries opens as fast as a short one.

#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/prefab.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/text.h"
#include "rewards/reward_wall_item.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class MoreAppsWall : public Popup {
public:
    static constexpr float kRequestTimeoutSeconds = 15;

    std::string AppsJsonAddress;
    Prefab ItemTemplate;          // an object with a RewardWallItem, kRowHeight tall
    Ref<Object> ItemsLayoutGroup;  // the list's content (a vertical layout group)
    Ref<Text> PlayerCoin;
    Ref<Object> CoinEffect;
    Ref<Object> InvitePopup;
    std::vector<WallItemModel> WallItems;

    // The list's scroll view, and a note shown while loading or when nothing can be shown.
    Ref<ScrollRect> scroll;
    Ref<Text> note;
    std::string loadingText, emptyText;
    float rowHeight = 240;   // an entry view and the gap under it
    int batchSize = 8;       // views made at a time

    Routine FetchApps();
    void OnItemGift(const WallItemModel& itemModel);
    void HidePop();
    void InvitePopupShow();
    void InvitePopupHide();
    static bool IsAppInstalled(const std::string& bundleID);

    // The entries that passed the filter, and how many of them have a view yet.
    const std::vector<WallItemModel>& ShownItems() const { return shown_; }
    int CreatedViews() const { return created_; }
    bool Loading() const { return fetch_.IsRunning(); }

    void OnShowing(const PopupData& inData) override;
    void OnHiding() override;
    void Update() override;

private:
    void Clear();
    void CreateViews(int count);
    void SetNote(const std::string& text);

    std::vector<WallItemModel> shown_;
    int created_ = 0;
    RoutineHandle fetch_, effectRoutine_;
};

// The wall popup under `popups`, inactive, ready for the popup manager.
MoreAppsWall& BuildMoreAppsWall(Object& popups, bool persian);

}  // namespace Tessary::Glyphfall
