/*
 * Measures and wraps label text, and picks the size it is shown at. GenerateLines asks
 * ShownFontSize for the size and hands it to LinesAt, which does the breaking; ShownFontSize
 * itself calls LinesAt with trial sizes. The installed metrics and the size scale are shared by
 * all labels.
 */
#include "platform/engine/text.h"

#include <algorithm>

#include "platform/base/utf.h"

namespace Tessary {
namespace {

const FontMetrics* installed = nullptr;
float sizeScale = 1;

}  // namespace

// Counts characters by stepping over UTF-8 lead bytes: a five-letter word with one two-byte letter
// is 5, not 6, and at size 40 in Regular measures 5 * 40 * 0.5 = 100.
float FontMetrics::Width(std::string_view utf8, FontWeight weight, int size) const {
    // Without a font: an average advance of about half the size per character.
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); i += Utf8LeadLength(static_cast<unsigned char>(utf8[i]))) ++chars;
    const float factor = weight == FontWeight::Bold ? 0.56f : 0.5f;
    return static_cast<float>(chars) * size * factor;
}

float FontMetrics::LineHeight(FontWeight, int size) const { return size * 1.5f; }

const FontMetrics& FontMetrics::Current() {
    static const FontMetrics estimate;
    return installed ? *installed : estimate;
}

void FontMetrics::Install(const FontMetrics* metrics) { installed = metrics; }

void Text::SetSizeScale(float scale) { sizeScale = scale > 0 ? scale : 1; }
float Text::SizeScale() { return sizeScale; }

std::vector<TextLine> Text::GenerateLines(std::string_view source, float width) const {
    return LinesAt(source, width, ShownFontSize());
}

int Text::ShownFontSize() const {
    // Labels only ever grow: a scale below 1 is stored but has no effect here.
    if (sizeScale <= 1.0f || fontSize <= 0) return fontSize;
    const Rect box = transform().rect();
    FitMemo& m = fitMemo;
    const int overflow = static_cast<int>(horizontalOverflow);
    // Trying sizes lays the text out several times, so the result is kept until one of these
    // inputs differs.
    if (m.text == text && m.width == box.width && m.height == box.height && m.scale == sizeScale &&
        m.base == fontSize && m.weight == static_cast<int>(font) && m.overflow == overflow &&
        m.lineSpacing == lineSpacing)
        return m.shown;

    struct Layout {
        float height = 0, widest = 0;
        bool cut = false;
    };
    const FontMetrics& fm = FontMetrics::Current();
    auto layout = [&](int size) {
        Layout l;
        // LinesAt, not GenerateLines, which would call back into this method without end.
        const auto lines = LinesAt(text, box.width, size);
        for (const TextLine& line : lines) {
            l.widest = std::max(l.widest, line.width);
            const size_t end = line.startCharIdx + line.length;
            // A line that stops before anything but a space or line feed was broken inside a word:
            // "abcdef" split as "abc" and "def" has 'd' at the first line's end.
            if (end < text.size() && text[end] != ' ' && text[end] != '\n') l.cut = true;
        }
        l.height = static_cast<float>(lines.size()) * fm.LineHeight(font, size) * lineSpacing;
        return l;
    };
    const Layout base = layout(fontSize);
    // A box the text already overflows at its own size keeps that much room, no more.
    const float roomH = box.height > 0 ? std::max(box.height, base.height) : 0;
    // A room of 0 means no limit on that axis, as for a box without width or height.
    const float roomW = box.width > 0 ? std::max(box.width, base.widest) : 0;
    auto fits = [&](int size) {
        const Layout l = layout(size);
        if (roomH > 0 && l.height > roomH + 0.5f) return false;
        if (roomW > 0 && l.widest > roomW + 0.5f) return false;
        // A cut word rules a size out only if the text had none at fontSize.
        return !l.cut || base.cut;
    };
    int lo = fontSize, hi = static_cast<int>(std::lround(static_cast<float>(fontSize) * sizeScale));
    if (fits(hi)) {
        lo = hi;
    } else {
        // The largest size that fits, between the designed one (always allowed) and the scaled one.
        while (hi - lo > 1) {
            // lo is a size already accepted and hi one that failed, so the loop ends with them
            // adjacent and lo as the answer. From 40 and 60, mid is 50; if that fits, the search
            // goes on between 50 and 60.
            const int mid = (lo + hi) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
    }
    m = {text, box.width, box.height, sizeScale, lineSpacing, fontSize, static_cast<int>(font), overflow, lo};
    return lo;
}

std::vector<TextLine> Text::LinesAt(std::string_view source, float width, int size) const {
    const FontMetrics& fm = FontMetrics::Current();
    std::vector<TextLine> lines;
    // A width of 0 or less turns wrapping off, which PreferredWidth relies on.
    const bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap && width > 0;
    auto measure = [&](size_t from, size_t to) { return fm.Width(source.substr(from, to - from), font, size); };

    size_t paragraph = 0;
    while (true) {
        size_t end = source.find('\n', paragraph);
        const bool last = end == std::string_view::npos;
        if (last) end = source.size();
        size_t lineStart = paragraph;
        if (!wrap || measure(lineStart, end) <= width) {
            // An empty paragraph lands here as well, so empty text gives one line and "a\n" gives
            // two.
            lines.push_back({lineStart, end - lineStart, measure(lineStart, end)});
        } else {
            // Greedy: as many words as fit; a word wider than the box is cut between characters.
            while (lineStart < end) {
                size_t fitEnd = lineStart;   // end of the last whole word that fits
                size_t pos = lineStart;
                while (pos < end) {
                    size_t wordEnd = source.find(' ', pos);
                    // The search covers the whole source and may find a space in a later
                    // paragraph, hence the cap at end.
                    if (wordEnd == std::string_view::npos || wordEnd > end) wordEnd = end;
                    if (measure(lineStart, wordEnd) > width) break;
                    fitEnd = wordEnd;
                    pos = wordEnd + 1;
                }
                if (fitEnd == lineStart) {
                    size_t cut = lineStart;
                    while (cut < end) {
                        const size_t next = cut + Utf8LeadLength(static_cast<unsigned char>(source[cut]));
                        // The first character is taken even if it is wider than the box; otherwise
                        // lineStart would not advance and the outer loop would never finish.
                        if (cut > lineStart && measure(lineStart, next) > width) break;
                        cut = next;
                    }
                    fitEnd = cut;
                }
                size_t next = fitEnd;
                while (next < end && source[next] == ' ') ++next;  // spaces at a break vanish
                lines.push_back({lineStart, fitEnd - lineStart, measure(lineStart, fitEnd)});
                lineStart = next;
            }
            if (lines.empty() || lines.back().startCharIdx + lines.back().length < paragraph)
                lines.push_back({paragraph, 0, 0});
        }
        if (last) break;
        paragraph = end + 1;
    }
    return lines;
}

float Text::PreferredWidth() const {
    float w = 0;
    for (const auto& l : GenerateLines(text, 0)) w = std::max(w, l.width);
    return w;
}

float Text::PreferredHeight() const {
    // Uses lines wrapped to the label's present width, so the height depends on the rectangle as
    // well as on the text.
    const auto lines = GenerateLines();
    return static_cast<float>(lines.size()) * FontMetrics::Current().LineHeight(font, ShownFontSize()) * lineSpacing;
}

}  // namespace Tessary
