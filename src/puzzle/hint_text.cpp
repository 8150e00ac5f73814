#include "puzzle/hint_text.h"

#include <algorithm>
#include <string>

#include "lang/language_manager.h"
#include "platform/utf.h"

namespace Tessary::Glyphfall {

namespace {

std::u32string ToCodePoints(std::string_view utf8) {
    const std::u16string units = ToUtf16(utf8);
    std::u32string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

std::string FromCodePoints(const std::u32string& cps) {
    std::u16string units;
    units.reserve(cps.size());
    for (char32_t c : cps) {
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return ToUtf8(units);
}

}  // namespace

bool HintText::IsPersian() { return LanguageManager::IsPersian(); }

void HintText::Awake() {
    persianFont = font;
    ChooseFont();
}

void HintText::ChooseFont() {
    const FontWeight wanted = IsPersian() ? persianFont : arabicFont;
    if (wanted != font) font = wanted;
}

std::string HintText::GetText() const {
    if (!IsPersian()) {
        // Whole code points are reversed, so a character outside the BMP stays intact.
        std::u32string cps = ToCodePoints(text);
        std::reverse(cps.begin(), cps.end());
        return FromCodePoints(cps);
    }
    return RtlText::DisplayText();
}

void HintText::SetText(const std::string& value) {
    if (value == text) return;
    text = value;
}

}  // namespace Tessary::Glyphfall
