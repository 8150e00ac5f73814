#include "lang/language_manager.h"

namespace Tessary::Glyphfall {

std::string LanguageManager::LangSaveExt() { return IsPersian() ? FaSaveExt : ArSaveExt; }

}  // namespace Tessary::Glyphfall
