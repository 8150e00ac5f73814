#pragma once
// Text labels and their line layout.
//
//   FontMetrics      measures UTF-8 runs; the window back end installs real font metrics,
//                    headless runs without fonts use an estimate
//   Text             a label: UTF-8 text, weight, size, colour, alignment, wrapping, line spacing
//   Text::GenerateLines   the layout generator: the lines the label breaks its text into, each
//                    with the byte index of its first character in the text
//   Text::SetSizeScale    the player's text size, for every label at once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/graphic.h"

namespace Tessary {

enum class FontWeight { Regular = 0, Medium = 1, Bold = 2 };

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    virtual float Width(std::string_view utf8, FontWeight weight, int size) const;
    virtual float LineHeight(FontWeight weight, int size) const;

    static const FontMetrics& Current();
    // The back end's metrics; null goes back to the estimate. The caller keeps it alive.
    static void Install(const FontMetrics* metrics);
};

struct TextLine {
    size_t startCharIdx = 0;  // byte index into the text
    size_t length = 0;        // bytes, without the line feed that ended it
    float width = 0;
};

class Text : public Graphic {
public:
    Text() { raycastTarget = false; }

    std::string text;
    FontWeight font = FontWeight::Regular;
    int fontSize = 44;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Overflow;
    float lineSpacing = 1;

    // The layout of `source` with this label's settings in a box `width` wide, at the size the
    // label is shown at.
    std::vector<TextLine> GenerateLines(std::string_view source, float width) const;
    // The layout of the label's own text for its own rectangle.
    std::vector<TextLine> GenerateLines() const { return GenerateLines(text, transform().rect().width); }

    // What the renderer draws; labels that reorder text for display override it.
    virtual std::string DisplayText() const { return text; }
    // True when DisplayText already holds its line breaks (the renderer only splits at '\n').
    virtual bool DisplayTextIsWrapped() const { return false; }

    float PreferredWidth() const;
    float PreferredHeight() const;

    // The size the label is drawn at: fontSize grown by the size scale as far as the label's box
    // still holds its text as well as it did at fontSize (no new wrapped line past the box's
    // height, no line past its width, no word cut).
    int ShownFontSize() const;

    // 1 draws every label as designed; larger grows them all (the comfort setting).
    static void SetSizeScale(float scale);
    static float SizeScale();

private:
    std::vector<TextLine> LinesAt(std::string_view source, float width, int size) const;

    struct FitMemo {
        std::string text;
        float width = -1, height = -1, scale = 0, lineSpacing = 0;
        int base = 0, weight = -1, overflow = -1, shown = 0;
    };
    mutable FitMemo fitMemo;
};

}  // namespace Tessary
