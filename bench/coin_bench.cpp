// Frame cost of the coin counter while the board moves.
//
//   CoinBurstWhileTilesFall   a 1,200-coin reward (5 flying coins at 250 each) flown again and
//                             again while 48 themed letter tiles fall and slide back every
//                             0.25 s; arg 0 leaves the coins out, for the tiles' own share
//   ManyFlyingCoins           the same with 1,200 flying coins in the air at once (12,000 coins
//                             at 10 each), the worst a burst can ask of the pool and the animator

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/base/settings.h"
#include "puzzle/grid_letter_tile.h"
#include "puzzle/puzzle_prefabs.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

constexpr int kColumns = 8, kRows = 6;
constexpr float kTile = 130;

struct Scene {
    CoinAnimationManager* coins = nullptr;
    Object* source = nullptr;
    std::vector<GridLetterTile*> tiles;
};

Scene Build() {
    Engine::Shutdown();
    Settings::Global().Clear();
    Object& managers = Object::Create("Managers");
    BuildThemeManager(managers);
    Object& canvas = Object::Create("Canvas");
    canvas.transform().sizeDelta = {1080, 1920};
    Object& flyLayer = canvas.CreateChild("FlyLayer");
    flyLayer.transform().StretchToParent();
    Object& topBar = canvas.CreateChild("TopBar");
    topBar.transform().anchoredPosition = {-300, 860};
    Scene s;
    s.coins = &BuildCoinCounter(topBar, managers, flyLayer).manager;
    s.source = &canvas.CreateChild("Source");
    s.source->transform().anchoredPosition = {300, -820};
    s.source->transform().sizeDelta = {150, 150};

    Object& board = canvas.CreateChild("Board");
    const Prefab tile = ThemedTilePrefab(PuzzlePrefabs::LetterTilePrefab(kTile));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            Object& o = tile(board);
            o.transform().anchoredPosition = {(c - kColumns / 2.0f) * kTile, r * kTile - 400};
            if (auto* t = o.GetComponent<GridLetterTile>()) {
                t->Setup(u'ب');
                s.tiles.push_back(t);
            }
        }
    Engine::Step(Engine::kHeadlessStep);
    return s;
}

void Run(benchmark::State& state, int from, int to, int perCoinLarge, bool withCoins) {
    Log::SetQuiet(true);
    Scene s = Build();
    s.coins->amountPerCoin2 = perCoinLarge;  // kept for bursts above 7,000
    double seconds = 0;
    long frames = 0;
    int inFlightPeak = 0;
    for (auto _ : state) {
        if (withCoins && s.coins->numCoinsAnimating == 0) s.coins->AnimateCoins(from, to, &s.source->transform(), 100, 0);
        if (frames % 15 == 0)  // a fall of one cell and back, as after found words
            for (GridLetterTile* t : s.tiles) {
                const Vec2 p = t->position;
                t->Move({p.x, p.y + ((frames / 15) % 2 ? kTile : -kTile)}, nullptr);
            }
        const auto start = std::chrono::steady_clock::now();
        Engine::Step(Engine::kHeadlessStep);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        inFlightPeak = std::max(inFlightPeak, s.coins->numCoinsAnimating);
        benchmark::DoNotOptimize(s.coins->animCoinsAmount);
    }
    state.counters["us_per_frame"] = seconds * 1e6 / static_cast<double>(frames);
    state.counters["coins_in_flight"] = inFlightPeak;
    Engine::Shutdown();
}

void CoinBurstWhileTilesFall(benchmark::State& state) { Run(state, 0, 1200, 100, state.range(0) != 0); }
void ManyFlyingCoins(benchmark::State& state) { Run(state, 0, 12000, 10, true); }

BENCHMARK(CoinBurstWhileTilesFall)->Arg(1)->Arg(0)->Iterations(6000);
BENCHMARK(ManyFlyingCoins)->Iterations(3000);

}  // namespace
}  // namespace Tessary::Glyphfall
