#pragma once
// The application: sets up folders, settings and stores from the command line, builds the game
// scene and runs the frame loop (headless here; the window loop lives in the SDL back end), then
// shuts down in order so that everything that saves on pause or quit has saved.

#include "app/command_line.h"

namespace Tessary::Glyphfall {

class App {
public:
    explicit App(CommandLine commandLine) : cl_(std::move(commandLine)) {}
    int Run();

    // Folders, settings and stores; false when the game cannot start.
    bool Setup();
    // Orderly stop: pause and quit notifications, scene teardown, stores closed.
    void Shutdown();

private:
    int RunHeadless();
    CommandLine cl_;
};

}  // namespace Tessary::Glyphfall
