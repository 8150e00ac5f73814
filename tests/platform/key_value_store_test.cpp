/*
 * Checks a persistent key-value store against real SQLite files in a temporary folder. The usual
 * pattern is to save through one store, let its scope end, and read through a second store on the
 * same path, so that the value must come from disk. Other cases give the store a damaged, foreign,
 * read-only or unusable path and check what it loads, what it logs and what is left in the folder.
 * Two cases fork a child and judge it by the file it leaves or by its exit code.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

#include "platform/storage/key_value_store.h"
#include "platform/base/log.h"
#include "support/temp_folder.h"

namespace Tessary {
namespace {

enum class Language { None, Persian, Arabic };
// Numbering starts at 1 and None is 3, so a value-initialised ItemState{} is 0 and equals no
// enumerator. A load without a default can thus be told apart from one that was given None.
enum class ItemState : unsigned char { Clicked = 1, Gifted = 2, None = 3 };

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything in it.
using Testing::TempFolder;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites bytes in place, starting at the given offset. Opening for both reading and writing
// keeps the rest of an existing file, which the damaged-page case needs; out alone would truncate
// it. That first mode fails when the file does not exist, so the second open creates it.
void WriteBytes(const fs::path& file, std::string_view bytes, std::streamoff at = 0) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) out.open(file, std::ios::binary | std::ios::out);
    out.seekp(at);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Finds the copies the store has moved away. Companions ending in -wal are left out so that one
// damaged database counts once. Directory order is unspecified, so callers can rely on the count
// but not on positions.
std::vector<fs::path> AsideFiles(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".corrupt-") &&
            !entry.path().filename().string().ends_with("-wal"))
            found.push_back(entry.path());
    return found;
}

class KeyValueStoreTest : public ::testing::Test {
protected:
    // Must stay declared before file, which is built from it. The database itself is not created
    // here, so a test starts with an empty folder.
    TempFolder temp{"kv"};
    fs::path file = temp.path() / "keyvalue.db";
};

TEST_F(KeyValueStoreTest, EveryTypeSurvivesReopen) {
    {
        KeyValueStore store(file);
        ASSERT_FALSE(store.InMemory());
        store.Save("_numCoins", 1250);
        store.Save("min", INT_MIN);
        store.Save("max", INT_MAX);
        store.Save("IsRated", true);
        store.Save("FirstRun", false);
        store.Save("name", "بازیکن شماره ۱");
        store.Save("empty", "");
        // The length 3 is given because a string built from the bare literal would stop at the
        // zero byte and keep just "a".
        store.Save("nul", std::string("a\0b", 3));
        store.Save("current_language", Language::Arabic);
        store.Save("app_State", ItemState::Gifted);
    }
    KeyValueStore store(file);
    // Started after opening, so the empty check at the end covers the reads: a load whose type
    // matches must log nothing.
    Log::Capture capture;
    EXPECT_EQ(store.Load("_numCoins", 0), 1250);
    EXPECT_EQ(store.Load("min", 0), INT_MIN);
    EXPECT_EQ(store.Load("max", 0), INT_MAX);
    EXPECT_TRUE(store.Load("IsRated", false));
    EXPECT_FALSE(store.Load("FirstRun", true));
    EXPECT_EQ(store.Load("name", "?"), "بازیکن شماره ۱");
    EXPECT_EQ(store.Load("empty", "?"), "");
    EXPECT_EQ(store.Load("nul", "?"), std::string("a\0b", 3));
    EXPECT_EQ(store.Load("current_language", Language::None), Language::Arabic);
    EXPECT_EQ(store.Load<ItemState>("app_State", ItemState::None), ItemState::Gifted);

    ASSERT_TRUE(store.KeyExists("IsRated"));
    EXPECT_EQ(store.Load<int>("_numCoins"), 1250);
    EXPECT_TRUE(store.Load<bool>("IsRated"));
    EXPECT_EQ(store.Load<std::string>("name"), "بازیکن شماره ۱");
    EXPECT_EQ(store.Load<Language>("current_language"), Language::Arabic);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(KeyValueStoreTest, AbsentKeysGiveTheDefaultQuietly) {
    KeyValueStore store(file);
    Log::Capture capture;
    EXPECT_FALSE(store.KeyExists("LevelCount"));
    // The same missing key is read with two defaults. If the first load had stored its 0, the
    // second would give 0 instead of -7.
    EXPECT_EQ(store.Load("GiftCoins", 0), 0);
    EXPECT_EQ(store.Load("GiftCoins", -7), -7);
    EXPECT_TRUE(store.Load("IsFirstLaunch", true));
    EXPECT_FALSE(store.Load("ShowDisplayName", false));
    EXPECT_EQ(store.Load("name", "fallback"), "fallback");
    EXPECT_EQ(store.Load("x_State", ItemState::None), ItemState::None);
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_FALSE(store.KeyExists("GiftCoins")) << "a Load must not create the key";
}

TEST_F(KeyValueStoreTest, LoadWithoutDefaultOfAnAbsentKeyWarns) {
    KeyValueStore store(file);
    Log::Capture capture;
    EXPECT_EQ(store.Load<int>("LevelCount"), 0);
    EXPECT_EQ(store.Load<std::string>("LevelCount"), "");
    EXPECT_EQ(capture.Count(LogLevel::Warning, "\"LevelCount\""), 2);
}

TEST_F(KeyValueStoreTest, LoadAsAnotherTypeGivesTheDefaultAndNamesTheKey) {
    KeyValueStore store(file);
    store.Save("coins", 40);
    store.Save("flag", true);
    store.Save("text", "1");
    store.Save("lang", Language::Persian);  // stored as 1, like ItemState::Clicked and true

    // Nine mismatched loads follow: three of coins, one of flag, one of text and four of lang,
    // hence the count of 9. The last one passes no default and expects ItemState{}, which is 0 and
    // not None.
    Log::Capture capture;
    EXPECT_FALSE(store.Load("coins", false));
    EXPECT_EQ(store.Load("coins", "d"), "d");
    EXPECT_EQ(store.Load("coins", Language::None), Language::None);
    EXPECT_EQ(store.Load("flag", 5), 5);
    EXPECT_EQ(store.Load("text", 5), 5);
    EXPECT_EQ(store.Load("lang", 5), 5);
    EXPECT_FALSE(store.Load("lang", false));
    EXPECT_EQ(store.Load("lang", ItemState::None), ItemState::None);
    EXPECT_EQ(store.Load<ItemState>("lang"), ItemState{});
    for (const char* key : {"\"coins\"", "\"flag\"", "\"text\"", "\"lang\""})
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, key)) << key;
    EXPECT_EQ(capture.Count(LogLevel::Warning, "using the default"), 9);
    EXPECT_EQ(store.Load("coins", 0), 40) << "a mismatched read must leave the value alone";
}

TEST_F(KeyValueStoreTest, SaveReplacesValueAndType) {
    KeyValueStore store(file);
    store.Save("k", 5);
    store.Save("k", 9);
    EXPECT_EQ(store.Load("k", 0), 9);
    store.Save("k", "text");  // a literal is text, never bool
    EXPECT_EQ(store.Load("k", ""), "text");
    store.Save("k", std::string("owned"));
    EXPECT_EQ(store.Load("k", ""), "owned");
    store.Save("k", std::string_view("view"));
    EXPECT_EQ(store.Load("k", ""), "view");
    store.Save("k", true);
    EXPECT_TRUE(store.Load("k", false));
    // k now holds a bool, so the int load must give the default 0 and warn, although true would
    // convert to 1.
    Log::Capture capture;
    EXPECT_EQ(store.Load("k", 0), 0);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "\"k\""));
}

TEST_F(KeyValueStoreTest, KeysAndValuesAreStoredLiterally) {
    // Keys that would upset SQL built by pasting text, LIKE patterns or case folding. Each value
    // is the key plus its index, such as "Rated=5" and "rated=6", so if two keys shared a row, the
    // earlier one would read back the later value.
    const std::vector<std::string> keys = {
        "'; DROP TABLE entries; --",
        "x' OR '1'='1",
        "a\"b",
        "%",
        "_",
        "Rated",
        "rated",
        "",
        "com.studio.app_State",
        "سکه",
    };
    {
        KeyValueStore store(file);
        for (std::size_t i = 0; i < keys.size(); ++i) store.Save(keys[i], keys[i] + "=" + std::to_string(i));
    }
    KeyValueStore store(file);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(store.Load(keys[i], "absent"), keys[i] + "=" + std::to_string(i)) << keys[i];
    EXPECT_FALSE(store.KeyExists("x"));
    EXPECT_FALSE(store.KeyExists("RATED"));
}

TEST_F(KeyValueStoreTest, EachSaveIsCommittedAtOnce) {
    // The writer stays open while the reader loads, so closing it cannot be what made the values
    // visible.
    KeyValueStore writer(file);
    writer.Save("_numCoins", 300);
    writer.Save("IsRated", true);
    // A second connection sees only what is committed to the file.
    KeyValueStore reader(file);
    EXPECT_EQ(reader.Load("_numCoins", 0), 300);
    EXPECT_TRUE(reader.KeyExists("IsRated"));
}

TEST_F(KeyValueStoreTest, SavesSurviveAProcessThatDiesWithoutClosing) {
    { KeyValueStore(file).Save("_numCoins", 10); }
    // The temporary store above is closed by now, because an SQLite connection must not be carried
    // across a fork. The child opens its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KeyValueStore store(file);
        store.Save("_numCoins", 900);
        store.Save("Rated", true);
        // Leaving here also keeps the child from returning into the test runner and running the
        // remaining tests a second time.
        std::_Exit(0);  // no destructors, no close: as if the game were killed
    }
    int status = 0;
    // The child must be gone before the file is reopened. WIFEXITED then rules out a child that a
    // signal ended before its saves were done.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    KeyValueStore store(file);
    EXPECT_EQ(store.Load("_numCoins", 0), 900);
    EXPECT_TRUE(store.KeyExists("Rated"));
}

// Writes 400 values of 200 bytes, 80,000 in all, so the file reaches well past the overwritten
// range: 4096 bytes from offset 8192 to 12287. The store is closed first so that it cannot write
// over the damage. The start of the file stays intact, so its header still looks valid.
fs::path MakeDamagedStore(const fs::path& file) {
    {
        KeyValueStore store(file);
        for (int i = 0; i < 400; ++i) store.Save("key" + std::to_string(i), std::string(200, char('a' + i % 26)));
    }
    WriteBytes(file, std::string(4096, '\xAB'), 4096 * 2);
    return file;
}

// Makes a well-formed SQLite file that the store did not write, with a single column in entries.
// SQLite itself would not report it as damaged.
fs::path MakeForeignDatabase(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.string().c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE entries(a); INSERT INTO entries VALUES(1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return file;
}

TEST_F(KeyValueStoreTest, UnreadableFileIsMovedAsideAndAFreshStoreStarts) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // In the second case the length 16 keeps the zero byte that ends the header text: 15 visible
    // characters plus one zero, followed by 8000 bytes of filler.
    const Case cases[] = {
        {"random bytes", [](const fs::path& f) { WriteBytes(f, "\x13\x37 not a database at all \xFF\xFE\x00\x01"); }},
        {"header then garbage",
         [](const fs::path& f) { WriteBytes(f, std::string("SQLite format 3\0", 16) + std::string(8000, '\x5A')); }},
        {"damaged page", [](const fs::path& f) { MakeDamagedStore(f); }},
        {"foreign tables", [](const fs::path& f) { MakeForeignDatabase(f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder{"kv"};
        const fs::path path = folder.path() / "keyvalue.db";
        c.make(path);
        const std::string original = ReadBytes(path);

        // Must exist before the store, because the errors checked below are logged while it is
        // being opened.
        Log::Capture capture;
        {
            KeyValueStore store(path);
            EXPECT_FALSE(store.InMemory());
            EXPECT_TRUE(capture.Contains(LogLevel::Error, fs::absolute(path).string()));
            // The damaged-page case did save key1, so finding it would mean the old contents were
            // still in use.
            EXPECT_FALSE(store.KeyExists("key1"));
            store.Save("_numCoins", 77);
        }
        const auto aside = AsideFiles(folder.path(), "keyvalue.db");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                     std::regex(R"(keyvalue\.db\.corrupt-\d{8}-\d{6}(-\d+)?)")));
        EXPECT_TRUE(ReadBytes(aside[0]) == original) << "the damaged file must be kept as it was";
        EXPECT_TRUE(capture.Contains(LogLevel::Error, aside[0].filename().string()));

        // The second opening must accept the fresh file and read 77 from it.
        KeyValueStore reopened(path);
        EXPECT_EQ(reopened.Load("_numCoins", 0), 77);
    }
}

TEST_F(KeyValueStoreTest, RepeatedCorruptionKeepsEveryDamagedCopy) {
    Log::Capture capture;
    // Each round starts from a valid database and overwrites its first 609 bytes, leaving the
    // rest. The three copies need three different names: reusing one would replace an earlier copy
    // and bring the count below 3.
    for (int round = 0; round < 3; ++round) {
        { KeyValueStore store(file); }
        WriteBytes(file, "garbage " + std::to_string(round) + std::string(600, '\x01'));
        KeyValueStore store(file);
        EXPECT_FALSE(store.InMemory());
    }
    EXPECT_EQ(AsideFiles(temp.path(), "keyvalue.db").size(), 3u);
}

TEST_F(KeyValueStoreTest, MissingFoldersAreCreated) {
    // Three folder levels are missing, so creating the immediate parent alone would not be enough.
    const fs::path nested = temp.path() / "a" / "b" / "c" / "keyvalue.db";
    {
        KeyValueStore store(nested);
        EXPECT_FALSE(store.InMemory());
        store.Save("FirstRun", false);
    }
    EXPECT_TRUE(fs::is_regular_file(nested));
    EXPECT_FALSE(KeyValueStore(nested).Load("FirstRun", true));
}

TEST_F(KeyValueStoreTest, UnusableLocationFallsBackToMemory) {
    WriteBytes(temp.path() / "plain-file", "x");
    fs::create_directory(temp.path() / "keyvalue.db");
    const fs::path cases[] = {
        temp.path() / "plain-file" / "keyvalue.db",  // its folder cannot be made
        temp.path() / "keyvalue.db",                 // a folder, not a file
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path.string());
        Log::Capture capture;
        KeyValueStore store(path);
        EXPECT_TRUE(store.InMemory());
        EXPECT_TRUE(capture.Contains(LogLevel::Error, path.string()));
        store.Save("_numCoins", 5);
        EXPECT_EQ(store.Load("_numCoins", 0), 5);
    }
    EXPECT_TRUE(fs::is_directory(temp.path() / "keyvalue.db")) << "a folder is never moved aside";
    EXPECT_TRUE(AsideFiles(temp.path(), "keyvalue.db").empty());
}

// A store the process may read but not write. Root writes anything, so as root the store is
// opened by a child that has become "nobody"; the child's exit code is the verdict.
TEST_F(KeyValueStoreTest, AFileThatCannotBeWrittenIsStillReadAndChangesStayInMemory) {
    struct Case {
        const char* what;
        fs::perms folder;
        fs::perms file;
    };
    using P = fs::perms;
    // In octal, readable is 444, enterable 555 and writable 222, so enterable with writable is
    // 777. A folder needs its exec bits for the files in it to be reached, so even the read-only
    // folder keeps them.
    const P readable = P::owner_read | P::group_read | P::others_read;
    const P enterable = readable | P::owner_exec | P::group_exec | P::others_exec;
    const P writable = P::owner_write | P::group_write | P::others_write;
    const Case cases[] = {
        {"read-only file", enterable | writable, readable},
        {"read-only folder", enterable, readable | writable},
        {"both read-only", enterable, readable},
    };
    // Becomes 755, so that a child running as another user can pass through to the data folder.
    fs::permissions(temp.path(), enterable | P::owner_write);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = temp.path() / "data";
        const fs::path path = folder / "keyvalue.db";
        fs::create_directory(folder);
        {
            KeyValueStore store(path);
            store.Save("_numCoins", 400);
        }
        const std::string before = ReadBytes(path);
        fs::permissions(path, c.file);
        fs::permissions(folder, c.folder);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed first, since after setuid the process may no longer change it.
            // A process that is not root skips this step, as the permission bits already bind it.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(10);
            Log::SetQuiet(true);
            KeyValueStore store(path);
            if (!store.InMemory()) std::_Exit(11);
            if (store.Load("_numCoins", 0) != 400) std::_Exit(12);
            store.Save("_numCoins", 450);
            if (store.Load("_numCoins", 0) != 450) std::_Exit(13);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Write permission comes back before the assertions, so that an early return still leaves
        // a folder that can be deleted.
        fs::permissions(folder, enterable | writable);
        fs::permissions(path, readable | writable);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not drop root, 11: not in memory, 12: the file's value "
                                             "not read, 13: a change not kept for the run";
        EXPECT_TRUE(ReadBytes(path) == before) << "the file is never changed";
        EXPECT_TRUE(AsideFiles(folder, "keyvalue.db").empty());
        fs::remove_all(folder);
    }
}

TEST_F(KeyValueStoreTest, DefaultStoreBeforeAndAfterOpening) {
    // The default store is shared by the whole process, so the test first puts it in the unopened
    // state, whatever ran before.
    KeyValueStore::CloseDefault();
    {
        Log::Capture capture;
        // Default is called twice while unopened, yet one warning is expected. The value goes to a
        // memory store and is not carried over when the file is opened.
        KeyValueStore::Default().Save("early", 1);
        EXPECT_TRUE(KeyValueStore::Default().InMemory());
        EXPECT_EQ(capture.Count(LogLevel::Warning, "OpenDefault"), 1);
    }
    KeyValueStore::OpenDefault(file);
    EXPECT_FALSE(KeyValueStore::Default().KeyExists("early"));
    KeyValueStore::Default().Save("GiftCoins", 12);
    KeyValueStore::CloseDefault();
    KeyValueStore::OpenDefault(file);
    EXPECT_EQ(KeyValueStore::Default().Load("GiftCoins", 0), 12);
    // Closed before the fixture removes the folder that holds its file.
    KeyValueStore::CloseDefault();
}

}  // namespace
}  // namespace Tessary
