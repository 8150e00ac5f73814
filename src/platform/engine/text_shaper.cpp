/*
 * Converts UTF-8 to code points, filters them, lets FriBidi reorder and join each line, and
 * encodes the result again. The work is split by line because reordering a whole text at once
 * would mix characters of different lines.
 */
#include "platform/engine/text_shaper.h"

#include <fribidi.h>

#include <vector>

namespace Tessary {
namespace {

bool IsDiacritic(FriBidiChar c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670; }

// Characters the shaper leaves behind for renderers that skip them; a plain renderer would
// draw them as gaps or boxes.
bool IsShapingFiller(FriBidiChar c) { return c == 0xFEFF || c == 0x200B; }

std::u32string Decode(std::string_view utf8) {
    // A character takes at least one byte, so the byte count is room enough for the code points.
    std::vector<FriBidiChar> buffer(utf8.size() + 1);
    const FriBidiStrIndex n = fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, utf8.data(),
                                                         static_cast<FriBidiStrIndex>(utf8.size()), buffer.data());
    return std::u32string(buffer.begin(), buffer.begin() + n);
}

std::string Encode(const std::u32string& text) {
    if (text.empty()) return {};
    // At most four bytes per character, plus the terminator fribidi writes.
    std::vector<char> buffer(text.size() * 4 + 1);
    std::vector<FriBidiChar> chars(text.begin(), text.end());
    const FriBidiStrIndex n = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, chars.data(),
                                                         static_cast<FriBidiStrIndex>(chars.size()), buffer.data());
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::u32string ShapeLine(const std::u32string& logical) {
    if (logical.empty()) return {};
    std::vector<FriBidiChar> in(logical.begin(), logical.end());
    std::vector<FriBidiChar> out(in.size() + 1);
    // The base direction is fixed to right-to-left, so a line that begins with a Latin word is
    // still laid out from the right.
    FriBidiParType direction = FRIBIDI_PAR_RTL;
    // The three nulls decline the position maps and embedding levels. On failure the line is
    // returned in logical order, unshaped, rather than lost.
    if (!fribidi_log2vis(in.data(), static_cast<FriBidiStrIndex>(in.size()), &direction, out.data(), nullptr,
                         nullptr, nullptr))
        return logical;
    std::u32string visual;
    visual.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        if (!IsShapingFiller(out[i])) visual.push_back(out[i]);
    return visual;
}

}  // namespace

std::string ShapeRtl(std::string_view logicalUtf8, bool keepDiacritics, bool hinduDigits) {
    if (logicalUtf8.empty()) return {};
    std::u32string text;
    for (char32_t c : Decode(logicalUtf8)) {
        // Marks are dropped before shaping, so FriBidi sees only the letters that will be drawn.
        if (!keepDiacritics && IsDiacritic(c)) continue;
        // '5' is U+0035, so it becomes 0x0660 + 5 = U+0665.
        if (hinduDigits && c >= U'0' && c <= U'9') c = 0x0660 + (c - U'0');
        text.push_back(c);
    }
    std::u32string result;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(U'\n', start);
        const bool last = end == std::u32string::npos;
        std::u32string line = text.substr(start, last ? std::u32string::npos : end - start);
        // A carriage return before the line feed stays at the line's end, outside the reordering.
        const bool cr = !line.empty() && line.back() == U'\r';
        if (cr) line.pop_back();
        result += ShapeLine(line);
        if (cr) result.push_back(U'\r');
        if (last) break;
        // Added only between lines, so the output has as many line feeds as the input; a trailing
        // one leaves an empty last line.
        result.push_back(U'\n');
        start = end + 1;
    }
    return Encode(result);
}

}  // namespace Tessary
