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
//
// A change the key-value store holds (the coin balances) and the state it pays for or came from
// (hints, a revealed letter, the gift's day stamp, the found extra words, the level) are kept
// as one step by SaveTogether: the store's writes and the whole new document are one store
// transaction ("pending_save"), then the file is written and the pending copy dropped. A start
// that finds a pending copy puts it in place of the file first, so a kill at any moment leaves
// either the step done in both or in neither.
//
// Members a record does not know (written by a newer version of the game) are kept as they
// were read, after the record's own members, and so are records of participants this version
// does not have.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/singleton.h"
#include "state/saveable.h"

namespace Tessary {

class KeyValueStore;

class SaveManager : public SingletonComponent<SaveManager> {
public:
    static constexpr const char* kFileName = "save.json";

    std::filesystem::path SaveFilePath() const;

    void Register(ISaveable& saveable);
    const JsonValue* LoadSave(const ISaveable& saveable);
    const JsonValue* LoadSave(std::string_view saveId);
    void SaveAll() { Save(); }
    void Save();
    // storeWrites runs inside the store transaction, before the participants are asked for
    // their records, so the document shows the new values.
    void SaveTogether(const std::function<void(KeyValueStore&)>& storeWrites);
    static constexpr const char* kPendingKey = "pending_save";

    // Development builds: GLYPHFALL_KILL_AT=NAME or NAME@N kills the game (SIGKILL) the Nth
    // time (default the first) it passes the point NAME, for the tests of a kill mid-step.
    static void KillPoint(std::string_view name);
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
    std::string BuildText();
    void KeepUnknownMembers(const std::string& id, JsonValue& record) const;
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
