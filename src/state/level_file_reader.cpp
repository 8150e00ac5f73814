/*
 * Loads a level file as raw bytes and supplies the text rules by which level files and downloaded
 * word files are read. FromPath checks the size before reading and ends in FromText, so both give
 * an immutable shared LevelFile. The functions in LevelFileText keep no state; Trim and Split
 * return views into the caller's text, which must outlive them, while ToUpper copies and the
 * Remove functions edit in place.
 */
#include "state/level_file_reader.h"

#include "platform/base/log.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace Tessary::Glyphfall {

std::shared_ptr<const LevelFile> LevelFile::FromText(std::string name, std::string text) {
    return std::make_shared<const LevelFile>(LevelFile{std::move(name), std::move(text)});
}

std::shared_ptr<const LevelFile> LevelFile::FromPath(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        Log::Error("[LevelData] Cannot read level file \"{}\": {}", path.string(), error.message());
        return nullptr;
    }
    if (size > kMaxBytes) {
        Log::Error("[LevelData] Level file \"{}\" is too large ({} bytes)", path.string(), size);
        return nullptr;
    }
    // Binary mode keeps the byte count equal to file_size; with newline translation the read could
    // come up short and be reported as a failure.
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) {
        Log::Error("[LevelData] Cannot read level file \"{}\"", path.string());
        return nullptr;
    }
    return FromText(path.stem().string(), std::move(text));
}

namespace LevelFileText {

bool IsWhiteSpace(char16_t c) {
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
    return text;
}

// "3-4***AB" gives "3-4" and "AB"; "***AB" gives one piece, which both parsers reject as fewer
// than two. In "A****B" the first three stars separate and the second piece is "*B".
std::vector<std::u16string_view> Split(std::u16string_view line) {
    std::vector<std::u16string_view> pieces;
    size_t start = 0;
    while (true) {
        const size_t at = line.find(kSeparator, start);
        const auto piece = line.substr(start, at == std::u16string_view::npos ? std::u16string_view::npos : at - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::u16string_view::npos) break;
        start = at + kSeparator.size();
    }
    return pieces;
}

namespace {

// Works on one UTF-16 unit at a time, so the length never changes; letters outside the handled
// ranges, such as ß, come back unchanged.
char16_t UpperOf(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
    if ((c >= 0x00E0 && c <= 0x00FE && c != 0x00F7)) return static_cast<char16_t>(c - 0x20);
    if (c == 0x00FF) return 0x0178;
    // Latin Extended-A pairs: upper case at the even code point (a few odd-based runs aside).
    if (c >= 0x0100 && c <= 0x017F) {
        const bool oddBased = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
        // Without this line the parity rule would turn U+0131 into U+0130 and U+0149 into U+0148.
        if (c == 0x0131 || c == 0x0138 || c == 0x0149 || c == 0x017F) return c;
        // In these runs upper case is odd: U+017A becomes U+0179, whereas U+0101 below becomes
        // U+0100.
        if (oddBased) return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
        return (c % 2 == 1) ? static_cast<char16_t>(c - 1) : c;
    }
    // Final sigma U+03C2 is left out because U+03A2, 0x20 below it, is no letter.
    if (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
    return c;
}

}  // namespace

std::u16string ToUpper(std::u16string_view text) {
    std::u16string upper(text);
    for (auto& c : upper) c = UpperOf(c);
    return upper;
}

void RemoveMarks(std::u16string& word) {
    std::erase_if(word, [](char16_t c) { return c >= 0x064B && c <= 0x0652; });
}

// Narrower than IsWhiteSpace: a no-break space is trimmed at the ends but stays inside a word.
bool IsWordBreak(char16_t c) { return c == u' ' || c == kZeroWidthNonJoiner; }

bool HasWordBreak(std::u16string_view word) { return std::any_of(word.begin(), word.end(), IsWordBreak); }

void RemoveWordBreaks(std::u16string& word) { std::erase_if(word, IsWordBreak); }

}  // namespace LevelFileText

}  // namespace Tessary::Glyphfall
