/*
 * Turns logical text into what a label draws: the label's layout picks the break positions, line
 * feeds go in there, the result is shaped and digits are swapped last. DisplayText runs that path
 * behind a one-entry memo keyed by the text and the layout inputs. The digit style is process-wide
 * and part of that key, so a change shows at a label's next read.
 */
#include "lang/rtl_text.h"

#include "lang/language_manager.h"
#include "platform/base/utf.h"
#include "platform/engine/text_shaper.h"

namespace Tessary::Glyphfall {

std::optional<std::string> RtlText::ToRtlText(const Text& txt, const std::string* baseText) {
    const std::string& source = baseText ? *baseText : txt.text;
    const auto lines = txt.GenerateLines(source, txt.transform().rect().width);
    if (lines.empty()) return std::nullopt;
    std::string result;
    result.reserve(source.size() + lines.size());
    // Copies each line but the last up to the start of the next: with starts 0 and 6, bytes 0 to 5
    // go in, then a line feed. A line already ending in a break gets no second one.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const size_t from = lines[i].startCharIdx;
        const size_t to = lines[i + 1].startCharIdx;
        if (to > from) result.append(source, from, to - from);
        if (!result.empty() && result.back() != '\n' && result.back() != '\r') result.push_back(LineEnding);
    }
    const size_t last = lines.back().startCharIdx;
    if (last < source.size()) result.append(source, last, std::string::npos);
    std::string shaped = ShapeRtl(result, LanguageManager::IsPersian(), false);
    // Digits are swapped after shaping: the reordering treats every kind of digit alike, so the
    // swap cannot move them.
    const auto* rtl = dynamic_cast<const RtlText*>(&txt);
    // A label that is not an RtlText has no flag to consult and gets local digits.
    return rtl && !rtl->localDigits ? shaped : StringExtensions::LocalDigits(shaped);
}

// A new setting that affects ToRtlText's result must be added here too, or labels keep showing the
// remembered text.
RtlText::DisplayInputs RtlText::CurrentInputs() const {
    DisplayInputs in;
    in.metrics = &FontMetrics::Current();
    in.width = transform().rect().width;
    in.lineSpacing = lineSpacing;
    in.size = ShownFontSize();
    in.weight = static_cast<int>(font);
    in.overflow = static_cast<int>(horizontalOverflow);
    in.digits = static_cast<int>(StringExtensions::Digits());
    in.persian = LanguageManager::IsPersian();
    in.localDigits = localDigits;
    return in;
}

std::string RtlText::DisplayText() const {
    const DisplayInputs in = CurrentInputs();
    if (memo_.valid && memo_.inputs == in && memo_.text == text) return memo_.shown;
    auto shown = ToRtlText(*this, nullptr);
    memo_ = {text, shown ? std::move(*shown) : std::string(), in, true};
    return memo_.shown;
}

namespace StringExtensions {

namespace {
DigitStyle digits = DigitStyle::Latin;
}  // namespace

std::string ToPersian(std::string_view text, bool /*hindoNumbers*/) { return LocalDigits(ShapeRtl(text, true, false)); }

std::string LocalDigits(std::string_view text) {
    if (digits == DigitStyle::Latin) return std::string(text);
    // U+06F0.. (Persian) or U+0660.. (Arabic-Indic).
    const char32_t first = digits == DigitStyle::Persian ? 0x06F0 : 0x0660;
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        // Bytes of multi-byte UTF-8 characters never fall within 0-9, so other letters pass
        // through whole.
        if (c < '0' || c > '9') {
            out.push_back(c);
            continue;
        }
        // In Persian style '7' becomes 0x06F0 + 7, U+06F7.
        AppendUtf8(out, first + static_cast<char32_t>(c - '0'));
    }
    return out;
}

std::string LocalDigits(long long number) { return LocalDigits(std::to_string(number)); }

void SetDigits(DigitStyle style) { digits = style; }
DigitStyle Digits() { return digits; }

}  // namespace StringExtensions

}  // namespace Tessary::Glyphfall
