/*
 * Binds the options to fields of `out` with CLI11, so parsing writes those fields directly and an
 * option that isn't given keeps the default from CommandLine.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include "platform/application.h"

namespace Tessary::Glyphfall {

bool ParseCommandLine(int argc, char** argv, CommandLine& out, int& exitCode) {
    CLI::App app{"Glyphfall: a word puzzle game for Persian and Arabic players"};
    app.set_version_flag("--version", "glyphfall " + Application::versionLine(), "Print the version and exit");
    app.add_flag("--headless", out.headless, "Run without a window (dummy video and audio drivers)");
    app.add_flag("--window", out.window, "Play an automation script in a window");
    app.add_option("--frames", out.frames, "Headless: step this many frames at 1/60 s, then exit")->check(CLI::NonNegativeNumber);
    app.add_option("--screenshot", out.screenshot, "Write the last frame as a PNG file");
    app.add_option("--data-dir", out.dataDir, "Folder for saves and stores (default: $XDG_DATA_HOME/glyphfall)");
    app.add_option("--config", out.configFile, "Settings file (default: assets/config/game.json)");
    app.add_option("--set", out.sets, "Override a setting: name=value (repeatable)")->take_all();
    app.add_option("--lang", out.language, "Language to start in")->check(CLI::IsMember({"fa", "ar"}));
    app.add_option("--script", out.script, "Run an automation script (headless unless --window)")->check(CLI::ExistingFile);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests arrive here as exceptions too: exit prints their text and
        // returns 0, while for a bad option it prints the error and returns a non-zero code.
        exitCode = app.exit(e);
        return false;
    }
    // A script without `--window` turns headless on by itself; with `--window` the field stays as
    // the flags set it.
    if (!out.script.empty() && !out.window) out.headless = true;
    return true;
}

}  // namespace Tessary::Glyphfall
