/*
 * Parses the command line, then either exits early with the parser's code or runs the App.
 */
#include "app/app.h"
#include "app/command_line.h"

int main(int argc, char** argv) {
    using namespace Tessary::Glyphfall;
    CommandLine commandLine;
    int exitCode = 0;
    if (!ParseCommandLine(argc, argv, commandLine, exitCode)) return exitCode;
    App app(std::move(commandLine));
    return app.Run();
}
