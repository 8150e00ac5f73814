/*
 * Drives GameManager inside a small scene with a real SaveManager and fake controller and coin
 * display, and checks what reaches the player, the save file and the key-value store. A test
 * usually prepares settings, store and save file first, then creates the manager, which reads them
 * as it starts. Level starts need engine frames to go by before their results can be checked.
 * Tearing the scene down saves it, so tests that plant their own save file shut the engine down
 * beforehand.
 */
#include "state/game_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "platform/engine.h"
#include "platform/log.h"
#include "state/save_manager.h"
#include "state/state_fixture.h"
#include "ui/popup_manager.h"
#include "ui/sound_manager.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

namespace fs = std::filesystem;
using Testing::StateTest;

// Stands in for the game board and records what it is asked to do. Tests never hand it to the
// manager; it only has to be in the scene before the manager starts.
struct FakeController : Component, IGameController {
    int initialized = 0;
    std::vector<int> setups;  // level numbers, in order
    // Not owned. It is compared by address, to show that the controller was given the manager's
    // own record and not a copy.
    LevelSaveData* lastSave = nullptr;
    std::vector<std::string> hintCalls;
    // The answer of all three hint operations. False means that the hint found nothing to do, in
    // which case the player must not be charged.
    bool hintResult = true;
    bool throwOnSetup = false;

    void Initialize() override { ++initialized; }
    void SetupGame(LevelData& level, LevelSaveData& save) override {
        // Throws before anything is recorded, so a failed set-up leaves setups as it was.
        if (throwOnSetup) throw std::runtime_error("grid missing");
        setups.push_back(level.LevelNumber());
        lastSave = &save;
    }
    bool ShuffleBoard() override { return Hint("shuffle"); }
    bool ShowLetterHint() override { return Hint("letter"); }
    bool ShowTileHint() override { return Hint("tile"); }
    bool Hint(const std::string& id) {
        hintCalls.push_back(id);
        return hintResult;
    }
};

// Keeps the last total shown and the extra-word flights. Other coin animations are accepted and
// ignored.
struct FakeCoins : Component, ICoinDisplay {
    // Starts at -1 so that a display that was never told a total can't pass for one showing zero.
    int shown = -1;
    std::vector<std::pair<int, int>> extraWordFlights;
    void SetCoinsText(int coins) override { shown = coins; }
    void AnimateCoins(int, int, Transform*, float, float) override {}
    void AnimateExtraWordsCoins(int from, int to) override { extraWordFlights.emplace_back(from, to); }
};

class GameManagerTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        // Makes everything except the GameManager, so that a test can still change settings, the
        // store or the save file before the manager reads them.
        MakeScene();
    }

    // The managers a game scene holds, in the order the scene makes them.
    void MakeScene() {
        saves = &Object::Create("SaveManager").AddComponent<SaveManager>();
        controller = &Object::Create("GameController").AddComponent<FakeController>();
        coins = &Object::Create("Coins").AddComponent<FakeCoins>();
    }
    // The component is added while its holder is inactive, so configure can fill in fields before
    // activation starts the manager. Values that the manager reads as it starts have to be set
    // here, not on the returned reference.
    GameManager& NewGame(const std::function<void(GameManager&)>& configure = {}) {
        Object& holder = Object::Create("GameManager");
        holder.SetActive(false);
        GameManager& game = holder.AddComponent<GameManager>();
        if (configure) configure(game);
        holder.SetActive(true);
        return game;
    }
    // A scene reload: everything goes (saving as it goes), then the scene is made again.
    GameManager& Reload() {
        // Components made earlier are gone after this call. MakeScene gives saves, controller and
        // coins new targets, but a GameManager reference from before the reload must not be used
        // again.
        Engine::Shutdown();
        MakeScene();
        return NewGame();
    }
    // ASSERT needs a function that returns void, and it leaves only this helper: the test itself
    // goes on after a timeout.
    static void StepUntilBuilt(GameManager& game) {
        ASSERT_TRUE(Engine::StepUntil([&] { return game.IsLevelLoaded; }, 5));
    }
    static void Set(const std::string& assignment) { ASSERT_TRUE(Settings::Global().ApplyOverride(assignment)); }

    // Borrowed pointers into the current scene, valid until the next Engine::Shutdown and set
    // again by MakeScene.
    SaveManager* saves = nullptr;
    FakeController* controller = nullptr;
    FakeCoins* coins = nullptr;
};

TEST_F(GameManagerTest, NewPlayerGetsTheStartingCoinsAndTheHintStockInTableOrder) {
    Set("start_coins=120");
    Set("hints.tile.start_amount=5");
    // Gift coins are kept apart from the starting balance and added to the total: 120 + 7 = 127,
    // which is also what the display must show.
    KeyValueStore::Default().Save("GiftCoins", 7);
    // The capture has to exist before the manager does, since the missing save is logged while the
    // manager starts.
    Log::Capture capture;
    GameManager& game = NewGame();

    EXPECT_TRUE(capture.Contains(LogLevel::Error, "JSON is null!!! game_manager"));
    EXPECT_EQ(game.CoinsWithoutGift(), 120);
    EXPECT_EQ(game.NumCoins(), 127);
    EXPECT_EQ(coins->shown, 127);
    EXPECT_EQ(controller->initialized, 1);
    EXPECT_EQ(game.LastCompletedLevel(), 0);
    // Compared as a list, so the order counts as well as the amounts. Only the tile amount was
    // overridden above.
    const std::vector<std::pair<std::string, int>> stock{{"letter", 3}, {"tile", 5}, {"shuffle", 2}};
    EXPECT_EQ(game.HintAmounts.entries(), stock);
}

// The store holds the coin balance and the last level apart from save.json. When the file gives no
// usable state, the stored 400 coins must win over the 200 of a new player, and level 4 must not
// fall back to 0.
TEST_F(GameManagerTest, ABalanceThatOutlivedTheSaveFileIsKept) {
    struct Case {
        const char* what;
        const char* file;  // null: no save file at all
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"damaged", R"({"game_manager":{"last_level_completed":4,)"},
        {"without the member", R"({"sound_manager":{}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the scene saves as it goes, so files are removed and store values
        // planted only after the shutdown.
        Engine::Shutdown();
        std::error_code ec;
        // Matching by prefix also removes files whose names continue after save.json, so no other
        // copy can supply the state.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("save.json")) fs::remove(entry.path(), ec);
        if (c.file) WriteFile(SavePath(), c.file);
        KeyValueStore::Default().Save("_numCoins", 400);
        KeyValueStore::Default().Save("LastLevelFaES", 4);
        Set("start_coins=200");
        MakeScene();
        GameManager& game = NewGame();
        EXPECT_EQ(game.CoinsWithoutGift(), 400);
        EXPECT_EQ(coins->shown, 400);
        EXPECT_EQ(game.LastCompletedLevel(), 4);
        // The rest of a new player's state still applies: the hint stock is the file's.
        EXPECT_EQ(game.HintAmounts.entries().size(), 3u);
    }
}

TEST_F(GameManagerTest, HintsComeFromStockFirstThenFromCoinsAndOnlyWhenTheyDidSomething) {
    struct Case {
        const char* name;
        int stock, coinBalance, giftBalance;
        bool hintDoesSomething;
        bool controllerAsked;
        int coinsAfter, stockAfter;
        bool charged;
    };
    // The cost is 50. In the first row 10 + 100 = 110 covers it, and 10 - 50 leaves -40 with a
    // total of 60. At 30 + 20 the total is exactly 50 and ends at 0, while 10 + 39 = 49 is refused
    // before the controller is asked. With stock in hand, the stock falls by one and the coins
    // stay.
    const Case cases[] = {
        // Spending lowers the coin balance only, so it goes below zero while the total is right.
        {"coins pay, gifts untouched", 0, 10, 100, true, true, -40, 0, true},
        {"stock before coins", 2, 10, 0, true, true, 10, 1, true},
        {"exactly affordable", 0, 30, 20, true, true, -20, 0, true},
        {"one coin short", 0, 10, 39, true, false, 10, 0, false},
        {"nothing to hint, coins", 0, 100, 0, false, true, 100, 0, false},
        {"nothing to hint, stock", 2, 0, 0, false, true, 0, 2, false},
        {"a negative stock is not owned", -1, 0, 0, true, false, 0, -1, false},
    };
    Set("hints.letter.cost=50");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Shutdown();
        MakeScene();
        auto& sound = Object::Create("Sound").AddComponent<SoundManager>();  // no clips: a play logs its id
        (void)sound;
        GameManager& game = NewGame();
        // Set after the manager has started, so these values replace whatever it loaded or gave a
        // new player.
        game.HintAmounts["letter"] = c.stock;
        game.SetCoins(c.coinBalance);
        game.SetGiftCoins(c.giftBalance);
        controller->hintResult = c.hintDoesSomething;
        std::vector<std::string> updates;
        // The subscription is held in a variable so that it lasts through the call being tested.
        auto sub = game.OnHintAmountUpdated.Subscribe([&](const std::string& id) { updates.push_back(id); });

        Log::Capture capture;
        game.UseHint("letter");

        // The controller is asked only when the hint can be paid for, and payment follows only if
        // it returns true. The update event and the hint_used sound go with the payment.
        EXPECT_EQ(controller->hintCalls.size(), c.controllerAsked ? 1u : 0u);
        EXPECT_EQ(game.CoinsWithoutGift(), c.coinsAfter);
        EXPECT_EQ(game.GiftCoins(), c.giftBalance);
        EXPECT_EQ(game.NumCoins(), c.coinsAfter + c.giftBalance);
        EXPECT_EQ(*game.HintAmounts.find("letter"), c.stockAfter);
        EXPECT_EQ(updates, c.charged ? std::vector<std::string>{"letter"} : std::vector<std::string>{});
        EXPECT_EQ(capture.Contains(LogLevel::Error, "given id: hint_used"), c.charged);
        // The displayed total is checked only when coins were spent. A hint taken from stock
        // leaves the balance alone.
        if (c.charged && c.stock <= 0) {
            EXPECT_EQ(coins->shown, game.NumCoins());
        }
    }
}

// The stock starts at 3, 3 and 2, and each call takes one from its own entry, which leaves 2, 2
// and 1. The recorded calls show that no id reaches another hint's operation.
TEST_F(GameManagerTest, EachHintGoesToItsOwnOperation) {
    GameManager& game = NewGame();
    for (const char* id : {"shuffle", "letter", "tile"}) game.UseHint(id);
    EXPECT_EQ(controller->hintCalls, (std::vector<std::string>{"shuffle", "letter", "tile"}));
    const std::vector<std::pair<std::string, int>> stock{{"letter", 2}, {"tile", 2}, {"shuffle", 1}};
    EXPECT_EQ(game.HintAmounts.entries(), stock);
}

TEST_F(GameManagerTest, UnknownHintIdsAreLoggedAndChangeNothing) {
    // Loaded before the manager starts, because the hint table comes from the settings. The table
    // knows magnet and gives it stock, but no operation belongs to it; sword is not in the table
    // at all. UseHint therefore reports the two differently.
    ASSERT_TRUE(Settings::Global().LoadText(
        R"({"hints":{"letter":{"start_amount":1,"cost":5},"magnet":{"start_amount":4,"cost":5}}})", "test.json"));
    GameManager& game = NewGame();
    const auto before = game.HintAmounts.entries();
    const int coinsBefore = game.NumCoins();
    int updates = 0;
    auto sub = game.OnHintAmountUpdated.Subscribe([&](const std::string&) { ++updates; });

    Log::Capture capture;
    game.UseHint("sword");
    game.UseHint("magnet");
    game.AddHint("sword", 3);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[GameManager] There is no hint with the given hint id: sword"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[GameManager] UseHint: Unknown hint id: magnet"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[GameManager] AddHint: Unknown hint id: sword"));
    EXPECT_EQ(game.HintAmounts.entries(), before);
    EXPECT_EQ(game.NumCoins(), coinsBefore);
    EXPECT_EQ(updates, 0);
    EXPECT_TRUE(controller->hintCalls.empty());

    // Adds to the letter hint: 1 + 2 = 3, with one update event.
    game.AddLight(2);
    EXPECT_EQ(*game.HintAmounts.find("letter"), 3);
    EXPECT_EQ(updates, 1);
}

TEST_F(GameManagerTest, ExtraWordsPayOneRewardPerWordAndCarryTheRest) {
    struct Case {
        const char* name;
        int counterBefore;
        std::u16string word;
        int counterAfter;
        bool rewarded;
    };
    // The word's length is added to the counter, and reaching 10 pays once and keeps the
    // remainder: 8 + 5 = 13 leaves 3. A jump from 0 to 25 leaves 5 and still pays a single reward
    // of 25 coins, not two. Exactly 10 pays and leaves 0.
    const Case cases[] = {
        {"overshoot by three", 8, u"کتابها", 4, true},  // 6 letters: 14 → 4
        {"five letters from eight", 8, u"سیبها", 3, true},
        {"a 25-letter jump pays once", 0, std::u16string(25, u'ب'), 5, true},
        {"exactly the amount", 0, std::u16string(10, u'ب'), 0, true},
        {"short of the amount", 0, u"دریا", 4, false},
    };
    Set("extra_words_amount=10");
    Set("extra_words_reward=25");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Shutdown();
        MakeScene();
        GameManager& game = NewGame();
        game.SetCoins(100);
        game.SetGiftCoins(5);
        // Found words are recorded in the active level's save data, so it has to point at a record
        // before a word is reported.
        game.ActiveLevelSaveData = &game.GetLevelSaveData(4);
        game.SetNumExtraWordLettersFound(c.counterBefore);
        int raised = 0;
        auto sub = game.OnExtraWordFound.Subscribe([&] { ++raised; });

        game.ExtraWordFound(c.word);

        EXPECT_EQ(raised, 1);
        EXPECT_EQ(game.NumExtraWordLettersFound(), c.counterAfter);
        // The current language is Persian here, so the Arabic counter must not move.
        EXPECT_EQ(game.ArNumExtraWordLettersFound, 0);
        EXPECT_TRUE(game.ActiveLevelSaveData->foundExtraWords.contains(c.word));
        EXPECT_EQ(game.CoinsWithoutGift(), c.rewarded ? 125 : 100);
        using Flights = std::vector<std::pair<int, int>>;
        // The flight runs between totals that include the 5 gift coins: from 105 to 130, while the
        // balance without gifts goes from 100 to 125.
        const Flights expected = c.rewarded ? Flights{{105, 130}} : Flights{};
        EXPECT_EQ(coins->extraWordFlights, expected);
    }
}

// Completing a level moves progress only when it is the one right after the last completed: with 5
// done, 3 and 7 return false and 6 returns true. The finished level's working state is cleared
// even on a replay, but its extra words stay, so the record still knows which were found.
TEST_F(GameManagerTest, CompletionAdvancesOnlyInOrderAndClearsAllButExtraWords) {
    GameManager& game = NewGame();
    game.SetLastCompletedLevel(5);
    // A reference to the manager's own record. It is read again after the completion, so the
    // record must be emptied in place and not erased.
    LevelSaveData& three = game.GetLevelSaveData(3);
    three.foundLevelWords.insert(u"سیب");
    three.foundExtraWords.insert(u"آب");
    three.WordHint[u"ماه"] = 4;
    three.tileHints[u"سیب"] = 1;
    three.boardData = BoardData{1, 1, {{u'س'}}};

    EXPECT_FALSE(game.LevelCompleted(3));
    EXPECT_EQ(game.LastCompletedLevel(), 5);
    EXPECT_TRUE(three.foundLevelWords.empty());
    EXPECT_TRUE(three.WordHint.empty());
    EXPECT_TRUE(three.tileHints.empty());
    EXPECT_FALSE(three.boardData);
    EXPECT_TRUE(three.foundExtraWords.contains(u"آب"));

    EXPECT_FALSE(game.LevelCompleted(7));
    EXPECT_EQ(game.LastCompletedLevel(), 5);
    EXPECT_TRUE(game.LevelCompleted(6));
    EXPECT_EQ(game.LastCompletedLevel(), 6);
    EXPECT_EQ(game.levelSaveDatas().count(6), 0u);  // completing creates no record

    // With 6 completed, level 7 is the one to play and 8 is still locked.
    EXPECT_FALSE(game.IsLevelLocked(7));
    EXPECT_TRUE(game.IsLevelLocked(8));
    EXPECT_FALSE(game.IsLevelLocked(1));
}

TEST_F(GameManagerTest, ACompletionIsOnDiskAsSoonAsItHappens) {
    GameManager& game = NewGame();
    game.SetLastCompletedLevel(5);
    game.GetLevelSaveData(6).foundLevelWords.insert(u"سیب");
    // No SaveAll or pause follows, so what the checks below find was written by LevelCompleted
    // itself.
    ASSERT_TRUE(game.LevelCompleted(6));
    // What a process killed right now leaves behind: the file and the backup.
    EXPECT_NE(ReadFile(SavePath()).find(R"({"game_manager":{"last_level_completed":6,)"), std::string::npos);
    // The word added above is gone from the file too, so the write comes after the clearing.
    EXPECT_NE(ReadFile(SavePath()).find(R"("level_number":6,"found_words":"")"), std::string::npos);
    EXPECT_EQ(KeyValueStore::Default().Load("LastLevelFaES", 0), 6);
}

// Progress read back is the higher of the saved value and the store's backup for that language.
// With a backup of 9, setting 3 still reads 9, and setting 12 reads 12. Levels, letter counters
// and level records are kept separately for Persian and Arabic.
TEST_F(GameManagerTest, ProgressIsKeptPerLanguageAndNeverReadsBelowItsBackup) {
    KeyValueStore::Default().Save("LastLevelFaES", 9);
    GameManager& game = NewGame();
    game.SetLastCompletedLevel(3);
    EXPECT_EQ(game.LastCompletedLevel(), 9);
    game.SetLastCompletedLevel(12);
    game.SetNumExtraWordLettersFound(6);
    game.GetLevelSaveData(2).foundLevelWords.insert(u"سیب");

    LanguageManager::CurrentLanguage = GameLanguage::Arabic;
    EXPECT_EQ(game.LastCompletedLevel(), 0);
    game.SetLastCompletedLevel(2);
    game.SetNumExtraWordLettersFound(1);
    // Level 2 already has a Persian record with a word in it. Asking for the same number in Arabic
    // must give a different, empty one.
    EXPECT_TRUE(game.GetLevelSaveData(2).foundLevelWords.empty());
    game.GetLevelSaveData(2).foundLevelWords.insert(u"تفاح");

    // One save raises the backups of both languages, not just that of the language in use.
    saves->SaveAll();
    EXPECT_EQ(KeyValueStore::Default().Load("LastLevelFaES", 0), 12);
    EXPECT_EQ(KeyValueStore::Default().Load("LastLevelArES", 0), 2);

    // The accessors follow the current language, so it is switched before each group of checks.
    // The reloaded manager must give back both sets of progress.
    LanguageManager::CurrentLanguage = GameLanguage::Persian;
    GameManager& reloaded = Reload();
    EXPECT_EQ(reloaded.LastCompletedLevel(), 12);
    EXPECT_EQ(reloaded.NumExtraWordLettersFound(), 6);
    EXPECT_TRUE(reloaded.GetLevelSaveData(2).foundLevelWords.contains(u"سیب"));
    LanguageManager::CurrentLanguage = GameLanguage::Arabic;
    EXPECT_EQ(reloaded.LastCompletedLevel(), 2);
    EXPECT_EQ(reloaded.NumExtraWordLettersFound(), 1);
    EXPECT_TRUE(reloaded.GetLevelSaveData(2).foundLevelWords.contains(u"تفاح"));

    // A lower value goes into the document, but the backup is never lowered and still wins.
    LanguageManager::CurrentLanguage = GameLanguage::Persian;
    reloaded.SetLastCompletedLevel(4);
    saves->SaveAll();
    EXPECT_EQ(KeyValueStore::Default().Load("LastLevelFaES", 0), 12);
    EXPECT_EQ(reloaded.LastCompletedLevel(), 12);
}

// Built by hand from the document's rules: members in table order, entries and records,
// a board with bare letters and "-" blanks, no white space.
constexpr const char* kGolden =
    R"({"game_manager":{"last_level_completed":3,"last_level_completed_ar":0,"num_coins":-40,"gift_coins":100,)"
    R"("extra_letters":7,"extra_letters_ar":0,)"
    R"("hint_amounts":[{"key":"letter","value":2},{"key":"tile","value":0},{"key":"shuffle","value":1}],)"
    R"("level_save_data":[{"level_number":3,"found_words":"سیب,ماه","found_extra_words":"",)"
    R"("letter_hints":[{"key":"کتاب","value":17}],"tile_hints":[{"key":"سیب","value":1}],)"
    R"("board_data":{"rows":2,"cols":3,"grid":[[ك,ت,-],[ا,-,-]]}},)"
    R"({"level_number":4,"found_words":"","found_extra_words":"","letter_hints":[],"tile_hints":[]}],)"
    R"("level_save_data_ar":[]}})";

// Byte equality checks member order, number format and board notation at once. If reading lost or
// reordered something, writing would show it.
TEST_F(GameManagerTest, SaveReadBackAndWrittenAgainGivesTheSameBytes) {
    // The store holds the same coin values as the file, so the two sources agree and the expected
    // text is the same whichever is used.
    KeyValueStore::Default().Save("_numCoins", -40);
    KeyValueStore::Default().Save("GiftCoins", 100);
    Engine::Shutdown();  // the scene made in SetUp would save over the file as it goes
    WriteFile(SavePath(), kGolden);
    MakeScene();
    GameManager& game = NewGame();

    EXPECT_EQ(game.LastCompletedLevel(), 3);
    EXPECT_EQ(game.NumExtraWordLettersFound(), 7);
    EXPECT_EQ(*game.HintAmounts.find("letter"), 2);
    // Uses at(), which throws if the record was not loaded. GetLevelSaveData would create an empty
    // one and hide the loss.
    const LevelSaveData& three = game.faLevelSaveDatas.at(3);
    EXPECT_EQ(three.foundLevelWords.items(), (std::vector<std::u16string>{u"سیب", u"ماه"}));
    ASSERT_TRUE(three.boardData);
    // The bare "-" in the grid text is read as kEmpty, not as a dash tile.
    EXPECT_EQ(three.boardData->board[0], (std::vector<char16_t>{u'ك', u'ت', BoardData::kEmpty}));
    EXPECT_EQ(three.boardData->board[1], (std::vector<char16_t>{u'ا', BoardData::kEmpty, BoardData::kEmpty}));
    // A record without a board_data member must have no board at all, rather than an empty one.
    EXPECT_FALSE(game.faLevelSaveDatas.at(4).boardData);

    saves->SaveAll();
    EXPECT_EQ(ReadFile(SavePath()), kGolden);
    // The second round starts from the manager's own output, so it catches changes that would
    // build up from one save to the next.
    Reload();
    saves->SaveAll();
    EXPECT_EQ(ReadFile(SavePath()), kGolden);
}

// One bad member costs only itself: it is replaced and warned about while its neighbours are still
// read. The Arabic level number 4 survives beside the unusable Persian one.
TEST_F(GameManagerTest, MembersOfTheWrongTypeReadAsEmptyWithWarnings) {
    Engine::Shutdown();
    WriteFile(SavePath(),
              R"({"game_manager":{"last_level_completed":"abc","last_level_completed_ar":4,"extra_letters":true,)"
              R"("hint_amounts":"letter","level_save_data":{"level_number":1},)"
              R"("level_save_data_ar":[{"level_number":2,"found_words":"تفاح","board_data":{"rows":1,"cols":2,"grid":[[ت]]}}]}})");
    MakeScene();
    Log::Capture capture;
    GameManager& game = NewGame();

    EXPECT_EQ(game.LastCompletedLevel(), 0);
    EXPECT_EQ(game.NumExtraWordLettersFound(), 0);
    // An unreadable hint list gives the new player's stock rather than no hints at all.
    for (const HintInfo& info : game.hintInfos) {
        ASSERT_TRUE(game.HintAmounts.find(info.id)) << info.id;
        EXPECT_EQ(*game.HintAmounts.find(info.id), info.startAmount) << info.id;
    }
    EXPECT_TRUE(game.faLevelSaveDatas.empty());
    LanguageManager::CurrentLanguage = GameLanguage::Arabic;
    EXPECT_EQ(game.LastCompletedLevel(), 4);
    ASSERT_EQ(game.arLevelSaveDatas.count(2), 1u);
    EXPECT_TRUE(game.arLevelSaveDatas.at(2).foundLevelWords.contains(u"تفاح"));
    // The board promises 1 row of 2 cells and gives only 1 cell, so the board is dropped, yet the
    // found words of the same record are kept.
    EXPECT_FALSE(game.arLevelSaveDatas.at(2).boardData);
    for (const char* what : {"\"last_level_completed\" is not an integer", "\"extra_letters\" is not an integer",
                             "\"hint_amounts\" is not a list", "\"level_save_data\" is not a list",
                             "saved board of level 2 is unusable"})
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, what)) << what;
    // The document itself parsed and has its record, so this must not be treated as a missing
    // save.
    EXPECT_FALSE(capture.Contains(LogLevel::Error, "JSON is null"));
}

TEST_F(GameManagerTest, NextLevelWaitsForTheCatalogueThenSetsUpSavesAndAnnounces) {
    GameManager& game = NewGame();
    int announced = 0;
    auto sub = game.OnNextLevel.Subscribe([&] { ++announced; });
    game.SetLastCompletedLevel(1);
    // Makes sure that the start below really comes too early. If the catalogue were already built,
    // the waiting would not be tested.
    ASSERT_FALSE(game.IsLevelLoaded);
    game.StartNextLevel();
    EXPECT_TRUE(controller->setups.empty());

    ASSERT_TRUE(Engine::StepUntil([&] { return announced > 0; }, 10));
    EXPECT_EQ(controller->setups, std::vector<int>{2});
    ASSERT_NE(game.ActiveLevelData, nullptr);
    EXPECT_EQ(game.ActiveLevelData->LevelNumber(), 2);
    EXPECT_FALSE(game.ActiveLevelData->Words().empty());
    // The active record must be the one in the manager's map, so that what the controller writes
    // to it is saved later.
    EXPECT_EQ(game.ActiveLevelSaveData, &game.faLevelSaveDatas.at(2));
    EXPECT_EQ(controller->lastSave, game.ActiveLevelSaveData);
    // The file already names level 2 when the announcement arrives, so a listener can rely on the
    // level being saved.
    EXPECT_NE(ReadFile(SavePath()).find(R"("level_save_data":[{"level_number":2,)"), std::string::npos);
    EXPECT_EQ(announced, 1);
}

TEST_F(GameManagerTest, ALevelWithoutWordsIsToldAndThePlayerGoesOnToTheNext) {
    // Notes the level number passed as the first item of popup data. The cast throws if that item
    // is not an int, so the type is checked as well.
    struct Notice : Popup {
        int shownFor = 0;
        void OnShowing(const PopupData& inData) override {
            if (!inData.empty()) shownFor = std::any_cast<int>(inData[0]);
        }
    };
    Notice& notice = BuildPopup<Notice>(Object::Create("Canvas"), "LevelUnreadable", "");
    BuildPopupManager(Object::Create("Managers"), {{GameManager::kUnplayableLevelPopup, &notice}}, nullptr);
    GameManager& game = NewGame();
    StepUntilBuilt(game);
    // Levels are numbered from 1 and stored from 0, so index 2 is level 3.
    game.levels[2]->Words().clear();  // level 3's file was damaged
    game.SetLastCompletedLevel(2);
    game.StartNextLevel();
    ASSERT_TRUE(Engine::StepUntil([&] { return notice.IsShowing(); }, 5));
    EXPECT_EQ(notice.shownFor, 3);
    EXPECT_TRUE(controller->setups.empty());

    // Skipping counts the unreadable level as completed, so progress goes from 2 to 3 and level 4
    // is set up without another call to StartNextLevel.
    game.SkipUnplayableLevel();
    ASSERT_TRUE(Engine::StepUntil([&] { return !controller->setups.empty(); }, 5));
    EXPECT_EQ(controller->setups, std::vector<int>{4});
    EXPECT_EQ(game.LastCompletedLevel(), 3);
    game.SkipUnplayableLevel();  // nothing waits: nothing happens
    Engine::StepFrames(3);
    EXPECT_EQ(game.LastCompletedLevel(), 3);
    EXPECT_EQ(controller->setups, std::vector<int>{4});
}

// Progress is separate for each language, so both start at level 1. The two levels must have
// different words, and each start must leave a record in its own language's map.
TEST_F(GameManagerTest, EachLanguageStartsItsOwnBuiltInLevel) {
    GameManager& game = NewGame();
    StepUntilBuilt(game);
    std::vector<std::u16string> words[2];
    for (int i = 0; i < 2; ++i) {
        LanguageManager::CurrentLanguage = i == 0 ? GameLanguage::Persian : GameLanguage::Arabic;
        game.StartNextLevel();
        // The level is set up while frames run, not inside the call above, so the check has to
        // wait for a few.
        Engine::StepFrames(2);
        ASSERT_EQ(controller->setups.size(), static_cast<size_t>(i + 1));
        words[i] = game.ActiveLevelData->Words();
    }
    EXPECT_FALSE(words[0].empty());
    EXPECT_FALSE(words[1].empty());
    EXPECT_NE(words[0], words[1]);
    EXPECT_EQ(game.faLevelSaveDatas.count(1), 1u);
    EXPECT_EQ(game.arLevelSaveDatas.count(1), 1u);
}

// With three levels and three completed there is no level 4. The request must end quietly, without
// a set-up and without an active level.
TEST_F(GameManagerTest, NothingStartsAfterTheLastLevel) {
    Set("level_count=3");
    GameManager& game = NewGame();
    StepUntilBuilt(game);
    EXPECT_EQ(game.levelsList().size(), 3u);
    game.SetLastCompletedLevel(3);
    game.StartNextLevel();
    Engine::StepFrames(3);
    EXPECT_TRUE(controller->setups.empty());
    EXPECT_EQ(game.ActiveLevelData, nullptr);
}

TEST_F(GameManagerTest, ALevelBeyondTheBuiltInOnesWaitsOnTheConnectionPopup) {
    Set("level_count=30");
    // Inactive at first, so that finding it active later proves the manager opened it.
    Object& popup = Object::Create("InternetPopUp");
    popup.SetActive(false);
    GameManager& game = NewGame([&](GameManager& g) { g.InternetPopUp = &popup; });
    StepUntilBuilt(game);
    game.SetLastCompletedLevel(20);
    Log::Capture capture;
    game.StartNextLevel();
    Engine::StepFrames(2);

    EXPECT_TRUE(controller->setups.empty());
    // The request stays marked as pending while the popup is up: the level is neither set up nor
    // given up.
    EXPECT_TRUE(game.isOnNext);
    EXPECT_TRUE(popup.activeSelf());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "words of level 21"));
}

// An exception from the controller must not escape into the engine's frame loop. The log carries
// the level number and the exception's text, and the later steps, saving and announcing, don't
// happen.
TEST_F(GameManagerTest, AFailingSetUpIsLoggedAndStopsTheSequence) {
    GameManager& game = NewGame();
    StepUntilBuilt(game);
    controller->throwOnSetup = true;
    int announced = 0;
    auto sub = game.OnNextLevel.Subscribe([&] { ++announced; });
    Log::Capture capture;
    game.StartNextLevel();
    Engine::StepFrames(2);

    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[GameManager] Setting up level 1 failed: grid missing"));
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(fs::exists(SavePath()));
}

TEST_F(GameManagerTest, PauseSavesTheGameState) {
    GameManager& game = NewGame();
    game.SetLastCompletedLevel(6);
    // No explicit save is made here; the pause message alone must write the file.
    Engine::SendApplicationPause(true);
    EXPECT_NE(ReadFile(SavePath()).find(R"({"game_manager":{"last_level_completed":6,)"), std::string::npos);
}

// Only the value 1 counts. The 2 shows that other non-zero values are not taken as true.
TEST_F(GameManagerTest, AdsStayRemovedOnlyWhenTheFlagIsOne) {
    GameManager& game = NewGame();
    EXPECT_FALSE(game.IsAdRemoved());
    Preferences::Default().SetInt("remove_ads", 2);
    EXPECT_FALSE(game.IsAdRemoved());
    game.RemoveAds();
    EXPECT_TRUE(game.IsAdRemoved());
    EXPECT_EQ(Preferences::Default().GetInt("remove_ads"), 1);
}


// Each coin change is on the disk, in the store and in save.json, together with what it paid for
// or came from, as soon as the call returns: a kill after it can't keep one without the other.
TEST_F(GameManagerTest, ACoinChangeReachesTheSaveFileWithWhatItPaidFor) {
    struct Case {
        const char* name;
        std::function<void(GameManager&)> step;
        std::function<void(const JsonValue& record)> check;
    };
    Set("extra_words_amount=5");
    Set("extra_words_reward=25");
    // With an amount of 5, the six-letter word leaves 1 letter over and pays the reward.
    // Completing level 10 right after 9 pays as well. In the last row tile stock goes from 3 to 6
    // before the 120 coins are taken, and the file must show both.
    const Case cases[] = {
        {"an extra word's reward",
         [](GameManager& game) {
             game.ActiveLevelSaveData = &game.GetLevelSaveData(4);
             game.ExtraWordFound(u"کتابها");
         },
         [](const JsonValue& record) {
             EXPECT_EQ(record["extra_letters"].AsInt(), 1);
             EXPECT_EQ(record["level_save_data"][0]["found_extra_words"].AsString(), "کتابها");
         }},
        {"the pack reward with the tenth level",
         [](GameManager& game) {
             game.SetLastCompletedLevel(9);
             game.LevelCompleted(10);
         },
         [](const JsonValue& record) { EXPECT_EQ(record["last_level_completed"].AsInt(), 10); }},
        {"hints bought with coins",
         [](GameManager& game) {
             game.AddHint("tile", 3);
             game.AddCoins(-120, true);
         },
         [](const JsonValue& record) {
             for (const JsonValue& entry : record["hint_amounts"].Items())
                 if (entry["key"].AsString() == "tile") {
                     EXPECT_EQ(entry["value"].AsInt(), 6);
                 }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Shutdown();
        fs::remove(SavePath());
        MakeScene();
        // The hint table is set before activation, so both hints start with a known stock of 3.
        GameManager& game = NewGame([](GameManager& g) { g.hintInfos = {{"letter", 3, 50}, {"tile", 3, 75}}; });
        // Read anew for each row, because the store outlives the scene and carries over the
        // balance the previous row left.
        const int before = game.CoinsWithoutGift();
        c.step(game);
        EXPECT_NE(game.CoinsWithoutGift(), before);
        auto parsed = JsonReader::Parse(ReadFile(SavePath()));
        ASSERT_TRUE(parsed) << ReadFile(SavePath());
        const JsonValue& record = (*parsed.document)["game_manager"];
        // The balance is written in two places, and they must agree after the step.
        EXPECT_EQ(record["num_coins"].AsInt(), KeyValueStore::Default().Load("_numCoins", 0));
        c.check(record);
        // The pending copy exists only while a step is under way. If it were left behind, the next
        // start would apply it again.
        EXPECT_FALSE(KeyValueStore::Default().KeyExists(SaveManager::kPendingKey));
    }
}

// A step cut short after the store kept it: the next start completes it from the pending copy,
// once, and members this version does not know are carried over.
TEST_F(GameManagerTest, ACutShortStepIsCompletedAtTheNextStart) {
    Engine::Shutdown();
    // The file is one step behind: level 2 and no hints. The pending copy below holds the finished
    // step, with level 3 and 7 letter hints.
    WriteFile(SavePath(), R"({"game_manager":{"last_level_completed":2,"hint_amounts":[]},"future_part":{"x":1}})");
    KeyValueStore::Default().Save("_numCoins", 80);
    KeyValueStore::Default().Save(SaveManager::kPendingKey,
                                  std::string(R"({"game_manager":{"last_level_completed":3,"num_coins":80,)"
                                              R"("hint_amounts":[{"key":"letter","value":7}],"next_version":true},)"
                                              R"("future_part":{"x":1}})"));
    MakeScene();
    GameManager& game = NewGame();
    EXPECT_EQ(game.LastCompletedLevel(), 3);
    EXPECT_EQ(*game.HintAmounts.find("letter"), 7);
    EXPECT_EQ(game.CoinsWithoutGift(), 80);
    // The key has to go once the step is completed, or a later start would put this old state over
    // newer progress.
    EXPECT_FALSE(KeyValueStore::Default().KeyExists(SaveManager::kPendingKey));
    // The file is already brought up to date during the start, before any save is asked for.
    EXPECT_NE(ReadFile(SavePath()).find("\"last_level_completed\":3"), std::string::npos);

    // A normal save builds the record from the manager's fields, so this is where unknown members
    // could get lost, both inside the record and beside it.
    saves->SaveAll();
    const std::string text = ReadFile(SavePath());
    EXPECT_NE(text.find("\"next_version\":true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"future_part\":{\"x\":1}"), std::string::npos) << text;
    // The record's own members come first, in their order; the unknown one after them.
    EXPECT_LT(text.find("\"level_save_data_ar\""), text.find("\"next_version\""));
}

}  // namespace
}  // namespace Tessary::Glyphfall
