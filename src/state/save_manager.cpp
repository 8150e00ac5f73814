/*
 * Keeps the state of the registered objects in one JSON document, one member for each save id. The
 * document is loaded once, at the first LoadSave, Save or SaveTogether, and stays in loadedSave,
 * from which later saves fill in what the live participants did not write. A save builds the text,
 * writes it to a temporary file and renames that over the old one. SaveTogether also puts the text
 * in the key-value store, in the same transaction as the caller's writes, so that an interrupted
 * step can be completed at the next load. Once writeBlocked is set, the save file is no longer
 * written.
 */
#include "state/save_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/application.h"
#include "platform/key_value_store.h"
#include "platform/log.h"

namespace Tessary {
namespace fs = std::filesystem;

namespace {

// Call it directly after the failed call, before anything else can change errno.
std::string ErrnoText() { return std::strerror(errno); }

// Makes the rename itself durable, not only the file's content.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the rename has already happened, so a folder that cannot be opened is no reason
    // to report a failed save.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The stamp has 15 characters and a resolution of one second, so two calls can return the same
// text; KeepDamagedFileAside numbers its names for that case.
std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &tm);
    return buffer;
}

}  // namespace

fs::path SaveManager::SaveFilePath() const { return Application::persistentDataPath() / kFileName; }

// An address counts as registered only while its token is alive, because a new object may be
// created where a destroyed one was. The old entry stays until BuildText removes it.
void SaveManager::Register(ISaveable& saveable) {
    for (const Participant& p : saveables)
        if (p.saveable == &saveable && !p.alive.expired()) return;
    saveables.push_back({&saveable, saveable.SaveableToken()});
}

// The result points into loadedSave, so the caller does not own it. Null covers no save, no such
// record and a record of the wrong type.
const JsonValue* SaveManager::LoadSave(const ISaveable& saveable) {
    const std::string id = saveable.SaveId();
    const JsonValue* node = LoadSave(id);
    if (node && !node->IsObject()) {
        Log::Warning("[SaveManager] The saved record \"{}\" is not an object; ignored", id);
        return nullptr;
    }
    return node;
}

const JsonValue* SaveManager::LoadSave(std::string_view saveId) {
    // Tests the attempt and not the result, so a missing or damaged file is not read again at each
    // request.
    if (!loadAttempted) LoadDocument();
    if (!loadedSave) return nullptr;
    return loadedSave->Find(saveId);
}

// Returns nothing both for a missing file and for one that cannot be read; LoadDocument tells them
// apart by asking again whether the file exists.
std::optional<std::string> SaveManager::LoadSavedJson() const {
    const fs::path path = SaveFilePath();
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    // Inserting an empty buffer sets the fail bit on content, not on in, so an empty file gets
    // past this test and returns "".
    if (!in || in.bad()) {
        Log::Error("[SaveManager] Could not read the save file {}", path.string());
        return std::nullopt;
    }
    return std::move(content).str();
}

// Ends the process at a named step in development builds. GLYPHFALL_KILL_AT holds a name with an
// optional pass number: "save-replaced@2" kills at the second pass of that point, "save-replaced"
// at the first.
void SaveManager::KillPoint(std::string_view name) {
    if (!Application::isDevelopmentBuild()) return;
    static const std::string wanted = [] {
        const char* value = std::getenv("GLYPHFALL_KILL_AT");
        return std::string(value ? value : "");
    }();
    if (wanted.empty()) return;
    const auto at = wanted.find('@');
    if (std::string_view(wanted).substr(0, at) != name) return;
    static std::map<std::string, int, std::less<>> passes;
    const int nth = at == std::string::npos ? 1 : std::atoi(wanted.c_str() + at + 1);
    if (++passes[std::string(name)] != nth) return;
    Log::Warning("[SaveManager] Killed at \"{}\" (GLYPHFALL_KILL_AT)", name);
    // SIGKILL cannot be caught, so no destructor and no OnDestroy save runs after it, as in a real
    // sudden end.
    std::raise(SIGKILL);
}

void SaveManager::LoadDocument() {
    loadAttempted = true;
    // A step that was cut short after the store kept it: its document is the newest state.
    KeyValueStore& store = KeyValueStore::Default();
    if (store.KeyExists(kPendingKey)) {
        const std::string pending = store.Load(kPendingKey, std::string());
        JsonParseResult parsed = JsonReader::Parse(pending);
        if (parsed && parsed.document->IsObject()) {
            // What is in the file now is older; only a damaged one is kept aside first.
            if (const std::optional<std::string> current = LoadSavedJson(); current && !current->empty()) {
                // The check has to come before WriteSaveFile below, which would replace the
                // damaged file.
                JsonParseResult old = JsonReader::Parse(*current);
                if (!old || !old.document->IsObject()) KeepDamagedFileAside(old ? "the document is not an object" : old.error);
            }
            Log::Warning("[SaveManager] The last save was cut short; completing it from the copy kept with the coins");
            loadedSave = std::move(*parsed.document);
            // writeBlocked may have been set just above. If the file is not written, the pending
            // copy stays for the next start, while this run already plays on from its content.
            if (!writeBlocked && WriteSaveFile(pending)) store.Remove(kPendingKey);
            return;
        }
        Log::Error("[SaveManager] The pending save kept with the coins is unreadable; dropped");
        store.Remove(kPendingKey);
    }
    const std::optional<std::string> text = LoadSavedJson();
    // A missing file means a new player and ends quietly; one that exists but cannot be read is
    // moved aside.
    if (!text) {
        std::error_code ec;
        if (fs::exists(SaveFilePath(), ec)) KeepDamagedFileAside("it could not be read");
        return;
    }
    // An empty file counts as no save and is left where it is.
    if (text->empty()) return;
    JsonParseResult parsed = JsonReader::Parse(*text);
    if (!parsed) {
        KeepDamagedFileAside(parsed.error);
        return;
    }
    if (!parsed.document->IsObject()) {
        KeepDamagedFileAside("the document is not an object");
        return;
    }
    loadedSave = std::move(*parsed.document);
}

void SaveManager::KeepDamagedFileAside(const std::string& why) {
    const fs::path path = SaveFilePath();
    fs::path aside = path;
    aside += ".damaged-" + UtcStamp();
    std::error_code ec;
    // A POSIX rename replaces an existing target silently, so a free name is looked for first: the
    // plain stamp, then "-2", "-3" and so on.
    for (int n = 2; fs::exists(aside, ec); ++n) {
        aside = path;
        aside += ".damaged-" + UtcStamp() + "-" + std::to_string(n);
    }
    fs::rename(path, aside, ec);
    if (ec) {
        // Without a kept copy the file must not be replaced: the player's progress may be in it.
        writeBlocked = true;
        Log::Error("[SaveManager] The save file {} is damaged ({}) and could not be moved aside ({}); the game starts "
                   "as a new player and will not save over it",
                   path.string(), why, ec.message());
        return;
    }
    SyncFolder(path.parent_path());
    damagedSetAside = true;
    Log::Error("[SaveManager] The save file is damaged ({}); kept it as {} and starting as a new player", why,
               aside.filename().string());
}

void SaveManager::Save() {
    // A damaged file is moved aside before anything is written over it.
    if (!loadAttempted) LoadDocument();
    if (writeBlocked) {
        Log::Error("[SaveManager] Not saving: the damaged save file {} is still in place", SaveFilePath().string());
        return;
    }
    const std::string text = BuildText();
    lastWriteFailed = !WriteSaveFile(text);
    // A newer file supersedes a copy left by a step whose file write had failed.
    if (!lastWriteFailed) {
        // LoadDocument prefers the pending copy to the file, so one left here would undo this save
        // at the next start.
        KeyValueStore& store = KeyValueStore::Default();
        if (store.KeyExists(kPendingKey)) store.Remove(kPendingKey);
    }
}

// Ties the caller's store writes to the save document. An end before Commit leaves neither; after
// Commit the pending text completes the file at the next load; after the rename but before Remove
// the same text is simply written again.
void SaveManager::SaveTogether(const std::function<void(KeyValueStore&)>& storeWrites) {
    if (!loadAttempted) LoadDocument();
    KeyValueStore& store = KeyValueStore::Default();
    store.Begin();
    storeWrites(store);
    std::string text;
    if (!writeBlocked) {
        // Built after storeWrites has run, so the participants' records include whatever state
        // that callback changed.
        text = BuildText();
        store.Save(kPendingKey, text);
    }
    store.Commit();
    KillPoint("store-committed");
    // The store writes are committed by now even when the file is blocked; only the document is
    // left unsaved.
    if (writeBlocked) {
        Log::Error("[SaveManager] Not saving: the damaged save file {} is still in place", SaveFilePath().string());
        return;
    }
    lastWriteFailed = !WriteSaveFile(text);
    KillPoint("save-replaced");
    // Kept when the file could not be written: the next start completes the step from it.
    if (!lastWriteFailed) store.Remove(kPendingKey);
}

// Expired participants go first, because their raw pointers must not be used. Their records, like
// those of ids that nobody registered, are then taken from loadedSave as they were loaded.
std::string SaveManager::BuildText() {
    std::erase_if(saveables, [](const Participant& p) { return p.alive.expired(); });
    JsonValue document = JsonValue::Object();
    for (const Participant& p : saveables) {
        const std::string id = p.saveable->SaveId();
        JsonValue record = p.saveable->Save();
        KeepUnknownMembers(id, record);
        document.Set(id, std::move(record));
    }
    if (loadedSave)
        for (const auto& [id, record] : loadedSave->Members())
            if (!document.Find(id)) document.Set(id, record);
    return ConvertToJsonString(document);
}

// Loaded {a: 1, b: 2} and a new record {a: 5} give {a: 5, b: 2}. Leaving a member out therefore
// does not delete it from the save. Only the top level of the record is merged; nested objects are
// taken as the participant wrote them.
void SaveManager::KeepUnknownMembers(const std::string& id, JsonValue& record) const {
    if (!loadedSave || !record.IsObject()) return;
    const JsonValue* loaded = loadedSave->Find(id);
    if (!loaded || !loaded->IsObject()) return;
    for (const auto& [key, value] : loaded->Members())
        if (!record.Find(key)) record.Set(key, value);
}

std::string SaveManager::ConvertToJsonString(const JsonValue& document) {
    JsonWriter writer;
    writer.WriteValue(document);
    return writer.Take();
}

bool SaveManager::WriteSaveFile(const std::string& text) {
    const fs::path target = SaveFilePath();
    fs::path temporary = target;
    temporary += ".tmp";

    // The temporary file lies beside the target, so the later rename stays within one folder.
    // O_TRUNC clears the remains of a write that was cut short.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("[SaveManager] Could not write the save file {}: {}", temporary.string(), ErrnoText());
        return false;
    }
    bool ok = true;
    std::string failure;
    // write may take less than it was given: if 4096 of 10000 bytes are accepted, the next pass
    // sends the remaining 5904. An EINTR repeats the call without moving on.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            failure = ErrnoText();
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The content must be on disk before the rename; otherwise a power loss could leave the save
    // name on an incomplete file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        failure = ErrnoText();
    }
    // close stands first in the condition so that the descriptor is released after a failure too;
    // testing ok second keeps the first error text.
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = ErrnoText();
    }
    if (!ok) {
        Log::Error("[SaveManager] Could not write the save file {}: {}; the previous save is kept", temporary.string(),
                   failure);
        std::error_code ec;
        fs::remove(temporary, ec);
        return false;
    }
    if (!ReplaceSaveFile(temporary, target)) {
        std::error_code ec;
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// The rename swaps the name in one step, so a reader finds either the whole old save or the whole
// new one.
bool SaveManager::ReplaceSaveFile(const fs::path& temporary, const fs::path& target) {
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        Log::Error("[SaveManager] Could not replace the save file {}: {}; the previous save is kept", target.string(),
                   ec.message());
        return false;
    }
    SyncFolder(target.parent_path());
    return true;
}

// A paused app can be ended by the system without OnDestroy, so the progress is written on the way
// into the background; resuming writes nothing.
void SaveManager::OnApplicationPause(bool paused) {
    if (paused) Save();
}

// Participants whose tokens have expired by this time no longer contribute their current state.
void SaveManager::OnDestroy() { Save(); }

}  // namespace Tessary
