#pragma once
// A compact, read-only word dictionary: a minimal acyclic word automaton over UTF-16 code
// units, built offline by the content tool and shipped as one small file.
//
//   WordDictionary::Build(words)     the file's bytes for a list of words (any order, repeats dropped)
//   WordDictionary::FromBytes(b, e)  the dictionary, or nullopt with `e` saying what is damaged
//   WordDictionary::Load(file, e)    the same from a file
//   Contains(word)                   exact look-up; safe from any thread
//   Words()                          every word, in code-unit order
//   ForEachWord(f)                   the same, one call each, without keeping them
//
// File: a 32-byte header ("GFWORDS1", word count, alphabet size, edge count, FNV-1a of the
// rest), the alphabet (sorted UTF-16 code units), then one 32-bit edge per transition, little
// endian. An edge holds its letter's index in the alphabet (8 bits), whether a word ends
// after it, whether it is the last edge of its state, and the index of the first edge of the
// state it leads to (0: none). States are stored so that every edge leads forward, which the
// reader checks, so a damaged file can never make a look-up or a walk loop.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tessary::Glyphfall {

class WordDictionary {
public:
    static constexpr std::string_view kMagic = "GFWORDS1";
    static constexpr size_t kHeaderBytes = 32;
    static constexpr size_t kMaxAlphabet = 255;
    static constexpr std::uint32_t kMaxEdges = (1u << 22) - 1;
    static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

    // Empty on failure, with `error` set (more than kMaxAlphabet letters or kMaxEdges edges).
    static std::string Build(std::vector<std::u16string> words, std::string* error = nullptr);
    static std::optional<WordDictionary> FromBytes(std::string_view bytes, std::string& error);
    static std::optional<WordDictionary> Load(const std::filesystem::path& file, std::string& error);

    bool Contains(std::u16string_view word) const;
    std::vector<std::u16string> Words() const;
    void ForEachWord(const std::function<void(std::u16string_view)>& visit) const;
    size_t size() const { return wordCount_; }
    bool empty() const { return wordCount_ == 0; }
    size_t edgeCount() const { return edges_.size(); }

private:
    friend struct DictionaryBuild;

    static constexpr std::uint32_t kFinal = 1u << 8;
    static constexpr std::uint32_t kLast = 1u << 9;
    static constexpr int kTargetShift = 10;
    static constexpr std::uint8_t kNoSymbol = 0xFF;

    std::vector<std::uint32_t> edges_;
    std::vector<char16_t> alphabet_;
    std::vector<std::uint8_t> symbolOf_;  // code unit -> alphabet index, kNoSymbol when absent
    std::uint32_t wordCount_ = 0;
};

}  // namespace Tessary::Glyphfall
