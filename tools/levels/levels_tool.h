#pragma once
// glyphfall-levels: the studio's content tool.
//
//   board      print the board BoardCreator makes for words, or for every list of a corpus
//   validate   check a folder of level files (and content-host words files) before shipping

#include <filesystem>
#include <iosfwd>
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
};

// Exit codes: 0 fine, 1 a failure (no board, malformed input, a content error).
int RunBoard(const BoardOptions& options, std::ostream& out, std::ostream& err);
int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err);

}  // namespace Tessary::Glyphfall::LevelsTool
