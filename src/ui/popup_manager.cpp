/*
 * Opens popups by id and tracks the open ones in a list whose last entry is the topmost. Show
 * appends the popup before showing it, and the popup reports back through OnPopupHiding, which
 * takes it off again, so closing with the back key only has to hide the last entry. The shop ids
 * go through a level check first and may bring up a plain panel instead, which never enters the
 * list. On waking, the manager also starts a background fetch that copies a few remote strings
 * into the preferences.
 */
#include "ui/popup_manager.h"

#include <algorithm>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/web_request.h"
#include "state/game_manager.h"
#include "ui/screen_manager.h"
#include "ui/ui_prefabs.h"

namespace Tessary {

using Glyphfall::Popup;
using Glyphfall::PopupClosed;
using Glyphfall::PopupData;

namespace {
// A few short strings; anything bigger is not the file we expect.
constexpr std::size_t kRemoteTextMaxBytes = 64 * 1024;
}  // namespace

void PopupManager::Awake() {
    activePopups.clear();
    for (auto& info : popupInfos)
        if (Popup* popup = info.popup.get()) popup->Initialize();
    // The locked-shop panel is a plain object: it closes on the back key like the popups.
    ScreenManager::AddBackTaker(*this, ScreenManager::kPanelOrder, [this] {
        // False while the panel is closed or gone, so the key counts as used only when it really
        // closed something.
        Object* locked = UnlockShopPop.get();
        if (!locked || !locked->activeSelf()) return false;
        locked->SetActive(false);
        return true;
    });

    // Keep the fetch last: without a host the return below ends Awake, and any setup placed after
    // it would be skipped.
    const std::string host = Settings::Global().GetString(kRemoteTextHostSetting, "");
    if (host.empty()) {
        Log::Info("[PopupController] No remote text host set; the remote text file is not fetched");
        return;
    }
    // The host is not empty here, so back() is valid. Hosts "h" and "h/" both give
    // "h/games/Pinwheel_analytic.txt".
    std::string url = host;
    if (url.back() != '/') url += '/';
    url += kRemoteTextPath;
    StartRoutine(FetchRemoteText(std::move(url)));
}

// Takes the url by value because the coroutine is suspended at co_await and must not depend on a
// string owned by its caller. A failed request or an empty body leaves the stored preferences as
// they were.
Routine PopupManager::FetchRemoteText(std::string url) {
    WebRequest request = WebRequest::Get(std::move(url));
    request.SetMaxBodyBytes(kRemoteTextMaxBytes);
    request.Send();
    co_await request;
    if (!request.Succeeded()) {
        Log::Info("[PopupController] Remote text file not read ({}): {}", ToString(request.Result()), request.Error());
        co_return;
    }
    if (request.Text().empty()) co_return;
    ApplyRemoteText(request.Text());
}

const std::vector<std::string>& PopupManager::RemoteTextKeys() {
    static const std::vector<std::string> keys{"ba", "ia", "ra", "bi", "ii", "ri"};
    return keys;
}

bool PopupManager::ApplyRemoteText(std::string_view body) {
    auto parsed = JsonReader::Parse(body);
    if (!parsed || !parsed.document->IsObject()) {
        Log::Warning("[PopupController] Remote text file is not a JSON object: {}",
                     parsed ? std::string("another kind of value") : parsed.error);
        return false;
    }
    const JsonValue& root = *parsed.document;
    // Keys are stored one by one: a missing or unusable key keeps its earlier preference and does
    // not stop the others. The result is therefore true for any JSON object, even one holding none
    // of the keys.
    for (const std::string& key : RemoteTextKeys()) {
        const JsonValue* value = root.Find(key);
        if (!value) continue;
        if (value->IsArray() || value->IsObject() || value->IsNull()) {
            Log::Warning("[PopupController] Remote text key \"{}\" is not a plain value; ignored", key);
            continue;
        }
        Preferences::Default().SetString(key, value->AsString());
    }
    return true;
}

bool PopupManager::IsShopUnlocked() {
    auto* game = Glyphfall::GameManager::Exists() ? Glyphfall::GameManager::Instance() : nullptr;
    // Without a game manager the progress is unknown; keep the shop as for a new player.
    const int lastCompleted = game ? game->LastCompletedLevel() : 0;
    // The level being played is one past the last completed: 5 completed gives 6 >= 7, still
    // locked; 6 completed gives 7 >= 7, open.
    return lastCompleted + 1 >= kShopUnlockLevel;
}

void PopupManager::Show(const std::string& id) {
    if (id == "store" || id == "store_golden") {
        if (!IsShopUnlocked()) {
            // With no panel configured, a locked shop request simply does nothing.
            if (Object* locked = UnlockShopPop.get()) {
                locked->transform().SetAsLastSibling();
                locked->SetActive(true);
                if (auto* animator = locked->GetComponent<Animator>()) animator->SetTrigger("Show");
            }
            return;
        }
    }
    Show(id, {}, nullptr);
}

void PopupManager::Show(const std::string& id, const PopupData& inData) { Show(id, inData, nullptr); }

void PopupManager::Show(const std::string& id, const PopupData& inData, PopupClosed popupClosed) {
    Popup* popup = GetPopupById(id);
    if (!popup) {
        Log::Error("[PopupController] Popup with id {} does not exist", id);
        return;
    }
    // Listed before it is shown, so a popup opened from inside OnShowing lands after this one and
    // stays the top entry.
    activePopups.emplace_back(popup);
    // Drawn over every popup opened before it, whatever order they were built in.
    popup->transform().SetAsLastSibling();
    popup->Show(inData, std::move(popupClosed));
    OnPopupShow.Invoke(popup);
}

void PopupManager::ShowLanguage() {
    // The flag is set before the popup opens, so it already holds when the popup's OnShowing runs.
    if (auto* referral = Scene::Current().FindObjectOfType<Glyphfall::ReferralFlow>(true))
        referral->SetLanguageButtonClicked(true);
    Show("language");
}

bool PopupManager::CloseActivePopup() {
    // Entries whose popup object is gone cannot be closed; drop them so they swallow nothing.
    std::erase_if(activePopups, [](const Ref<Popup>& p) { return !p || p->IsDestroyed(); });
    if (activePopups.empty()) return false;
    Popup* top = activePopups.back().get();
    // The entry is not erased here; Hide leads to OnPopupHiding, which does that. A popup that
    // refuses the back key stays open, yet the key is still consumed.
    if (top->CanAndroidBackClose()) top->Hide(true, {});
    return true;
}

void PopupManager::OnPopupHiding(Popup& popup) {
    for (auto it = activePopups.rbegin(); it != activePopups.rend(); ++it) {
        if (it->get() == &popup) {
            // A reverse iterator's base() is one element past the one it refers to, hence the
            // std::next. With [A, B, C] and B hiding, this erases index 1. Searching from the back
            // removes the most recent entry.
            activePopups.erase(std::next(it).base());
            break;
        }
    }
    OnPopupHide.Invoke(&popup);
}

// The first matching id ends the search, even if its reference is empty; null thus means either an
// unknown id or a popup that is gone.
Popup* PopupManager::GetPopupById(const std::string& id) const {
    for (const auto& info : popupInfos)
        if (info.popupId == id) return info.popup.get();
    return nullptr;
}

void ShowOnTop(Object& panel) {
    panel.transform().SetAsLastSibling();
    panel.SetActive(true);
}

PopupManager& BuildPopupManager(Object& parent, std::vector<PopupInfo> popups, Object* unlockShopPop) {
    Object& holder = parent.CreateChild("PopupManager");
    // Inactive while being filled in, because Awake reads popupInfos and must not run before the
    // list is set.
    holder.SetActive(false);
    auto& manager = holder.AddComponent<PopupManager>();
    manager.popupInfos = std::move(popups);
    manager.UnlockShopPop = unlockShopPop;
    holder.SetActive(true);
    return manager;
}

Object& BuildUnlockShopPanel(Object& canvas, bool persian) {
    using namespace Glyphfall;
    PopupParts parts = BuildPopupFrame(canvas, "UnlockShopPop", 640, persian ? "فروشگاه" : "المتجر");
    Text& body = BuildLabel(parts.card.GetObject(), "Body",
                            persian ? "فروشگاه بعد از حل مرحلهٔ 6 باز می‌شود." : "يُفتح المتجر بعد حل المستوى 6.",
                            UiType::kBody, FontWeight::Regular, UiPalette::Ink());
    body.transform().sizeDelta = {UiMetrics::kCardWidth - 2 * UiMetrics::kMargin, 200};
    FitText(body, TextFit::Mode::Balanced);
    body.transform().anchoredPosition = {0, 20};
    Button& ok = BuildPrimaryButton(parts.card.GetObject(), "Ok", persian ? "باشه" : "حسنًا", {0, -200}, {480, 140});

    Ref<Object> panel(&parts.root);
    // Both buttons share this handler; it holds a Ref rather than the object itself, so a click
    // after the panel is gone does nothing.
    auto close = [panel] {
        if (panel) panel->SetActive(false);
    };
    ok.onClick.AddListener(close);
    parts.close.onClick.AddListener(close);

    auto& animator = parts.root.AddComponent<Animator>();
    Ref<Image> card(&parts.card);
    animator.AddClip("Show", UiMetrics::kPopupShowSeconds, [card](Object& object, float t) {
        // Opacity runs at twice the pace of the scale: t = 0.25 gives 0.5, and from t = 0.5 the
        // panel is opaque while the card still follows its curve.
        if (auto* group = object.GetComponent<CanvasGroup>()) group->alpha = std::min(1.0f, t * 2);
        if (card) {
            const float s = PopupOvershootCurve().Evaluate(t);
            card->transform().localScale = {s, s};
        }
    });
    return parts.root;
}

}  // namespace Tessary
