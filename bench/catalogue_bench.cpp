// Catalogue and extra-words costs: building a catalogue of 100,000 levels (20 built-in, the
// rest number-only), and loading the shipped Persian and Arabic extra-words lists. Heap bytes
// are the allocator's in-use figure (mallinfo2) before and after, taken outside the timing.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>

#include "platform/device/application.h"
#include "platform/base/log.h"
#include "state/extra_words.h"
#include "state/level_catalogue.h"

namespace {

using Tessary::Application;
using Tessary::Glyphfall::ExtraWordsList;
using Tessary::Glyphfall::GameManager;
using Tessary::Glyphfall::LevelCatalogue;

// The figure covers the whole process, so only the difference between two readings says anything
// about one structure.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Builds into a new, empty catalogue in each iteration, and reads the heap only while the timer is
// paused.
void BM_CatalogueBuild(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    const int levels = static_cast<int>(state.range(0));
    const auto folder = Application::assetsPath() / "levels" / "fa";
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GameManager::Catalogue catalogue;
        const std::size_t before = HeapInUse();
        state.ResumeTiming();
        LevelCatalogue::Build(catalogue, levels, folder);
        state.PauseTiming();
        // Must be read while the catalogue is still filled. Each iteration overwrites the value,
        // so the counters show the last one: 50,000,000 bytes over 100,000 levels would be 500 per
        // level.
        bytes = static_cast<double>(HeapInUse() - before);
        benchmark::DoNotOptimize(catalogue.data());
        // Clearing before the timer resumes keeps the destruction of the levels out of the build
        // time.
        catalogue.clear();
        state.ResumeTiming();
    }
    state.counters["heap_bytes"] = bytes;
    state.counters["bytes_per_level"] = bytes / levels;
}
BENCHMARK(BM_CatalogueBuild)->Arg(500)->Arg(100000)->Unit(benchmark::kMillisecond);

// Takes the file name as an extra argument, so the two wrappers below give the benchmark macro
// functions of the state alone.
void ExtraWordsLoad(benchmark::State& state, const char* file) {
    Tessary::Log::SetQuiet(true);
    const auto path = Application::assetsPath() / "words" / file;
    double bytes = 0;
    std::size_t words = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t before = HeapInUse();
        state.ResumeTiming();
        ExtraWordsList::WordSet set = ExtraWordsList::LoadFile(path);
        state.PauseTiming();
        bytes = static_cast<double>(HeapInUse() - before);
        words = set.size();
        // Empties the set while the timer is paused; otherwise its destructor would free the words
        // on the clock.
        set = {};
        state.ResumeTiming();
    }
    state.counters["words"] = static_cast<double>(words);
    state.counters["heap_bytes"] = bytes;
    // An empty set reports 0 instead of dividing by zero.
    state.counters["bytes_per_word"] = words ? bytes / static_cast<double>(words) : 0;
}

void BM_ExtraWordsLoadPersian(benchmark::State& state) { ExtraWordsLoad(state, "fa.txt"); }
void BM_ExtraWordsLoadArabic(benchmark::State& state) { ExtraWordsLoad(state, "ar.txt"); }
BENCHMARK(BM_ExtraWordsLoadPersian)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtraWordsLoadArabic)->Unit(benchmark::kMillisecond);

}  // namespace
