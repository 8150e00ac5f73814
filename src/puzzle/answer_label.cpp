/*
 * Computes a label's box from the measured width of its text, then clamps the label's centre so
 * that the box stays within the picture. The static box functions and the live label share one
 * formula, so a box measured in advance matches the one shown for the same display text, font and
 * size. Fit runs again and again, so it keeps the last measurement.
 */
#include "puzzle/answer_label.h"

#include <algorithm>
#include <cmath>

#include "lang/language_manager.h"
#include "platform/engine/object.h"
#include "platform/engine/text_shaper.h"
#include "platform/base/utf.h"
#include "ui/picture_frame.h"

namespace Tessary::Glyphfall {

namespace {
// A width of 100.3 gives 101 + 52 = 153; a width of 40 gives 92, which is raised to 96.
Vec2 Box(const std::string& display, FontWeight font, int size) {
    const float width = FontMetrics::Current().Width(display, font, size);
    return {std::max(AnswerLabel::kMinWidth, std::ceil(width) + 2 * AnswerLabel::kPadding), AnswerLabel::kHeight};
}
}  // namespace

Vec2 AnswerLabel::BoxForDisplay(const std::string& display) { return Box(display, kFont, kFontSize); }

Vec2 AnswerLabel::BoxFor(const std::u16string& typed) {
    // What a label's text shows: one line, shaped as the right-to-left labels shape it.
    const std::string shown = ToUtf8(LanguageManager::DisplayLetters(typed));
    return BoxForDisplay(ShapeRtl(shown, LanguageManager::IsPersian(), false));
}

void AnswerLabel::Place(Vec2 pictureLocation) {
    location_ = pictureLocation;
    placed_ = true;
    Fit();
}

void AnswerLabel::Fit() {
    Transform& t = transform();
    if (const Text* label = text.get()) {
        // Measuring is a font call: only when what is shown changed.
        if (label->text != measuredText_ || label->font != measuredFont_ || label->fontSize != measuredSize_) {
            measuredText_ = label->text;
            measuredFont_ = label->font;
            measuredSize_ = label->fontSize;
            measuredBox_ = Box(label->DisplayText(), label->font, label->fontSize);
        }
        t.sizeDelta = measuredBox_;
    }
    if (!placed_) return;
    // Starts from the wanted place, not the current one, so a label pushed inwards moves back when
    // its text gets shorter.
    Vec2 at = location_;
    const Object* parent = GetObject().parent();
    if (const PictureFrame* frame = parent ? parent->GetComponentInParent<PictureFrame>() : nullptr) {
        const Vec2 area = frame->LabelArea();
        const Vec2 half = t.sizeDelta * 0.5f;
        // x runs from -512 to 512, y from 0 (top) down to -height.
        const float left = -area.x / 2 + kInset + half.x, right = area.x / 2 - kInset - half.x;
        const float top = -kInset - half.y, bottom = -area.y + kInset + half.y;
        // With an area 1024 wide and a box of 153, x may run from -429.5 to 429.5. A box too wide
        // for the area is centred instead, as std::clamp is undefined when its bounds are crossed.
        at.x = left <= right ? std::clamp(at.x, left, right) : 0;
        at.y = bottom <= top ? std::clamp(at.y, bottom, top) : -area.y / 2;
    }
    t.anchoredPosition = at;
}

}  // namespace Tessary::Glyphfall
