#pragma once
// Runs the real game binary with an automation script in a fresh data folder and reads back
// its one-JSON-object-per-line output.

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "support/temp_folder.h"

namespace Tessary::Testing {

struct GameRun {
    int exitCode = -1;
    std::vector<JsonValue> lines;  // one per script line that ran
    std::string stdoutText;
    std::filesystem::path logFile;  // the game's stderr
    bool timedOut = false;          // stopped by the runner's time limit
    // The last `state` object printed, or null.
    const JsonValue& LastState() const;
};

// A fresh start: the main screen settles, then the welcome popup of a first launch is closed
// (it stays a first launch until the player's backend profile has been seen).
inline const std::string kWelcomed = "press StartButton\nwait 0.5\n";
inline const std::string kStart = "wait 3.5\n" + kWelcomed;

class GameRunner {
public:
    GameRunner();   // a new, empty data folder
    ~GameRunner();  // removes it

    const std::filesystem::path& dataDir() const { return dataDir_; }
    GameRun Run(const std::string& script, const std::vector<std::string>& extraArgs = {});
    // A run still going after this long is killed, so a hung game fails its test instead of
    // stalling the suite.
    void SetTimeLimit(std::chrono::seconds limit) { timeLimit_ = limit; }
    // An environment variable for every later run ("PATH" with stand-ins for desktop tools).
    void SetEnvironment(const std::string& name, const std::string& value) { environment_.emplace_back(name, value); }
    void ClearEnvironment() { environment_.clear(); }

private:
    TempFolder folder_;  // the test's own: removed when the runner goes, whatever happened
    std::filesystem::path dataDir_;
    int runs_ = 0;
    std::chrono::seconds timeLimit_{300};
    std::vector<std::pair<std::string, std::string>> environment_;
};

}  // namespace Tessary::Testing
