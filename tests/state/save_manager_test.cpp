/*
 * Runs SaveManager against a real save file and checks what is on the disk after each step.
 * Registered participants each supply one record, and the manager joins them into a single
 * document, writes it to a temporary file and renames that over the old save. A file that cannot
 * be used is set aside under a new name before anything replaces it. Where a test needs a restart,
 * Engine::Shutdown destroys the manager, which saves once more, and a new manager then reads the
 * file afresh.
 */
#include "state/save_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "state/state_fixture.h"

namespace Tessary {
namespace {

namespace fs = std::filesystem;
using Testing::StateTest;

// A participant whose record the test sets.
class Record : public ISaveable {
public:
    Record(std::string id, JsonValue value) : id(std::move(id)), value(std::move(value)) {}
    std::string SaveId() const override { return id; }
    JsonValue Save() const override { return value; }
    std::string id;
    JsonValue value;
};

JsonValue Text(std::string member, std::string text) {
    return JsonValue::Object().Set(std::move(member), JsonValue::String(std::move(text)));
}

// Matches on the prefix alone because the rest of the name varies. The order of the result is
// whatever the directory listing gives.
std::vector<fs::path> DamagedCopies(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("save.json.damaged-")) out.push_back(entry.path());
    return out;
}

class SaveManagerTest : public StateTest {
protected:
    // Each call makes a separate manager that has not read the file yet, so tests use it to play a
    // new start of the game.
    SaveManager& NewManager() { return Object::Create("SaveManager").AddComponent<SaveManager>(); }
};

TEST_F(SaveManagerTest, DocumentHoldsEveryParticipantInRegistrationOrderWithoutWhiteSpace) {
    SaveManager& saves = NewManager();
    Record b("theme_manager", JsonValue::Object().Set("theme", JsonValue::Number(2)));
    Record a("sound_manager", JsonValue::Object().Set("music", JsonValue::Bool(false)).Set("sfx", JsonValue::Bool(true)));
    Record c("daily_gift_manager", JsonValue::Object().Set("days", JsonValue::Array()));
    // The order of these calls, b, a, c, is the order in the document, whatever the ids or the
    // order of declaration. The repeated call for b neither adds a second record nor moves the
    // first.
    saves.Register(b);
    saves.Register(a);
    saves.Register(c);
    saves.Register(b);  // twice is once
    saves.SaveAll();

    EXPECT_EQ(ReadFile(SavePath()),
              R"({"theme_manager":{"theme":2},"sound_manager":{"music":false,"sfx":true},"daily_gift_manager":{"days":[]}})");
    // A completed save leaves no temporary file, as the rename turns it into the save file.
    EXPECT_FALSE(fs::exists(folder / "save.json.tmp"));
}

TEST_F(SaveManagerTest, TextsAreEscapedAndReadBackUnchanged) {
    const std::string tricky = "say \"hi\" \\ back\\slash\nnew line\ttab \x01 end";
    {
        SaveManager& saves = NewManager();
        Record r("game_manager", Text("found_words", tricky));
        saves.Register(r);
        saves.Save();
        EXPECT_EQ(ReadFile(SavePath()),
                  R"({"game_manager":{"found_words":"say \"hi\" \\ back\\slash\nnew line\ttab \u0001 end"}})");
        // Shut down while r is still alive: destroying the manager saves again, and a participant
        // that is already gone would be left out of that document.
        Engine::Shutdown();
    }
    SaveManager& again = NewManager();
    const JsonValue* node = again.LoadSave("game_manager");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ((*node)["found_words"].AsString(), tricky);
}

TEST_F(SaveManagerTest, NoFileAndEmptyFileGiveNoRecordQuietly) {
    // The case without a file has to come first, while the folder is still empty.
    for (const bool emptyFile : {false, true}) {
        SCOPED_TRACE(emptyFile ? "empty file" : "no file");
        if (emptyFile) WriteFile(SavePath(), "");
        Log::Capture capture;
        SaveManager& saves = NewManager();
        EXPECT_EQ(saves.LoadSave("game_manager"), nullptr);
        // An empty file counts as no save at all, not as a damaged one, so there is neither an
        // error nor a copy set aside.
        EXPECT_FALSE(capture.Contains(LogLevel::Error, "[SaveManager]"));
        EXPECT_TRUE(DamagedCopies(folder).empty());
        Engine::Shutdown();
    }
}

TEST_F(SaveManagerTest, MemberLookupAndNonObjectRecords) {
    WriteFile(SavePath(), R"({"game_manager":{"last_level_completed":4},"sound_manager":7})");
    SaveManager& saves = NewManager();
    // These records serve just to look up their ids; what they hold plays no part in loading.
    Record game("game_manager", JsonValue::Object());
    Record sound("sound_manager", JsonValue::Object());
    Record theme("theme_manager", JsonValue::Object());

    const JsonValue* node = saves.LoadSave(game);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ((*node)["last_level_completed"].AsInt(), 4);
    EXPECT_EQ(saves.LoadSave(theme), nullptr);
    // Started after the other lookups, so the warning must come from the record that is a number.
    Log::Capture capture;
    EXPECT_EQ(saves.LoadSave(sound), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "\"sound_manager\" is not an object"));
}

// Three kinds of damage: text that breaks off, valid JSON whose top level is a list, and a file of
// zero bytes, which has a length and so is not taken for an empty one. In each case the player's
// bytes must survive both the load and the saves after it.
TEST_F(SaveManagerTest, DamagedFileIsKeptAsideAndNeverOverwritten) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"cut off", R"({"game_manager":{"last_level_completed":12,"level_save_data":[{"level_)"},
        {"not an object", "[1,2,3]"},
        {"zero bytes after a crash", std::string(64, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies from the previous case would upset the count of one below.
        for (const auto& old : DamagedCopies(folder)) fs::remove(old);
        WriteFile(SavePath(), c.content);

        Log::Capture capture;
        SaveManager& saves = NewManager();
        Record r("game_manager", JsonValue::Object().Set("last_level_completed", JsonValue::Number(0)));
        saves.Register(r);
        EXPECT_EQ(saves.LoadSave(r), nullptr);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "[SaveManager] The save file is damaged"));

        const auto kept = DamagedCopies(folder);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(ReadFile(kept.front()), c.content);

        // The new save goes to the normal path, and the copy set aside must still hold the old
        // bytes afterwards.
        saves.Save();
        EXPECT_EQ(ReadFile(SavePath()), R"({"game_manager":{"last_level_completed":0}})");
        EXPECT_EQ(ReadFile(kept.front()), c.content);
        Engine::Shutdown();
    }
}

// No LoadSave comes first here, so Save itself has to examine the existing file before replacing
// it. Otherwise the rename would destroy the damaged content without a copy.
TEST_F(SaveManagerTest, SavingBeforeAnyLoadStillKeepsADamagedFile) {
    const std::string damaged = R"({"game_manager":{"last_level_completed":)";
    WriteFile(SavePath(), damaged);
    SaveManager& saves = NewManager();
    Record r("game_manager", JsonValue::Object());
    saves.Register(r);
    saves.Save();

    const auto kept = DamagedCopies(folder);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFile(kept.front()), damaged);
    EXPECT_EQ(ReadFile(SavePath()), R"({"game_manager":{}})");
}

// Dies where a power cut or a killed process would stop it: the new document is on the disk
// in the temporary file, the rename has not happened.
class SaveManagerKilledBeforeRename : public SaveManager {
protected:
    // _Exit ends the process without running destructors or exit handlers, so the manager's save
    // on destruction cannot run and hide the interruption.
    bool ReplaceSaveFile(const fs::path&, const fs::path&) override { std::_Exit(0); }
};

TEST_F(SaveManagerTest, SaveInterruptedBeforeTheRenameLeavesThePreviousSave) {
    const std::string previous = R"({"game_manager":{"last_level_completed":7}})";
    WriteFile(SavePath(), previous);

    // The block runs in a child process, so the exit ends just the child while the files it wrote
    // remain for the checks below. Returning from Save normally would fail the test, since the
    // child must exit with code 0 from inside the rename step.
    EXPECT_EXIT(
        {
            auto& saves = Object::Create("dying").AddComponent<SaveManagerKilledBeforeRename>();
            Record r("game_manager", JsonValue::Object().Set("last_level_completed", JsonValue::Number(8)));
            saves.Register(r);
            saves.Save();
        },
        ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(ReadFile(SavePath()), previous);
    // The unfinished save is complete in the temporary file, yet it is not used: the value loaded
    // below is 7, not 8.
    EXPECT_EQ(ReadFile(folder / "save.json.tmp"), R"({"game_manager":{"last_level_completed":8}})");

    // The next start reads the previous save, and the next save replaces it normally.
    SaveManager& saves = NewManager();
    const JsonValue* node = saves.LoadSave("game_manager");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ((*node)["last_level_completed"].AsInt(), 7);
    Record r("game_manager", JsonValue::Object().Set("last_level_completed", JsonValue::Number(9)));
    saves.Register(r);
    saves.Save();
    EXPECT_EQ(ReadFile(SavePath()), R"({"game_manager":{"last_level_completed":9}})");
    // The file left over from the interrupted save does not block the next one, which writes over
    // it and renames it away.
    EXPECT_FALSE(fs::exists(folder / "save.json.tmp"));
}

TEST_F(SaveManagerTest, AFailedWriteKeepsThePreviousSave) {
    const std::string previous = R"({"game_manager":{"last_level_completed":7}})";
    WriteFile(SavePath(), previous);
    fs::create_directory(folder / "save.json.tmp");  // the temporary file cannot be opened

    SaveManager& saves = NewManager();
    Record r("game_manager", JsonValue::Object());
    saves.Register(r);
    Log::Capture capture;
    saves.Save();
    // The write fails before the rename is reached, which is why the previous save is still whole.
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[SaveManager] Could not write the save file"));
    EXPECT_EQ(ReadFile(SavePath()), previous);
}

TEST_F(SaveManagerTest, SavesOnPauseAndWhenDestroyedAndSkipsFreedParticipants) {
    SaveManager& saves = NewManager();
    Record kept("sound_manager", JsonValue::Object().Set("music", JsonValue::Bool(true)));
    saves.Register(kept);
    {
        // Registering does not keep a participant alive. This one is destroyed before the first
        // save, and the manager has to leave it out rather than call into it.
        Record gone("theme_manager", JsonValue::Object());
        saves.Register(gone);
    }
    // False means the game resumes, and that must not write a file; going into the pause does.
    Engine::SendApplicationPause(false);
    EXPECT_FALSE(fs::exists(SavePath()));
    Engine::SendApplicationPause(true);
    EXPECT_EQ(ReadFile(SavePath()), R"({"sound_manager":{"music":true}})");

    // Changed after the pause save, so the final file shows that shutting down asks the
    // participant again instead of repeating the earlier document.
    kept.value = JsonValue::Object().Set("music", JsonValue::Bool(false));
    Engine::Shutdown();
    EXPECT_EQ(ReadFile(SavePath()), R"({"sound_manager":{"music":false}})");
}

TEST_F(SaveManagerTest, TheDocumentIsParsedOnceAndNoByteOrderMarkIsWritten) {
    // The three leading bytes are the UTF-8 byte order mark, which the loader has to skip before
    // parsing.
    WriteFile(SavePath(), "\xEF\xBB\xBF{\"game_manager\":{\"x\":1}}");
    SaveManager& saves = NewManager();
    ASSERT_NE(saves.LoadSave("game_manager"), nullptr);
    // Changed behind the manager's back: the second lookup still gives 1 because it is answered
    // from the document already parsed.
    WriteFile(SavePath(), R"({"game_manager":{"x":2}})");
    EXPECT_EQ((*saves.LoadSave("game_manager"))["x"].AsInt(), 1);

    Record r("game_manager", JsonValue::Object().Set("x", JsonValue::Number(3)));
    saves.Register(r);
    saves.Save();
    // The save replaces the file changed above, and the exact comparison also shows that the mark
    // is not written back.
    EXPECT_EQ(ReadFile(SavePath()), R"({"game_manager":{"x":3}})");
}

}  // namespace
}  // namespace Tessary
