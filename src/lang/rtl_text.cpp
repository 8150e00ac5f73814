#include "lang/rtl_text.h"

#include "lang/language_manager.h"
#include "platform/text_shaper.h"

namespace Tessary::Glyphfall {

std::optional<std::string> RtlText::ToRtlText(const Text& txt, const std::string* baseText) {
    const std::string& source = baseText ? *baseText : txt.text;
    const auto lines = txt.GenerateLines(source, txt.transform().rect().width);
    if (lines.empty()) return std::nullopt;
    std::string result;
    result.reserve(source.size() + lines.size());
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const size_t from = lines[i].startCharIdx;
        const size_t to = lines[i + 1].startCharIdx;
        if (to > from) result.append(source, from, to - from);
        if (!result.empty() && result.back() != '\n' && result.back() != '\r') result.push_back(LineEnding);
    }
    const size_t last = lines.back().startCharIdx;
    if (last < source.size()) result.append(source, last, std::string::npos);
    return ShapeRtl(result, LanguageManager::IsPersian(), false);
}

std::string RtlText::DisplayText() const {
    auto shown = ToRtlText(*this, nullptr);
    return shown ? *shown : std::string();
}

namespace StringExtensions {
std::string ToPersian(std::string_view text, bool /*hindoNumbers*/) { return ShapeRtl(text, true, false); }
}  // namespace StringExtensions

}  // namespace Tessary::Glyphfall
