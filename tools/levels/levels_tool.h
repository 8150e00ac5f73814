#pragma once
// glyphfall-levels: the studio's content tool.
//
//   board      print the board BoardCreator makes for words, or for every list of a corpus
//   validate   check a folder of level files (and content-host words files) before shipping
//   label-box  the box an answer label takes on the picture, as the game measures it

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tessary::Glyphfall::LevelsTool {

struct BoardOptions {
    std::optional<int> rows;                  // default: the controller's first-board size
    std::optional<int> cols;
    int seed = 1;
    std::string corpus;                       // a file of "ROWS COLS WORD..." lines
    std::vector<std::string> words;
};

struct ValidateOptions {
    std::filesystem::path dir;
    std::filesystem::path wordsFile;          // extra-word list; default by the folder's language
    std::string language;                     // "fa", "ar" or "both"; default by the folder's name
    // Checks of a language's downloadable levels, each off unless given:
    std::filesystem::path rejectedFile;       // "lang | word | why" lines: words refused by a native reader
    std::filesystem::path loansFile;          // Arabic words that may keep Persian letters (a loan)
    std::filesystem::path objectsFile;        // "level index seed left top right bottom": object boxes
    float maxLabelDistance = 24;              // from a label's box to its object's box, picture pixels
    int maxReuse = 0;                         // levels one word may be in (0: no limit)
    int minDistinct = 0;                      // different words the folder must hold
    int rampBlock = 0;                        // letters per level must not fall from block to block
    float minTile = 0;                        // smallest tile of the first boards (canvas units)
};

struct LabelBoxOptions {
    std::string language = "both";            // "fa", "ar" or "both" (the larger box of the two)
    std::vector<std::string> words;           // as written, spaces allowed
};

// Exit codes: 0 fine, 1 a failure (no board, malformed input, a content error).
int RunBoard(const BoardOptions& options, std::ostream& out, std::ostream& err);
int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err);
// One line per word: "WIDTH HEIGHT" in picture pixels, the room its answer or its letter hint
// takes, measured with the game's font.
int RunLabelBox(const LabelBoxOptions& options, std::ostream& out, std::ostream& err);

// Label boxes with the game's font metrics installed for as long as the object lives.
class LabelMeasure {
public:
    LabelMeasure();
    ~LabelMeasure();
    LabelMeasure(const LabelMeasure&) = delete;
    LabelMeasure& operator=(const LabelMeasure&) = delete;
    bool ok() const;                          // false when the game's font could not be opened
    // The largest of the word's answer label and letter-hint label in the language given.
    struct Size {
        float width, height;
    };
    Size BoxOf(const std::u16string& written, bool persian) const;

private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
};

}  // namespace Tessary::Glyphfall::LevelsTool
