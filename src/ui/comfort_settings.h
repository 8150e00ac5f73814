#pragma once
// The player's comfort settings, kept in the preferences store and applied at once:
//
//   text size     three steps that grow every label (as far as each label's box allows)
//   reduce motion no shakes, twists or flying letters; short fades instead
//   colour-safe   selected, hinted and refused tiles carry a mark of their own, not only a colour
//   digits        Latin, Persian or Arabic-Indic digits wherever a number is shown; kept per
//                 language, Persian digits for Persian and Latin ones for Arabic until chosen
//
// The values are process-wide (the widgets that honour them read the statics), loaded when the
// component is created and put back to the defaults when it goes, so a scene without it plays
// as designed.

#include <array>
#include <string>

#include "lang/rtl_text.h"
#include "platform/event.h"
#include "platform/singleton.h"

namespace Tessary::Glyphfall {

class ComfortSettings : public SingletonComponent<ComfortSettings> {
public:
    static constexpr const char* kTextSizeKey = "comfort_text_size";
    static constexpr const char* kReduceMotionKey = "comfort_reduce_motion";
    static constexpr const char* kColourSafeKey = "comfort_colour_safe";
    static constexpr const char* kDigitsKey = "comfort_digits";  // + the language's save suffix
    static constexpr int kTextSizeSteps = 3;
    static constexpr std::array<float, kTextSizeSteps> kTextScales{1.0f, 1.15f, 1.3f};

    void Awake() override;
    void OnDestroy() override;

    // Each setter saves, applies and raises Changed; a value out of range is refused with a warning.
    void SetTextSize(int step);
    void SetReduceMotion(bool on);
    void SetColourSafe(bool on);
    void SetDigits(DigitStyle style);

    static int TextSize();
    static bool ReduceMotion();
    static bool ColourSafe();
    static DigitStyle Digits();
    // The current language's digits when the player has chosen none.
    static DigitStyle DefaultDigits();
    static std::string DigitsKey();

    // Raised after any setting changed (tiles repaint their marks).
    static Event<>& Changed();

private:
    void Apply() const;
};

}  // namespace Tessary::Glyphfall
