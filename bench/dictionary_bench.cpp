// The extra-words dictionary: loading the shipped list of each language, and judging a word
// against it (half of the words asked are in the list, half are not). The text-list arms are
// the way the game read its lists before it shipped dictionaries: a hash set of strings.

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/device/application.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/base/utf.h"
#include "state/extra_words.h"

namespace Tessary::Glyphfall {
namespace {

std::filesystem::path Shipped(bool persian) {
    Log::SetQuiet(true);
    Settings::Global().LoadFile(Application::assetsPath() / "config" / "game.json");
    return ExtraWordsList::ConfiguredFile(persian);
}

std::filesystem::path SourceList(bool persian) {
    return std::filesystem::path(GLYPHFALL_SOURCE_DIR) / "tools" / "content" / "words" / (persian ? "fa.txt" : "ar.txt");
}

const char* Language(const benchmark::State& state) { return state.range(0) == 0 ? "fa" : "ar"; }

void BM_DictionaryLoad(benchmark::State& state) {
    const auto file = Shipped(state.range(0) == 0);
    for (auto _ : state) {
        auto words = ExtraWordsList::LoadDictionary(file);
        benchmark::DoNotOptimize(words);
    }
    state.SetLabel(Language(state));
}
BENCHMARK(BM_DictionaryLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextListLoad(benchmark::State& state) {
    const auto file = SourceList(state.range(0) == 0);
    for (auto _ : state) {
        auto words = ExtraWordsList::LoadFile(file);
        benchmark::DoNotOptimize(words);
    }
    state.SetLabel(Language(state));
}
BENCHMARK(BM_TextListLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Words to ask: every 97th word of the source list, and as many made-up words of the same
// letters that the list does not hold.
std::vector<std::u16string> Probes(bool persian) {
    const auto words = ExtraWordsList::LoadFile(SourceList(persian));
    std::ifstream in(SourceList(persian), std::ios::binary);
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

template <class Set>
void Lookups(benchmark::State& state, const Set& words, const std::vector<std::u16string>& probes) {
    size_t i = 0, found = 0;
    for (auto _ : state) {
        found += words.contains(probes[i]) ? 1 : 0;
        if (++i == probes.size()) i = 0;
    }
    benchmark::DoNotOptimize(found);
    state.SetLabel(Language(state));
}

void BM_DictionaryLookup(benchmark::State& state) {
    const bool persian = state.range(0) == 0;
    const ExtraWordSet words = ExtraWordsList::Open(Shipped(persian));
    words.contains(u"");  // loaded before the clock starts
    Lookups(state, words, Probes(persian));
}
BENCHMARK(BM_DictionaryLookup)->Arg(0)->Arg(1);

void BM_TextListLookup(benchmark::State& state) {
    const bool persian = state.range(0) == 0;
    Lookups(state, ExtraWordsList::LoadFile(SourceList(persian)), Probes(persian));
}
BENCHMARK(BM_TextListLookup)->Arg(0)->Arg(1);

}  // namespace
}  // namespace Tessary::Glyphfall
