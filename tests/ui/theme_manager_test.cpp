/*
 * Checks how the theme manager finds items by id, decides which themes are locked, tells
 * registered elements about a switch and carries its state through a save record. The fixture's
 * three themes are used throughout: index 0 is open, 1 is locked and 2 is open too. Some tests
 * pass the JSON record directly through Save and LoadRecord, while ThemeSaveTest goes through a
 * SaveManager and a real file in a temporary folder. There the save manager is made before the
 * theme manager, which picks up the saved state as it is set up, and changes reach the file with
 * SaveAll.
 */
#include "ui/theme_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/device/application.h"
#include "platform/base/log.h"
#include "state/save_manager.h"
#include "ui/theme_fixture.h"

namespace Tessary {
namespace {

using Testing::ThemeTest;

// Writes its object's name to a list shared by the recorders of a test, which shows both who was
// told and in what order. The list pointer is used unchecked, so it must be set before the first
// notification.
class Recorder : public Component, public IThemeBehaviour {
public:
    std::vector<std::string>* order = nullptr;
    void NotifyThemeChanged() override { order->push_back(GetObject().name()); }
};

TEST_F(ThemeTest, ItemLookupFollowsTheActiveThemeAndUnknownIdsComeBackEmpty) {
    ThemeManager& tm = MakeManager();
    ThemeItem item;
    ItemId itemId;
    ASSERT_TRUE(tm.GetThemeItem("bg", item, itemId));
    EXPECT_EQ(itemId.type, ThemeItemType::Color);
    EXPECT_EQ(item.color, Red());

    tm.SetActiveTheme(2);
    ASSERT_TRUE(tm.GetThemeItem("deco", item, itemId));
    EXPECT_EQ(itemId.id, "deco");
    EXPECT_EQ(itemId.type, ThemeItemType::Decoration);
    EXPECT_TRUE(static_cast<bool>(item.decoration));

    // Both outputs still hold the "deco" result from above, so these checks show that a failed
    // lookup clears them instead of leaving old values.
    EXPECT_FALSE(tm.GetThemeItem("nope", item, itemId));
    EXPECT_TRUE(itemId.id.empty());
    EXPECT_FALSE(static_cast<bool>(item.decoration));
    EXPECT_EQ(item.color, Color::White());
}

TEST_F(ThemeTest, ThemeWithFewerItemsThanIdsIsNotReadPastItsEnd) {
    ThemeManager& tm = MakeManager();
    // Only the item for "bg" remains, while "deco" is the third id, so its index 2 lies past the
    // end of the items.
    tm.themes[0].themeItems.resize(1);
    Log::Capture capture;
    ThemeItem item;
    ItemId itemId;
    EXPECT_FALSE(tm.GetThemeItem("deco", item, itemId));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "has no item for the id \"deco\""));
}

TEST_F(ThemeTest, LockingByFlagAndByUnlockedName) {
    ThemeManager& tm = MakeManager();
    EXPECT_FALSE(tm.IsThemeLocked(0));
    EXPECT_TRUE(tm.IsThemeLocked(1));
    EXPECT_FALSE(tm.IsThemeLocked(2));  // isLocked false: open without ever being unlocked
    EXPECT_TRUE(tm.IsThemeLocked(7));   // outside the list
    EXPECT_TRUE(tm.unlockedThemes.empty());

    tm.UnlockTheme(tm.themes[1]);
    // The first call passes the theme and this one its index; both must come down to the same
    // name, stored once.
    tm.UnlockTheme(1);  // again: no effect
    EXPECT_FALSE(tm.IsThemeLocked(1));
    EXPECT_EQ(tm.unlockedThemes, std::vector<std::string>{"locked"});
}

TEST_F(ThemeTest, SwitchingTellsEveryLiveElementInRegistrationOrder) {
    ThemeManager& tm = MakeManager();
    std::vector<std::string> order;
    auto make = [&](const char* name) -> Recorder& {
        auto& r = Object::Create(name).AddComponent<Recorder>();
        r.order = &order;
        tm.Register(r);
        return r;
    };
    make("first");
    Recorder& gone = make("second");
    make("third");
    tm.Register(gone);  // a second registration does not tell it twice
    // Destroying the object is all that happens here: nothing unregisters it by hand, and the
    // manager must still skip it.
    gone.GetObject().Destroy();
    Engine::Step(Engine::kHeadlessStep);  // freed at the end of the frame

    // Switches by the theme itself, which the manager has to trace back to index 2.
    tm.SetActiveTheme(tm.themes[2]);
    EXPECT_EQ(tm.ActiveThemeIndex, 2);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(tm.RegisteredCount(), 2u);
}

TEST_F(ThemeTest, SwitchingToAThemeOutsideTheListChangesNothing) {
    ThemeManager& tm = MakeManager();
    // Theme 1 is locked and still becomes active: the switch does not consult the lock, so a
    // caller that cares must ask IsThemeLocked first.
    tm.SetActiveTheme(1);
    Log::Capture capture;
    // The last valid index is 2, so 3 and -1 test the nearest values beyond either end.
    tm.SetActiveTheme(3);
    tm.SetActiveTheme(-1);
    Theme stranger;
    stranger.name = "stranger";
    tm.SetActiveTheme(stranger);
    EXPECT_EQ(tm.ActiveThemeIndex, 1);
    EXPECT_EQ(capture.Count(LogLevel::Error, "[ThemeManager] SetActiveTheme"), 3);
}

TEST_F(ThemeTest, RecordRoundTripsThroughItsSaveForm) {
    ThemeManager& tm = MakeManager();
    tm.UnlockTheme(1);
    tm.SetActiveTheme(1);
    const JsonValue record = tm.Save();
    // The whole text is compared, so the order of the keys and the absence of spaces count too.
    EXPECT_EQ(record.ToString(), R"({"active_theme_index":1,"unlocked_themes":["locked"]})");

    ThemeManager& other = MakeManager();  // a second scene's manager reading the record back
    ASSERT_TRUE(other.LoadRecord(&record));
    EXPECT_EQ(other.ActiveThemeIndex, 1);
    EXPECT_FALSE(other.IsThemeLocked(1));
}

struct BadRecord {
    const char* record;
    int activeIndex;
    const char* warning;  // null: no warning
};

TEST_F(ThemeTest, BadSavedValuesFallBackToAValidTheme) {
    // An index that is out of range or not a number falls back to 0. A list of the wrong type
    // leaves no theme unlocked but does not disturb the index, which stays 2. A missing list
    // counts as empty and draws no warning.
    const BadRecord cases[] = {
        {R"({"active_theme_index":9,"unlocked_themes":[]})", 0, "outside the 3 themes"},
        {R"({"active_theme_index":-1,"unlocked_themes":[]})", 0, "outside the 3 themes"},
        {R"({"active_theme_index":"abc","unlocked_themes":[]})", 0, "is not a whole number"},
        {R"({"active_theme_index":2,"unlocked_themes":"locked"})", 2, "is not a list"},
        {R"({"active_theme_index":2})", 2, nullptr},
    };
    for (const BadRecord& c : cases) {
        SCOPED_TRACE(c.record);
        ThemeManager& tm = MakeManager();
        auto parsed = JsonReader::Parse(c.record);
        ASSERT_TRUE(parsed);
        // Opened only after the manager is made and the JSON parsed, so an empty capture speaks
        // for LoadRecord alone.
        Log::Capture capture;
        // Bad values are repaired, not refused, so loading still reports success.
        EXPECT_TRUE(tm.LoadRecord(&*parsed.document));
        EXPECT_EQ(tm.ActiveThemeIndex, c.activeIndex);
        ASSERT_NE(tm.ActiveTheme(), nullptr);
        EXPECT_TRUE(tm.unlockedThemes.empty());
        if (c.warning)
            EXPECT_TRUE(capture.Contains(LogLevel::Warning, c.warning));
        else
            EXPECT_TRUE(capture.Lines().empty());
        // The fallback must be usable, not just a valid number: an item can be looked up in the
        // theme it points to.
        ThemeItem item;
        ItemId itemId;
        EXPECT_TRUE(tm.GetThemeItem("bg", item, itemId));
    }
}

// The record as the save manager reads it from, and writes it to, the save file.
class ThemeSaveTest : public ThemeTest {
protected:
    void SetUp() override {
        ThemeTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "glyphfall-themes-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs a writable string, which afterwards
        // holds the name of the created folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Must be set before a test makes its SaveManager, so that saves go to this folder.
        Application::SetPersistentDataPath(folder);
    }
    void TearDown() override {
        // The engine is torn down while the folder still exists; the folder goes afterwards, and
        // the error code keeps a failed removal from throwing.
        ThemeTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    SaveManager& MakeSaveManager() { return Object::Create("SaveManager").AddComponent<SaveManager>(); }
    // Returns an empty string if there is no save file, so a comparison then fails with a readable
    // difference.
    std::string ReadSave() const {
        std::ifstream in(folder / "save.json", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::filesystem::path folder;
};

TEST_F(ThemeSaveTest, FirstLaunchStartsOnTheFirstThemeAndSavesIt) {
    SaveManager& saves = MakeSaveManager();
    ThemeManager& tm = MakeManager();
    EXPECT_EQ(tm.ActiveThemeIndex, 0);
    saves.SaveAll();
    EXPECT_EQ(ReadSave(), R"({"theme_manager":{"active_theme_index":0,"unlocked_themes":[]}})");
}

TEST_F(ThemeSaveTest, VanishedThemeNameIsKeptAndHarmless) {
    {
        // The enclosing block closes the stream, so the text is fully written before the save
        // manager is made.
        std::ofstream out(folder / "save.json", std::ios::binary);
        out << R"({"theme_manager":{"active_theme_index":1,"unlocked_themes":["retired","locked"]}})";
    }
    SaveManager& saves = MakeSaveManager();
    ThemeManager& tm = MakeManager();
    EXPECT_EQ(tm.ActiveThemeIndex, 1);
    // The saved list names this theme, which opens it although its own flag says locked; "retired"
    // matches no theme and has no effect.
    EXPECT_FALSE(tm.IsThemeLocked(1));
    tm.SetActiveTheme(2);  // not saved by itself
    EXPECT_NE(ReadSave().find("\"active_theme_index\":1"), std::string::npos);
    saves.SaveAll();
    // The unknown name is written back in its old place, so saving does not lose an unlock whose
    // theme is absent from the list.
    EXPECT_EQ(ReadSave(), R"({"theme_manager":{"active_theme_index":2,"unlocked_themes":["retired","locked"]}})");
}

}  // namespace
}  // namespace Tessary
