/*
 * Turns a JSON wall list into checked entries and takes an entry from being shown, through the
 * press that opens a store, to its payment once the app is on the device. ReadWallDocument filters
 * the JSON into models, and Setup binds one model to its view, icon request and payment callback.
 * A press records Clicked for the package; when the game regains focus, RefreshState pays if that
 * app is now installed. The state is stored under the package id, so it outlasts the component and
 * is shared by items with the same package.
 */
#include "rewards/reward_wall_item.h"

#include "lang/text_switcher.h"
#include "platform/device/application.h"
#include "platform/device/device_services.h"
#include "platform/storage/key_value_store.h"
#include "platform/base/log.h"
#include "platform/engine/picture_decoder.h"
#include "platform/engine/sprite.h"
#include "rewards/more_apps_wall.h"

namespace Tessary::Glyphfall {

std::vector<WallItemModel> ReadWallDocument(const JsonValue& document) {
    std::vector<WallItemModel> items;
    if (!document.IsArray()) {
        Log::Error("[MoreAppsWall] The wall document is not a list; nothing to show");
        return items;
    }
    items.reserve(document.Size());
    // Counts rejected entries too, so a logged number is the zero-based place in the document. It
    // goes up before the first check, which keeps the `continue` paths from skipping it.
    int index = -1;
    for (const JsonValue& entry : document.Items()) {
        ++index;
        if (!entry.IsObject()) {
            Log::Warning("[MoreAppsWall] Entry {} is not an object; left out", index);
            continue;
        }
        WallItemModel item;
        bool sound = true;
        auto text = [&](const char* key, std::string& out) {
            const JsonValue& v = entry[key];
            // A null member keeps the empty default and the entry stays, while a number or an
            // object rejects the entry. The flag is read after all six texts, so one warning
            // covers several bad members.
            if (v.IsNull()) return;
            if (!v.IsString()) sound = false;
            else out = v.Text();
        };
        text("Icon", item.Icon);
        text("Title", item.Title);
        text("Desc", item.Desc);
        text("Package", item.Package);
        text("CafeUrl", item.CafeUrl);
        text("GoogleUrl", item.GoogleUrl);
        if (!sound) {
            Log::Warning("[MoreAppsWall] Entry {} has a member of the wrong type; left out", index);
            continue;
        }
        if (!IsPackageId(item.Package)) {
            Log::Warning("[MoreAppsWall] Entry {} has no valid package id (\"{}\"); left out", index, item.Package);
            continue;
        }
        // A negative gift would take coins for an install.
        const JsonValue& gift = entry["Gift"];
        // Unlike the texts, a Gift of the wrong type does not reject the entry: "50" in quotes
        // counts as 0.
        item.Gift = gift.IsNumber() ? gift.AsInt(0) : 0;
        if (item.Gift < 0) {
            Log::Warning("[MoreAppsWall] Entry {} ({}) has a negative gift; shown with none", index, item.Package);
            item.Gift = 0;
        }
        items.push_back(std::move(item));
    }
    return items;
}

RewardItemState RewardWallItem::StateOf(const std::string& package) {
    const int stored = KeyValueStore::Default().Load(package + kStateSuffix, static_cast<int>(RewardItemState::None));
    // A missing key, a stored 3 or a stray 7 reads as None, so no unknown number is cast to the
    // enum.
    if (stored == static_cast<int>(RewardItemState::Clicked) || stored == static_cast<int>(RewardItemState::Gifted))
        return static_cast<RewardItemState>(stored);
    return RewardItemState::None;
}

RewardItemState RewardWallItem::LastState() const { return StateOf(wallItemModel.Package); }

void RewardWallItem::SetLastState(RewardItemState state) {
    KeyValueStore::Default().Save(wallItemModel.Package + kStateSuffix, static_cast<int>(state));
}

void RewardWallItem::Setup(const WallItemModel& wallItem, std::function<void(const WallItemModel&)> onItemGift) {
    wallItemModel = wallItem;
    itemGiftAction = std::move(onItemGift);

    iconRequest_.reset();
    if (!wallItem.Icon.empty()) {
        iconRequest_ = std::make_unique<CachedRequest>(wallItem.Icon);
        iconRequest_->SetTimeout(kIconTimeoutSeconds);
        Ref<RewardWallItem> self(this);
        iconRequest_->SetOnComplete([self](CachedRequest& r) {
            if (RewardWallItem* me = self.get()) me->ShowIcon(r);
        });
        if (!iconRequest_->Send()) Log::Warning("[MoreAppsWall] Icon address not usable: {}", wallItem.Icon);
    }

    if (Text* t = Title.get()) t->text = wallItem.Title;
    if (Text* t = ShortDesc.get()) t->text = wallItem.Desc;
    if (Text* t = Gift.get()) t->text = "x " + std::to_string(wallItem.Gift);
    if (Button* b = InstallOrGetReward.get()) {
        // Without this a second Setup would add a second listener, and one press would open the
        // store twice.
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener([self = Ref<RewardWallItem>(this)] {
            if (RewardWallItem* me = self.get()) me->OnInstallOrGetRewardClick();
        });
    }
    // Installed before the wall ever showed it: nothing was earned here.
    if (LastState() == RewardItemState::None && MoreAppsWall::IsAppInstalled(wallItem.Package))
        SetLastState(RewardItemState::Gifted);
    if (LastState() == RewardItemState::Gifted) HideButton();
}

void RewardWallItem::ShowIcon(CachedRequest& request) {
    if (!request.IsSuccess()) {
        Log::Warning("[MoreAppsWall] Icon of {} not downloaded: {} {}", wallItemModel.Package, ToString(request.Result()),
                     request.Error());
        return;
    }
    const std::string bytes = request.FullBody();
    // A view into `bytes`, which must therefore stay alive until Decode has returned.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The size comes from the header first, so an oversized picture is refused before memory is
    // spent on its pixels. The limit is inclusive: 1024 by 1024 passes, about 4 MB at four bytes a
    // pixel, and 1025 by 10 does not.
    const auto header = PictureDecoder::ReadSize(data);
    if (!header || header->width > kMaxIconSide || header->height > kMaxIconSide) {
        Log::Warning("[MoreAppsWall] Icon of {} is not a picture of at most {} pixels a side", wallItemModel.Package,
                     kMaxIconSide);
        return;
    }
    auto pixels = PictureDecoder::Decode(data);
    if (!pixels) {
        Log::Warning("[MoreAppsWall] Icon of {} does not decode", wallItemModel.Package);
        return;
    }
    if (Image* icon = Icon.get()) {
        icon->sprite = Sprite::FromPixels(std::move(pixels), "wall icon " + wallItemModel.Package);
        icon->color = Color::White();
    }
    iconRequest_.reset();
}

void RewardWallItem::OnInstallOrGetRewardClick() {
    // The store app's page of the app when the device has the store, else its web page. The
    // package id is a checked reverse-DNS name, so it is safe inside the address.
    const MarketType market = CurrentMarket();
    const std::string& package = wallItemModel.Package;
    if (market == MarketType::GooglePlay) {
        DeviceServices::Current().OpenInStore(
            {"android.intent.action.VIEW", "market://details?id=" + package, "com.android.vending"},
            wallItemModel.GoogleUrl);
    } else if (market == MarketType::CafeBazaar) {
        DeviceServices::Current().OpenInStore(
            {"android.intent.action.VIEW", "bazaar://details?id=" + package, "com.farsitel.bazaar"},
            wallItemModel.CafeUrl);
    } else {
        // For any other market nothing opens and the state stays as it was, so this press cannot
        // lead to a payment.
        return;
    }
    // Gifted must not fall back to Clicked: the next focus would find the app installed and pay
    // again.
    if (LastState() != RewardItemState::Gifted) SetLastState(RewardItemState::Clicked);
}

// An installed app in state None is not paid here; a recorded press has to come first.
void RewardWallItem::RefreshState() {
    const RewardItemState state = LastState();
    if (state == RewardItemState::Gifted) {
        HideButton();
    } else if (state == RewardItemState::Clicked && MoreAppsWall::IsAppInstalled(wallItemModel.Package)) {
        HideButton();
        // Gifted is stored before the callback runs, so a refresh started from inside the callback
        // finds the entry already paid.
        SetLastState(RewardItemState::Gifted);
        if (itemGiftAction) itemGiftAction(wallItemModel);
    }
}

void RewardWallItem::OnApplicationFocus(bool focused) {
    if (focused) RefreshState();
}

void RewardWallItem::HideButton() {
    if (Button* b = InstallOrGetReward.get()) b->GetObject().SetActive(false);
}

}  // namespace Tessary::Glyphfall
