#pragma once
// LanguageManager: the game's one language switch. Everything that differs between Persian and
// Arabic (progress, level saves, catalogues, texts) reads IsPersian() at the moment it is used.
//
//   CurrentLanguage         process-wide, outlives scene loads
//   IsPersian()             CurrentLanguage is Persian
//   LangSaveExt()           the suffix of per-language save keys: "" (Persian) or "_ar"
//   SetLanguage(lang)       a different language reloads the scene "Main"; the choice is stored
//                           under "current_language" first, so it holds after the reload and
//                           after a restart

#include <string>

#include "platform/singleton.h"

namespace Tessary::Glyphfall {

enum class GameLanguage { None = 0, Persian = 1, Arabic = 2 };

class LanguageManager : public SingletonComponent<LanguageManager> {
public:
    static constexpr const char* FaSaveExt = "";
    static constexpr const char* ArSaveExt = "_ar";
    static constexpr const char* kLanguageKey = "current_language";
    static constexpr const char* kFirstRunKey = "FirstRun";
    static constexpr const char* kMainScene = "Main";
    static constexpr float kBusySeconds = 1.5f;

    // The game's name beside its Latin logo: "rain of letters".
    static constexpr const char* kGameNameFa = "باران حروف";
    static constexpr const char* kGameNameAr = "مطر الحروف";
    // The game's name as the current language writes it.
    static const char* GameName() { return IsPersian() ? kGameNameFa : kGameNameAr; }
    // "Level N" in the current language's own word: «مرحلهٔ N», «المستوى N».
    static std::string LevelCaption(int levelNumber);

    static inline GameLanguage CurrentLanguage = GameLanguage::None;
    // The language asked for by the last switch.
    static inline GameLanguage changeLangTo = GameLanguage::None;

    static bool IsPersian() { return CurrentLanguage == GameLanguage::Persian; }
    static std::string LangSaveExt();
    // The language the game starts in: the one the player chose last, Persian at a first start.
    static GameLanguage StartLanguage();
    // Letters as a player of the current language reads them. The shared downloaded levels are
    // written with the Arabic yeh and kaf (ي ك); a Persian player expects ی and ک. Only what is
    // shown changes: words, saves and judging keep their own letters.
    static std::u16string DisplayLetters(std::u16string text);

    bool showLangPop = false;  // open the language popup at start
    bool firstRun = false;

    void Save(GameLanguage lang);
    bool LoadSave();
    void SaveCurrentLang();
    void SetLanguage(GameLanguage lang);
    void SetPersianLang() { SetLanguage(GameLanguage::Persian); }
    void SetArabicLang() { SetLanguage(GameLanguage::Arabic); }
    void OnLangPopClosed();

    void Awake() override;
    void Start() override;
};

}  // namespace Tessary::Glyphfall
