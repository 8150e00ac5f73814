#pragma once
// Levels and packs of levels.
//
//   LevelData   one level: number, words (normalised), picture locations, written forms of
//               words written apart, picture; the built-in file is read lazily on the first Words()
//   PackInfo    a group of consecutive levels for the level list
//
// Words seen by the rest of the game have no spaces, no ZWNJ and no short-vowel marks;
// WordsHaveSpace maps such a word back to its written form for the answer label.

#include "state/level_file_reader.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tessary {
class Sprite;
}

namespace Tessary::Glyphfall {

using Picture = std::shared_ptr<Sprite>;

class LevelData {
public:
    static constexpr int kBuiltInLevels = 20;  // levels above this never read a file

    // A level with built-in content; the file is not read yet.
    LevelData(std::shared_ptr<const LevelFile> levelFile, int levelNumber, Picture levelImage);
    // A level without built-in content (words arrive by download).
    explicit LevelData(int levelNumber);

    int LevelNumber() const { return levelNumber; }
    // Reads the built-in file on first use (levels 1–20), then normalises every entry: no spaces
    // or ZWNJ, alef + fathatan as alef. The result is `words` itself: appending to it adds words.
    std::vector<std::u16string>& Words();
    std::vector<std::u16string>& OriginalWords() { return words; }  // the list the last Words() made
    std::vector<std::string>& Locations() { return locations; }
    std::map<std::u16string, std::u16string>& wordshavespace() { return WordsHaveSpace; }
    void setWordshavespace(std::map<std::u16string, std::u16string> map) { WordsHaveSpace = std::move(map); }
    const Picture& levelimage() const { return image; }
    void setLevelimage(Picture picture) { image = std::move(picture); }

    // Exact match against Words(); the argument must be normalised already.
    bool IsWordInLevel(const std::u16string& word);
    // Longest entry of `words` at the first call, cached (0 for the number-only constructor).
    int MaxWordLength();
    int NumLettersInLevel();

    // Reads the built-in file once; later calls do nothing. Failures are logged and keep what
    // was read before them.
    void LoadLevelFile();

    std::shared_ptr<const LevelFile> levelFile;
    int levelNumber = 0;
    bool isLevelFileLoaded = false;
    int numLettersInLevel = -1;
    int maxWordLength = -1;
    std::map<std::u16string, std::u16string> WordsHaveSpace;  // word without breaks → written form
    std::vector<std::u16string> words;
    std::vector<std::string> locations;       // "A-B": A down from the picture's top, B across
    Picture image;
};

struct PackInfo {
    std::string displayName;                  // shown upper-cased in the pack list
    std::vector<std::shared_ptr<const LevelFile>> levelFiles;
    std::vector<Picture> levelImages;
    int FromLevelNumber = 0;                  // first level of the pack
    int ToLevelNumber = 0;                    // last level, inclusive
    std::vector<LevelData*> LevelDatas;       // observed; the catalogue owns them

    int NumLevelsInPack() const { return ToLevelNumber + 1 - FromLevelNumber; }
};

}  // namespace Tessary::Glyphfall
