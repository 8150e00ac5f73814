#include "lang/language_manager.h"

#include "lang/text_switcher.h"
#include "online/invite_friend.h"
#include "platform/animator.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "rewards/notification_helper.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

std::string LanguageManager::LangSaveExt() { return IsPersian() ? FaSaveExt : ArSaveExt; }

std::string LanguageManager::LevelCaption(int levelNumber) {
    return (IsPersian() ? "مرحلهٔ " : "المستوى ") + std::to_string(levelNumber);
}

std::u16string LanguageManager::DisplayLetters(std::u16string text) {
    if (!IsPersian()) return text;
    for (char16_t& c : text) {
        if (c == u'\u064A') c = u'\u06CC';
        else if (c == u'\u0643') c = u'\u06A9';
    }
    return text;
}

void LanguageManager::Save(GameLanguage lang) {
    CurrentLanguage = lang;
    KeyValueStore::Default().Save(kLanguageKey, lang);
}

bool LanguageManager::LoadSave() {
    CurrentLanguage = KeyValueStore::Default().Load(kLanguageKey, GameLanguage::None);
    return CurrentLanguage != GameLanguage::None;
}

void LanguageManager::SaveCurrentLang() { Save(CurrentLanguage); }

void LanguageManager::Awake() {
    // The language the player chose last (stored before a switch reloads the scene) wins;
    // a first start is Persian.
    Save(StartLanguage());
}

GameLanguage LanguageManager::StartLanguage() {
    const GameLanguage lang = KeyValueStore::Default().Load(kLanguageKey, GameLanguage::None);
    return lang == GameLanguage::Arabic ? GameLanguage::Arabic : GameLanguage::Persian;
}

void LanguageManager::Start() {
    if (showLangPop) {
        CurrentLanguage = GameLanguage::Arabic;
        if (auto* popups = PopupManager::Instance()) popups->Show("language");
        return;
    }
    firstRun = KeyValueStore::Default().Load(kFirstRunKey, true);
    KeyValueStore::Default().Save(kFirstRunKey, false);
    // The answer is not waited for: the restore offer comes with the welcome popup's closing.
    if (firstRun)
        if (InviteFriend* invite = InviteFriend::InstanceOrNull()) invite->CheckForSavedData([] {}, [] {});
}

namespace {
Routine HideBusyAfter(Ref<Animator> indicator, float seconds) {
    co_await WaitSeconds(seconds);
    if (Animator* a = indicator.get()) {
        a->SetTrigger("Hide");
        a->GetObject().SetActive(false);
    }
}
}  // namespace

void LanguageManager::SetLanguage(GameLanguage lang) {
    if (lang == CurrentLanguage) {
        Save(lang);
        return;
    }
    changeLangTo = lang;
    // In the language being switched to: the reminders are read after the game has closed.
    if (auto* reminders = NotificationHelper::InstanceOrNull()) reminders->SetupNotifications(lang == GameLanguage::Persian);
    Ref<Animator> indicator;
    if (auto* gm = GameManager::Exists() ? GameManager::Instance() : nullptr) indicator = gm->BusyIndicator;
    if (Animator* a = indicator.get()) {
        a->GetObject().SetActive(true);
        a->SetTrigger("Show");
    }
    // Stored before the reload: the new scene's manager picks it up instead of restoring Persian.
    KeyValueStore::Default().Save(kLanguageKey, lang);
    SceneManager::LoadScene(kMainScene);
    StartRoutine(HideBusyAfter(indicator, kBusySeconds));
}

void LanguageManager::OnLangPopClosed() {
    if (firstRun && CurrentMarket() == MarketType::GooglePlay) SetLanguage(GameLanguage::Arabic);
}

}  // namespace Tessary::Glyphfall
