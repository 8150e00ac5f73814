#pragma once
// The game's command line.

#include <string>
#include <vector>

namespace Tessary::Glyphfall {

struct CommandLine {
    bool headless = false;          // no window: SDL's dummy drivers and an offscreen surface
    bool window = false;            // with --script: play the script in a real window
    int frames = -1;                // headless: frames to step at 1/60 s (-1: until quit)
    std::string screenshot;         // PNG of the last frame
    std::string dataDir;            // persistent data folder
    std::string configFile;         // settings file (default: assets/config/game.json)
    std::vector<std::string> sets;  // name=value overrides
    std::string language;           // fa | ar
    std::string script;             // automation script
};

// Parses argv; returns false when the program should exit at once with `exitCode`
// (help printed, or a usage error reported).
bool ParseCommandLine(int argc, char** argv, CommandLine& out, int& exitCode);

}  // namespace Tessary::Glyphfall
