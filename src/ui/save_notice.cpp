/*
 * Polls, on each update, three save problems (progress that can't be written, a damaged save set
 * aside, coins recovered from the save file) and opens one popup when a kind shows up that hasn't
 * been told yet. The message is rebuilt from every kind true at that moment, so an older one still
 * in force is listed again beside the new one. The told flags are shared between updates and keep
 * the popup from opening again every frame.
 */
#include "ui/save_notice.h"

#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/preferences.h"
#include "state/game_manager.h"
#include "state/save_manager.h"
#include "ui/popup.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

void SaveNotice::Update() {
    SaveManager* saves = SaveManager::Exists() ? SaveManager::Instance() : nullptr;
    const bool cannotSave = KeyValueStore::Default().InMemory() || Preferences::Default().InMemory() ||
                            (saves && saves->SavingFails());
    const bool setAside = saves && saves->DamagedSaveSetAside();
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    const bool recovered = game && game->BalancesRecovered();
    // A kind holds the notice back only if it is absent or already told. With cannotSave told
    // earlier and recovered newly true, the third test fails, so the popup opens and lists both.
    if ((!cannotSave || toldCannotSave) && (!setAside || toldSetAside) && (!recovered || toldRecovered)) return;
    PopupManager* popups = PopupManager::Exists() ? PopupManager::Instance() : nullptr;
    // Leaving before the told flags are set means the notice is tried again on the next update,
    // until a popup manager exists.
    if (!popups) return;

    std::string text;
    if (setAside) text = setAsideText;
    if (recovered) text += (text.empty() ? "" : "\n") + recoveredText;
    if (cannotSave) text += (text.empty() ? "" : "\n") + cannotSaveText;
    if (Text* body = message.get()) body->text = text;
    // The flags only ever turn on, so a problem that clears and comes back is not told twice by
    // this object.
    toldCannotSave = toldCannotSave || cannotSave;
    toldSetAside = toldSetAside || setAside;
    toldRecovered = toldRecovered || recovered;
    Log::Warning("[SaveNotice] Telling the player:{}{}{}", setAside ? " a damaged save was set aside;" : "",
                 recovered ? " the coins were taken from the save file;" : "",
                 cannotSave ? " progress is not being saved" : "");
    popups->Show(popupId);
}

SaveNotice& BuildSaveNotice(Object& parent, Popup& popup, bool persian) {
    auto& notice = parent.CreateChild("SaveNotice").AddComponent<SaveNotice>();
    if (Object* body = popup.GetObject().Find("body")) notice.message = body->GetComponent<Text>();
    notice.cannotSaveText = persian ? "پیشرفتت ذخیره نمی‌شود: جای ذخیره پر است یا نوشتنی نیست."
                                    : "لا يُحفظ تقدّمك: مكان الحفظ ممتلئ أو غير قابل للكتابة.";
    notice.recoveredText = persian ? "سکه‌هایت از فایل ذخیرهٔ بازی برگردانده شد."
                                   : "استُعيدت عملاتك من ملف حفظ اللعبة.";
    notice.setAsideText = persian ? "فایل ذخیرهٔ بازی آسیب دیده بود و کنار گذاشته شد."
                                  : "كان ملف حفظ اللعبة تالفا فوُضع جانبا.";
    return notice;
}

}  // namespace Tessary::Glyphfall
