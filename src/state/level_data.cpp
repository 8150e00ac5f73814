/*
 * Turns a built-in level file into the words, picture locations and written forms of one level,
 * and hands the words out without spaces or joiners. Words() triggers LoadLevelFile on first use
 * for the built-in levels, then rewrites the shared list; IsWordInLevel goes through it, whereas
 * MaxWordLength and NumLettersInLevel measure the list as it stands and keep their first result.
 * Parsing fills words and locations side by side, so equal indexes belong together.
 */
#include "state/level_data.h"

#include "platform/base/log.h"
#include "platform/base/utf.h"

#include <algorithm>

namespace Tessary::Glyphfall {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

LevelData::LevelData(std::shared_ptr<const LevelFile> levelFile, int levelNumber, Picture levelImage)
    : levelFile(std::move(levelFile)), levelNumber(levelNumber), image(std::move(levelImage)) {}

LevelData::LevelData(int levelNumber) : levelNumber(levelNumber), numLettersInLevel(0), maxWordLength(0) {}

// Normalising runs at every call, so entries appended through the returned reference are caught by
// the next one. The vector object stays the same but its elements are replaced: iterators and
// references to single words do not survive a call, nor one to IsWordInLevel.
std::vector<std::u16string>& LevelData::Words() {
    if (!isLevelFileLoaded && levelNumber <= kBuiltInLevels) LoadLevelFile();
    std::vector<std::u16string> normalised;
    normalised.reserve(words.size());
    for (const auto& word : words) {
        std::u16string entry = word;
        LevelFileText::RemoveWordBreaks(entry);
        // Alef plus fathatan shrinks to alef alone; the search resumes just behind the alef that
        // stays.
        for (size_t at = entry.find(u"\u0627\u064B"); at != std::u16string::npos; at = entry.find(u"\u0627\u064B", at + 1))
            entry.erase(at + 1, 1);
        normalised.push_back(std::move(entry));
    }
    words = std::move(normalised);
    return words;
}

bool LevelData::IsWordInLevel(const std::u16string& word) {
    const auto& list = Words();
    return std::find(list.begin(), list.end(), word) != list.end();
}

int LevelData::MaxWordLength() {
    if (maxWordLength == -1) {
        size_t longest = 0;
        for (const auto& word : words) longest = std::max(longest, word.size());
        maxWordLength = static_cast<int>(longest);
    }
    return maxWordLength;
}

int LevelData::NumLettersInLevel() {
    if (numLettersInLevel == -1) {
        size_t total = 0;
        for (const auto& word : words) total += word.size();
        numLettersInLevel = static_cast<int>(total);
    }
    return numLettersInLevel;
}

void LevelData::LoadLevelFile() {
    if (isLevelFileLoaded) return;
    isLevelFileLoaded = true;  // first, so that a failure below is not retried
    if (!levelFile) {
        Log::Error("[LevelData] Level {} has no level file", levelNumber);
        return;
    }
    const std::string& name = levelFile->name;
    std::string_view bytes = levelFile->text;
    // U+FEFF is not white space to Trim, so a mark left here would stick to the first line's
    // location.
    if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
    words = {};
    if (!IsValidUtf8(bytes)) {
        // Decoding would turn the bad bytes into U+FFFD letters that no player can find.
        Log::Error("[LevelData] Level file \"{}\" is not UTF-8 text; no words read", name);
        return;
    }
    const std::u16string text = ToUtf16(bytes);

    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline ends at the text's size; start then lies one past it and
        // the loop stops.
        const size_t end = std::min(text.find(u'\n', start), text.size());
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        // Blank lines count too, so the number in an error matches the file.
        ++lineNumber;
        if (line.empty()) continue;

        std::erase(line, u'\r');
        const auto trimmed = LevelFileText::Trim(line);
        const auto pieces = LevelFileText::Split(trimmed);
        if (pieces.size() < 2) {
            Log::Error("[LevelData] Malformed line {} in level file \"{}\": \"{}\"; reading stops here",
                       lineNumber, name, ToUtf8(trimmed));
            return;
        }
        std::u16string word = LevelFileText::ToUpper(LevelFileText::Trim(pieces[1]));
        const std::string location = ToUtf8(LevelFileText::Trim(pieces[0]));
        if (word.empty()) continue;

        // Compared without the marks: a word written twice with its marks is still one word.
        LevelFileText::RemoveMarks(word);
        if (std::find(words.begin(), words.end(), word) != words.end()) {
            Log::Warning("[LevelData] The word \"{}\" is duplicated in level \"{}\", removing one of the duplicates.",
                         ToUtf8(word), name);
            continue;
        }
        words.push_back(word);
        locations.push_back(location);
        // For "AB CD" the list keeps the space and the map gets "ABCD" → "AB CD"; Words() later
        // strips the entry to that same key, so the stripped word finds its written form.
        if (LevelFileText::HasWordBreak(word)) {
            std::u16string key = word;
            LevelFileText::RemoveWordBreaks(key);
            if (!WordsHaveSpace.emplace(key, word).second) {
                Log::Error("[LevelData] Line {} of level file \"{}\": \"{}\" has the same letters as an earlier word written apart; reading stops here",
                           lineNumber, name, ToUtf8(word));
                return;
            }
        }
    }
    if (words.empty()) Log::Warning("[LevelData] Level file \"{}\" holds no words", name);
}

}  // namespace Tessary::Glyphfall
