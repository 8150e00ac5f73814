// The rate prompt's painted pictures: what painting them costs, once per run.
//
//   PaintEmojiFace/N   one face N pixels across (the prompt paints five at 256)
//   PaintRateStar      the white star the prompt tints (160 across)

#include <benchmark/benchmark.h>

#include "rewards/emoji_faces.h"

namespace Tessary::Glyphfall {
namespace {

void PaintEmojiFaceBench(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    int stars = 1;
    for (auto _ : state) {
        auto face = PaintEmojiFace(stars, size);
        benchmark::DoNotOptimize(face->rgba.data());
        stars = stars % 5 + 1;
    }
}
BENCHMARK(PaintEmojiFaceBench)->Name("PaintEmojiFace")->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

void PaintRateStarBench(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PaintStarShape(160)->rgba.data());
}
BENCHMARK(PaintRateStarBench)->Name("PaintRateStar")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessary::Glyphfall
