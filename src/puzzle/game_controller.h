#pragma once
// GameController: runs one level at a time. It gets a board (the saved one, or a new one from
// the board generator), hands it to the grid, judges every word drawn on the grid, puts found
// words as labels on the level picture, keeps the list of words still selectable on the board,
// serves the three hints, reshuffles for free when nothing is selectable, detects the end of
// the level and leads into the next one.
//
//   Initialize         once, from the game manager
//   SetupGame          shows a level: resumes its saved board or asks for a new one
//   ShowLetterHint / ShowTileHint / ShuffleBoard   the hints; false: nothing done, nothing charged
//   NextLevel          the next-level button
//
// The level-complete screen and the extra-words button are reached through the two small
// interfaces below, so they can live anywhere in the scene.

#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/object.h"
#include "platform/prefab.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/slider.h"
#include "platform/text.h"
#include "puzzle/board_data.h"
#include "puzzle/grid_handler.h"
#include "puzzle/level_data.h"
#include "puzzle/selectable_word.h"
#include "puzzle/selected_word_handler.h"
#include "state/game_seams.h"
#include "state/level_save_data.h"
#include "ui/object_pool.h"

namespace Tessary::Glyphfall {

// What the controller asks of the level-complete screen.
class ILevelCompleteHandler {
public:
    virtual ~ILevelCompleteHandler() = default;
    virtual void Hide() = 0;
    virtual void ShowLevelComplete(int completedLevelNumber, bool nextLevelCompleted) = 0;
};

// What the controller asks of the extra-words button.
class IExtraWordsButton {
public:
    virtual ~IExtraWordsButton() = default;
    virtual void Pulse() = 0;
};

class GameController : public Component, public IGameController {
public:
    using Position = GridHandler::Position;

    static GameController* Instance() { return instance_.get(); }

    // Scene references and settings.
    Ref<Object> boardContainer;
    Ref<SelectedWordHandler> selectedWordHandler;
    Ref<GridHandler> gridHandler;
    Ref<Component> levelCompleteHandler;  // an ILevelCompleteHandler
    Ref<Text> levelNumberText;
    Ref<Text> levelHintText;
    Ref<Object> extraWordsMarker;
    Ref<Component> extraWordsButton;      // an IExtraWordsButton
    Ref<Object> InstaPopUp;
    Ref<Object> LevelPicture;             // holds the progress slider and its "found/total" text
    Ref<Object> labelLayer;               // where labels go (the picture as shown); LevelPicture when unset
    // Shown (its Animator's "Show", or activated) the first time in a level that a word of the
    // level is dragged from its last letter; it goes away after kReversedNoteSeconds.
    Ref<Object> reversedWordNote;
    Prefab AnswerWord;                    // a label with a text child
    Prefab AnswerParticle;
    Prefab HintParticle;
    float letterAnimDuration = 0.8f;
    float delayBetweenLetters = 0.08f;
    float fadeDuration = 0.3f;

    // Run-time state.
    LevelData* activeLevelData = nullptr;          // owned by the catalogue
    LevelSaveData* activeLevelSaveData = nullptr;  // owned by the game manager
    bool activeLevelComplete = false;
    std::vector<SelectableWord> selectableWords;
    std::vector<Ref<Object>> AnswerWordsAdded, AnswerParticleAdded;
    std::vector<Ref<Object>> AnswersWithHint, AnswersParticleWithHint;
    Ref<Object> animationContainer;
    std::unique_ptr<ObjectPool> tileLetterTextPool;

    void Initialize() override;
    void SetupGame(LevelData& levelData, LevelSaveData& levelSaveData) override;

    bool ShowLetterHint() override;
    bool ShowTileHint() override;
    bool ShuffleBoard() override;
    void NextLevel();

    // The word's first letter followed by one "_" per further letter.
    static std::u16string GetHintWord(const std::u16string& word);
    // What the letter-hint label shows: the hint word with its blanks set apart ("ک _ _").
    static std::u16string HintLabelText(const std::u16string& word);

    void OnGridHandlerSelectedWordChanged(const std::u16string& word);
    void OnGridHandlerWordSelected(const std::u16string& word, const std::vector<Position>& positions);
    void OnBoardCreated(std::optional<BoardData> boardData);
    void OnNewBoardCreated(std::optional<BoardData> boardData);

    void UpdateSelectableWords();
    void SetAnswerToLevelPicture(const std::u16string& word);
    void ShowHintOnLevelPicture(const std::u16string& word);
    void AnimateLettersToExtraWords(const std::u16string& word, const std::vector<Position>& positions);

    // The first levels (the tutorial's) lay every word in reading order.
    static constexpr int kReadingOrderLevels = 3;
    static constexpr float kReversedNoteSeconds = 4;
    static bool LaysWordsInReadingOrder(int levelNumber) { return levelNumber >= 1 && levelNumber <= kReadingOrderLevels; }
    // The note on dragging from a word's first letter has been shown in this level.
    bool ReversedNoteShown() const { return reversedNoteShown; }

    // The level words not found yet, in word order.
    std::vector<std::u16string> RemainingWords() const;
    // True while a board for the level is being generated.
    bool IsWaitingForBoard() const { return waitingForBoard; }
    // Each word standing in a column of its own, read from the bottom: a board that always
    // exists, for when generation gives none.
    static BoardData FallbackBoard(const std::vector<std::u16string>& words);

    void Start() override;
    void OnDestroy() override;

private:
    using LetterMap = std::vector<std::pair<char16_t, std::vector<std::u16string>>>;

    void CreateFirstBoard();
    void RequestShuffle();
    void CheckForWords(int row, int col, bool useFirst, bool useLast, bool isVertical);
    void RemoveFromMaps(char16_t key, const std::u16string& word);
    void SetProgress(int found);
    bool LocationOf(const std::u16string& word, Vec2& at);
    Object* PictureParent() const;
    void PlaySound(const char* id) const;
    void CompleteLevel();
    void AfterBoardChange();
    Routine FadeToNextLevel();
    void ShowReversedNote();
    void HideReversedNote();
    Routine HideReversedNoteLater();

    std::vector<std::u16string>* FindList(LetterMap& map, char16_t key);

    static inline Ref<GameController> instance_;
    Subscription wordChangedSubscription, wordSelectedSubscription, selectionCancelledSubscription;
    LetterMap firstLetterMap, lastLetterMap;
    const BoardData* scanBoard = nullptr;
    int boardRequest = 0;                    // results of older requests are dropped
    bool waitingForBoard = false;
    std::vector<std::u16string> shuffleWords;  // the words the pending shuffle was asked for
    std::vector<int> hintLabelIds;             // identity of each label in AnswersWithHint
    int nextLabelId = 1;
    bool reversedNoteShown = false;
    RoutineHandle reversedNoteRoutine;
};

}  // namespace Tessary::Glyphfall
