/*
 * Keeps the player's progress, coins, hints and extra words, and carries them from start-up
 * through play to the save. Awake loads the record through SaveManager, recovers the balances if
 * needed and starts reading the catalogue; a level asked for before that is done waits in
 * OnLevelsLoaded. Progress accessors choose the Persian or Arabic fields by the language at the
 * moment of the call. Coin changes during play go through StoreBalances, which saves them together
 * with the rest, so callers change their own state first and the coins last. Scene objects are
 * looked up when used and may be missing.
 */
#include "state/game_manager.h"

#include <climits>
#include <exception>
#include <functional>
#include <utility>

#include "lang/language_manager.h"
#include "online/check_net_util.h"
#include "platform/application.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "state/level_catalogue.h"
#include "state/level_downloads.h"
#include "state/save_manager.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"
#include "ui/sound_manager.h"

namespace Tessary::Glyphfall {
namespace {

// These are the names of stored player data: changing one would leave the balance, progress or ad
// removal kept under the old name unread.
constexpr const char* kCoinsKey = "_numCoins";
constexpr const char* kGiftCoinsKey = "GiftCoins";
constexpr const char* kFaBackupKey = "LastLevelFaES";
constexpr const char* kArBackupKey = "LastLevelArES";
constexpr const char* kRemoveAdsKey = "remove_ads";

// Stock and coin price a hint falls back on when the settings leave them out.
struct HintDefault {
    const char* id;
    int startAmount;
    int cost;
};
constexpr HintDefault kHintDefaults[] = {{"letter", 3, 50}, {"tile", 3, 75}, {"shuffle", 2, 25}};

// Balances are stored as int; a sum past the range stays at its end instead of wrapping.
int SaturatingAdd(int a, int b) {
    const long long sum = static_cast<long long>(a) + b;
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return static_cast<int>(sum);
}

// Searches the scene at each call and keeps nothing, so no pointer outlives a scene change.
// Callers have to check for null.
template <class T>
T* FindSeam() {
    return Scene::Current().FindObjectOfType<T>(true);
}

// The ids come from the \"hints\" table when it is an object with members, otherwise from
// kHintDefaults; the two lists are not merged. A known id starts from its defaults, any other from
// zero, and each number can be overridden alone. A table holding only \"letter\" with a cost of 40
// gives that one hint, with 3 to start and a price of 40.
std::vector<HintInfo> HintTableFromSettings(const Settings& settings) {
    std::vector<std::string> ids;
    if (const JsonValue& table = settings.GetValue("hints"); table.IsObject())
        for (const auto& [id, value] : table.Members()) ids.push_back(id);
    if (ids.empty())
        for (const HintDefault& d : kHintDefaults) ids.emplace_back(d.id);
    std::vector<HintInfo> out;
    for (const std::string& id : ids) {
        HintInfo info{id, 0, 0};
        for (const HintDefault& d : kHintDefaults)
            if (id == d.id) info = {id, d.startAmount, d.cost};
        info.startAmount = settings.GetInt("hints." + id + ".start_amount", info.startAmount);
        info.cost = settings.GetInt("hints." + id + ".cost", info.cost);
        out.push_back(std::move(info));
    }
    return out;
}

JsonValue LevelRecords(const GameManager::LevelSaveDataMap& map) {
    JsonValue list = JsonValue::Array();
    for (const auto& [number, data] : map) list.Push(data.ToRecord(number));
    return list;
}

// A null list leaves the map as it is without a warning. Records that FromRecord cannot read are
// skipped, and of two records with the same number the later one stays.
void ReadLevelRecords(const JsonValue& list, GameManager::LevelSaveDataMap& into, std::string_view what) {
    if (list.IsNull()) return;
    if (!list.IsArray()) {
        Log::Warning("[GameManager] \"{}\" is not a list; read as empty", what);
        return;
    }
    for (const JsonValue& record : list.Items())
        if (auto read = LevelSaveData::FromRecord(record)) into.insert_or_assign(read->first, std::move(read->second));
}

}  // namespace

GameManager::GameManager() {
    const Settings& s = Settings::Global();
    startingCoins = s.GetInt("start_coins", 200);
    packCompleteReward = s.GetInt("pack_complete_reward", 50);
    extraWordsAmount = s.GetInt("extra_words_amount", 20);
    // ExtraWordFound takes a remainder by this number and ShowExtraWords divides by it, so zero
    // must not get through.
    if (extraWordsAmount <= 0) {
        Log::Warning("[GameManager] extra_words_amount must be above 0, not {}; using 20", extraWordsAmount);
        extraWordsAmount = 20;
    }
    extraWordsReward = s.GetInt("extra_words_reward", 25);
    watchAdReward = s.GetInt("watch_ad_reward", 30);
    watchForeignAdReward = s.GetInt("watch_foreign_ad_reward", 20);
    ReferralReward = s.GetInt("referral_reward", 100);
    ShowInviteFriend = s.GetBool("show_invite_friend", true);
    LevelCount = s.GetInt("level_count", 500);
    hintInfos = HintTableFromSettings(s);
    startOnLevel = s.GetInt("dev.start_on_level", 0);
    startWithCoins = s.GetInt("dev.start_with_coins", 0);
    freeHints = s.GetBool("dev.free_hints", false);
    disableLevelLocking = s.GetBool("dev.disable_level_locking", false);
}

// ---- Start-up and saving ----

void GameManager::Awake() {
    // Registered before LangInit, which asks the SaveManager for this object's record.
    if (SaveManager* saves = SaveManager::InstanceOrNull()) saves->Register(*this);
    LangInit();
}

void GameManager::LangInit() {
    Initialize();
    if (IGameController* controller = Controller()) controller->Initialize();
    // Comes last because Initialize may have set or recovered the balance shown here.
    SetCoinsText();
}

void GameManager::Initialize() {
    levelSaveDatas() = {};
    HintAmounts.clear();
    if (!LoadSave()) {
        // The balance lives in the key-value store, apart from the save file: a save that is
        // missing or damaged must not take a surviving balance away.
        if (!KeyValueStore::Default().KeyExists(kCoinsKey)) KeyValueStore::Default().Save(kCoinsKey, startingCoins);
        // This resets only the field. LastCompletedLevel() still returns the key-value store's
        // backup when that is higher, so a lost save does not take away the level reached.
        SetLastCompletedLevel(0);
        for (const HintInfo& info : hintInfos) HintAmounts[info.id] = info.startAmount;
    }
    stepsReady = true;
    StartRoutine(LoadLevelDatas());
}

void GameManager::Start() { LevelCatalogue::StartCacheUpkeep(); }

void GameManager::OnApplicationPause(bool paused) {
    // A mobile system may end a paused app without another call, so going into the pause is the
    // moment to save.
    if (!paused) return;
    if (SaveManager* saves = SaveManager::InstanceOrNull()) saves->SaveAll();
}

JsonValue GameManager::Save() const {
    JsonValue fa = LevelRecords(faLevelSaveDatas);
    JsonValue ar = LevelRecords(arLevelSaveDatas);
    const int faLast = FaLastCompletedLevel();
    const int arLast = ArLastCompletedLevel();

    JsonValue json = JsonValue::Object();
    json.Set("last_level_completed", JsonValue::Number(faLast));
    json.Set("last_level_completed_ar", JsonValue::Number(arLast));

    KeyValueStore& store = KeyValueStore::Default();
    // The backup only ever rises here. faLast is already the larger of field and backup: with a
    // backup of 12, a field of 14 raises it to 14 and a field of 0 leaves it at 12.
    if (faLast > store.Load(kFaBackupKey, 0)) store.Save(kFaBackupKey, faLast);
    if (arLast > store.Load(kArBackupKey, 0)) store.Save(kArBackupKey, arLast);

    // Copies of what the key-value store holds; RecoverBalances reads them back if the store loses
    // its own.
    json.Set("num_coins", JsonValue::Number(CoinsWithoutGift()));
    json.Set("gift_coins", JsonValue::Number(GiftCoins()));
    json.Set("extra_letters", JsonValue::Number(FaNumExtraWordLettersFound));
    json.Set("extra_letters_ar", JsonValue::Number(ArNumExtraWordLettersFound));
    json.Set("hint_amounts", SaveJson::WriteEntries(HintAmounts));
    json.Set("level_save_data", std::move(fa));
    json.Set("level_save_data_ar", std::move(ar));
    return json;
}

// Reads both languages' fields, whichever is current. Without a SaveManager or a record it returns
// false before touching a field, and Initialize then gives a new player's values.
bool GameManager::LoadSave() {
    SaveManager* saves = SaveManager::InstanceOrNull();
    const JsonValue* json = saves ? saves->LoadSave(*this) : nullptr;
    if (!json) {
        Log::Error(std::string("JSON is null!!! ") + kSaveId);
        return false;
    }
    _faLastCompletedLevel = SaveJson::ReadInt((*json)["last_level_completed"], "\"last_level_completed\"");
    _arLastCompletedLevel = SaveJson::ReadInt((*json)["last_level_completed_ar"], "\"last_level_completed_ar\"");
    FaNumExtraWordLettersFound = SaveJson::ReadInt((*json)["extra_letters"], "\"extra_letters\"");
    ArNumExtraWordLettersFound = SaveJson::ReadInt((*json)["extra_letters_ar"], "\"extra_letters_ar\"");
    HintAmounts = SaveJson::ReadEntries((*json)["hint_amounts"], "\"hint_amounts\"");
    // A save without a hint (an older or edited file) must still let the player have it.
    for (const HintInfo& info : hintInfos)
        if (!HintAmounts.find(info.id)) {
            Log::Warning("[GameManager] The save has no \"{}\" hint amount; giving the new player's {}", info.id,
                         info.startAmount);
            HintAmounts[info.id] = info.startAmount;
        }
    ReadLevelRecords((*json)["level_save_data"], faLevelSaveDatas, "level_save_data");
    ReadLevelRecords((*json)["level_save_data_ar"], arLevelSaveDatas, "level_save_data_ar");
    RecoverBalances(*json);
    return true;
}

void GameManager::RecoverBalances(const JsonValue& record) {
    // The balances are the key-value store's, and every coin change writes them to the document
    // as well. A store that lost them (a missing or damaged file) or can't keep them (it refuses
    // writes) loses to the document's copy, and the player is told.
    KeyValueStore& store = KeyValueStore::Default();
    const bool lost = !store.KeyExists(kCoinsKey);
    if (!lost && !store.InMemory()) return;
    const JsonValue& coins = record["num_coins"];
    const JsonValue& gifts = record["gift_coins"];
    // Without a coin number there is nothing to recover from; a missing gift number merely counts
    // as 0.
    if (!coins.IsNumber()) return;
    const int savedCoins = SaveJson::ReadInt(coins, "\"num_coins\"");
    const int savedGifts = gifts.IsNumber() ? SaveJson::ReadInt(gifts, "\"gift_coins\"") : 0;
    // The store is intact but held in memory only. When it agrees with the record nothing was
    // lost, so nothing is written and the player is not told.
    if (!lost && savedCoins == CoinsWithoutGift() && savedGifts == GiftCoins()) return;
    Log::Error("[GameManager] The key-value store {} the balances; took {} coins and {} gift coins from the save file",
               lost ? "has lost" : "can't keep", savedCoins, savedGifts);
    store.Save(kCoinsKey, savedCoins);
    store.Save(kGiftCoinsKey, savedGifts);
    // The store's flags went with it: a player with a save is past the first launch, and the
    // welcome's restore offer must not replace the balance just recovered.
    if (lost) store.Save("IsFirstLaunch", false);
    balancesRecovered = true;
}

// ---- Progress ----

int GameManager::FaLastCompletedLevel() const {
    // The larger value wins, so a save that lags behind cannot lock levels again: a field of 0 and
    // a backup of 30 give 30.
    return std::max(_faLastCompletedLevel, KeyValueStore::Default().Load(kFaBackupKey, 0));
}

int GameManager::ArLastCompletedLevel() const {
    return std::max(_arLastCompletedLevel, KeyValueStore::Default().Load(kArBackupKey, 0));
}

int GameManager::LastCompletedLevel() const {
    return LanguageManager::IsPersian() ? FaLastCompletedLevel() : ArLastCompletedLevel();
}

// Writes the field alone; the backup follows at the next Save(). A value below the backup does not
// show in LastCompletedLevel().
void GameManager::SetLastCompletedLevel(int value) {
    (LanguageManager::IsPersian() ? _faLastCompletedLevel : _arLastCompletedLevel) = value;
}

int GameManager::NumExtraWordLettersFound() const {
    return LanguageManager::IsPersian() ? FaNumExtraWordLettersFound : ArNumExtraWordLettersFound;
}

void GameManager::SetNumExtraWordLettersFound(int value) {
    (LanguageManager::IsPersian() ? FaNumExtraWordLettersFound : ArNumExtraWordLettersFound) = value;
}

// The reference is to the map of the language set now. Kept across a change of language, it would
// still lead to the former one.
GameManager::LevelSaveDataMap& GameManager::levelSaveDatas() {
    return LanguageManager::IsPersian() ? faLevelSaveDatas : arLevelSaveDatas;
}

GameManager::Catalogue& GameManager::levelsList() { return LanguageManager::IsPersian() ? levels : Arabiclevels; }

// ---- Balances ----

int GameManager::CoinsWithoutGift() const { return KeyValueStore::Default().Load(kCoinsKey, 0); }
int GameManager::GiftCoins() const { return KeyValueStore::Default().Load(kGiftCoinsKey, 0); }
int GameManager::NumCoins() const { return SaturatingAdd(CoinsWithoutGift(), GiftCoins()); }
void GameManager::SetGiftCoins(int value) { StoreBalances(CoinsWithoutGift(), value); }
void GameManager::SetCoins(int coins) { StoreBalances(coins, GiftCoins()); }

// Writes both balances and, through SaveTogether, the save record with them. When neither balance
// changes, the coin key exists and there is no alsoStore, it returns without saving anything, so a
// caller with other changes to keep must save them itself. alsoStore lets a caller put entries of
// its own into the same write.
void GameManager::StoreBalances(int coins, int gifts, const std::function<void(KeyValueStore&)>& alsoStore) {
    KeyValueStore& store = KeyValueStore::Default();
    if (!alsoStore && coins == CoinsWithoutGift() && gifts == GiftCoins() && store.KeyExists(kCoinsKey)) return;
    auto write = [&](KeyValueStore& kv) {
        // Load gives 0 for a missing key, so the KeyExists test is what gets a first balance of 0
        // written. Gifts need no such test: a missing entry already reads as 0.
        if (coins != kv.Load(kCoinsKey, 0) || !kv.KeyExists(kCoinsKey)) kv.Save(kCoinsKey, coins);
        if (gifts != kv.Load(kGiftCoinsKey, 0)) kv.Save(kGiftCoinsKey, gifts);
        if (alsoStore) alsoStore(kv);
    };
    // Until Initialize has finished, the balances go straight to the store, because the fields
    // that Save() collects may not be loaded yet.
    SaveManager* saves = stepsReady ? SaveManager::InstanceOrNull() : nullptr;
    if (!saves) {
        write(store);
        return;
    }
    // The new balance and what it paid for (already changed in memory) are one step.
    saves->SaveTogether(write);
}

void GameManager::AddCoins(int amount, bool setCoinText) {
    // Payments come out of the plain coins alone, so that part can be negative while the total is
    // right: 10 coins and 60 gift coins less a price of 50 leave -40 and 60, a total of 20.
    SetCoins(SaturatingAdd(CoinsWithoutGift(), amount));
    if (setCoinText) SetCoinsText();
}

void GameManager::AddGifts(int amount, bool setCoinText) {
    SetGiftCoins(SaturatingAdd(GiftCoins(), amount));
    if (setCoinText) SetCoinsText();
}

void GameManager::AddCoinsAnimate(int amount, Transform* fromRect, float startDelay) {
    // The animation gets its numbers before AddCoins runs, while NumCoins() is still the old
    // total: 200 coins and 50 more run from 200 to 250.
    if (ICoinDisplay* coins = FindSeam<ICoinDisplay>())
        coins->AnimateCoins(NumCoins(), SaturatingAdd(NumCoins(), amount), fromRect, 100, startDelay);
    AddCoins(amount, false);
}

void GameManager::AnimatePaidCoins(int amount, Transform* fromRect, float startDelay) {
    // For coins that are already credited: NumCoins() is the end value and the start is worked
    // back from it, 250 - 50 = 200. No balance changes.
    if (ICoinDisplay* coins = FindSeam<ICoinDisplay>())
        coins->AnimateCoins(SaturatingAdd(NumCoins(), -amount), NumCoins(), fromRect, 100, startDelay);
}

void GameManager::SetCoinsText() const {
    if (ICoinDisplay* coins = FindSeam<ICoinDisplay>()) coins->SetCoinsText(NumCoins());
}

// ---- Hints ----

bool GameManager::Debug_DisableLevelLocking() const { return Application::isDevelopmentBuild() && disableLevelLocking; }
// Both debug switches also need a development build, so a setting left on has no effect in a
// release.
bool GameManager::Debug_FreeHints() const { return Application::isDevelopmentBuild() && freeHints; }

// Points into hintInfos, so the result holds only while that list is unchanged. An unknown id
// gives null.
const HintInfo* GameManager::GetHintInfo(const std::string& hintId) const {
    for (const HintInfo& info : hintInfos)
        if (info.id == hintId) return &info;
    return nullptr;
}

// Stock is used before coins, and useCoins is set only when coins have to pay. With none owned and
// a price of 50, 60 coins give true with useCoins set, and 40 coins give false.
bool GameManager::CanUseHint(const HintInfo& hintInfo, bool& useCoins) const {
    useCoins = false;
    // Only a positive stock is owned; a negative count must not hand out hints for nothing.
    const int* owned = HintAmounts.find(hintInfo.id);
    if (Debug_FreeHints() || (owned && *owned > 0)) return true;
    if (NumCoins() < hintInfo.cost) return false;
    useCoins = true;
    return true;
}

// The hint runs first and is charged only if the controller reports that it was carried out. A
// refusal or a missing controller raises OnHintUnavailable and leaves stock and coins alone. Ids
// other than the three handled here are refused even when the settings define them.
void GameManager::UseHint(const std::string& hintId) {
    const HintInfo* info = GetHintInfo(hintId);
    if (!info) {
        Log::Error("[GameManager] There is no hint with the given hint id: " + hintId);
        return;
    }
    bool useCoins = false;
    if (!CanUseHint(*info, useCoins)) {
        if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show("not_enough_coins");
        return;
    }
    IGameController* controller = Controller();
    bool done = false;
    if (info->id == "shuffle") {
        done = controller && controller->ShuffleBoard();
    } else if (info->id == "letter") {
        done = controller && controller->ShowLetterHint();
    } else if (info->id == "tile") {
        done = controller && controller->ShowTileHint();
    } else {
        Log::Error("[GameManager] UseHint: Unknown hint id: " + info->id);
        return;
    }
    if (!done) {
        OnHintUnavailable.Invoke(info->id);
        return;
    }

    if (useCoins) {
        AddCoins(-info->cost, true);
    } else if (int* owned = HintAmounts.find(info->id); owned && *owned > 0) {
        // A free development hint with no stock costs nothing rather than going below zero.
        --*owned;
    }
    OnHintAmountUpdated.Invoke(info->id);
    if (SoundManager* sound = SoundManager::InstanceOrNull()) sound->Play("hint_used");
}

// Tops up only an id that HintAmounts already has; Initialize and LoadSave enter the ids of
// hintInfos there. This changes memory only and does not save.
void GameManager::AddHint(const std::string& hintId, int amount) {
    int* owned = HintAmounts.find(hintId);
    if (!owned) {
        Log::Error("[GameManager] AddHint: Unknown hint id: " + hintId);
        return;
    }
    *owned = SaturatingAdd(*owned, amount);
    OnHintAmountUpdated.Invoke(hintId);
}

// Once gameController is set it decides alone: a component that is not an IGameController gives
// null, without a search of the scene.
IGameController* GameManager::Controller() const {
    if (Component* c = gameController.get()) return dynamic_cast<IGameController*>(c);
    return FindSeam<IGameController>();
}

// ---- Extra words and completion ----

void GameManager::ExtraWordFound(const std::u16string& word) {
    if (ActiveLevelSaveData) ActiveLevelSaveData->foundExtraWords.insert(word);
    SetNumExtraWordLettersFound(SaturatingAdd(NumExtraWordLettersFound(), static_cast<int>(word.size())));
    OnExtraWordFound.Invoke();
    // With the default of 20, a counter at 17 and a word of 5 letters make 22: the reward is paid
    // and 2 letters carry over to the next round.
    if (NumExtraWordLettersFound() >= extraWordsAmount) {
        SetNumExtraWordLettersFound(NumExtraWordLettersFound() % extraWordsAmount);
        if (ICoinDisplay* coins = FindSeam<ICoinDisplay>())
            coins->AnimateExtraWordsCoins(NumCoins(), SaturatingAdd(NumCoins(), extraWordsReward));
        // A reward of 0 changes no balance, and StoreBalances then saves nothing, so the word is
        // kept by the call below instead.
        if (extraWordsReward != 0) {
            AddCoins(extraWordsReward, false);  // saves the word and the counter with the coins
            return;
        }
    }
    KeepLevelProgress();
}

void GameManager::KeepLevelProgress() {
    if (SaveManager* saves = SaveManager::InstanceOrNull()) saves->SaveAll();
}

void GameManager::ShowExtraWords() {
    PopupManager* popups = PopupManager::InstanceOrNull();
    if (!popups) return;
    const WordSet words = ActiveLevelSaveData ? ActiveLevelSaveData->foundExtraWords : WordSet{};
    // Passes the reward, the filled share of the ring and the words: 5 letters of 20 give 0.25,
    // where integer division would give 0.
    popups->Show("extra_words", {extraWordsReward,
                                 static_cast<float>(NumExtraWordLettersFound()) / static_cast<float>(extraWordsAmount),
                                 words});
}

bool GameManager::LevelCompleted(int levelNumber) { return CompleteLevel(levelNumber, true); }

// Returns whether the level was completed for the first time. Only the one right after the last
// completed level moves progress: with 7 done, 8 does, while 5 is a replay and 9 changes nothing.
// In each case the level's found words, hints and board are dropped, so that its next start begins
// afresh.
bool GameManager::CompleteLevel(int levelNumber, bool payPackReward) {
    bool first = false;
    if (levelNumber == LastCompletedLevel() + 1) {
        SetLastCompletedLevel(LastCompletedLevel() + 1);
        first = true;
    }
    auto& map = levelSaveDatas();
    if (auto it = map.find(levelNumber); it != map.end()) {
        // Extra words stay: finding them again in a replay earns nothing.
        it->second.foundLevelWords.clear();
        it->second.WordHint.clear();
        it->second.tileHints.clear();
        it->second.boardData.reset();
    }
    // The completion is shown at once; it must not wait for the next level start to be kept.
    // A pack's reward is paid in the same step as the level, never one without the other.
    if (first && payPackReward && levelNumber % kPackSize == 0 && packCompleteReward != 0) {
        // AddCoins saves the level along with the reward, hence the early return. A reward of 0 is
        // kept out of this branch because an unchanged balance saves nothing.
        AddCoins(packCompleteReward, false);
        return first;
    }
    if (SaveManager* saves = SaveManager::InstanceOrNull()) saves->SaveAll();
    return first;
}

bool GameManager::IsLevelLocked(int levelNumber) const {
    if (Debug_DisableLevelLocking()) return false;
    // The level after the last completed one is open: with 7 done, 8 can be played and 9 is
    // locked.
    return levelNumber > LastCompletedLevel() + 1;
}

// ---- Level start ----

void GameManager::StartLevel(int /*packIndex*/, int levelIndex) {
    Catalogue& list = levelsList();
    if (levelIndex < 0 || static_cast<size_t>(levelIndex) >= list.size()) {
        Log::Error("[GameManager] StartLevel: there is no level at index {}", levelIndex);
        return;
    }
    StartLevel(*list[static_cast<size_t>(levelIndex)]);
}

// Starts the level if the catalogue is loaded; otherwise leaves a closure in OnLevelsLoaded that
// calls this again. The closure is assigned, so the latest early request replaces the one before.
void GameManager::StartLevel(LevelData& levelData) {
    Animator* busy = BusyIndicator.get();
    // isOnNext outlasts a start only while the busy indicator is up.
    if (isOnNext && !(busy && busy->GetObject().activeSelf())) isOnNext = false;
    if (IsLevelLoaded) {
        StartRoutine(ChangeWords(&levelData));
        return;
    }
    // Catalogue entries live for the whole run, so the level is still there when it is built.
    LevelData* level = &levelData;
    OnLevelsLoaded = [this, level] { StartLevel(*level); };
}

void GameManager::StartNextLevel() {
    // Before the catalogue exists the next level is not known yet; ask again once it is.
    if (!IsLevelLoaded) {
        OnLevelsLoaded = [this] { StartNextLevel(); };
        return;
    }
    LevelData* level = nullptr;
    // After the last level GetPackAndLevel fails, and nothing is started.
    if (GetPackAndLevel(LastCompletedLevel() + 1, level)) StartLevel(*level);
}

// Numbers start at 1 and the catalogue at 0, so level 1 is entry 0. Both upper bounds are needed,
// since LevelCount is a setting and the catalogue may hold fewer entries. Whenever the result is
// false, levelData is null.
bool GameManager::GetPackAndLevel(int levelNumber, LevelData*& levelData) {
    levelData = nullptr;
    Catalogue& list = levelsList();
    if (levelNumber > LevelCount || levelNumber < 1 || static_cast<size_t>(levelNumber) > list.size()) return false;
    levelData = list[static_cast<size_t>(levelNumber - 1)].get();
    return true;
}

// Indexing adds an empty record for a level that has none yet.
LevelSaveData& GameManager::GetLevelSaveData(int levelNumber) { return levelSaveDatas()[levelNumber]; }

// Makes a level the active one and sets up the game for it. The active pointers change only after
// the word check, so an unplayable level leaves the former one active. An exception is logged and
// goes no further, but the steps after the one that threw are skipped.
void GameManager::PrePareLevel(LevelData& levelData) {
    try {
        if (levelData.Words().empty()) {
            Log::Error("[GameManager] Level {} has no words and cannot be played", levelData.LevelNumber());
            // Remembered for SkipUnplayableLevel, which passes this level later.
            unplayableLevel = levelData.LevelNumber();
            if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show(kUnplayableLevelPopup, {unplayableLevel});
            return;
        }
        ActiveLevelData = &levelData;
        ActiveLevelSaveData = &GetLevelSaveData(levelData.LevelNumber());
        if (IGameController* controller = Controller()) controller->SetupGame(*ActiveLevelData, *ActiveLevelSaveData);
        if (ScreenManager* screens = ScreenManager::InstanceOrNull()) screens->Show("game");
        if (Animator* hintText = HintTextAnim.get()) hintText->SetTrigger("View");
        // Saved after SetupGame, so whatever the set-up changed in the level's record is kept.
        if (SaveManager* saves = SaveManager::InstanceOrNull()) saves->SaveAll();
        if (auto* picture = dynamic_cast<ILevelPicture*>(loadLevelPicture.get())) picture->loadPicture(levelData, true);
        OnNextLevel.Invoke();
    } catch (const std::exception& e) {
        Log::Error("[GameManager] Setting up level {} failed: {}", levelData.LevelNumber(), e.what());
    }
}

void GameManager::SkipUnplayableLevel() {
    // Read and cleared in one go, so a second call does nothing until another level proves
    // unplayable.
    const int level = std::exchange(unplayableLevel, 0);
    if (level <= 0) return;
    CompleteLevel(level, false);  // passes it only when it was the next one; no pack reward
    if (SaveManager* saves = SaveManager::InstanceOrNull()) saves->SaveAll();
    StartNextLevel();
}

Routine GameManager::ChangeWords(LevelData* levelData) {
    co_await NextFrame();
    // Only levels above the built-in ones are fetched when they have no words. A built-in level
    // without words goes on to PrePareLevel, which reports it as unplayable.
    if (levelData->LevelNumber() > LevelData::kBuiltInLevels && levelData->Words().empty()) {
        FetchLevelWords(*levelData);
        co_return;
    }
    PrePareLevel(*levelData);
}

void GameManager::FetchLevelWords(LevelData& levelData) { LevelDownloads::Of(*this).ChangeWords(levelData); }

// ---- Catalogue ----

void GameManager::CreateLevelDatas() { StartRoutine(LoadLevelDatas()); }

Routine GameManager::LoadLevelDatas() { return LevelCatalogue::ReadAndCreateData(*this); }

void GameManager::ShowInternetPopUp() {
    Object* object = InternetPopUp.get();
    if (!object) return;
    Popup* popup = object->GetComponent<Popup>();
    if (!popup) {
        // An object without a Popup component can only be switched on; the rest of the method
        // needs the component.
        object->SetActive(true);
        return;
    }
    // A failed download ends the wait: the spinner of a retried start must not cover the popup.
    if (Animator* busy = BusyIndicator.get(); busy && busy->GetObject().activeSelf()) {
        busy->SetTrigger("Hide");
        busy->GetObject().SetActive(false);
    }
    // The words and the picture may both fail: one popup on the stack, not two.
    if (popup->IsShowing()) return;
    // A popup registered with the manager is opened by its id, so that the manager shows it; one
    // that is not registered is shown directly.
    if (PopupManager* popups = PopupManager::InstanceOrNull())
        for (const auto& info : popups->popupInfos)
            if (info.popup.get() == popup) {
                popups->Show(info.popupId);
                return;
            }
    popup->Show();
}

// ---- Connectivity ----

void GameManager::CheckInternet() {
    // The routine runs on this component, so the captured pointer is used only while the component
    // can still run it.
    CheckNetUtil::CheckNet(*this, [this] { OnNetAvailable.Invoke(); }, [] { CheckNetUtil::ShowNoConnectionPopup(); });
}

// ---- Ads ----

bool GameManager::IsAdRemoved() const { return Preferences::Default().GetInt(kRemoveAdsKey, 0) == 1; }
void GameManager::RemoveAds() {
    // Stored before the event is raised, so a listener that asks IsAdRemoved() already gets true.
    Preferences::Default().SetInt(kRemoveAdsKey, 1);
    OnAdsRemoved.Invoke();
}

}  // namespace Tessary::Glyphfall
