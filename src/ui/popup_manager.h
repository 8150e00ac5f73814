#pragma once
// Opens popups by string id and keeps the list of open ones, most recent last.
//
//   Show(id[, inData[, closed]])  open, over every open popup; "store" and "store_golden" stay
//                                 shut until level 6 is solved
//   ShowLanguage()                the language popup from its button
//   CloseActivePopup()            the back key: hide the top popup if the back key may close
//                                 it; true whenever a popup is open (it swallows the key)
//   OnPopupHiding(popup)          every popup reports here as it starts to hide
//   OnPopupShow / OnPopupHide     raised for every open / close; OnPopupShow(nullptr) is the
//                                 level-complete overlay (interstitials count it)
//
// When created it initialises every configured popup and fetches a small remote text file
// ("games/Pinwheel_analytic.txt" under the setting "remote_text_host") whose keys it copies to
// the preferences store. Configure `popupInfos` before the object becomes active.

#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/singleton.h"
#include "ui/popup.h"

namespace Tessary {

struct PopupInfo {
    std::string popupId;
    Ref<Glyphfall::Popup> popup;
};

class PopupManager : public SingletonComponent<PopupManager> {
public:
    static constexpr const char* kRemoteTextHostSetting = "remote_text_host";
    static constexpr const char* kRemoteTextPath = "games/Pinwheel_analytic.txt";
    static constexpr int kShopUnlockLevel = 7;  // the level whose play opens the shop (6 solved)

    std::vector<PopupInfo> popupInfos;  // the first entry with an id wins
    std::vector<Ref<Glyphfall::Popup>> activePopups;
    Ref<Object> UnlockShopPop;  // shown instead of the shop while it is locked

    Event<Glyphfall::Popup*> OnPopupShow;
    Event<Glyphfall::Popup*> OnPopupHide;

    // Whether the store opens now (level 6 solved), as Show("store") decides.
    static bool IsShopUnlocked();

    void Show(const std::string& id);
    void Show(const std::string& id, const Glyphfall::PopupData& inData);
    void Show(const std::string& id, const Glyphfall::PopupData& inData, Glyphfall::PopupClosed popupClosed);
    void ShowLanguage();
    bool CloseActivePopup();
    void OnPopupHiding(Glyphfall::Popup& popup);
    Glyphfall::Popup* GetPopupById(const std::string& id) const;

    // The remote keys copied into the preferences store when present.
    static const std::vector<std::string>& RemoteTextKeys();
    // Copies the keys of a fetched body into the preferences store; false when it is unusable.
    static bool ApplyRemoteText(std::string_view body);

    void Awake() override;

private:
    Routine FetchRemoteText(std::string url);
};

// Opens a plain panel (an object, not a managed popup) over everything opened before it on
// its layer.
void ShowOnTop(Object& panel);

// A popup manager on a new object "PopupManager" under `parent`, configured before it starts.
PopupManager& BuildPopupManager(Object& parent, std::vector<PopupInfo> popups, Object* unlockShopPop);

// The panel shown instead of the shop while it is locked: inactive, with a "Show" animation
// and a button that closes it.
Object& BuildUnlockShopPanel(Object& canvas, bool persian);

}  // namespace Tessary
