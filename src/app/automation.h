#pragma once
// Automation scripts: one command per line, run at 60 simulated frames per second, each line's
// result printed as one JSON line. The whole script is checked before anything runs; a line
// that fails at run time stops the script (exit code 2) without having changed the game.
//
//   wait SECONDS | frames N | tap X Y | drag X0 Y0 X1 Y1 [STEPS] | press NAME
//   select-cells R0 C0 R1 C1 | select WORD | solve | key back | pause | resume
//   screenshot PATH | quit | state | popup ID (opens the popup of that id, as its button would)
//   await CONDITION [SECONDS]   steps frames until the condition holds or SECONDS of real time
//                               (default 30) pass; its line says which ("met", "frames", "seconds").
//     conditions: screen ID | popup ID | no-popup ID | level N | last_completed N | catalogue
//     (the level catalogue is built) | board (a board on the game screen that takes input) |
//     wall (the promotion wall is open and has read its document) |
//     tutorial N (tutorial step N showing) | no-tutorial | no-busy (the busy indicator is down) |
//     reward NAME (a flag of the state's "rewards" object holds),
//     all read from the `state` object
// Coordinates are reference-canvas points (1080 x 1920, y down from the top-left).

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/math.h"

namespace Tessary::Glyphfall {

struct ScriptCommand {
    int line = 0;
    std::string name;
    std::vector<std::string> args;
    std::string source;
};

// What the game scene offers the script beyond the engine's own input and clock.
struct AutomationHooks {
    // Canvas points of the centres of board cells (row from the bottom, column from the left).
    std::function<std::optional<Vec2>(int row, int col)> cellPosition;
    // The cells to drag across for a selectable level word, first letter first.
    std::function<std::optional<std::pair<Vec2, Vec2>>(const std::string& word)> wordDrag;
    // Remaining level words in the order `solve` takes them.
    std::function<std::vector<std::string>()> remainingWords;
    // True while tiles move or the board is being made: input would be dropped.
    std::function<bool()> busy;
    // The `state` object (JSON text).
    std::function<std::string()> state;
    std::function<bool(const std::string& path)> screenshot;
    // Runs after every stepped frame (a window draws and reads its events here).
    std::function<void()> afterFrame;
};

class AutomationScript {
public:
    // Checks every line; on failure `error` names the line and `errorLine` holds its number.
    static std::optional<std::vector<ScriptCommand>> Parse(const std::string& text, std::string& error,
                                                           int* errorLine = nullptr);

    AutomationScript(AutomationHooks hooks, std::ostream& out) : hooks_(std::move(hooks)), out_(out) {}

    // Runs the commands; returns the process exit code (0, or 2 for a failed line).
    int Run(const std::vector<ScriptCommand>& commands);
    bool QuitRequested() const { return quit_; }

private:
    bool Execute(const ScriptCommand& c, std::string& error, std::string& result);
    void Frames(int n);
    void Drag(Vec2 from, Vec2 to, int steps);
    bool WaitIdle(int maxFrames);
    std::string Await(const ScriptCommand& c);  // the members it adds to its line


    AutomationHooks hooks_;
    std::ostream& out_;
    bool quit_ = false;
    std::string awaitReport_;
};

}  // namespace Tessary::Glyphfall
