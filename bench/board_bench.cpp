// Board generation time per board over a corpus of real Persian and Arabic word lists, at the
// controller's first-board size and at tight sizes that force the board to grow. Reports the
// median, 99th percentile and worst single board in milliseconds.

#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "puzzle/board_creator.h"

#include "board_reference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using Tessary::Glyphfall::BoardCreator;
using Words = BoardCreator::Words;

constexpr int kLists = 1200;
// The easy corpus at full length: the first kLists lists are those of Corpus().
constexpr int kEasyLists = 20000;

std::vector<std::u16string> ReadPool(const char* name) {
    std::ifstream in(std::string(GLYPHFALL_SOURCE_DIR) + "/bench/corpus/" + name);
    std::vector<std::u16string> pool;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) pool.push_back(Tessary::ToUtf16(line));
    return pool;
}

// 2 to 12 distinct words of one language per list, alternating languages.
std::vector<Words> MakeCorpus(int listCount) {
    const std::vector<std::u16string> pools[2] = {ReadPool("words_fa.txt"), ReadPool("words_ar.txt")};
    std::mt19937 rng(20240611);
    std::vector<Words> lists;
    for (int i = 0; i < listCount; ++i) {
        const auto& pool = pools[i % 2];
        if (pool.size() < 12) break;
        const int count = std::uniform_int_distribution<int>(2, 12)(rng);
        std::vector<size_t> picks(pool.size());
        for (size_t k = 0; k < picks.size(); ++k) picks[k] = k;
        std::shuffle(picks.begin(), picks.end(), rng);
        Words words;
        for (int k = 0; k < count; ++k) words.push_back(pool[picks[static_cast<size_t>(k)]]);
        lists.push_back(std::move(words));
    }
    return lists;
}

const std::vector<Words>& Corpus() {
    static const std::vector<Words> corpus = MakeCorpus(kLists);
    return corpus;
}

// Length in UTF-16 units, the unit the words are stored in; 0 for an empty list.
int Longest(const Words& words) {
    size_t longest = 0;
    for (const auto& word : words) longest = std::max(longest, word.size());
    return static_cast<int>(longest);
}

struct Size {
    int rows;
    int cols;
};

// A digest of every board made, so a faster search can be checked to make the same boards.
uint64_t Digest(uint64_t digest, const std::optional<Tessary::Glyphfall::BoardData>& board) {
    auto mix = [&](uint64_t value) { digest = (digest ^ value) * 0x100000001B3ull; };
    if (!board) {
        mix(0xFFFF);
        return digest;
    }
    mix(static_cast<uint64_t>(board->rows));
    mix(static_cast<uint64_t>(board->cols));
    for (const auto& row : board->board)
        for (const char16_t letter : row) mix(letter);
    return digest;
}

void Report(benchmark::State& state, std::vector<double>& millis, int failures) {
    std::sort(millis.begin(), millis.end());
    // The rank is cut down to a whole index, which needs the sorted order: with 1,200 boards the
    // median is index 599 and the 99th percentile index 1187.
    const auto at = [&](double q) { return millis[static_cast<size_t>(q * static_cast<double>(millis.size() - 1))]; };
    state.counters["boards"] = static_cast<double>(millis.size());
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["worst_ms"] = millis.back();
    state.counters["failed"] = failures;
}

void RunCorpus(benchmark::State& state, const std::function<std::vector<Size>(const Words&)>& sizes) {
    Tessary::Log::SetQuiet(true);
    const auto& corpus = Corpus();
    std::vector<double> millis;
    int failures = 0;
    uint64_t digest = 0xCBF29CE484222325ull;
    for (auto _ : state) {
        millis.clear();
        failures = 0;
        digest = 0xCBF29CE484222325ull;
        int seed = 1;
        for (const auto& words : corpus) {
            for (const auto size : sizes(words)) {
                const auto start = std::chrono::steady_clock::now();
                auto board = BoardCreator::Create(words, size.rows, size.cols, seed++);
                const auto stop = std::chrono::steady_clock::now();
                digest = Digest(digest, board);
                if (!board) ++failures;
                millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
            }
        }
    }
    Report(state, millis, failures);
    state.counters["digest_low16"] = static_cast<double>(digest & 0xFFFF);
    state.SetLabel("boards digest " + std::to_string(digest));
}

void BM_BoardPreferredSize(benchmark::State& state) {
    RunCorpus(state, [](const Words& words) {
        const int longest = Longest(words);
        // Five words with a longest of 7 give max(5, 7) + 2 = 9 rows by 7 columns.
        return std::vector<Size>{{std::max(static_cast<int>(words.size()), longest) + 2, longest}};
    });
}
BENCHMARK(BM_BoardPreferredSize)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BoardTightSizes(benchmark::State& state) {
    RunCorpus(state, [](const Words&) {
        std::vector<Size> sizes;
        // Nine sizes, from 1 x 2 to 3 x 4, whatever the words are, so 1,200 lists make 10,800
        // boards.
        for (int rows = 1; rows <= 3; ++rows)
            for (int cols = 2; cols <= 4; ++cols) sizes.push_back({rows, cols});
        return sizes;
    });
}
BENCHMARK(BM_BoardTightSizes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// Long lists from a 2×3 start that must grow, as a shuffle of a huge custom level would: the
// time per board as the list doubles (the growth of the search, not of the board's area, shows
// as a doubling factor above 2), with the attempts it took.
void BM_BoardGrowth(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    const std::vector<std::u16string> pool = ReadPool("words_fa.txt");
    const auto count = static_cast<size_t>(state.range(0));
    constexpr int kBoards = 3;
    std::vector<double> millis;
    double cells = 0;
    for (auto _ : state) {
        millis.clear();
        cells = 0;
        for (int seed = 1; seed <= kBoards; ++seed) {
            std::mt19937 rng(static_cast<unsigned>(seed));
            Words words;
            while (words.size() < count) words.push_back(pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)]);
            const auto start = std::chrono::steady_clock::now();
            auto board = BoardCreator::Create(words, 2, 3, seed);
            const auto stop = std::chrono::steady_clock::now();
            if (!board) {
                state.SkipWithError("no board");
                return;
            }
            cells += static_cast<double>(board->rows) * board->cols / kBoards;
            millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
    }
    std::sort(millis.begin(), millis.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["cells"] = cells;
}
BENCHMARK(BM_BoardGrowth)->ArgName("words")->RangeMultiplier(2)->Range(128, 1024)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

namespace {

// Whole first-board generation (as the controller asks for it: rows = the larger of the word
// count and the longest word, plus 2; columns = the longest word) over the easy corpus, ours
// against the step-by-step reference. Run one of the two alone for a whole-process count
// (valgrind --tool=callgrind build/release/bench/glyphfall_bench --benchmark_filter=EasyCorpus/ours).
template <class Creator>
void RunEasyCorpus(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    static const std::vector<Words> corpus = MakeCorpus(kEasyLists);
    uint64_t digest = 0;
    int failures = 0;
    for (auto _ : state) {
        digest = 0xCBF29CE484222325ull;
        failures = 0;
        int seed = 1;
        for (const auto& words : corpus) {
            const int longest = Longest(words);
            auto board = Creator::Create(words, std::max(static_cast<int>(words.size()), longest) + 2, longest, seed++);
            if (!board) ++failures;
            digest = Digest(digest, board);
        }
    }
    state.counters["boards"] = static_cast<double>(corpus.size());
    state.counters["failed"] = failures;
    state.counters["us_per_board"] = benchmark::Counter(static_cast<double>(corpus.size()),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.SetLabel("boards digest " + std::to_string(digest));
}

struct Ours {
    static std::optional<Tessary::Glyphfall::BoardData> Create(const Words& words, int rows, int cols, int seed) {
        return BoardCreator::Create(words, rows, cols, seed);
    }
};
using Reference = Tessary::Glyphfall::Reference::ReferenceBoardCreator;

BENCHMARK(RunEasyCorpus<Ours>)->Name("BM_BoardEasyCorpus/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RunEasyCorpus<Reference>)->Name("BM_BoardEasyCorpus/reference")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
