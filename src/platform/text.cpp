#include "platform/text.h"

#include <algorithm>

namespace Tessary {
namespace {

const FontMetrics* installed = nullptr;

// A stray continuation byte or an invalid lead counts as one byte, so loops that step by this
// result always move forward.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

// Counts characters by their lead bytes, not bytes, so ten two-byte letters at size 44 measure 10
// * 44 * 0.5 = 220, or 246.4 in bold. Medium shares the regular factor.
float FontMetrics::Width(std::string_view utf8, FontWeight weight, int size) const {
    // Without a font: an average advance of about half the size per character.
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); i += Utf8Length(static_cast<unsigned char>(utf8[i]))) ++chars;
    const float factor = weight == FontWeight::Bold ? 0.56f : 0.5f;
    return static_cast<float>(chars) * size * factor;
}

float FontMetrics::LineHeight(FontWeight, int size) const { return size * 1.5f; }

const FontMetrics& FontMetrics::Current() {
    static const FontMetrics estimate;
    return installed ? *installed : estimate;
}

void FontMetrics::Install(const FontMetrics* metrics) { installed = metrics; }

std::vector<TextLine> Text::GenerateLines(std::string_view source, float width) const {
    const FontMetrics& fm = FontMetrics::Current();
    std::vector<TextLine> lines;
    const bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap && width > 0;
    auto measure = [&](size_t from, size_t to) { return fm.Width(source.substr(from, to - from), font, fontSize); };

    size_t paragraph = 0;
    while (true) {
        size_t end = source.find('\n', paragraph);
        const bool last = end == std::string_view::npos;
        if (last) end = source.size();
        size_t lineStart = paragraph;
        if (!wrap || measure(lineStart, end) <= width) {
            lines.push_back({lineStart, end - lineStart, measure(lineStart, end)});
        } else {
            // Greedy: as many words as fit; a word wider than the box is cut between characters.
            while (lineStart < end) {
                size_t fitEnd = lineStart;   // end of the last whole word that fits
                size_t pos = lineStart;
                while (pos < end) {
                    size_t wordEnd = source.find(' ', pos);
                    if (wordEnd == std::string_view::npos || wordEnd > end) wordEnd = end;
                    if (measure(lineStart, wordEnd) > width) break;
                    fitEnd = wordEnd;
                    pos = wordEnd + 1;
                }
                if (fitEnd == lineStart) {
                    size_t cut = lineStart;
                    while (cut < end) {
                        const size_t next = cut + Utf8Length(static_cast<unsigned char>(source[cut]));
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

// Width 0 turns wrapping off, so this is the widest paragraph at the shown size.
float Text::PreferredWidth() const {
    float w = 0;
    for (const auto& l : GenerateLines(text, 0)) w = std::max(w, l.width);
    return w;
}

float Text::PreferredHeight() const {
    const auto lines = GenerateLines();
    return static_cast<float>(lines.size()) * FontMetrics::Current().LineHeight(font, fontSize) * lineSpacing;
}

}  // namespace Tessary
