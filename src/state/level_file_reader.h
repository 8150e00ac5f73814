#pragma once
// Built-in level files: the text asset and the text rules its lines follow.
//
//   LevelFile        a level file's name (file name without extension) and bytes
//   LevelFileText    white space, the "***" separator, upper case, the short-vowel marks and the
//                    breaks inside a written word (space, ZWNJ)

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tessary::Glyphfall {

struct LevelFile {
    std::string name;                         // "7" for assets/levels/fa/7.txt
    std::string text;                         // the file's bytes, UTF-8 expected

    static constexpr std::uintmax_t kMaxBytes = 4u << 20;

    static std::shared_ptr<const LevelFile> FromText(std::string name, std::string text);
    // None (with an error logged) when the file is missing, unreadable or over kMaxBytes.
    static std::shared_ptr<const LevelFile> FromPath(const std::filesystem::path& path);
};

namespace LevelFileText {

inline constexpr std::u16string_view kSeparator = u"***";

// The characters that trimming removes (Unicode white space; not ZWNJ, which Persian words use).
bool IsWhiteSpace(char16_t c);
std::u16string_view Trim(std::u16string_view text);
// Splits at every "***", dropping empty pieces.
std::vector<std::u16string_view> Split(std::u16string_view line);
// Upper case for Latin, Greek and Cyrillic letters; Arabic script has no case.
std::u16string ToUpper(std::u16string_view text);
// Removes U+064B fathatan … U+0652 sukun.
void RemoveMarks(std::u16string& word);
// A word's parts may be written apart: with a space (آب انبار) or, in Persian, a zero-width
// non-joiner (تخم‌مرغ). Neither is a letter: the board and the selection hold neither, and the
// written form is kept for the answer label.
inline constexpr char16_t kZeroWidthNonJoiner = u'\u200C';
bool IsWordBreak(char16_t c);
bool HasWordBreak(std::u16string_view word);
void RemoveWordBreaks(std::u16string& word);

}  // namespace LevelFileText

}  // namespace Tessary::Glyphfall
