#pragma once
// Right-to-left labels for Persian and Arabic.
//
//   RtlText      stores the logical (typing-order) text; what is drawn is computed on every
//                read: the label's own layout decides the line breaks, each break becomes a line
//                feed, and each line is shaped into display order with joined letters
//   ZandText     the game's label for Persian/Arabic texts
//   ZandNumText  the game's label for numbers
//   StringExtensions::ToPersian   the shaping call on its own
//   StringExtensions::LocalDigits the player's digits (Latin, Persian or Arabic-Indic) in place
//                of 0-9; every label shows its numbers through it

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/text.h"

namespace Tessary::Glyphfall {

class RtlText : public Text {
public:
    static constexpr char LineEnding = '\n';

    // The display form of `baseText` (or of the label's own text when null) laid out for `txt`;
    // none when no layout is available.
    static std::optional<std::string> ToRtlText(const Text& txt, const std::string* baseText);

    // False for a text whose digits must stay as typed (a sample of the Latin digits).
    bool localDigits = true;

    const std::string& BaseText() const { return text; }
    void SetText(std::string logical) { text = std::move(logical); }
    // The text as drawn (empty when there is no layout).
    std::string DisplayText() const override;
    bool DisplayTextIsWrapped() const override { return true; }

private:
    // The renderer asks every frame; breaking and shaping again only when something it
    // depends on changed keeps a still label free.
    struct DisplayInputs {
        const FontMetrics* metrics = nullptr;
        float width = -1, lineSpacing = 0;
        int size = -1, weight = -1, overflow = -1, digits = -1;
        bool persian = false, localDigits = true;
        bool operator==(const DisplayInputs&) const = default;
    };
    DisplayInputs CurrentInputs() const;
    struct DisplayMemo {
        std::string text, shown;
        DisplayInputs inputs;
        bool valid = false;
    };
    mutable DisplayMemo memo_;
};

class ZandText : public RtlText {};
class ZandNumText : public RtlText {};

// Which digits numbers are shown in.
enum class DigitStyle { Latin = 0, Persian = 1, ArabicIndic = 2 };

namespace StringExtensions {
// Shapes for display, numbers in the player's digits; the flag is accepted and not used (the
// digits are the player's choice, see SetDigits).
std::string ToPersian(std::string_view text, bool hindoNumbers = false);
// `text` with 0-9 replaced by the chosen digits (unchanged for Latin).
std::string LocalDigits(std::string_view text);
std::string LocalDigits(long long number);
void SetDigits(DigitStyle style);  // process-wide, for every label at once
DigitStyle Digits();
}  // namespace StringExtensions

}  // namespace Tessary::Glyphfall
