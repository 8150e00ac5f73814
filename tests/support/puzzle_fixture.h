#pragma once
// A grid scene for tests: the game canvas with the board band of the game screen, a grid handler
// with the real tile template, and helpers that drag a finger over cells through the engine's
// input queue.
//
//   MakeBoard({"ab.", "cde"})   rows from the bottom (row 0 first); '.' is an empty cell
//   Drag({2, 1}, {4, 1})        press on one cell, move over the cells between, release

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/base/utf.h"
#include "puzzle/grid_handler.h"
#include "puzzle/puzzle_prefabs.h"
#include "state/level_save_data.h"
#include "support/engine_fixture.h"

namespace Tessary::Testing {

using Glyphfall::BoardData;
using Glyphfall::GridHandler;
using Glyphfall::LevelSaveData;

inline BoardData MakeBoard(std::initializer_list<const char*> rowsFromBottom) {
    BoardData b;
    for (const char* row : rowsFromBottom) {
        std::u16string line = ToUtf16(row);
        std::vector<char16_t> cells;
        for (char16_t c : line) cells.push_back(c == u'.' ? BoardData::kEmpty : c);
        b.cols = std::max(b.cols, static_cast<int>(cells.size()));
        b.board.push_back(std::move(cells));
    }
    b.rows = static_cast<int>(b.board.size());
    for (auto& r : b.board) r.resize(static_cast<size_t>(b.cols), BoardData::kEmpty);
    return b;
}

// The board as rows from the bottom, '.' for empty cells.
inline std::vector<std::string> BoardRows(const BoardData& b) {
    std::vector<std::string> out;
    for (const auto& row : b.board) {
        std::u16string line;
        for (char16_t c : row) line.push_back(c == BoardData::kEmpty ? u'.' : c);
        out.push_back(ToUtf8(line));
    }
    return out;
}

class PuzzleScene : public EngineTest {
protected:
    // The game screen's board band: y 1000-1660 from the top, 48-unit side margins.
    static constexpr float kBoardTop = 1000, kBoardBottom = 1660, kMargin = 48;

    void SetUp() override {
        EngineTest::SetUp();
        canvas = &Object::Create("canvas");
        canvas->transform().sizeDelta = {Canvas::kReferenceWidth, Canvas::kReferenceHeight};
        gridObject = &canvas->CreateChild("grid");
        auto& t = gridObject->transform();
        t.sizeDelta = {Canvas::kReferenceWidth - 2 * kMargin, kBoardBottom - kBoardTop};
        t.anchoredPosition = {0, Canvas::kReferenceHeight / 2 - (kBoardTop + kBoardBottom) / 2};
        grid = &gridObject->AddComponent<GridHandler>();
        grid->letterTileTemplate = Glyphfall::PuzzlePrefabs::LetterTilePrefab();
    }

    // Initialise and show a board; returns once the tiles rest.
    void ShowBoard(const BoardData& board) {
        grid->Initialize();
        save.boardData = board;
        grid->Setup(save);
        Settle();
    }

    void Settle(int maxFrames = 600) {
        Engine::StepUntil([&] { return !grid->IsBusy(); }, maxFrames);
        Engine::StepFrames(2);
    }

    Vec2 ScreenOf(int row, int col) const {
        const GridHandler::GridCell* cell = grid->Cell(row, col);
        const Vec2 local = cell ? cell->position : Vec2{};
        return Canvas::WorldToScreen(grid->gridContainer->transform().TransformPoint(local));
    }
    Vec2 ScreenOfLocal(Vec2 local) const {
        return Canvas::WorldToScreen(grid->gridContainer->transform().TransformPoint(local));
    }

    // Press at `from`, move through `via` points, release at the last point (a frame each).
    void DragScreen(const std::vector<Vec2>& points) {
        Input::QueuePointerDown(points.front());
        Engine::Step(Engine::kHeadlessStep);
        for (size_t i = 1; i < points.size(); ++i) {
            Input::QueuePointerMove(points[i]);
            Engine::Step(Engine::kHeadlessStep);
        }
        Input::QueuePointerUp(points.back());
        Engine::Step(Engine::kHeadlessStep);
    }

    // A straight drag from one cell to another over every cell between.
    void Drag(GridHandler::Position from, GridHandler::Position to) {
        std::vector<Vec2> points;
        const int dr = (to[0] > from[0]) - (to[0] < from[0]);
        const int dc = (to[1] > from[1]) - (to[1] < from[1]);
        for (int r = from[0], c = from[1];; r += dr, c += dc) {
            points.push_back(ScreenOf(r, c));
            if (r == to[0] && c == to[1]) break;
        }
        DragScreen(points);
    }

    Object* canvas = nullptr;
    Object* gridObject = nullptr;
    GridHandler* grid = nullptr;
    LevelSaveData save;
};

}  // namespace Tessary::Testing

// ---- A whole game screen: controller, grid, bar, picture, game manager -----------------------

#include <filesystem>
#include <memory>
#include <stdlib.h>

#include "lang/language_manager.h"
#include "platform/device/application.h"
#include "platform/storage/key_value_store.h"
#include "platform/storage/preferences.h"
#include "platform/base/settings.h"
#include "platform/engine/slider.h"
#include "puzzle/game_controller.h"
#include "state/level_data.h"
#include "puzzle/selected_word_handler.h"
#include "state/game_manager.h"
#include "support/game_stores.h"

namespace Tessary::Testing {

class GameScreen : public PuzzleScene {
protected:
    void SetUp() override {
        PuzzleScene::SetUp();
        folder = OpenGameStores("grid");

        Object& board = *canvas;
        Object& barObj = canvas->CreateChild("selected_word");
        barObj.transform().sizeDelta = {600, 100};
        barObj.AddComponent<CanvasGroup>();
        Object& barText = barObj.CreateChild("letters");
        auto& letters = barText.AddComponent<Text>();
        Object& picture = canvas->CreateChild("level_picture");
        picture.transform().sizeDelta = {1024, 700};
        Object& sliderObj = picture.CreateChild("slider");
        slider = &sliderObj.AddComponent<Slider>();
        progressText = &sliderObj.CreateChild("count").AddComponent<Text>();
        Object& marker = canvas->CreateChild("extra_words_marker");
        marker.transform().anchoredPosition = {-400, -850};

        Object& controllerObj = canvas->CreateChild("game_controller");
        controller = &controllerObj.AddComponent<Glyphfall::GameController>();
        bar = &barObj.AddComponent<Glyphfall::SelectedWordHandler>();
        bar->container = &barObj;
        bar->selectedLettersText = &letters;
        controller->boardContainer = &board;
        controller->selectedWordHandler = bar;
        controller->gridHandler = grid;
        controller->LevelPicture = &picture;
        controller->extraWordsMarker = &marker;
        controller->levelNumberText = &canvas->CreateChild("title").AddComponent<Text>();
        controller->AnswerWord = Glyphfall::PuzzlePrefabs::AnswerWordPrefab();
        controller->AnswerParticle = Glyphfall::PuzzlePrefabs::AnswerParticlePrefab();
        controller->HintParticle = Glyphfall::PuzzlePrefabs::HintParticlePrefab();

        Object& managerObj = Object::Create("game_manager");
        managerObj.SetActive(false);
        manager = &managerObj.AddComponent<Glyphfall::GameManager>();
        manager->hintInfos = {{"letter", 2, 50}, {"tile", 2, 50}, {"shuffle", 2, 50}};
        manager->gameController = controller;
        managerObj.SetActive(true);  // wakes: defaults, then the controller's Initialize
    }
    void TearDown() override {
        Engine::Shutdown();
        CloseGameStores(folder);
        PuzzleScene::TearDown();
    }

    // A level of the given words, each with a picture location "A-B".
    Glyphfall::LevelData& MakeLevel(int number, std::vector<std::pair<const char*, const char*>> words) {
        level = std::make_unique<Glyphfall::LevelData>(number);
        level->isLevelFileLoaded = true;
        for (auto& [w, at] : words) {
            level->words.push_back(ToUtf16(w));
            level->locations.push_back(at);
        }
        return *level;
    }

    // Starts the level as the game manager would and waits for its board to rest.
    Glyphfall::LevelSaveData& Play(Glyphfall::LevelData& levelData) {
        Glyphfall::LevelSaveData& s = manager->GetLevelSaveData(levelData.LevelNumber());
        manager->ActiveLevelData = &levelData;
        manager->ActiveLevelSaveData = &s;
        controller->SetupGame(levelData, s);
        WaitForBoard();
        return s;
    }

    void WaitForBoard() {
        // The board comes from a worker thread: wait in real time, not in frames.
        StepUntilRealtime([&] { return !controller->IsWaitingForBoard() && !grid->IsBusy(); }, 20);
        Engine::StepFrames(2);
    }

    // Drags a selectable word from its first letter to its last.
    void DragWord(const Glyphfall::SelectableWord& w) {
        const int len = static_cast<int>(w.word.size());
        Position a{w.startRow, w.startCol};
        Position b = w.isVertical ? Position{w.startRow + len - 1, w.startCol} : Position{w.startRow, w.startCol + len - 1};
        if (w.isReversed) std::swap(a, b);
        Drag(a, b);
    }
    const Glyphfall::SelectableWord* Selectable(const char* word) const {
        for (const auto& w : controller->selectableWords)
            if (w.word == ToUtf16(word)) return &w;
        return nullptr;
    }

    using Position = GridHandler::Position;
    std::filesystem::path folder;
    Glyphfall::GameController* controller = nullptr;
    Glyphfall::SelectedWordHandler* bar = nullptr;
    Glyphfall::GameManager* manager = nullptr;
    Slider* slider = nullptr;
    Text* progressText = nullptr;
    std::unique_ptr<Glyphfall::LevelData> level;
};

}  // namespace Tessary::Testing
