// The stores on a real file: 10,000 writes and 10,000 reads per iteration; "per_call" is the
// time of one Save/Set or Load/Get.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/storage/key_value_store.h"
#include "platform/base/log.h"
#include "platform/storage/preferences.h"

namespace {

namespace fs = std::filesystem;
// Shared by the key list, the loops and PerCall, which must agree for per_call to be right.
constexpr int Calls = 10000;

// Declare it before the store that uses it: locals are destroyed in reverse order, so the store
// goes before its folder is removed.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "glyphfall-kv-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place and returns null on failure, in which case
        // path stays empty.
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Made ahead of the timed loops, so building strings is not measured.
std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < Calls; ++i) keys.push_back("com.studio.app" + std::to_string(i) + "_State");
    return keys;
}

// The flags turn calls into a rate over all iterations, then invert it: 10,000 calls in 50 ms show
// as 5 microseconds.
void PerCall(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * Calls);
    state.counters["per_call"] =
        benchmark::Counter(Calls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_KeyValueSave(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    TempFolder temp;
    Tessary::KeyValueStore store(temp.path / "keyvalue.db");
    const auto keys = Keys();
    int round = 0;
    for (auto _ : state) {
        // Shifts the values, so a key never gets the number it already holds: key 5 is given 6,
        // then 7.
        ++round;
        for (int i = 0; i < Calls; ++i) store.Save(keys[i], i + round);
    }
    PerCall(state);
}
// Real time, since waiting for the disk is not CPU time.
BENCHMARK(BM_KeyValueSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyValueLoad(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    TempFolder temp;
    Tessary::KeyValueStore store(temp.path / "keyvalue.db");
    const auto keys = Keys();
    // Stores each key beforehand, so the timed reads look up keys that were written.
    for (int i = 0; i < Calls; ++i) store.Save(keys[i], i);
    for (auto _ : state) {
        long long sum = 0;
        for (int i = 0; i < Calls; ++i) sum += store.Load(keys[i], 0);
        benchmark::DoNotOptimize(sum);
    }
    PerCall(state);
}
BENCHMARK(BM_KeyValueLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreferencesSetInt(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    TempFolder temp;
    Tessary::Preferences prefs(temp.path / "preferences.db");
    const auto keys = Keys();
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < Calls; ++i) prefs.SetInt(keys[i], i + round);
    }
    PerCall(state);
}
BENCHMARK(BM_PreferencesSetInt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreferencesGetInt(benchmark::State& state) {
    Tessary::Log::SetQuiet(true);
    TempFolder temp;
    Tessary::Preferences prefs(temp.path / "preferences.db");
    const auto keys = Keys();
    for (int i = 0; i < Calls; ++i) prefs.SetInt(keys[i], i);
    for (auto _ : state) {
        // The sum uses each result, so the reads cannot be optimized away.
        long long sum = 0;
        for (int i = 0; i < Calls; ++i) sum += prefs.GetInt(keys[i]);
        benchmark::DoNotOptimize(sum);
    }
    PerCall(state);
}
BENCHMARK(BM_PreferencesGetInt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
