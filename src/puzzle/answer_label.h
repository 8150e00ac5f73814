#pragma once
// AnswerLabel: an answer or letter-hint label on the level picture, its box sized to its text
// and kept inside the picture.
//
// On the root of the AnswerWord template. `Place(location)` puts the label's centre at its
// word's picture location (x = B - 512, y = -A, in picture pixels of a 1024-wide picture); the
// box then follows the text it shows and, once the picture's shape is known (the PictureFrame
// above it), moves the least it must to stay inside the picture. The content tools place
// labels where they need not move; `BoxFor` is the box they measure with.

#include <string>

#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/text.h"

namespace Tessary::Glyphfall {

class AnswerLabel : public Component {
public:
    static constexpr FontWeight kFont = FontWeight::Bold;
    static constexpr int kFontSize = 48;
    static constexpr float kHeight = 76;
    static constexpr float kPadding = 26;   // each side of the text
    static constexpr float kMinWidth = 96;
    static constexpr float kInset = 6;      // kept clear of the picture's edges

    Ref<Text> text;

    // The box of a label showing `typed` in the current language, measured with the installed
    // font metrics, in picture pixels.
    static Vec2 BoxFor(const std::u16string& typed);
    // The box around an already shaped display text.
    static Vec2 BoxForDisplay(const std::string& display);

    void Place(Vec2 pictureLocation);
    Vec2 Location() const { return location_; }
    // Sizes the box to the text and keeps it inside the picture (also done every frame).
    void Fit();

    void Update() override { Fit(); }

private:
    Vec2 location_{0, 0};
    bool placed_ = false;
    std::string measuredText_;
    FontWeight measuredFont_ = kFont;
    int measuredSize_ = 0;
    Vec2 measuredBox_{kMinWidth, kHeight};
};

}  // namespace Tessary::Glyphfall
