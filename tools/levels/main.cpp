/*
 * Parses the command line into one options struct per subcommand, then runs the chosen command and
 * returns its result as the exit code. CLI11 writes straight into the variables bound here, so
 * they must live until the parse is done and hold their defaults before it. The commands print to
 * the standard output and error streams passed to them.
 */
#include "levels_tool.h"

#include "platform/application.h"
#include "platform/log.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    using namespace Tessary::Glyphfall::LevelsTool;
    CLI::App app{"glyphfall-levels: boards and level content checks for Glyphfall"};
    app.set_version_flag("--version", "glyphfall-levels " + Tessary::Application::versionLine(), "Print the version and exit");
    // Exactly one subcommand must be named. The last return of main relies on this: it runs
    // validate without testing for it.
    app.require_subcommand(1);

    BoardOptions board;
    // Plain ints receive the two sizes, since the fields of BoardOptions are optionals that must
    // stay empty when a flag is absent.
    int rows = 0, cols = 0;
    auto* boardCommand = app.add_subcommand(
        "board",
        "Print the board that BoardCreator::Create makes for WORD... (rows from the top, column 0 on the "
        "left as the grid shows it, '-' for an empty cell; 'none' when generation fails), or, with --corpus, "
        "one line per list: ROWS COLS ROW0 ROW1 ... with rows from the bottom up");
    auto* rowsOption = boardCommand->add_option("--rows", rows, "Preferred rows (default: max(word count, longest) + 2)");
    auto* colsOption = boardCommand->add_option("--cols", cols, "Preferred columns (default: the longest word)");
    boardCommand->add_option("--seed", board.seed, "Seed of the first board, then +1 per corpus list (0: the clock)")
        ->default_val(1);
    boardCommand->add_option("--corpus", board.corpus, "File of word lists, one per line: ROWS COLS WORD WORD ...");
    boardCommand->add_option("words", board.words, "Words in UTF-8, placed in this order");

    // A flag that is not given leaves the initialiser from ValidateOptions in place. For reuse,
    // distinct words, ramp and tile size that is 0, which turns the check off.
    ValidateOptions validate;
    auto* validateCommand = app.add_subcommand(
        "validate",
        "Check every level file N.txt (and content-host words file N.png) of DIR: format, duplicates, picture "
        "locations against N.jpg, label boxes inside the picture and apart (with the game's font), words in the "
        "extra-word list, a board at the first-board size");
    validateCommand->add_option("dir", validate.dir, "Folder of level files")->required();
    validateCommand->add_option("--words", validate.wordsFile,
                                "Extra-word list: a text list or a dictionary (default: the game's words/<lang>.dawg "
                                "for a folder named fa or ar)");

    validateCommand->add_option("--lang", validate.language,
                                "Language of the label boxes checked: fa, ar or both (default: fa or ar for a "
                                "folder of that name, else both)");

    validateCommand->add_option("--rejected", validate.rejectedFile,
                                "Words a native reader refused (\"lang | word | why\" lines): none may be in a level");
    validateCommand->add_option("--loans", validate.loansFile,
                                "Arabic words allowed to keep Persian letters (one a line)");
    validateCommand->add_option("--objects", validate.objectsFile,
                                "Object boxes (\"level index seed left top right bottom\" lines): each label must lie "
                                "within --max-label-distance of its object and nearer to it than to any other");
    // Has an effect only together with --objects, since the distance is taken to the boxes listed
    // there.
    validateCommand->add_option("--max-label-distance", validate.maxLabelDistance, "In picture pixels (default 24)");
    validateCommand->add_option("--max-reuse", validate.maxReuse, "Levels one word may be in");
    validateCommand->add_option("--min-distinct", validate.minDistinct, "Different words the folder must hold");
    // With 10, levels are averaged ten at a time in number order; a last group of fewer than ten
    // is left out.
    validateCommand->add_option("--ramp", validate.rampBlock,
                                "Levels per block: a block's letters per level may not fall below the block before");
    validateCommand->add_option("--min-tile", validate.minTile,
                                "Smallest tile, in canvas units, of the first boards the game makes (seeds 1-3)");

    LabelBoxOptions labelBox;
    auto* labelBoxCommand = app.add_subcommand(
        "label-box",
        "Print WIDTH HEIGHT, in picture pixels of a 1024-wide picture, of the box each WORD's answer label (or its "
        "letter hint, whichever is larger) takes on the picture, measured with the game's font as the game shapes it");
    labelBoxCommand->add_option("--lang", labelBox.language, "fa, ar or both (the larger of the two)")
        ->default_val("both");
    labelBoxCommand->add_option("words", labelBox.words, "Words as written (UTF-8, spaces allowed)")->required();

    // The macro returns from main itself, on a parse error and also after --help or --version, so
    // nothing below runs in those cases.
    CLI11_PARSE(app, argc, argv);
    // Game log lines go to stderr; retries are routine here, so only errors are shown.
    Tessary::Log::SetConsoleLevel(Tessary::LogLevel::Error);

    if (boardCommand->parsed()) {
        // The option tests true when its flag was on the command line. An explicit "--rows 0" is
        // therefore passed on as 0, while an absent flag leaves the optional empty and RunBoard
        // works out the size from the words.
        if (*rowsOption) board.rows = rows;
        if (*colsOption) board.cols = cols;
        return RunBoard(board, std::cout, std::cerr);
    }
    if (labelBoxCommand->parsed()) return RunLabelBox(labelBox, std::cout, std::cerr);
    return RunValidate(validate, std::cout, std::cerr);
}
