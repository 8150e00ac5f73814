#pragma once
// The application: sets up folders, settings and stores from the command line, builds the game
// scene and runs the frame loop, in a window or headless, then shuts down in order so that
// everything that saves on pause or quit has saved.
//
// Headless (--headless) uses SDL's dummy video and audio drivers; --frames N steps N frames of
// 1/60 s and --screenshot PATH renders the last one into a 1080 x 1920 PNG. Without a display
// and without --headless the game says so in one line and exits with 1. A second copy on the
// same data folder says the game is already running and exits with 1.

#include "app/command_line.h"
#include "app/data_folder_lock.h"

namespace Tessary {
class SdlSystem;
class TtfFontMetrics;
}  // namespace Tessary

namespace Tessary::Glyphfall {

class App {
public:
    static constexpr float kMaxFrameTime = 0.1f;  // a stall (dragging the window, a debugger) is one slow frame

    explicit App(CommandLine commandLine) : cl_(std::move(commandLine)) {}
    int Run();

    // Folders, settings and stores; false when the game cannot start.
    bool Setup();
    // Orderly stop: pause and quit notifications, scene teardown, audio and stores closed.
    void Shutdown();

private:
    int RunHeadless(const TtfFontMetrics& fonts);
    int RunWindow(const TtfFontMetrics& fonts);
    // --script: the automation script, headless (or in a window with --window).
    int RunScript(const TtfFontMetrics& fonts);
    // --lang: the language the game starts in, stored as the player's choice.
    static void ApplyLanguageOption(const std::string& language);
    CommandLine cl_;
    DataFolderLock folderLock_;  // held for the whole run
};

}  // namespace Tessary::Glyphfall
