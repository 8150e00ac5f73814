/*
 * Checks a file-backed store of typed key and value pairs: what survives a reopen, what a missing
 * or wrongly typed key yields, and how the store copes with a damaged or unusable file. Most tests
 * write through one Preferences object, let its scope end, and read through a second one on the
 * same path, so the values have to come from the disk. Log captures are opened just before the
 * calls under test, to show either the expected complaint or silence. The last test covers the
 * process-wide default store, which has to be opened and closed explicitly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "platform/base/log.h"
#include "platform/storage/preferences.h"
#include "support/temp_folder.h"

namespace Tessary {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything in it.
using Testing::TempFolder;

class PreferencesTest : public ::testing::Test {
protected:
    TempFolder temp{"prefs"};
    // Initialised from the folder, so it must stay declared after it. A store opened inside a test
    // body is closed before the folder is removed, because locals go before fixture members.
    fs::path file = temp.path() / "preferences.db";
};

TEST_F(PreferencesTest, IntsAndStringsSurviveReopen) {
    {
        Preferences prefs(file);
        ASSERT_FALSE(prefs.InMemory());
        prefs.SetInt("remove_ads", 1);
        prefs.SetInt("low", INT_MIN);
        prefs.SetInt("high", INT_MAX);
        prefs.SetString("ba", "ca-app-pub-123/456");
        prefs.SetString("ia", "");
        prefs.SetString("title", "حذف تبلیغات");
    }
    Preferences prefs(file);
    Log::Capture capture;
    EXPECT_EQ(prefs.GetInt("remove_ads"), 1);
    // The fallback 3 differs from the stored extreme, so a lost value cannot pass for a kept one.
    EXPECT_EQ(prefs.GetInt("low", 3), INT_MIN);
    EXPECT_EQ(prefs.GetInt("high", 3), INT_MAX);
    EXPECT_EQ(prefs.GetString("ba"), "ca-app-pub-123/456");
    EXPECT_EQ(prefs.GetString("ia", "unset"), "");
    EXPECT_TRUE(prefs.HasKey("ia"));
    EXPECT_EQ(prefs.GetString("title"), "حذف تبلیغات");
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(PreferencesTest, AbsentKeysGiveTheDefaultQuietly) {
    Preferences prefs(file);
    Log::Capture capture;
    EXPECT_FALSE(prefs.HasKey("remove_ads"));
    EXPECT_EQ(prefs.GetInt("remove_ads"), 0);
    EXPECT_EQ(prefs.GetInt("remove_ads", 4), 4);
    EXPECT_EQ(prefs.GetString("ra"), "");
    EXPECT_EQ(prefs.GetString("ra", "none"), "none");
    // Asked again after the reads: getting a default must not create the key.
    EXPECT_FALSE(prefs.HasKey("remove_ads"));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(PreferencesTest, ReadingAsTheOtherTypeGivesTheDefault) {
    Preferences prefs(file);
    prefs.SetInt("count", 3);
    prefs.SetString("id", "7");
    Log::Capture capture;
    EXPECT_EQ(prefs.GetString("count", "d"), "d");
    // The text "7" is not converted to a number. A read as the other type warns, naming the key in
    // quotes, and gives the caller's default.
    EXPECT_EQ(prefs.GetInt("id", -1), -1);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "\"count\""));
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "\"id\""));
    // The mistyped read above left the stored value as it was.
    EXPECT_EQ(prefs.GetInt("count"), 3);
}

TEST_F(PreferencesTest, SetReplacesAndDeleteRemoves) {
    {
        Preferences prefs(file);
        prefs.SetInt("k", 1);
        prefs.SetInt("k", 2);
        EXPECT_EQ(prefs.GetInt("k"), 2);
        // A key holds one value of one type, so storing text replaces the earlier int and its type
        // too.
        prefs.SetString("k", "now text");
        EXPECT_EQ(prefs.GetString("k"), "now text");
        prefs.SetInt("gone", 5);
        prefs.DeleteKey("gone");
        Log::Capture capture;
        prefs.DeleteKey("never-there");
        EXPECT_TRUE(capture.Lines().empty());
    }
    Preferences prefs(file);
    EXPECT_EQ(prefs.GetString("k"), "now text");
    EXPECT_FALSE(prefs.HasKey("gone"));
    EXPECT_EQ(prefs.GetInt("gone", 9), 9);
}

TEST_F(PreferencesTest, KeysAreStoredLiterally) {
    // Quotes, SQL fragments, a LIKE wildcard and a pair differing only in case. Each key gets its
    // index plus 10, so "Ba" holds 14 and "ba" 15, and a mix-up between keys shows as a wrong
    // number.
    const std::vector<std::string> keys = {"'; DELETE FROM prefs; --", "a' OR 'a'='a", "\"", "%", "Ba", "ba", ""};
    {
        Preferences prefs(file);
        for (std::size_t i = 0; i < keys.size(); ++i) prefs.SetInt(keys[i], int(i) + 10);
        // If this key were pasted into the statement, its condition would hold for every row and
        // empty the table. The loop below checks that just this one entry is gone.
        prefs.DeleteKey("a' OR 'a'='a");
    }
    Preferences prefs(file);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == "a' OR 'a'='a")
            EXPECT_FALSE(prefs.HasKey(keys[i]));
        else
            EXPECT_EQ(prefs.GetInt(keys[i], -1), int(i) + 10) << keys[i];
    }
}

TEST_F(PreferencesTest, SaveLeavesEverythingInTheFileItself) {
    Preferences prefs(file);
    prefs.SetInt("remove_ads", 1);
    prefs.SetString("bi", "banner");
    prefs.Save();
    // Copying only the main file, as a backup tool or a power cut would leave it, keeps the values.
    const fs::path copy = temp.path() / "copy.db";
    // The first store is still open here, so the values cannot be relying on its closing to reach
    // the main file.
    fs::copy_file(file, copy);
    Preferences copied(copy);
    EXPECT_EQ(copied.GetInt("remove_ads"), 1);
    EXPECT_EQ(copied.GetString("bi"), "banner");
}

// The explicit length 16 keeps the zero byte that ends SQLite's 15-character header text. With
// 3000 junk bytes after it the file is 3016 bytes long, the size by which the moved file is
// recognised below.
TEST_F(PreferencesTest, CorruptFileIsMovedAsideAndAFreshStoreStarts) {
    { std::ofstream(file, std::ios::binary) << std::string("SQLite format 3\0", 16) << std::string(3000, '\x7F'); }
    Log::Capture capture;
    {
        Preferences prefs(file);
        EXPECT_FALSE(prefs.InMemory());
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "preferences.db.corrupt-"));
        prefs.SetInt("remove_ads", 1);
    }
    // Counts files with both the right prefix and the original size, so the damaged data must have
    // been kept whole, and exactly once.
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        aside += entry.path().filename().string().starts_with("preferences.db.corrupt-") &&
                 fs::file_size(entry.path()) == 3016;
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(Preferences(file).GetInt("remove_ads"), 1);
}

TEST_F(PreferencesTest, UnusableLocationFallsBackToMemory) {
    { std::ofstream(temp.path() / "plain-file") << "x"; }
    Log::Capture capture;
    // The parent of this path is an ordinary file, so no database can be created beneath it.
    Preferences prefs(temp.path() / "plain-file" / "preferences.db");
    EXPECT_TRUE(prefs.InMemory());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "plain-file"));
    prefs.SetString("ri", "x");
    EXPECT_EQ(prefs.GetString("ri"), "x");
    // Saving with no file behind the store has to be harmless; the test merely needs to get past
    // this call.
    prefs.Save();
}

TEST_F(PreferencesTest, DefaultStoreBeforeAndAfterOpening) {
    // The default store outlives single tests, so one opened earlier is closed first.
    Preferences::CloseDefault();
    {
        Log::Capture capture;
        Preferences::Default().SetInt("early", 1);
        EXPECT_TRUE(Preferences::Default().InMemory());
        // Default is called twice in this block but warns once.
        EXPECT_EQ(capture.Count(LogLevel::Warning, "OpenDefault"), 1);
    }
    Preferences::OpenDefault(file);
    // Values set in the temporary in-memory store are not carried into the file that is opened
    // afterwards.
    EXPECT_FALSE(Preferences::Default().HasKey("early"));
    Preferences::Default().SetInt("remove_ads", 1);
    Preferences::CloseDefault();
    Preferences::OpenDefault(file);
    EXPECT_EQ(Preferences::Default().GetInt("remove_ads"), 1);
    // Closed before the fixture deletes the folder that holds its file.
    Preferences::CloseDefault();
}

}  // namespace
}  // namespace Tessary
