#pragma once
// LanguageManager: the game's one language switch. Everything that differs between Persian and
// Arabic (progress, level saves, catalogues, texts) reads IsPersian() at the moment it is used.
//
//   CurrentLanguage         process-wide, outlives scene loads
//   IsPersian()             CurrentLanguage is Persian
//   LangSaveExt()           the suffix of per-language save keys: "" (Persian) or "_ar"

#include <string>

#include "platform/singleton.h"

namespace Tessary::Glyphfall {

enum class GameLanguage { None = 0, Persian = 1, Arabic = 2 };

class LanguageManager : public SingletonComponent<LanguageManager> {
public:
    static constexpr const char* FaSaveExt = "";
    static constexpr const char* ArSaveExt = "_ar";

    static inline GameLanguage CurrentLanguage = GameLanguage::None;

    static bool IsPersian() { return CurrentLanguage == GameLanguage::Persian; }
    static std::string LangSaveExt();
};

}  // namespace Tessary::Glyphfall
