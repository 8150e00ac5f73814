/*
 * Runs one level of the puzzle: it gets a letter board, judges the selections the grid reports,
 * keeps picture labels and progress in step with the save, and gives hints and new boards.
 * SetupGame keeps the addresses of the caller's level and save data, and the other methods work on
 * those. After the board or the found words change, UpdateSelectableWords works out again which
 * words can be traced, unless the level has just ended. Boards arrive later from a worker, so each
 * request carries the value of boardRequest and a result with an outdated number is dropped.
 */
#include "puzzle/game_controller.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "lang/language_manager.h"
#include "platform/animator.h"
#include "platform/float_chars.h"
#include "platform/graphic.h"
#include "platform/layout.h"
#include "platform/log.h"
#include "platform/utf.h"
#include "puzzle/answer_label.h"
#include "puzzle/board_creator.h"
#include "puzzle/hint_text.h"
#include "puzzle/puzzle_prefabs.h"
#include "state/game_manager.h"
#include "ui/comfort_settings.h"
#include "ui/sound_manager.h"
#include "ui/ui_animation.h"

namespace Tessary::Glyphfall {

namespace {

// Null when no GameManager exists, so callers test the result; the controller then plays on
// without extra words or saved progress.
GameManager* Manager() { return GameManager::Exists() ? GameManager::Instance() : nullptr; }

void SetLabelText(Object& label, const std::u16string& value) {
    Text* text = label.GetComponentInChildren<Text>(true);
    if (!text) {
        Log::Warning("[GameController] The label {} has no text", label.name());
        return;
    }
    // Only the shown text goes through DisplayLetters; the word itself stays as it is, because the
    // save and the lookups compare it letter by letter.
    const std::string shown = ToUtf8(LanguageManager::DisplayLetters(value));
    if (auto* hint = dynamic_cast<HintText*>(text))
        hint->SetText(shown);
    else
        text->text = shown;
}

// A label at its word's picture location, kept inside the picture when it knows the picture.
void PlaceLabel(Object& label, Vec2 at) {
    label.transform().localScale = {1, 1};
    if (auto* fit = label.GetComponent<AnswerLabel>())
        fit->Place(at);
    else
        label.transform().anchoredPosition = at;
}

// Refs whose object is already gone are skipped. The list keeps its entries, so its size and
// indexes do not change here.
void DestroyAll(std::vector<Ref<Object>>& objects) {
    for (auto& o : objects)
        if (Object* obj = o.get()) obj->Destroy();
}

}  // namespace

void GameController::Start() { instance_ = this; }

void GameController::OnDestroy() {
    // Only the registered controller clears the pointer; destroying an older one after a newer one
    // took its place leaves the newer one registered.
    if (instance_.get() == this) instance_.reset();
}

void GameController::PlaySound(const char* id) const {
    if (SoundManager::Exists()) SoundManager::Instance()->Play(id);
}

// ---- Set-up ---------------------------------------------------------------------------------

void GameController::Initialize() {
    // Makes the instance available even when Initialize runs before Start.
    if (!instance_) instance_ = this;
    selectableWords.clear();
    if (auto* bar = selectedWordHandler.get()) bar->Initialize();
    if (auto* grid = gridHandler.get()) {
        grid->Initialize();
        // The handlers capture a Ref rather than a bare this and test it on each call, so a grid
        // event that arrives after the controller is gone does nothing.
        Ref<GameController> self(this);
        wordChangedSubscription = grid->OnSelectedWordChanged.Subscribe([self](const std::u16string& w) {
            if (self) self->OnGridHandlerSelectedWordChanged(w);
        });
        wordSelectedSubscription =
            grid->OnWordSelected.Subscribe([self](const std::u16string& w, const std::vector<Position>& p) {
                if (self) self->OnGridHandlerWordSelected(w, p);
            });
        selectionCancelledSubscription = grid->OnSelectionCancelled.Subscribe([self] {
            if (self && self->selectedWordHandler) self->selectedWordHandler->FadeOut();
        });
    } else {
        Log::Error("[GameController] Initialize: no grid handler is set");
    }
    if (Object* board = boardContainer.get()) {
        Object& layer = board->CreateChild("animation_container");
        // The board container may carry a VerticalLayoutGroup (SetupGame looks for one); ignoring
        // layout keeps this layer from being arranged as one of its items.
        layer.AddComponent<LayoutElement>().ignoreLayout = true;
        animationContainer = &layer;
    }
}

// A save without a board takes the short path: a board is requested and OnBoardCreated finishes
// the set-up later. A save with a board is restored at once, with labels, progress and hints
// rebuilt from it. Both arguments are kept by address, so they must stay alive while the level is
// played.
void GameController::SetupGame(LevelData& levelData, LevelSaveData& levelSaveData) {
    activeLevelData = &levelData;
    activeLevelSaveData = &levelSaveData;
    activeLevelComplete = false;
    // Raising the number makes boards still on their way for the level before fail the check in
    // their callbacks. Those callbacks then no longer reset waitingForBoard, so it is reset here.
    ++boardRequest;
    waitingForBoard = false;
    shuffleWords.clear();
    reversedNoteShown = false;
    HideReversedNote();

    const int wordCount = static_cast<int>(levelData.Words().size());
    if (wordCount == 0) Log::Warning("[GameController] SetupGame: level {} has no words", levelData.LevelNumber());
    if (Text* t = levelNumberText.get()) t->text = LanguageManager::LevelCaption(levelData.LevelNumber());
    if (Text* t = levelHintText.get()) t->text.clear();
    if (Object* picture = LevelPicture.get())
        if (auto* slider = picture->GetComponentInChildren<Slider>(true)) {
            // The range is set before SetProgress, so the value is applied within this level's
            // range and not that of the level before.
            slider->minValue = 0;
            slider->maxValue = static_cast<float>(wordCount);
        }
    SetProgress(0);

    if (GridHandler* grid = gridHandler.get()) {
        grid->SetEnabled(true);
        grid->Clear();
    }
    if (auto* done = dynamic_cast<ILevelCompleteHandler*>(levelCompleteHandler.get())) done->Hide();
    if (Object* board = boardContainer.get())
        if (auto* layout = board->GetComponent<VerticalLayoutGroup>()) layout->LayoutNow();

    if (!levelSaveData.boardData) {
        DestroyAll(AnswerWordsAdded);
        DestroyAll(AnswerParticleAdded);
        DestroyAll(AnswersWithHint);
        DestroyAll(AnswersParticleWithHint);
        CreateFirstBoard();
        return;
    }

    // Labels of the level shown before are replaced by this level's.
    DestroyAll(AnswerWordsAdded);
    DestroyAll(AnswerParticleAdded);
    DestroyAll(AnswersWithHint);
    DestroyAll(AnswersParticleWithHint);
    AnswerWordsAdded.clear();
    AnswerParticleAdded.clear();
    AnswersWithHint.clear();
    AnswersParticleWithHint.clear();
    // Its entries match AnswersWithHint index for index, so both are emptied together.
    hintLabelIds.clear();

    UpdateSelectableWords();
    if (GridHandler* grid = gridHandler.get()) grid->Setup(levelSaveData);
    // An empty string would count in foundLevelWords.size(), which SetAnswerToLevelPicture shows
    // as the progress.
    levelSaveData.foundLevelWords.erase_if([](const std::u16string& w) { return w.empty(); });
    int found = 0;
    for (const auto& w : levelSaveData.foundLevelWords.items())
        if (levelData.IsWordInLevel(w)) {
            SetAnswerToLevelPicture(w);
            ++found;
        }
    // Needed after the loop, because SetAnswerToLevelPicture shows the size of the whole found
    // set. With three saved words of which two belong to the level, the bar is set to 3 in the
    // loop and corrected to 2 here.
    SetProgress(found);
    // ShowHintOnLevelPicture returns early for a word already in WordHint, so the words are copied
    // out and the map is cleared before each one gets a new label and id. Hints of found words are
    // gone by now: SetAnswerToLevelPicture erased them in the loop above.
    std::vector<std::u16string> hinted;
    for (const auto& [w, id] : levelSaveData.WordHint.entries()) hinted.push_back(w);
    levelSaveData.WordHint.clear();
    for (const auto& w : hinted) ShowHintOnLevelPicture(w);

    // An old or edited save: its board may no longer hold the words that are left.
    if (RemainingWords().empty() && wordCount > 0) {
        Log::Warning("[GameController] SetupGame: every word of level {} is already found", levelData.LevelNumber());
        CompleteLevel();
    } else if (selectableWords.empty() && wordCount > 0) {
        Log::Warning("[GameController] SetupGame: no remaining word lies on the saved board; making a new one");
        ShuffleBoard();
    }
}

void GameController::CreateFirstBoard() {
    if (!activeLevelData) return;
    const std::vector<std::u16string> words = activeLevelData->Words();
    int maxLen = activeLevelData->MaxWordLength();
    // When the level reports a maximum of zero the longest word is measured here. The result is
    // the preferred column count, so that a row is long enough for the longest word.
    if (maxLen == 0)
        for (const auto& w : words) maxLen = std::max(maxLen, static_cast<int>(w.size()));
    // Two rows more than the larger of word count and longest word: six words with a longest of 8
    // letters give max(6, 8) + 2 = 10 rows and 8 columns.
    const int rows = std::max(static_cast<int>(words.size()), maxLen) + 2;
    // Copied by value into the callback, which compares it with boardRequest; once another set-up
    // or shuffle has raised the number, this board is ignored.
    const int request = boardRequest;
    waitingForBoard = true;
    Ref<GameController> self(this);
    BoardCreator::CreateBoardAsync(
        words, rows, maxLen, 0,
        [self, request](std::optional<BoardData> board) {
            if (!self || self->boardRequest != request) return;
            self->OnBoardCreated(std::move(board));
        },
        LifeToken(), LaysWordsInReadingOrder(activeLevelData->LevelNumber()));
}

void GameController::OnBoardCreated(std::optional<BoardData> boardData) {
    waitingForBoard = false;
    if (!activeLevelSaveData || !activeLevelData) return;
    // The fallback board always exists, so the level becomes playable even when the search gave
    // nothing.
    if (!boardData) {
        Log::Error("[GameController] OnBoardCreated: no board could be made for level {}; laying the words out in columns",
                   activeLevelData->LevelNumber());
        boardData = BoardCreator::CreateFallbackBoard(activeLevelData->Words(),
                                                      LaysWordsInReadingOrder(activeLevelData->LevelNumber()));
    }
    // The save must hold the board first: UpdateSelectableWords scans it there, and the grid is
    // set up from the same save.
    activeLevelSaveData->boardData = std::move(boardData);
    UpdateSelectableWords();
    if (GridHandler* grid = gridHandler.get()) grid->Setup(*activeLevelSaveData);
}

BoardData GameController::FallbackBoard(const std::vector<std::u16string>& words) {
    return BoardCreator::CreateFallbackBoard(words);
}

// ---- Judging a selection --------------------------------------------------------------------

void GameController::OnGridHandlerSelectedWordChanged(const std::u16string& word) {
    if (auto* bar = selectedWordHandler.get()) bar->SetSelectedLetters(word);
}

// Tests in a fixed order: level word, extra word, invalid. A word that is in both lists therefore
// counts as a level word. A word found before is only signalled and changes nothing in the save.
void GameController::OnGridHandlerWordSelected(const std::u16string& word, const std::vector<Position>& positions) {
    if (!activeLevelData || !activeLevelSaveData) return;
    GridHandler* grid = gridHandler.get();
    SelectedWordHandler* bar = selectedWordHandler.get();
    auto& save = *activeLevelSaveData;
    // Read before the insert below, which would otherwise make a new word look as if it had been
    // found already.
    const bool alreadyFound = save.foundLevelWords.contains(word) || save.foundExtraWords.contains(word);

    if (activeLevelData->IsWordInLevel(word)) {
        if (bar) bar->FadeOut();
        if (alreadyFound) {
            if (grid) grid->NotifyWordAlreadyFound(positions);
            PlaySound("word_already_found");
            return;
        }
        // Inserted before the calls that follow: SetAnswerToLevelPicture shows the size of this
        // set as progress, and RemainingWords filters by it.
        save.foundLevelWords.insert(word);
        SetAnswerToLevelPicture(word);
        if (grid) grid->NotifyWordFound(positions);
        PlaySound("word_correct");
        // The finished level must leave here, since AfterBoardChange would see that nothing is
        // selectable and take the board for a stuck one.
        if (RemainingWords().empty()) {
            CompleteLevel();
            return;
        }
        AfterBoardChange();
        // Kept as the level goes: a kill mid-level must not take the words found so far.
        if (GameManager* manager = Manager()) manager->KeepLevelProgress();
        return;
    }

    GameManager* manager = Manager();
    // Without a manager no word counts as extra, and the selection falls through to the invalid
    // case.
    if (manager && manager->ExtraWords.contains(word)) {
        if (bar) bar->FadeOut();
        if (alreadyFound) {
            if (grid) grid->NotifyWordAlreadyFound(positions);
            if (auto* button = dynamic_cast<IExtraWordsButton*>(extraWordsButton.get())) button->Pulse();
            PlaySound("word_already_found");
            return;
        }
        manager->ExtraWordFound(word);
        AnimateLettersToExtraWords(word, positions);
        PlaySound("word_extra");
        return;
    }

    if (bar) bar->ShakeAndFadeOut();
    if (grid) grid->NotifyWordNotValid(positions);
    PlaySound("word_invalid");
    // Letters of a level word taken from its last one: the player is told once how words read.
    const std::u16string backwards(word.rbegin(), word.rend());
    // With CAT in the level, selecting TAC is invalid but shows the note. SetupGame resets the
    // flag, so the note appears at most once per set-up.
    if (!reversedNoteShown && backwards != word && activeLevelData->IsWordInLevel(backwards)) ShowReversedNote();
}

void GameController::ShowReversedNote() {
    reversedNoteShown = true;
    Object* note = reversedWordNote.get();
    if (!note) return;
    note->SetActive(true);
    if (auto* animator = note->GetComponent<Animator>()) animator->SetTrigger("Show");
    // A timer still running from an earlier note would hide this one too soon.
    reversedNoteRoutine.Stop();
    reversedNoteRoutine = StartRoutine(HideReversedNoteLater());
}

// Stops the timer along with hiding the note, so that nothing from the level before acts on the
// next one.
void GameController::HideReversedNote() {
    reversedNoteRoutine.Stop();
    if (Object* note = reversedWordNote.get()) note->SetActive(false);
}

Routine GameController::HideReversedNoteLater() {
    co_await WaitSeconds(kReversedNoteSeconds);
    // Looked up again after the wait, because the note may have been destroyed in the meantime.
    if (Object* note = reversedWordNote.get()) note->SetActive(false);
}

// Meant for a level that still has words to find: an empty selectable list is read as a board on
// which the player cannot go on.
void GameController::AfterBoardChange() {
    UpdateSelectableWords();
    if (!selectableWords.empty()) {
        if (GridHandler* grid = gridHandler.get()) grid->UpdateTileHints(true);
    } else {
        ShuffleBoard();  // free: the player is stuck through no choice of their own
    }
}

void GameController::CompleteLevel() {
    // Set first: from here on the hint methods and ShuffleBoard refuse, and OnNewBoardCreated
    // drops a board that arrives late.
    activeLevelComplete = true;
    const int number = activeLevelData ? activeLevelData->LevelNumber() : 0;
    bool first = false;
    // Without a manager the completion is shown as not being the first.
    if (GameManager* manager = Manager()) first = manager->LevelCompleted(number);
    if (auto* done = dynamic_cast<ILevelCompleteHandler*>(levelCompleteHandler.get())) done->ShowLevelComplete(number, first);
    if (GridHandler* grid = gridHandler.get()) grid->SetEnabled(false);
}

// Keeps the order of the level's list, which lets OnNewBoardCreated compare two results directly
// to see whether a word was found in between. Empty when no level or save is set.
std::vector<std::u16string> GameController::RemainingWords() const {
    std::vector<std::u16string> out;
    if (!activeLevelData || !activeLevelSaveData) return out;
    for (const auto& w : activeLevelData->Words())
        if (!activeLevelSaveData->foundLevelWords.contains(w)) out.push_back(w);
    return out;
}

// ---- Labels on the picture ------------------------------------------------------------------

std::u16string GameController::GetHintWord(const std::u16string& word) {
    // ABCD becomes A___. Words of zero or one letter come back unchanged, which also keeps size()
    // - 1 from wrapping around on an empty word.
    if (word.size() <= 1) return word;
    return word.substr(0, 1) + std::u16string(word.size() - 1, u'_');
}

std::u16string GameController::HintLabelText(const std::u16string& word) {
    // The blanks of "ک___" run together into one line when drawn; apart, a player can count them.
    const std::u16string hint = GetHintWord(word);
    std::u16string shown;
    for (char16_t c : hint) {
        // A space goes in front of each blank, so A___ becomes A _ _ _.
        if (c == u'_' && !shown.empty()) shown += u' ';
        shown += c;
    }
    return shown;
}

// Updates the slider and its caption, which reads like 3/8. The caller decides what counts as
// found, and without a picture nothing happens.
void GameController::SetProgress(int found) {
    const int total = activeLevelData ? static_cast<int>(activeLevelData->Words().size()) : 0;
    Object* picture = LevelPicture.get();
    if (!picture) return;
    if (auto* slider = picture->GetComponentInChildren<Slider>(true)) {
        slider->SetValue(static_cast<float>(found));
        if (Text* t = slider->GetObject().GetComponentInChildren<Text>(true))
            t->text = std::to_string(found) + "/" + std::to_string(total);
    }
}

// Labels go on the separate layer when there is one, otherwise directly on the picture. The result
// can be null, and both label methods check for that.
Object* GameController::PictureParent() const {
    if (Object* layer = labelLayer.get()) return layer;
    return LevelPicture.get();
}

// Turns the word's location text into a position for its label. Returns false only when there is
// no level or no entry for the word; an unreadable entry still returns true, with a substitute
// position.
bool GameController::LocationOf(const std::u16string& word, Vec2& at) {
    if (!activeLevelData) return false;
    const auto& words = activeLevelData->Words();
    const auto& locations = activeLevelData->Locations();
    const auto it = std::find(words.begin(), words.end(), word);
    const size_t index = static_cast<size_t>(it - words.begin());
    // Locations are matched to words by index. Both tests are needed: an unknown word gives an
    // index equal to words.size(), which could still be inside a longer location list.
    if (it == words.end() || index >= locations.size()) {
        Log::Warning("[GameController] No picture location for the word {}", ToUtf8(word));
        return false;
    }
    const std::string& text = locations[index];
    const auto dash = text.find('-');
    const auto second = dash == std::string::npos ? std::string::npos : text.find('-', dash + 1);
    float a = 0, b = 0;
    const std::string first = text.substr(0, dash);
    // Takes the part between the first and second dash; anything from a second dash on is ignored.
    const std::string rest = dash == std::string::npos ? std::string() : text.substr(dash + 1, second == std::string::npos ? std::string::npos : second - dash - 1);
    const auto ra = FloatFromChars(first.data(), first.data() + first.size(), a);
    const auto rb = FloatFromChars(rest.data(), rest.data() + rest.size(), b);
    if (ra.ec != std::errc() || rb.ec != std::errc()) {
        Log::Warning("[GameController] Bad picture location \"{}\" for the word {}; showing it at the top centre", text,
                     ToUtf8(word));
        // These values come out as position {0, 0} in the formula below.
        a = 0;
        b = 512;
    }
    // The first number becomes the negated y and the second, less 512, the x: "120-300" gives
    // {-212, -120}.
    at = {b - 512, -a};
    return true;
}

void GameController::SetAnswerToLevelPicture(const std::u16string& word) {
    if (activeLevelSaveData) SetProgress(static_cast<int>(activeLevelSaveData->foundLevelWords.size()));
    Vec2 at;
    const bool located = LocationOf(word, at);

    if (activeLevelSaveData)
        if (const int* id = activeLevelSaveData->WordHint.find(word)) {
            // WordHint gives the id for the word, and the index at which hintLabelIds holds that
            // id is the index of its label in AnswersWithHint. The label is destroyed but its
            // entries stay, so the indexes of the other labels do not shift.
            for (size_t i = 0; i < hintLabelIds.size(); ++i)
                if (hintLabelIds[i] == *id && i < AnswersWithHint.size()) {
                    if (Object* label = AnswersWithHint[i].get()) label->Destroy();
                }
            // Erased after the loop, because id points at the value stored in this entry.
            activeLevelSaveData->WordHint.erase(word);
        }

    Object* picture = PictureParent();
    // Progress and hint records above are updated even when no label can be made.
    if (!picture || !AnswerWord) return;
    // The label may show a spaced form of the word, while the save and the location lookup keep
    // using the plain one.
    std::u16string shown = word;
    if (activeLevelData)
        if (auto it = activeLevelData->WordsHaveSpace.find(word); it != activeLevelData->WordsHaveSpace.end())
            shown = it->second;

    Object& label = AnswerWord(*picture);
    SetLabelText(label, shown);
    PlaceLabel(label, located ? at : Vec2{0, 0});
    AnswerWordsAdded.emplace_back(&label);
    if (AnswerParticle) {
        Object& particle = AnswerParticle(*picture);
        // Taken from the label and not from the location, because PlaceLabel may have moved the
        // label to keep it inside the picture.
        particle.transform().anchoredPosition = label.transform().anchoredPosition;
        AnswerParticleAdded.emplace_back(&particle);
    } else {
        // An empty entry keeps this list in step with AnswerWordsAdded, index for index.
        AnswerParticleAdded.emplace_back();
    }
}

// Shows the first letter and blanks at the word's place on the picture. A word that already has a
// hint is left alone, so it never gets a second label here.
void GameController::ShowHintOnLevelPicture(const std::u16string& word) {
    if (!activeLevelSaveData) return;
    if (activeLevelSaveData->WordHint.contains(word)) return;
    Vec2 at;
    const bool located = LocationOf(word, at);
    Object* picture = PictureParent();
    const int id = nextLabelId++;
    // Recorded before the check for a picture, so the word counts as hinted even when no label can
    // be made.
    activeLevelSaveData->WordHint[word] = id;
    if (!picture || !AnswerWord) return;
    Object& label = AnswerWord(*picture);
    SetLabelText(label, HintLabelText(word));
    PlaceLabel(label, located ? at : Vec2{0, 0});
    AnswersWithHint.emplace_back(&label);
    // Added together with the label, so that SetAnswerToLevelPicture can find the label by the
    // index of its id.
    hintLabelIds.push_back(id);
    if (HintParticle) {
        Object& particle = HintParticle(*picture);
        particle.transform().anchoredPosition = label.transform().anchoredPosition;
        AnswersParticleWithHint.emplace_back(&particle);
    } else {
        AnswersParticleWithHint.emplace_back();
    }
}

// ---- Selectable words -----------------------------------------------------------------------

std::vector<std::u16string>* GameController::FindList(LetterMap& map, char16_t key) {
    for (auto& [k, list] : map)
        if (k == key) return &list;
    // Null means that no word still being looked for is filed under this letter. A pointer
    // returned above leads into the map itself and is good only until the map changes.
    return nullptr;
}

void GameController::RemoveFromMaps(char16_t key, const std::u16string& word) {
    for (LetterMap* map : {&firstLetterMap, &lastLetterMap}) {
        auto it = std::find_if(map->begin(), map->end(), [&](const auto& e) { return e.first == key; });
        if (it == map->end()) continue;
        auto w = std::find(it->second.begin(), it->second.end(), word);
        if (w != it->second.end()) it->second.erase(w);
        // An emptied entry is removed as a whole, so that FindList returns null for its letter and
        // the scan can skip those cells.
        if (it->second.empty()) map->erase(it);
    }
}

// Files each remaining word under its first and its last letter, then tries each filled cell as
// the start of a run along the row and one along the column. Runs go towards higher indexes only;
// a word laid the other way is met at its last letter and recognised as reversed.
void GameController::UpdateSelectableWords() {
    selectableWords.clear();
    firstLetterMap.clear();
    lastLetterMap.clear();
    auto add = [](LetterMap& map, char16_t key, const std::u16string& w) {
        for (auto& [k, list] : map)
            if (k == key) {
                list.push_back(w);
                return;
            }
        map.push_back({key, {w}});
    };
    for (const auto& w : RemainingWords()) {
        if (w.empty()) continue;
        add(firstLetterMap, w.front(), w);
        add(lastLetterMap, w.back(), w);
    }
    // Null when the save has no board yet; the list of selectable words then stays empty.
    scanBoard = activeLevelSaveData && activeLevelSaveData->boardData ? &*activeLevelSaveData->boardData : nullptr;
    if (scanBoard) {
        const int rows = static_cast<int>(scanBoard->board.size());
        for (int r = 0; r < rows; ++r) {
            const int cols = static_cast<int>(scanBoard->board[static_cast<size_t>(r)].size());
            for (int c = 0; c < cols; ++c) {
                const char16_t ch = scanBoard->board[static_cast<size_t>(r)][static_cast<size_t>(c)];
                if (ch == BoardData::kEmpty) continue;
                bool first = FindList(firstLetterMap, ch) != nullptr;
                bool last = FindList(lastLetterMap, ch) != nullptr;
                if (!first && !last) continue;
                CheckForWords(r, c, first, last, false);
                // Looked up again, because the pass along the row may have matched the last word
                // filed under this letter.
                first = FindList(firstLetterMap, ch) != nullptr;
                last = FindList(lastLetterMap, ch) != nullptr;
                if (first || last) CheckForWords(r, c, first, last, true);
            }
        }
    }
    // The pointer leads into the save, whose board can be replaced later, so it is not kept beyond
    // the scan.
    scanBoard = nullptr;
    if (GridHandler* grid = gridHandler.get()) grid->SetSelectableWords(selectableWords);
}

// Follows one run from the given cell and records at most one word, the shortest that fits: with
// CAR and CARD both starting here, CAR is taken. At equal length a forward match comes before a
// reversed one. scanBoard must be set and the cell must lie on it.
void GameController::CheckForWords(int row, int col, bool useFirst, bool useLast, bool isVertical) {
    const auto& board = scanBoard->board;
    const char16_t c = board[static_cast<size_t>(row)][static_cast<size_t>(col)];
    // Copies, because the walk strikes out candidates that the maps must still offer to other
    // cells.
    std::vector<std::u16string> forward, reversed;
    if (useFirst)
        if (auto* l = FindList(firstLetterMap, c)) forward = *l;
    if (useLast)
        if (auto* l = FindList(lastLetterMap, c)) reversed = *l;

    // Walks the candidates at step k: a word whose letter there differs drops out; the first one
    // that ends exactly there is the match.
    auto check = [](std::vector<std::u16string>& list, int k, char16_t b, bool fromEnd) -> std::optional<std::u16string> {
        for (auto it = list.begin(); it != list.end();) {
            const int len = static_cast<int>(it->size());
            // Read from the end, the letter at step k is len - 1 - k. For CAT on cells T, A, C:
            // step 1 compares index 1 (A), step 2 compares index 0 (C), and len - 1 equals 2, so
            // the word matches.
            const int index = fromEnd ? len - 1 - k : k;
            if (index < 0 || index >= len || (*it)[static_cast<size_t>(index)] != b) {
                it = list.erase(it);
                continue;
            }
            if (len - 1 == k) return *it;
            ++it;
        }
        return std::nullopt;
    };

    // Starts at 1 because the letter of the start cell was already compared through the key of the
    // maps.
    for (int k = 1;; ++k) {
        const int r = isVertical ? row + k : row;
        const int cc = isVertical ? col : col + k;
        if (r >= static_cast<int>(board.size())) break;
        const auto& line = board[static_cast<size_t>(r)];
        if (cc >= static_cast<int>(line.size())) break;
        const char16_t b = line[static_cast<size_t>(cc)];
        bool isReversed = false;
        auto match = check(forward, k, b, false);
        if (!match) {
            match = check(reversed, k, b, true);
            isReversed = match.has_value();
        }
        if (match) {
            // Row and column are where the run begins; for a reversed match that cell holds the
            // word's last letter.
            selectableWords.push_back({*match, row, col, isVertical, isReversed});
            RemoveFromMaps(c, *match);
            break;
        }
        // An empty cell strikes out candidates like a wrong letter, so the walk does not jump over
        // gaps.
        if (forward.empty() && reversed.empty()) break;
    }
}

// ---- Hints ----------------------------------------------------------------------------------

bool GameController::ShowLetterHint() {
    if (activeLevelComplete || !activeLevelData || !activeLevelSaveData) return false;
    // A copy: every read of Words() replaces the list.
    const std::vector<std::u16string> words = activeLevelData->Words();
    if (activeLevelSaveData->WordHint.size() >= words.size()) return false;
    // Goes from the end of the list to its start and hints the first word that is neither hinted
    // nor found. False tells the caller that no hint was given.
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
        if (activeLevelSaveData->WordHint.contains(*it) || activeLevelSaveData->foundLevelWords.contains(*it)) continue;
        ShowHintOnLevelPicture(*it);
        return true;
    }
    return false;
}

// Reveals one more letter of the selectable word that has had the fewest revealed so far. Words
// that already have a label hint on the picture are left out.
bool GameController::ShowTileHint() {
    if (activeLevelComplete || !activeLevelSaveData) return false;
    const SelectableWord* best = nullptr;
    int bestIndex = 0;
    for (const SelectableWord& w : selectableWords) {
        if (activeLevelSaveData->WordHint.contains(w.word)) continue;
        const int* last = activeLevelSaveData->tileHints.find(w.word);
        // tileHints holds the index of the last letter revealed. A word without an entry starts at
        // 0; after index 1 comes 2, and a three-letter word is used up when the next would be 3.
        const int next = last ? *last + 1 : 0;
        if (next >= static_cast<int>(w.word.size())) continue;
        // Strictly less, so among equals the word that comes first in selectableWords is kept.
        if (!best || next < bestIndex) {
            best = &w;
            bestIndex = next;
        }
    }
    if (!best) return false;
    activeLevelSaveData->tileHints[best->word] = bestIndex;
    if (GridHandler* grid = gridHandler.get()) grid->ShowHint(*best, bestIndex, true);
    return true;
}

bool GameController::ShuffleBoard() {
    if (activeLevelComplete || !activeLevelData || !activeLevelSaveData) return false;
    // A filled shuffleWords marks the pending request as a shuffle. Such a request may be
    // repeated, and the newer one then replaces the older.
    if (waitingForBoard && shuffleWords.empty()) return false;  // the first board is still being made
    RequestShuffle();
    return true;
}

void GameController::RequestShuffle() {
    // Kept until the board arrives, so that OnNewBoardCreated can tell whether a word was found in
    // the meantime.
    shuffleWords = RemainingWords();
    int rows = 0, cols = 0;
    if (activeLevelSaveData->boardData) {
        rows = activeLevelSaveData->boardData->rows;
        cols = activeLevelSaveData->boardData->cols;
    }
    // The present board's size is reused when it has one. Otherwise the size follows the words:
    // four words with a longest of 6 letters give 6 columns and max(4, 6) + 2 = 8 rows.
    if (rows <= 0 || cols <= 0) {
        for (const auto& w : shuffleWords) cols = std::max(cols, static_cast<int>(w.size()));
        rows = std::max(static_cast<int>(shuffleWords.size()), cols) + 2;
    }
    // Raised for each shuffle, so that only the latest request passes the check in the callback.
    const int request = ++boardRequest;
    waitingForBoard = true;
    Ref<GameController> self(this);
    BoardCreator::CreateBoardAsync(
        shuffleWords, rows, cols, 0,
        [self, request](std::optional<BoardData> board) {
            if (!self || self->boardRequest != request) return;
            self->OnNewBoardCreated(std::move(board));
        },
        LifeToken(), activeLevelData && LaysWordsInReadingOrder(activeLevelData->LevelNumber()));
}

void GameController::OnNewBoardCreated(std::optional<BoardData> boardData) {
    waitingForBoard = false;
    if (!activeLevelSaveData || !activeLevelData || activeLevelComplete) return;
    // A word found while the board was being made would come back; ask again for what is left.
    if (RemainingWords() != shuffleWords) {
        RequestShuffle();
        return;
    }
    // Cleared only once the board is accepted; until then the filled list tells ShuffleBoard that
    // a shuffle is pending.
    shuffleWords.clear();
    if (!boardData) {
        Log::Error("[GameController] OnNewBoardCreated: no new board could be made; laying the words out in columns");
        boardData = FallbackBoard(RemainingWords());
    }
    activeLevelSaveData->boardData = std::move(boardData);
    // Runs after the save has the new board and before the grid is told, so the grid already has
    // the matching word list when it is notified.
    UpdateSelectableWords();
    if (GridHandler* grid = gridHandler.get()) grid->NotifyNewBoardData();
}

// ---- Extra-word letter flight ---------------------------------------------------------------

void GameController::AnimateLettersToExtraWords(const std::u16string& word, const std::vector<Position>& positions) {
    GridHandler* grid = gridHandler.get();
    const std::vector<GridLetterTile*> tiles = grid ? grid->GetLetterTiles(positions) : std::vector<GridLetterTile*>{};
    // Each letter needs a tile of its own to start from. The check also ensures that tiles is not
    // empty, which tiles.front() below relies on.
    if (word.empty() || word.size() != tiles.size()) {
        Log::Error("[GridController] AnimateLettersToExtraWords: The word length does not match!!");
        return;
    }
    Object* layer = animationContainer.get();
    Object* marker = extraWordsMarker.get();
    if (!layer || !marker) return;

    // Built on first use, because the flying letters take their style from a real tile's text and
    // no tile is at hand earlier.
    if (!tileLetterTextPool) {
        Text* style = tiles.front()->LetterText();
        if (!style) return;
        Object& templ = PuzzlePrefabs::FlyingLetterPrefab(*style)(GetObject());
        templ.SetName("letter_tile_text_template");
        templ.SetActive(false);
        Object& container = ObjectPool::CreatePoolContainer(GetObject(), "letter_tile_text_pool_container");
        tileLetterTextPool = std::make_unique<ObjectPool>(PuzzlePrefabs::FlyingLetterPrefab(*style), 10, container,
                                                          PoolBehaviour::ActiveFlag);
    }

    // Where the marker stands in the flight layer: re-parent it there for a moment.
    Transform& mt = marker->transform();
    Object* markerParent = marker->parent();
    const int markerIndex = mt.GetSiblingIndex();
    const Vec2 savedMin = mt.anchorMin, savedMax = mt.anchorMax, savedPos = mt.anchoredPosition, savedScale = mt.localScale;
    mt.SetParent(layer, true);
    const Vec2 targetPos = mt.anchoredPosition;
    const Vec2 targetScale = mt.localScale;
    // Changing the parent can alter anchors, position, scale and order among siblings, so all
    // saved values are put back. The parent must be restored first, since the values and the index
    // refer to it.
    mt.SetParent(markerParent, false);
    mt.anchorMin = savedMin;
    mt.anchorMax = savedMax;
    mt.anchoredPosition = savedPos;
    mt.localScale = savedScale;
    mt.SetSiblingIndex(markerIndex);

    const Vec2 layerScale = layer->transform().lossyScale();
    for (size_t i = 0; i < tiles.size(); ++i) {
        Object* letter = tileLetterTextPool->GetObject(*layer);
        if (!letter) continue;
        // A letter from the pool may still carry animations from an earlier flight, which would
        // work against the new ones.
        UIAnimation::DestroyAllAnimations(*letter);
        Text* source = tiles[i]->LetterText();
        if (Text* t = letter->GetComponent<Text>(); t && source) t->text = source->text;
        Transform& lt = letter->transform();
        lt.anchorMin = lt.anchorMax = {0.5f, 0.5f};
        if (source) {
            lt.SetPosition(source->transform().position());
            const Vec2 world = source->transform().lossyScale();
            // Gives the letter the same size on screen as its tile: a tile at world scale 0.9
            // under a layer at 0.6 needs a local scale of 1.5. A layer scale of zero falls back to
            // 1 and avoids the division.
            lt.localScale = {layerScale.x != 0 ? world.x / layerScale.x : 1, layerScale.y != 0 ? world.y / layerScale.y : 1};
        }
        // The letters leave one after another: the first at once, each later one
        // delayBetweenLetters after the one before.
        const float delay = delayBetweenLetters * static_cast<float>(i);
        const float d = letterAnimDuration;
        auto start = [delay](UIAnimation& a) {
            a.style = UIAnimation::Style::EaseOut;
            a.startDelay = delay;
            a.startOnFirstFrame = true;
            a.Play();
        };
        // With less motion the letters only fade where they stand.
        const bool still = ComfortSettings::ReduceMotion();
        if (!still) {
            start(UIAnimation::PositionX(lt, targetPos.x, d));
            start(UIAnimation::PositionY(lt, targetPos.y, d));
            start(UIAnimation::ScaleX(lt, targetScale.x, d));
            start(UIAnimation::ScaleY(lt, targetScale.y, d));
        }
        auto& fade = UIAnimation::Alpha(*letter, 1, 0, d / 3);
        // Each flying letter gets this fade, with or without movement, and nothing ends later than
        // it does, so its end is the moment to give the letter back to the pool.
        fade.OnAnimationFinished = [](Object& o) { ObjectPool::ReturnObjectToPool(o); };
        fade.style = UIAnimation::Style::EaseOut;
        // The fade fills the last third of the flight: with d = 0.6 it lasts 0.2 and starts 0.4
        // after the letter's own delay, ending together with the movement. Without movement all
        // letters fade at once.
        fade.startDelay = still ? 0 : delay + d - d / 3;
        fade.startOnFirstFrame = false;  // the letter stays opaque until its fade begins
        fade.Play();
    }
}

// ---- Next level -----------------------------------------------------------------------------

void GameController::NextLevel() {
    PlaySound("btn-click");
    DestroyAll(AnswerWordsAdded);
    DestroyAll(AnswerParticleAdded);
    StartRoutine(FadeToNextLevel());
}

Routine GameController::FadeToNextLevel() {
    if (Object* board = boardContainer.get()) {
        auto& out = UIAnimation::Alpha(*board, 0, fadeDuration);
        out.style = UIAnimation::Style::EaseOut;
        out.Play();
    }
    // Waits as long as the fade-out takes, so that the level changes while the board is invisible.
    co_await WaitSeconds(fadeDuration);
    if (GameManager* manager = Manager()) manager->StartNextLevel();
    // Looked up again, because the container may have gone during the wait or the level change.
    if (Object* board = boardContainer.get()) {
        auto& in = UIAnimation::Alpha(*board, 1, fadeDuration);
        in.style = UIAnimation::Style::EaseIn;
        in.Play();
    }
}

}  // namespace Tessary::Glyphfall
