/*
 * Turns word lists into letter boards through BoardCreator::Create and prints them, either as one
 * board to look at or as one line per list of a corpus. RunBoard is the entry: with a corpus path
 * it hands over to RunCorpus, otherwise it converts the words, fills in missing sizes and prints
 * the rows. Both write "none" to out when there is no board and keep messages on err. The results
 * differ: a board that fails makes the single run return 1, while a corpus run returns 1 for an
 * unreadable file or a malformed line.
 */
#include "levels_tool.h"

#include "platform/base/utf.h"
#include "puzzle/board_creator.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <ostream>

namespace Tessary::Glyphfall::LevelsTool {
namespace {

std::string CellText(char16_t letter) {
    return letter == BoardData::kEmpty ? std::string("-") : ToUtf8(std::u16string(1, letter));
}

// The parts are views into line, so they hold only while the caller's string is alive and
// unchanged.
std::vector<std::string_view> SplitSpaces(std::string_view line) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start < line.size()) {
        // On the last part find gives npos, which min turns into the line's end. A run of spaces
        // gives end == start and adds nothing.
        const size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) parts.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "5x". A minus sign is accepted: "-3" parses.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Three words of at most 5 letters give max(3, 5) + 2 = 7 rows.
int FirstBoardRows(const BoardCreator::Words& words, int longest) {
    return std::max(static_cast<int>(words.size()), longest) + 2;
}

int Longest(const BoardCreator::Words& words) {
    size_t longest = 0;
    for (const auto& word : words) longest = std::max(longest, word.size());
    return static_cast<int>(longest);
}

int RunCorpus(const BoardOptions& options, std::ostream& out, std::ostream& err) {
    std::ifstream in(options.corpus, std::ios::binary);
    if (!in) {
        err << "glyphfall-levels: cannot read corpus " << options.corpus << "\n";
        return 1;
    }
    int status = 0;
    int seed = options.seed;
    int lineNumber = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::erase(line, '\r');
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        const auto parts = SplitSpaces(line);
        const auto rows = parts.size() >= 2 ? ParseInt(parts[0]) : std::nullopt;
        const auto cols = parts.size() >= 2 ? ParseInt(parts[1]) : std::nullopt;
        const bool utf8 = IsValidUtf8(line);
        // A malformed list uses up a seed too, so it does not change the boards of the lists after
        // it: starting from 1, the third list gets 3 either way. Blank lines use none.
        const int listSeed = seed++;
        if (!rows || !cols || !utf8) {
            // Still one output line per list, so that outputs line up with their inputs.
            err << "glyphfall-levels: line " << lineNumber << ": expected ROWS COLS WORD... in UTF-8\n";
            out << "none\n";
            status = 1;
            continue;
        }
        BoardCreator::Words words;
        for (size_t i = 2; i < parts.size(); ++i) words.push_back(ToUtf16(parts[i]));
        const auto board = BoardCreator::Create(words, *rows, *cols, listSeed);
        if (!board) {
            out << "none\n";
            continue;
        }
        out << board->rows << ' ' << board->cols;
        for (const auto& row : board->board) {
            out << ' ';
            for (char16_t letter : row) out << CellText(letter);
        }
        out << '\n';
    }
    return status;
}

}  // namespace

int RunBoard(const BoardOptions& options, std::ostream& out, std::ostream& err) {
    if (!options.corpus.empty()) {
        if (!options.words.empty()) err << "glyphfall-levels: words are ignored with --corpus\n";
        return RunCorpus(options, out, err);
    }
    BoardCreator::Words words;
    for (const auto& word : options.words) {
        if (!IsValidUtf8(word)) {
            err << "glyphfall-levels: a word is not UTF-8 text\n";
            return 1;
        }
        words.push_back(ToUtf16(word));
    }
    const int longest = Longest(words);
    const int rows = options.rows.value_or(FirstBoardRows(words, longest));
    const int cols = options.cols.value_or(longest);
    const auto board = BoardCreator::Create(words, rows, cols, options.seed);
    if (!board) {
        out << "none\n";
        return 1;
    }
    out << "rows " << board->rows << " cols " << board->cols << '\n';
    // Row 0 is the bottom of the board, so the rows are walked backwards to print the top first.
    for (auto row = board->board.rbegin(); row != board->board.rend(); ++row) {
        for (size_t c = 0; c < row->size(); ++c) out << (c ? " " : "") << CellText((*row)[c]);
        out << '\n';
    }
    return 0;
}

}  // namespace Tessary::Glyphfall::LevelsTool
