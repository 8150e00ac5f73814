#pragma once
// GameManager: the player's game state and the level start.
//
//   Progress       LastCompletedLevel per language, never lower than its stored backup
//                  ("LastLevelFaES" / "LastLevelArES"; raised when the state is saved)
//   Balances       coins and gift coins live in the key-value store ("_numCoins", "GiftCoins");
//                  NumCoins is their sum, spending lowers the coin balance only
//   Hints          the hint table (HintInfo), the stock per id shared by both languages, and
//                  UseHint: stock first, else coins, charged only when the hint did something
//   Extra words    a letter counter per language; each reward pays once, the rest carries over
//   Level saves    one LevelSaveData per level and language; completion clears all but the
//                  extra words so that a replay starts fresh
//   Level start    StartNextLevel / StartLevel wait for the catalogue (OnLevelsLoaded), then
//                  ChangeWords and PrePareLevel set the level up and raise OnNextLevel
//
// Every per-language accessor reads LanguageManager::IsPersian() when it is called. The state
// is the save record "game_manager" (see SaveManager); it is saved at each level start and
// when the app is paused. Settings come from Settings::Global() when the component is made.
//
// Catalogue: the count, the entries of both languages and the extra words are LevelCatalogue's
// (level_catalogue.h); the words of levels above 20 come through LevelDownloads
// (level_downloads.h), called from FetchLevelWords.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/animator.h"
#include "platform/event.h"
#include "platform/json.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/singleton.h"
#include "puzzle/level_data.h"
#include "state/extra_words.h"
#include "state/game_seams.h"
#include "state/hint_info.h"
#include "state/level_save_data.h"
#include "state/saveable.h"

namespace Tessary {
class KeyValueStore;
}

namespace Tessary::Glyphfall {

class GameManager : public SingletonComponent<GameManager>, public ISaveable {
public:
    static constexpr const char* kSaveId = "game_manager";

    using HintAmountMap = OrderedMap<std::string, int>;
    using LevelSaveDataMap = std::map<int, LevelSaveData>;
    using Catalogue = std::vector<std::unique_ptr<LevelData>>;

    GameManager();  // settings from Settings::Global()

    // Scene settings.
    int startingCoins = 0;
    int packCompleteReward = 0;
    int extraWordsAmount = 1;
    int extraWordsReward = 0;
    int watchAdReward = 0;
    int watchForeignAdReward = 0;
    int ReferralReward = 0;
    int LevelCount = 0;
    std::vector<HintInfo> hintInfos;
    bool ShowInviteFriend = false;
    bool disableLevelLocking = false;  // development builds only
    bool freeHints = false;            // development builds only
    int startOnLevel = 0;              // development builds only
    int startWithCoins = 0;            // development builds only
    Ref<Component> gameController;     // an IGameController; found in the scene when unset
    Ref<Component> loadLevelPicture;   // the game screen's ILevelPicture
    Ref<Animator> HintTextAnim;
    Ref<Animator> BusyIndicator;
    Ref<Object> InternetPopUp;

    // Catalogues of both languages; entry i is level i + 1. Entries live for the whole run.
    Catalogue levels;
    Catalogue Arabiclevels;
    Catalogue& levelsList();

    // Events.
    Slot<> OnLevelsLoaded;                              // one callback, the last one set wins
    Event<> OnNextLevel;                                // after each level set-up
    Event<const std::string& /*hintId*/> OnHintAmountUpdated;
    // A hint the player asked for that had nothing to show (nothing was charged).
    Event<const std::string& /*hintId*/> OnHintUnavailable;
    Event<> OnExtraWordFound;
    Event<> OnNetAvailable;                             // CheckInternet found the network
    Event<> OnAdsRemoved;                               // RemoveAds ran

    // Catalogue state.
    bool IsLevelLoaded = false;
    bool isOnNext = false;  // a level start waits on the no-connection popup
    ExtraWordSet ExtraWords;  // may still be loading: asking waits for it

    // Progress.
    int LastCompletedLevel() const;
    void SetLastCompletedLevel(int value);
    int FaLastCompletedLevel() const;
    int ArLastCompletedLevel() const;
    int NumExtraWordLettersFound() const;
    void SetNumExtraWordLettersFound(int value);
    int FaNumExtraWordLettersFound = 0;
    int ArNumExtraWordLettersFound = 0;

    // Balances.
    int NumCoins() const;
    int CoinsWithoutGift() const;
    int GiftCoins() const;
    void SetGiftCoins(int value);
    void SetCoins(int coins);
    void AddCoins(int amount) { AddCoins(amount, true); }
    void AddCoins(int amount, bool setCoinText);
    void AddGifts(int amount, bool setCoinText);
    void AddCoinsAnimate(int amount, Transform* fromRect, float startDelay);
    // Flies `amount` coins that are already in the balance (paid by an earlier step).
    void AnimatePaidCoins(int amount, Transform* fromRect, float startDelay);
    // Writes both balances, together with `alsoStore`'s writes and the save document, as one
    // step (SaveManager::SaveTogether) once the state is loaded.
    void StoreBalances(int coins, int gifts, const std::function<void(KeyValueStore&)>& alsoStore = {});
    // The balances came from the save file because the key-value store had lost them.
    bool BalancesRecovered() const { return balancesRecovered; }

    // Hints.
    HintAmountMap HintAmounts;
    const HintInfo* GetHintInfo(const std::string& hintId) const;
    bool CanUseHint(const HintInfo& hintInfo, bool& useCoins) const;
    void UseHint(const std::string& hintId);
    void AddHint(const std::string& hintId, int amount);
    void AddLight(int amount) { AddHint("letter", amount); }
    void AddMagnifier(int amount) { AddHint("tile", amount); }
    void AddShuffle(int amount) { AddHint("shuffle", amount); }
    bool Debug_DisableLevelLocking() const;
    bool Debug_FreeHints() const;

    // Levels.
    LevelData* ActiveLevelData = nullptr;
    LevelSaveData* ActiveLevelSaveData = nullptr;
    LevelSaveDataMap faLevelSaveDatas;
    LevelSaveDataMap arLevelSaveDatas;
    LevelSaveDataMap& levelSaveDatas();

    void StartLevel(int packIndex, int levelIndex);
    void StartLevel(LevelData& levelData);
    void StartNextLevel();
    void PrePareLevel(LevelData& levelData);
    bool GetPackAndLevel(int levelNumber, LevelData*& levelData);
    LevelSaveData& GetLevelSaveData(int levelNumber);
    // A first completion of a pack's last level (a multiple of 10) also pays PackCompleteReward,
    // in the same durable step; the level-complete panel only flies those coins.
    bool LevelCompleted(int levelNumber);
    static constexpr int kPackSize = 10;
    bool IsLevelLocked(int levelNumber) const;
    void ExtraWordFound(const std::u16string& word);  // saved at once, with its reward if it pays
    void KeepLevelProgress();  // a level word was found: the level's record is saved
    void ShowExtraWords();
    int ExtraWordsAmount() const { return extraWordsAmount; }
    int PackCompleteReward() const { return packCompleteReward; }

    // A level whose words are missing (a damaged level file) can't be played: PrePareLevel opens
    // "level_unreadable" with its number instead, and the popup's button calls
    // SkipUnplayableLevel, which counts it as passed when it was the next one and starts the next.
    static constexpr const char* kUnplayableLevelPopup = "level_unreadable";
    int unplayableLevel = 0;
    void SkipUnplayableLevel();

    // Catalogue: builds it again (a retry after a failed start).
    void CreateLevelDatas();
    // Opens InternetPopUp after a failed download: through the popup manager when it is one of
    // its popups (so the back key and the close button reach it), else by activating it. Once
    // open it stays as it is.
    void ShowInternetPopUp();

    // Connectivity, for screen elements: probes (CheckNetUtil); raises OnNetAvailable when the
    // network answers, else opens "internet_checker".
    void CheckInternet();

    // Ads.
    bool IsAdRemoved() const;
    void RemoveAds();

    // The save record.
    std::string SaveId() const override { return kSaveId; }
    JsonValue Save() const override;
    bool LoadSave();

    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;

private:
    void LangInit();
    void Initialize();
    Routine LoadLevelDatas();
    Routine ChangeWords(LevelData* levelData);
    void FetchLevelWords(LevelData& levelData);
    IGameController* Controller() const;
    void SetCoinsText() const;
    bool CompleteLevel(int levelNumber, bool payPackReward);
    void RecoverBalances(const JsonValue& record);
    bool stepsReady = false;  // state loaded: balance changes are saved together with it
    bool balancesRecovered = false;

    int _faLastCompletedLevel = 0;
    int _arLastCompletedLevel = 0;
};

}  // namespace Tessary::Glyphfall
