// The JSON reader and writer on a save file of about 1 MB: a player deep into both languages,
// every level record with found words, hints and a 7 x 7 board of bare letters. Reports
// bytes per second of document text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/json.h"

namespace {

using Tessary::JsonReader;
using Tessary::JsonValue;
using Tessary::JsonWriter;

// A lower bound of 1,048,576 bytes: the document stops growing at the first size that reaches it.
constexpr std::size_t kTargetBytes = 1 << 20;

// Persian and Arabic letters as UTF-8, one board cell each.
const std::vector<std::string>& Letters() {
    // Built on the first call and then shared by reference. The cells are strings because each
    // letter takes two bytes in UTF-8.
    static const std::vector<std::string> letters = [] {
        std::vector<std::string> out;
        for (std::string_view s : {"ا", "ب", "پ", "ت", "ث", "ج", "چ", "ح", "خ", "د", "ذ", "ر", "ز", "ژ", "س", "ش",
                                   "ص", "ض", "ط", "ظ", "ع", "غ", "ف", "ق", "ک", "ك", "گ", "ل", "م", "ن", "و", "ه",
                                   "ی", "ي", "ة"})
            out.emplace_back(s);
        return out;
    }();
    return letters;
}

// Draws 3 to 7 letters, so 6 to 14 bytes. The generator is passed by reference, so successive
// calls continue one sequence.
std::string Word(std::mt19937& rng) {
    const auto& letters = Letters();
    std::string word;
    const int length = 3 + static_cast<int>(rng() % 5);
    for (int i = 0; i < length; ++i) word += letters[rng() % letters.size()];
    return word;
}

// Values lie between 0 and 7. A count of 0 still writes an empty array, which keeps the document
// well formed.
void WriteEntries(JsonWriter& w, std::mt19937& rng, int count) {
    w.BeginArray();
    for (int i = 0; i < count; ++i)
        w.BeginObject().Key("key").WriteString(Word(rng)).Key("value").WriteInt(rng() % 8).EndObject();
    w.EndArray();
}

// Each record holds four found words and two extra words, joined by commas into one string, then
// the hints and the board. Levels are numbered from 1.
void WriteLevels(JsonWriter& w, std::mt19937& rng, int levels) {
    constexpr int kSide = 7;
    w.BeginArray();
    for (int level = 1; level <= levels; ++level) {
        std::string found = Word(rng);
        for (int k = 0; k < 3; ++k) found.append(",").append(Word(rng));
        std::string extra = Word(rng);
        extra.append(",").append(Word(rng));
        w.BeginObject().Key("level_number").WriteInt(level).Key("found_words").WriteString(found);
        w.Key("found_extra_words").WriteString(extra);
        w.Key("letter_hints");
        WriteEntries(w, rng, 2);
        w.Key("tile_hints");
        WriteEntries(w, rng, 1);
        w.Key("board_data").BeginObject().Key("rows").WriteInt(kSide).Key("cols").WriteInt(kSide).Key("grid");
        w.BeginArray();
        // About one cell in four is "-", the others a random letter, written as bare tokens
        // without quotes: 49 for each record.
        for (int r = 0; r < kSide; ++r) {
            w.BeginArray();
            for (int c = 0; c < kSide; ++c)
                w.WriteBareToken(rng() % 4 == 0 ? std::string("-") : Letters()[rng() % Letters().size()]);
            w.EndArray();
        }
        // Closes, in this order, the grid, the board_data object and the level record.
        w.EndArray().EndObject().EndObject();
    }
    w.EndArray();
}

// The fixed seed makes the text depend on the level count alone. Both languages draw from the same
// generator one after the other, so their records differ, and the document holds twice
// levelsPerLanguage records.
std::string MakeSave(int levelsPerLanguage) {
    std::mt19937 rng(2024);
    JsonWriter w;
    w.BeginObject().Key("game_manager").BeginObject();
    w.Key("last_level_completed").WriteInt(levelsPerLanguage).Key("last_level_completed_ar").WriteInt(levelsPerLanguage);
    w.Key("num_coins").WriteInt(1250).Key("gift_coins").WriteInt(300);
    w.Key("extra_letters").WriteInt(7).Key("extra_letters_ar").WriteInt(3);
    w.Key("hint_amounts").BeginArray();
    for (const char* id : {"letter", "tile", "shuffle"})
        w.BeginObject().Key("key").WriteString(id).Key("value").WriteInt(2).EndObject();
    w.EndArray();
    w.Key("level_save_data");
    WriteLevels(w, rng, levelsPerLanguage);
    w.Key("level_save_data_ar");
    WriteLevels(w, rng, levelsPerLanguage);
    w.EndObject();
    w.Key("sound_manager").BeginObject().Key("music").WriteBool(true).Key("sound").WriteBool(true).EndObject();
    w.EndObject();
    return w.Take();
}

// Both benchmarks share this text. It is built on the first call, which they make before their
// timed loops.
const std::string& SaveDocument() {
    static const std::string text = [] {
        // Grow the level count until the document reaches the target size.
        int levels = 64;
        std::string doc = MakeSave(levels);
        while (doc.size() < kTargetBytes) {
            // Scales the count by the missing ratio: if 64 levels gave 131,072 bytes, the next try
            // would be 64 * 8 + 1 = 513. The added 1 makes the count rise each time, so the loop
            // cannot stall on rounding.
            levels = static_cast<int>(levels * (static_cast<double>(kTargetBytes) / doc.size()) + 1);
            doc = MakeSave(levels);
        }
        return doc;
    }();
    return text;
}

void BM_JsonParseSave(benchmark::State& state) {
    const std::string& text = SaveDocument();
    for (auto _ : state) {
        auto result = JsonReader::Parse(text);
        if (!result) {
            state.SkipWithError(result.error.c_str());
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["doc_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_JsonParseSave)->Unit(benchmark::kMillisecond);

// Parsing happens once, before the loop, so the time covers ToString alone.
void BM_JsonWriteSave(benchmark::State& state) {
    const std::string& text = SaveDocument();
    const auto parsed = JsonReader::Parse(text);
    if (!parsed) {
        state.SkipWithError(parsed.error.c_str());
        return;
    }
    for (auto _ : state) {
        std::string out = parsed.document->ToString();
        benchmark::DoNotOptimize(out);
    }
    // Counts the size of the same text as the parse benchmark, so the two rates can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonWriteSave)->Unit(benchmark::kMillisecond);

}  // namespace
