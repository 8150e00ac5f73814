// The game controller, played through real drags on the headless loop.

#include <gtest/gtest.h>

#include <map>

#include "platform/base/log.h"
#include "support/puzzle_fixture.h"
#include "puzzle/hint_text.h"
#include "ui/sound_manager.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::GameController;
using Glyphfall::SelectableWord;

// Plays levels through the controller, the letter grid and the selection bar together. A test lays
// a board, made by the generator or written into the level's save record, then sends pointer
// drags. The controller judges the letters, and the results are read from the save record, the
// answer labels, the tiles and the log. Order matters: a fixed board goes into the save before
// SetupGame or the grid reads it, and WaitForBoard runs between a find and the next drag, because
// tiles move after a find.
class GameControllerTest : public GameScreen {};

// The generator lays this board, so the test cannot know where a word lies or which one can be
// taken first. It drags the first selectable word on each pass until the controller reports the
// level complete.
TEST_F(GameControllerTest, FullLevelPlayedByDragsCompletesAndAdvancesProgress) {
    auto& lvl = MakeLevel(1, {{"CAT", "100-200"}, {"DOG", "300-512"}, {"BIRD", "650-900"}, {"FISH", "50-40"}});
    auto& s = Play(lvl);
    ASSERT_TRUE(s.boardData);
    EXPECT_EQ(controller->levelNumberText->text, std::string("مرحلهٔ 1"));
    EXPECT_EQ(progressText->text, "0/4");
    int found = 0;
    while (!controller->activeLevelComplete) {
        ASSERT_FALSE(controller->selectableWords.empty());
        // Copied, not referenced: the drag changes selectableWords, and w is still compared with
        // the new list afterwards.
        const SelectableWord w = controller->selectableWords.front();
        DragWord(w);
        ++found;
        EXPECT_EQ(controller->AnswerWordsAdded.size(), static_cast<size_t>(found));
        if (!controller->activeLevelComplete) {
            EXPECT_EQ(progressText->text, std::to_string(found) + "/4");
            WaitForBoard();
            for (const SelectableWord& left : controller->selectableWords) EXPECT_NE(left.word, w.word);
        }
        // Bounds the loop: a fifth find without completion ends the test here.
        ASSERT_LE(found, 4);
    }
    EXPECT_EQ(found, 4);
    // Progress starts at 0, so level 1 is the next one and finishing it counts.
    EXPECT_EQ(manager->LastCompletedLevel(), 1);
    EXPECT_FALSE(grid->enabled());
    EXPECT_FALSE(s.boardData);  // the finished level's record starts over
    // The hints and the shuffle report by their return value whether they did anything. A finished
    // level has no board to work on, so all three refuse.
    EXPECT_FALSE(controller->ShowLetterHint());
    EXPECT_FALSE(controller->ShowTileHint());
    EXPECT_FALSE(controller->ShuffleBoard());

    // The answer of "DOG" sits on the picture at x = B - 512, y = -A.
    const Object* dog = nullptr;
    // The order of the finds is unknown, so the answer is looked up by its label and not by its
    // index.
    for (auto& l : controller->AnswerWordsAdded)
        if (l->GetComponentInChildren<Text>(true)->text == "DOG") dog = l.get();
    ASSERT_NE(dog, nullptr);
    // "300-512" gives A = 300 and B = 512, so x = 512 - 512 = 0 and y = -300.
    EXPECT_EQ(dog->transform().anchoredPosition, (Vec2{0, -300}));
}

TEST_F(GameControllerTest, JudgesEachKindOfSelection) {
    Object::Create("sound").AddComponent<SoundManager>();  // no clips: each Play names its id in an error
    // TAC is CAT backwards. Listed as an extra word it is accepted here; the next test leaves it
    // out, and the same drag is refused as a reversed level word.
    manager->ExtraWords.insert(u"TAC");
    auto& lvl = MakeLevel(3, {{"CAT", "1-1"}, {"DOG", "2-2"}});
    auto& s = Play(lvl);
    // Replaces the generated board with a known row, C in column 0 through G in column 5. The data
    // has to be in place first, since the controller's word list and then the grid are rebuilt
    // from it.
    s.boardData = MakeBoard({"CATDOG"});
    controller->UpdateSelectableWords();
    grid->Setup(s);
    Settle();
    Log::Capture log;

    Drag({0, 2}, {0, 0});  // TAC: an extra word
    EXPECT_TRUE(s.foundExtraWords.contains(u"TAC"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "id: word_extra"));
    Object* pool = controller->GetObject().Find("letter_tile_text_pool_container");
    ASSERT_NE(pool, nullptr);
    // The letters fly for a while after the find; counting the pool's children earlier could miss
    // those still on their way.
    Engine::StepSeconds(2);
    EXPECT_EQ(pool->childCount(), 10u);  // all flown letters back in the pool

    // The first drag put TAC into foundExtraWords, so the same letters now take the already-found
    // path, where the tiles twist instead of shaking.
    Drag({0, 2}, {0, 0});  // again
    EXPECT_TRUE(log.Contains(LogLevel::Error, "id: word_already_found"));
    EXPECT_TRUE(grid->Cell(0, 0)->letterTile->IsTwisting());

    Drag({0, 1}, {0, 3});  // ATD: nothing
    EXPECT_TRUE(log.Contains(LogLevel::Error, "id: word_invalid"));
    EXPECT_TRUE(bar->IsShaking());
    EXPECT_TRUE(grid->Cell(0, 3)->letterTile->IsShaking());
    EXPECT_EQ(s.foundLevelWords.size(), 0u);

    // Direction decides: columns 5 to 3 spell GOD and columns 3 to 5 spell DOG, over the same
    // three tiles.
    Drag({0, 5}, {0, 3});  // GOD read backwards is no level word
    EXPECT_EQ(s.foundLevelWords.size(), 0u);
    Drag({0, 3}, {0, 5});
    EXPECT_TRUE(s.foundLevelWords.contains(u"DOG"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "id: word_correct"));
    WaitForBoard();
    ASSERT_NE(Selectable("CAT"), nullptr);
    DragWord(*Selectable("CAT"));
    EXPECT_TRUE(controller->activeLevelComplete);
    EXPECT_EQ(manager->LastCompletedLevel(), 0);  // level 3 is not the next one
}

// The letters of a level word dragged from its last one: refused as before, with a note on how
// words read, once per level.
TEST_F(GameControllerTest, ALevelWordDraggedBackwardsShakesAndShowsTheNoteOncePerLevel) {
    // One note object serves both levels below, so showing it once per level depends on the
    // controller's own flag and not on the state of the note.
    Object& note = canvas->CreateChild("note");
    note.SetActive(false);
    controller->reversedWordNote = &note;
    auto& lvl = MakeLevel(5, {{"CAT", "1-1"}, {"DOG", "2-2"}});
    auto& s = Play(lvl);
    s.boardData = MakeBoard({"CATDOG"});
    controller->UpdateSelectableWords();
    grid->Setup(s);
    Settle();

    Drag({0, 1}, {0, 3});  // ATD: no word either way
    EXPECT_FALSE(note.activeSelf());
    EXPECT_FALSE(controller->ReversedNoteShown());

    Drag({0, 2}, {0, 0});  // TAC: CAT from its last letter
    EXPECT_TRUE(s.foundLevelWords.empty());
    EXPECT_TRUE(grid->Cell(0, 0)->letterTile->IsShaking());
    EXPECT_TRUE(note.activeSelf());
    EXPECT_TRUE(controller->ReversedNoteShown());
    // The extra 0.2 seconds step past the end of the display time, so the check does not land on
    // the very frame where it runs out.
    Engine::StepSeconds(Glyphfall::GameController::kReversedNoteSeconds + 0.2f);
    EXPECT_FALSE(note.activeSelf()) << "it goes away by itself";

    Drag({0, 5}, {0, 3});  // GOD: DOG backwards, but the note was given in this level
    EXPECT_TRUE(grid->Cell(0, 5)->letterTile->IsShaking());
    EXPECT_FALSE(note.activeSelf());

    // The next level may show it again.
    auto& next = MakeLevel(6, {{"CAT", "1-1"}, {"DOG", "2-2"}});
    // Starting another level clears ReversedNoteShown, which is why GOD, refused silently in level
    // 5, brings the note back in level 6.
    auto& s2 = Play(next);
    s2.boardData = MakeBoard({"CATDOG"});
    controller->UpdateSelectableWords();
    grid->Setup(s2);
    Settle();
    EXPECT_FALSE(controller->ReversedNoteShown());
    Drag({0, 5}, {0, 3});
    EXPECT_TRUE(note.activeSelf());
}

// isReversed means that the first letter stands in the highest column, so the word reads from
// right to left. Level 4 is the first one without this rule.
TEST_F(GameControllerTest, TheTutorialsLevelsLayWordsInReadingOrder) {
    for (int level : {1, 2, 3}) {
        auto& lvl = MakeLevel(level, {{"CAT", "1-1"}, {"DOG", "2-2"}, {"BIRD", "3-3"}});
        Play(lvl);
        ASSERT_FALSE(controller->selectableWords.empty()) << level;
        for (const auto& w : controller->selectableWords)
            EXPECT_TRUE(w.isReversed) << "level " << level << ": " << w.ToString();
    }
    EXPECT_FALSE(Glyphfall::GameController::LaysWordsInReadingOrder(4));
}

// An expected word lists its letters, row, column, vertical flag and reversed flag. The whole list
// is compared, so a surplus entry fails just as a missing one does.
TEST_F(GameControllerTest, SelectableWordsPreferTheShortestAndForwardBeforeReversed) {
    struct Case {
        const char* name;
        std::vector<const char*> words;
        BoardData board;
        std::vector<SelectableWord> expected;
    };
    // A reversed word is recorded by its lowest column, not by its first letter: TEN on NET is at
    // column 0 although its T is in column 2. NO starts from the same cell along the column, so
    // one cell can begin two words. CAT hides the longer CATS, ABA reads both ways but is listed
    // once as forward, and NOT turns a corner at O, so it is not listed.
    const Case cases[] = {
        {"prefix", {"CATS", "CAT"}, MakeBoard({"CATS"}), {{u"CAT", 0, 0, false, false}}},
        {"palindrome", {"ABA"}, MakeBoard({"ABA"}), {{u"ABA", 0, 0, false, false}}},
        {"reversed and vertical", {"TEN", "NO"}, MakeBoard({"NET", "O.."}),
         {{u"TEN", 0, 0, false, true}, {u"NO", 0, 0, true, false}}},
        {"not straight", {"NOT"}, MakeBoard({"NO.", ".T."}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<const char*, const char*>> words;
        for (const char* w : c.words) words.push_back({w, "0-0"});
        auto& lvl = MakeLevel(7, words);
        Glyphfall::LevelSaveData s;
        s.boardData = c.board;
        controller->SetupGame(lvl, s);
        // Compared before WaitForBoard, because a board with no remaining word on it, as in the
        // last case, gets replaced during the wait.
        EXPECT_EQ(controller->selectableWords, c.expected);
        WaitForBoard();
    }
}

// Once FG has its letter hint, five letters are left to reveal, two in AB and three in CDE. Five
// tile hints therefore succeed and the sixth returns false.
TEST_F(GameControllerTest, TileHintsGoToTheLeastRevealedWordAndNeverToALetterHintedOne) {
    auto& lvl = MakeLevel(2, {{"AB", "0-0"}, {"CDE", "0-0"}, {"FG", "0-0"}});
    Glyphfall::LevelSaveData& s = manager->GetLevelSaveData(2);
    s.boardData = MakeBoard({"ABF", "C.G", "D..", "E.."});
    controller->SetupGame(lvl, s);
    WaitForBoard();
    ASSERT_EQ(controller->selectableWords.size(), 3u);

    EXPECT_TRUE(controller->ShowLetterHint());  // the last word in order: FG
    EXPECT_TRUE(s.WordHint.contains(u"FG"));
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(controller->ShowTileHint());
        // tileHints holds the index of the last revealed letter, so 0 means that only the first
        // one shows. Noting each word when it is first seen at 0 records the order: AB, then CDE,
        // which had nothing revealed while AB had one letter.
        for (const auto& [w, n] : s.tileHints.entries())
            if (n == 0 && order.size() < 2 && std::find(order.begin(), order.end(), ToUtf8(w)) == order.end())
                order.push_back(ToUtf8(w));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"AB", "CDE"}));
    // Indexes, not counts: 1 is the B of AB and 2 is the E of CDE, so both words are fully
    // revealed.
    EXPECT_EQ(*s.tileHints.find(u"AB"), 1);
    EXPECT_EQ(*s.tileHints.find(u"CDE"), 2);
    EXPECT_FALSE(s.tileHints.contains(u"FG"));
    EXPECT_FALSE(controller->ShowTileHint());  // everything revealed but the letter-hinted word
    Engine::StepFrames(30);
    // Cell (3, 0) holds E, the last letter of CDE, and cell (0, 2) holds the F of the
    // letter-hinted word.
    EXPECT_TRUE(grid->Cell(3, 0)->letterTile->IsHintDisplayed());
    EXPECT_FALSE(grid->Cell(0, 2)->letterTile->IsHintDisplayed());
}

TEST_F(GameControllerTest, LetterHintIsReplacedByTheAnswerWhenItsWordIsFound) {
    auto& lvl = MakeLevel(1, {{"AB", "10-20"}, {"CDE", "30-40"}});
    Glyphfall::LevelSaveData& s = manager->GetLevelSaveData(1);
    s.boardData = MakeBoard({"ABC", "..D", "..E"});
    controller->SetupGame(lvl, s);
    WaitForBoard();
    ASSERT_TRUE(controller->ShowLetterHint());
    ASSERT_EQ(controller->AnswersWithHint.size(), 1u);
    Object* hint = controller->AnswersWithHint[0].get();
    EXPECT_EQ(hint->GetComponentInChildren<Glyphfall::HintText>(true)->text, ToUtf8(u"C _ _"));
    // "30-40" gives x = 40 - 512 = -472 and y = -30, the rule used for found answers, so the hint
    // sits where the answer will appear.
    EXPECT_EQ(hint->transform().anchoredPosition, (Vec2{40 - 512, -30}));
    EXPECT_TRUE(controller->ShowLetterHint());   // then AB
    EXPECT_FALSE(controller->ShowLetterHint());  // every word has one
    Drag({0, 2}, {2, 2});
    EXPECT_FALSE(s.WordHint.contains(u"CDE"));
    // The check comes a frame after the find, once the hint object is gone. Its slot stays in the
    // list, so the hint of AB keeps index 1.
    Engine::StepFrames(1);
    EXPECT_FALSE(controller->AnswersWithHint[0]);  // destroyed
    EXPECT_TRUE(controller->AnswersWithHint[1]);
}

// Row 1 reads DGO, so only CAT can be taken. When it goes, the other three tiles fall to row 0
// with no word among them, and the board is laid anew without a call to ShuffleBoard.
TEST_F(GameControllerTest, FindThatLeavesNothingSelectableReshufflesForFree) {
    auto& lvl = MakeLevel(1, {{"CAT", "0-0"}, {"DOG", "0-0"}});
    Glyphfall::LevelSaveData& s = manager->GetLevelSaveData(1);
    s.boardData = MakeBoard({"CAT", "DGO"});  // an old save: DOG does not stand on it
    controller->SetupGame(lvl, s);
    WaitForBoard();
    ASSERT_EQ(controller->selectableWords.size(), 1u);
    const int coins = manager->NumCoins();
    const int stock = *manager->HintAmounts.find("shuffle");
    Drag({0, 0}, {0, 2});
    WaitForBoard();
    EXPECT_EQ(manager->NumCoins(), coins);
    EXPECT_EQ(*manager->HintAmounts.find("shuffle"), stock);
    ASSERT_NE(Selectable("DOG"), nullptr);
    // Six tiles less the three of CAT leave three: the new layout uses the remaining letters and
    // does not bring found words back.
    int tiles = 0;
    for (int r = 0; r < grid->Rows(); ++r)
        for (int c = 0; c < grid->Cols(); ++c) tiles += grid->Cell(r, c)->isBlank ? 0 : 1;
    EXPECT_EQ(tiles, 3);
    DragWord(*Selectable("DOG"));
    EXPECT_TRUE(controller->activeLevelComplete);
}

// CAT is already found in the save, so SetupGame restores its answer and the count 1/2 at once.
// The replacement board then needs only DOG, and that single find completes the level.
TEST_F(GameControllerTest, ResumedBoardWithNoRemainingWordOnItIsReplaced) {
    auto& lvl = MakeLevel(1, {{"CAT", "0-0"}, {"DOG", "0-0"}});
    Glyphfall::LevelSaveData& s = manager->GetLevelSaveData(1);
    s.foundLevelWords.insert(u"CAT");
    s.boardData = MakeBoard({"XYZ"});
    Log::Capture log;
    controller->SetupGame(lvl, s);
    EXPECT_EQ(controller->AnswerWordsAdded.size(), 1u);
    EXPECT_EQ(progressText->text, "1/2");
    WaitForBoard();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no remaining word lies on the saved board"));
    ASSERT_NE(Selectable("DOG"), nullptr);
    DragWord(*Selectable("DOG"));
    EXPECT_TRUE(controller->activeLevelComplete);
}

TEST_F(GameControllerTest, NoBoardFromTheGeneratorFallsBackToColumns) {
    // Past the tutorial's levels, which lay even this board in reading order.
    auto& lvl = MakeLevel(4, {{"CAT", "0-0"}, {"DOGS", "0-0"}});
    Glyphfall::LevelSaveData& s = manager->GetLevelSaveData(4);
    // The active level and save are set by hand, without SetupGame, so that passing std::nullopt
    // takes the path of a generator that found no board.
    controller->activeLevelData = &lvl;
    controller->activeLevelSaveData = &s;
    Log::Capture log;
    controller->OnBoardCreated(std::nullopt);
    WaitForBoard();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no board could be made"));
    // A word gets its own column, starting in row 0, and the shorter one is filled up with empty
    // cells: CAT is column 0 and DOGS column 1, so the fourth row is ".S".
    EXPECT_EQ(BoardRows(*s.boardData), (std::vector<std::string>{"CD", "AO", "TG", ".S"}));
    EXPECT_EQ(controller->selectableWords.size(), 2u);
}

TEST_F(GameControllerTest, PersianShowsArabicYehAndKafAsPersianLettersAndJudgesTheStoredOnes) {
    // The shared downloaded levels spell words with ي and ك.
    struct LanguageCase {
        Glyphfall::GameLanguage language;
        const char16_t* tiles;  // the board's letters as the tiles show them
        const char16_t* bar;
    };
    for (const LanguageCase c : {LanguageCase{Glyphfall::GameLanguage::Persian, u"\u06A9\u06CC\u0648\u06CC", u"\u06A9\u06CC\u0648\u06CC"},
                                 LanguageCase{Glyphfall::GameLanguage::Arabic, u"كيوي", u"كيوي"}}) {
        SCOPED_TRACE(static_cast<int>(c.language));
        Glyphfall::LanguageManager::CurrentLanguage = c.language;
        auto& lvl = MakeLevel(1, {{"كيوي", "100-200"}, {"قلم", "300-512"}});
        Glyphfall::LevelSaveData& s = manager->GetLevelSaveData(1);
        s.boardData = MakeBoard({"كيوي", "قلم."});
        controller->SetupGame(lvl, s);
        WaitForBoard();
        std::u16string shown;
        for (int col = 0; col < 4; ++col) shown += ToUtf16(grid->Cell(0, col)->letterTile->letterText->text);
        EXPECT_EQ(shown, c.tiles);
        EXPECT_EQ(grid->Cell(0, 1)->letter, u'ي');  // the board keeps its letter

        // The drag is spelled out step by step because the bar has to be read while the pointer is
        // still down. A step after each queued event lets that cell be taken in before the next.
        Input::QueuePointerDown(ScreenOf(0, 0));
        Engine::Step(Engine::kHeadlessStep);
        for (int col = 1; col < 4; ++col) {
            Input::QueuePointerMove(ScreenOf(0, col));
            Engine::Step(Engine::kHeadlessStep);
        }
        EXPECT_EQ(ToUtf16(bar->selectedLettersText->text), c.bar);
        Input::QueuePointerUp(ScreenOf(0, 3));
        Engine::Step(Engine::kHeadlessStep);
        EXPECT_TRUE(s.foundLevelWords.contains(u"كيوي")) << "judged and saved with its own letters";
        ASSERT_EQ(controller->AnswerWordsAdded.size(), 1u);
        // The answer label shows the same letters as the tiles, while foundLevelWords keeps the
        // stored ones, so in Persian the two differ.
        EXPECT_EQ(ToUtf16(controller->AnswerWordsAdded[0]->GetComponentInChildren<Text>(true)->text), c.tiles);
        WaitForBoard();
    }
    // CurrentLanguage is static and outlives the fixture, so it is put back for the tests that
    // follow.
    Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::None;
}

TEST_F(GameControllerTest, AWordWrittenApartIsPlayedByItsLettersAndLabelledAsWritten) {
    // Read from a level file as a built-in level is: a ZWNJ compound, a spaced word, a plain one.
    level = std::make_unique<Glyphfall::LevelData>(
        Glyphfall::LevelFile::FromText("5", "100-200***تخم\u200Cمرغ\n300-512***آب انبار\n500-700***ماه\n"), 5, nullptr);
    auto& s = Play(*level);
    ASSERT_TRUE(s.boardData);
    for (const auto& row : s.boardData->board)
        for (char16_t c : row) EXPECT_FALSE(c == u'\u200C' || c == u' ') << "a break became a tile";

    std::map<std::u16string, std::string> labels;  // found word → its label's text
    while (!controller->activeLevelComplete) {
        ASSERT_FALSE(controller->selectableWords.empty());
        const SelectableWord w = controller->selectableWords.front();
        DragWord(w);
        // Completing the level resets its save record, so after the last find the word is no
        // longer in foundLevelWords and completion is accepted instead.
        ASSERT_TRUE(s.foundLevelWords.contains(w.word) || controller->activeLevelComplete);
        labels[w.word] = controller->AnswerWordsAdded.back()->GetComponentInChildren<Text>(true)->text;
        if (!controller->activeLevelComplete) WaitForBoard();
        ASSERT_LE(labels.size(), 3u);
    }
    // The keys are the joined letters that were dragged, the values the labels with their ZWNJ or
    // space. A map compares equal whatever order the words were found in.
    EXPECT_EQ(labels, (std::map<std::u16string, std::string>{
                          {u"تخممرغ", "تخم\u200Cمرغ"}, {u"آبانبار", "آب انبار"}, {u"ماه", "ماه"}}));
}

TEST(GameControllerText, HintWordKeepsTheFirstLetter) {
    // Four letters give the first one and three underscores. A single letter has nothing left to
    // hide, and an empty word stays empty.
    EXPECT_EQ(GameController::GetHintWord(u"کتاب"), u"ک___");
    EXPECT_EQ(GameController::GetHintWord(u"آ"), u"آ");
    EXPECT_EQ(GameController::GetHintWord(u""), u"");
    // On the picture the blanks stand apart, so a player can count them.
    EXPECT_EQ(GameController::HintLabelText(u"کتاب"), u"ک _ _ _");
    EXPECT_EQ(GameController::HintLabelText(u"آ"), u"آ");
    EXPECT_EQ((SelectableWord{u"AB", 1, 2, true, false}).ToString(), "AB row:1 col2 isVert:True isRev:False");
}

}  // namespace
}  // namespace Tessary::Testing
