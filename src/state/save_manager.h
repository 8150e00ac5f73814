#pragma once
// SaveManager: the game's save file, "save.json" in the persistent data folder. It collects the
// Save() record of every registered ISaveable into one document (one member per participant,
// in registration order) and hands each participant its record back at start-up.
//
//   Register(saveable)     participants register when created (a freed one is skipped)
//   LoadSave(saveable|id)  the participant's record; none when there is no file, the file is
//                          empty or damaged, or the document lacks the member. The file is
//                          parsed on the first call and kept for the scene's life.
//   SaveAll() / Save()     builds the document and replaces the file
//   LoadSavedJson()        the file's whole content, when it exists
//
// The document is compact JSON (no white space), UTF-8 without a byte-order mark. Texts are
// quoted with `"`, `\` and control characters escaped; board cells are bare characters.
// Saved when the app is paused and when the manager is destroyed.
//
// A save never leaves a half-written file: the document goes to "save.json.tmp" in the same
// folder, is flushed to the disk, and only then renamed over "save.json". A file that cannot
// be parsed is kept aside as "save.json.damaged-<UTC time>" with an error, and the game starts
// as a new player; it is never overwritten. Main thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"
#include "platform/engine/singleton.h"
#include "state/saveable.h"

namespace Tessary {

class SaveManager : public SingletonComponent<SaveManager> {
public:
    static constexpr const char* kFileName = "save.json";

    std::filesystem::path SaveFilePath() const;

    void Register(ISaveable& saveable);
    const JsonValue* LoadSave(const ISaveable& saveable);
    const JsonValue* LoadSave(std::string_view saveId);
    void SaveAll() { Save(); }
    void Save();
    std::optional<std::string> LoadSavedJson() const;

    // What a player must be told: a damaged save was moved aside in this scene's life; the
    // last save could not be written (or may not be, over a damaged file left in place).
    bool DamagedSaveSetAside() const { return damagedSetAside; }
    bool SavingFails() const { return writeBlocked || lastWriteFailed; }

    // The document's text: compact, members and items in their order.
    static std::string ConvertToJsonString(const JsonValue& document);

    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

protected:
    // Puts the finished, flushed temporary file in place of the save file.
    virtual bool ReplaceSaveFile(const std::filesystem::path& temporary, const std::filesystem::path& target);

private:
    struct Participant {
        ISaveable* saveable;
        std::weak_ptr<const void> alive;
    };

    void LoadDocument();
    void KeepDamagedFileAside(const std::string& why);
    bool WriteSaveFile(const std::string& text);

    std::vector<Participant> saveables;
    std::optional<JsonValue> loadedSave;
    bool loadAttempted = false;
    bool writeBlocked = false;  // a damaged file that could not be moved aside stays untouched
    bool damagedSetAside = false;
    bool lastWriteFailed = false;
};

}  // namespace Tessary
