#pragma once
// Right-to-left labels for Persian and Arabic.
//
//   RtlText      stores the logical (typing-order) text; what is drawn is computed on every
//                read: the label's own layout decides the line breaks, each break becomes a line
//                feed, and each line is shaped into display order with joined letters
//   ZandText     the game's label for Persian/Arabic texts
//   ZandNumText  the game's label for numbers
//   StringExtensions::ToPersian   the shaping call on its own

#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace Tessary::Glyphfall {

class RtlText : public Text {
public:
    static constexpr char LineEnding = '\n';

    // The display form of `baseText` (or of the label's own text when null) laid out for `txt`;
    // none when no layout is available.
    static std::optional<std::string> ToRtlText(const Text& txt, const std::string* baseText);

    const std::string& BaseText() const { return text; }
    void SetText(std::string logical) { text = std::move(logical); }
    // The text as drawn (empty when there is no layout).
    std::string DisplayText() const override;
    bool DisplayTextIsWrapped() const override { return true; }
};

class ZandText : public RtlText {};
class ZandNumText : public RtlText {};

namespace StringExtensions {
// Shapes for display; the digits flag is accepted and not used, as the game always shows Latin digits.
std::string ToPersian(std::string_view text, bool hindoNumbers = false);
}  // namespace StringExtensions

}  // namespace Tessary::Glyphfall
