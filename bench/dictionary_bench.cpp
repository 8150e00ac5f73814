// The extra-words dictionary: loading the shipped list of each language, and judging a word
// against it (half of the words asked are in the list, half are not).

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "state/extra_words.h"

namespace Tessary::Glyphfall {
namespace {

std::filesystem::path Shipped(bool persian) {
    Log::SetQuiet(true);
    Settings::Global().LoadFile(Application::assetsPath() / "config" / "game.json");
    return ExtraWordsList::ConfiguredFile(persian);
}

void BM_DictionaryLoad(benchmark::State& state) {
    const auto file = Shipped(state.range(0) == 0);
    for (auto _ : state) {
        auto words = ExtraWordsList::LoadFile(file);
        benchmark::DoNotOptimize(words);
    }
    state.SetLabel(state.range(0) == 0 ? "fa" : "ar");
}
BENCHMARK(BM_DictionaryLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Words to ask: every 97th word of the source list, and as many made-up words of the same
// letters that the list does not hold.
std::vector<std::u16string> Probes(const std::filesystem::path& sourceList, const ExtraWordsList::WordSet& words) {
    std::ifstream in(sourceList, std::ios::binary);
    std::vector<std::u16string> probes;
    std::string line;
    std::mt19937 random(7);
    for (int i = 0; std::getline(in, line); ++i) {
        if (i % 97 != 0 || line.empty()) continue;
        std::u16string w = ToUtf16(line);
        probes.push_back(w);
        std::shuffle(w.begin(), w.end(), random);
        w.push_back(u'\u0698');
        if (!words.contains(w)) probes.push_back(w);
    }
    std::shuffle(probes.begin(), probes.end(), random);
    return probes;
}

void BM_DictionaryLookup(benchmark::State& state) {
    const bool persian = state.range(0) == 0;
    const auto file = Shipped(persian);
    const auto words = ExtraWordsList::LoadFile(file);
    const auto probes = Probes(file, words);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        found += words.contains(probes[i]) ? 1 : 0;
        if (++i == probes.size()) i = 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetLabel(persian ? "fa" : "ar");
}
BENCHMARK(BM_DictionaryLookup)->Arg(0)->Arg(1);

}  // namespace
}  // namespace Tessary::Glyphfall
