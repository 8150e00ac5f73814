/*
 * Turns a word list into the bytes of a dictionary file and answers look-ups from such bytes.
 * Build sorts the words, grows a minimal automaton from them, orders its states so that edges lead
 * forward, and writes header and body. FromBytes checks sizes, checksum, edge layout and word
 * count before it hands out a dictionary; Load puts a bounded file read in front of it. Contains
 * and ForEachWord walk the edge array without bounds checks of their own, so they rest on what
 * FromBytes has verified. Writer and reader must agree on the header offsets and the edge bits.
 */
#include "state/word_dictionary.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

namespace Tessary::Glyphfall {
namespace {

// The hash relies on unsigned arithmetic wrapping modulo 2^32. Bytes are taken as unsigned char,
// so one of 0x80 or more hashes the same whether char is signed or not.
std::uint32_t Fnv1a(std::string_view bytes) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Shifting fixes the order as lowest byte first on any machine: 770 (0x302) becomes 02 03 00 00.
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended into the higher
// bits. The caller must make sure that four bytes exist from `at` on.
std::uint32_t Get32(std::string_view in, size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

// Two bytes a letter, rounded up to a multiple of four so that the edges start on a four-byte
// boundary: 3 letters take 6 bytes and are padded to 8.
size_t AlphabetBytes(size_t letters) { return (letters * 2 + 3) / 4 * 4; }

// A state of the automaton while it is being built: its edges (letter, state) and whether a
// word ends in it.
struct BuildState {
    // Sorted words append edges in rising letter order, so the newest branch is the last edge;
    // settle relies on that.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> edges;
    bool final = false;
};

}  // namespace

// The steps of Build, with the private encoding constants at hand.
struct DictionaryBuild {
    using Words = std::vector<std::u16string>;

    // Every code unit the words use, in order.
    static std::vector<char16_t> AlphabetOf(const Words& words) {
        // One flag per possible code unit; reading them back by index gives the alphabet sorted
        // and without repeats, as FromBytes demands.
        std::vector<bool> used(0x10000, false);
        for (const auto& w : words)
            for (char16_t c : w) used[c] = true;
        std::vector<char16_t> alphabet;
        for (size_t c = 0; c < used.size(); ++c)
            if (used[c]) alphabet.push_back(static_cast<char16_t>(c));
        return alphabet;
    }

    // The minimal automaton of the sorted words; state 0 is the start. Words arrive sorted, so
    // once a word leaves a branch that branch is final and can be merged with an equal state
    // found before (equal: same end flag, same edges).
    static std::vector<BuildState> MinimalAutomaton(const Words& words, const std::vector<std::uint8_t>& symbol) {
        std::vector<BuildState> states(1);
        std::vector<std::uint32_t> freeStates;
        std::unordered_map<std::string, std::uint32_t> known;
        // The states along the latest word, start first: path[k] is the state reached after k
        // letters.
        std::vector<std::uint32_t> path{0};
        // Equal signatures mean equal endings, provided the children were merged first. Each edge
        // takes a fixed five bytes, so two different edge lists cannot give the same text.
        auto signature = [&](std::uint32_t id) {
            std::string s(1, states[id].final ? '\1' : '\0');
            for (const auto& [letter, to] : states[id].edges) {
                s.push_back(static_cast<char>(letter));
                Put32(s, to);
            }
            return s;
        };
        // Closes the states deeper than `keep`, deepest first, so that children are merged before
        // their parent's signature is taken. For "as" then "is", the end state of "is" matches
        // that of "as"; then the state behind i matches the one behind a, and both letters lead to
        // one state.
        auto settle = [&](size_t keep) {
            while (path.size() > keep + 1) {
                const std::uint32_t child = path.back();
                path.pop_back();
                auto [it, added] = known.try_emplace(signature(child), child);
                if (!added) {
                    states[path.back()].edges.back().second = it->second;
                    states[child] = {};
                    // A duplicate was not entered in `known`, so its number can be reused without
                    // leaving a stale entry there.
                    freeStates.push_back(child);
                }
            }
        };
        const std::u16string* previous = nullptr;
        for (const auto& w : words) {
            size_t common = 0;
            if (previous)
                while (common < previous->size() && common < w.size() && (*previous)[common] == w[common]) ++common;
            // States past the common prefix can gain no more edges, since later words sort after
            // this one.
            settle(common);
            for (size_t i = common; i < w.size(); ++i) {
                std::uint32_t id;
                if (!freeStates.empty()) {
                    id = freeStates.back();
                    freeStates.pop_back();
                } else {
                    id = static_cast<std::uint32_t>(states.size());
                    states.emplace_back();
                }
                states[path.back()].edges.emplace_back(symbol[w[i]], id);
                path.push_back(id);
            }
            // A word that begins a later one, such as "a" before "as", marks a state that stays
            // open and can still gain edges.
            states[path.back()].final = true;
            previous = &w;
        }
        settle(0);
        return states;
    }

    // Reverse post-order puts every state before the states it leads to. A state without
    // edges is not stored: an edge to it has target 0.
    static std::vector<std::uint32_t> StoredOrder(const std::vector<BuildState>& states) {
        std::vector<std::uint32_t> order;
        std::vector<std::uint8_t> mark(states.size(), 0);
        std::vector<std::pair<std::uint32_t, size_t>> stack{{0, 0}};
        mark[0] = 1;
        while (!stack.empty()) {
            auto& [id, next] = stack.back();
            if (next < states[id].edges.size()) {
                // `next` moves on before the push below, because growing the stack may invalidate
                // the references into it.
                const std::uint32_t to = states[id].edges[next++].second;
                if (!mark[to] && !states[to].edges.empty()) {
                    mark[to] = 1;
                    stack.emplace_back(to, 0);
                }
                continue;
            }
            order.push_back(id);
            stack.pop_back();
        }
        std::reverse(order.begin(), order.end());
        return order;
    }

    // The alphabet, padded, then every stored state's edges in `order`, each edge one word.
    static std::string Body(const std::vector<char16_t>& alphabet, const std::vector<BuildState>& states,
                            const std::vector<std::uint32_t>& order, const std::vector<std::uint32_t>& start,
                            std::uint64_t edgeCount) {
        std::string body;
        for (char16_t c : alphabet) {
            body.push_back(static_cast<char>(c & 0xFF));
            body.push_back(static_cast<char>(c >> 8));
        }
        body.resize(AlphabetBytes(alphabet.size()), '\0');
        if (edgeCount > 0)
            for (std::uint32_t id : order) {
                const auto& edges = states[id].edges;
                for (size_t i = 0; i < edges.size(); ++i) {
                    const BuildState& to = states[edges[i].second];
                    // For "as" and "is" the letters a, i, s have indices 0, 1, 2. The edges are a
                    // (target 2), i (last, target 2) and s (final, last), stored as 2048, 2561 and
                    // 770.
                    std::uint32_t e = edges[i].first;
                    if (to.final) e |= WordDictionary::kFinal;
                    if (i + 1 == edges.size()) e |= WordDictionary::kLast;
                    if (!to.edges.empty()) e |= start[edges[i].second] << WordDictionary::kTargetShift;
                    Put32(body, e);
                }
            }
        return body;
    }
};

std::string WordDictionary::Build(std::vector<std::u16string> words, std::string* error) {
    // An empty word has no edge to carry its end mark, so it cannot be stored. MinimalAutomaton
    // needs the sorting, and dropping repeats keeps the header's word count equal to what
    // FromBytes counts from the edges.
    std::erase_if(words, [](const std::u16string& w) { return w.empty(); });
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());

    const std::vector<char16_t> alphabet = DictionaryBuild::AlphabetOf(words);
    // Index 0xFF is taken by kNoSymbol, so indices run from 0 to 254.
    if (alphabet.size() > kMaxAlphabet) {
        if (error) *error = fmt::format("{} different letters; a dictionary holds at most {}", alphabet.size(), kMaxAlphabet);
        return {};
    }
    std::vector<std::uint8_t> symbol(0x10000, kNoSymbol);
    for (size_t i = 0; i < alphabet.size(); ++i) symbol[alphabet[i]] = static_cast<std::uint8_t>(i);

    const std::vector<BuildState> states = DictionaryBuild::MinimalAutomaton(words, symbol);
    const std::vector<std::uint32_t> order = DictionaryBuild::StoredOrder(states);
    std::vector<std::uint32_t> start(states.size(), 0);
    std::uint64_t edgeCount = 0;
    // The start state comes first, so its edges begin at 0 and those of the other stored states
    // begin later. That leaves target 0 free to mean "none".
    for (std::uint32_t id : order) {
        // The 64-bit count and the cap keep an oversized automaton from wrapping the 32-bit start
        // before the limit below rejects it.
        start[id] = static_cast<std::uint32_t>(std::min<std::uint64_t>(edgeCount, kMaxEdges));
        edgeCount += states[id].edges.size();
    }
    if (states[0].edges.empty()) edgeCount = 0;
    if (edgeCount > kMaxEdges) {
        if (error) *error = fmt::format("{} edges; a dictionary holds at most {}", edgeCount, kMaxEdges);
        return {};
    }
    const std::string body = DictionaryBuild::Body(alphabet, states, order, start, edgeCount);

    std::string out(kMagic);
    Put32(out, static_cast<std::uint32_t>(words.size()));
    Put32(out, static_cast<std::uint32_t>(alphabet.size()));
    Put32(out, static_cast<std::uint32_t>(edgeCount));
    Put32(out, Fnv1a(body));
    // The fields end at byte 24 and zeros fill the rest of the header. The checksum covers only
    // the body.
    out.resize(kHeaderBytes, '\0');
    return out + body;
}

std::optional<WordDictionary> WordDictionary::FromBytes(std::string_view bytes, std::string& error) {
    if (bytes.size() < kHeaderBytes || bytes.substr(0, kMagic.size()) != kMagic) {
        error = "not a word dictionary (no \"GFWORDS1\" header)";
        return std::nullopt;
    }
    const std::uint32_t words = Get32(bytes, 8), letters = Get32(bytes, 12), edgeCount = Get32(bytes, 16);
    // The limits are tested before a size is computed or memory allocated from these numbers.
    if (letters > kMaxAlphabet || edgeCount > kMaxEdges) {
        error = fmt::format("impossible sizes in the header ({} letters, {} edges)", letters, edgeCount);
        return std::nullopt;
    }
    const size_t expected = kHeaderBytes + AlphabetBytes(letters) + size_t{edgeCount} * 4;
    if (bytes.size() != expected) {
        error = fmt::format("{} bytes where the header promises {}", bytes.size(), expected);
        return std::nullopt;
    }
    if (Fnv1a(bytes.substr(kHeaderBytes)) != Get32(bytes, 20)) {
        error = "checksum mismatch";
        return std::nullopt;
    }

    WordDictionary d;
    d.wordCount_ = words;
    d.alphabet_.resize(letters);
    for (size_t i = 0; i < letters; ++i) {
        d.alphabet_[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[kHeaderBytes + 2 * i]) |
                                               static_cast<unsigned char>(bytes[kHeaderBytes + 2 * i + 1]) << 8);
        // Strictly rising letters give each code unit a single index and make index order the same
        // as code-unit order, on which the order of ForEachWord rests.
        if (i > 0 && d.alphabet_[i] <= d.alphabet_[i - 1]) {
            error = "the alphabet is out of order";
            return std::nullopt;
        }
    }
    d.edges_.resize(edgeCount);
    const size_t base = kHeaderBytes + AlphabetBytes(letters);
    for (size_t i = 0; i < edgeCount; ++i) d.edges_[i] = Get32(bytes, base + 4 * i);

    // Every edge must lead forward (or nowhere, ending a word), and the letters of a state
    // must rise; then count the words the edges spell, from the last state back.
    std::vector<std::uint64_t> wordsFrom(edgeCount + 1, 0);
    std::uint64_t runWords = 0;
    // Going backwards, a state's last edge comes first and resets the sum, and its first edge
    // stores the total. For "as" and "is": edge 2 gives 1, edge 1 gives 1 through target 2, and
    // edge 0 adds another 1, so wordsFrom[0] is 2.
    for (size_t i = edgeCount; i-- > 0;) {
        const std::uint32_t e = d.edges_[i];
        const std::uint32_t target = e >> kTargetShift;
        const bool last = (e & kLast) != 0;
        // An edge that neither ends a word nor leads on would be a dead end. Forward targets make
        // every walk finish, and the last mark on the array's final edge keeps a sibling scan from
        // running off the end.
        if ((e & 0xFF) >= letters || (target == 0 && !(e & kFinal)) || (target != 0 && (target <= i || target >= edgeCount)) ||
            (i + 1 == edgeCount && !last) ||
            (!last && i + 1 < edgeCount && (d.edges_[i + 1] & 0xFF) <= (e & 0xFF))) {
            error = fmt::format("edge {} is malformed", i);
            return std::nullopt;
        }
        if (last) runWords = 0;
        runWords += ((e & kFinal) ? 1 : 0) + (target ? wordsFrom[target] : 0);
        if (i == 0 || (d.edges_[i - 1] & kLast)) wordsFrom[i] = runWords;
    }
    if ((edgeCount ? wordsFrom[0] : 0) != words) {
        error = fmt::format("the edges spell {} words where the header says {}", edgeCount ? wordsFrom[0] : 0, words);
        return std::nullopt;
    }
    // The table spans all 65536 code units, so Contains can index it with any char16_t.
    d.symbolOf_.assign(0x10000, kNoSymbol);
    for (size_t i = 0; i < letters; ++i) d.symbolOf_[d.alphabet_[i]] = static_cast<std::uint8_t>(i);
    return d;
}

std::optional<WordDictionary> WordDictionary::Load(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    // With the error_code overload a missing file is reported through `ec` instead of an
    // exception.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    if (size > kMaxFileBytes) {
        error = fmt::format("{} bytes, over the bound of {}", size, kMaxFileBytes);
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    // A file that cannot be opened, or that has shrunk since it was measured, fails here. An empty
    // file gets through with zero bytes and is turned down by FromBytes.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        error = "cannot be read";
        return std::nullopt;
    }
    return FromBytes(bytes, error);
}

bool WordDictionary::Contains(std::u16string_view word) const {
    // The test on edges_ also covers a default-constructed dictionary, whose symbolOf_ has no
    // entries to index.
    if (word.empty() || edges_.empty()) return false;
    size_t at = 0;
    for (size_t i = 0;; ++i) {
        const std::uint8_t symbol = symbolOf_[word[i]];
        if (symbol == kNoSymbol) return false;
        std::uint32_t e;
        while (true) {
            e = edges_[at];
            const std::uint32_t s = e & 0xFF;
            if (s == symbol) break;
            // Sibling letters rise, so a larger one already proves that the sought letter is
            // missing.
            if (s > symbol || (e & kLast)) return false;
            ++at;
        }
        if (i + 1 == word.size()) return (e & kFinal) != 0;
        // Letters remain, so the edge has to lead on. In the dictionary of "as" and "is", "is"
        // passes edge 0, matches edge 1, jumps to edge 2 and ends on its final mark, while "isa"
        // stops here with target 0.
        at = e >> kTargetShift;
        if (at == 0) return false;
    }
}

std::vector<std::u16string> WordDictionary::Words() const {
    std::vector<std::u16string> out;
    out.reserve(wordCount_);
    ForEachWord([&](std::u16string_view w) { out.emplace_back(w); });
    return out;
}

void WordDictionary::ForEachWord(const std::function<void(std::u16string_view)>& visit) const {
    if (edges_.empty()) return;
    std::u16string word;
    std::vector<size_t> stack{0};  // the edge being followed at each depth
    while (!stack.empty()) {
        const size_t at = stack.back();
        const std::uint32_t e = edges_[at];
        // Cuts the word back to the letters above this depth. One buffer serves the whole walk, so
        // the view given to `visit` holds only during that call.
        word.resize(stack.size() - 1);
        word.push_back(alphabet_[e & 0xFF]);
        // Visiting before going deeper puts a word ahead of its extensions, "a" before "as".
        if (e & kFinal) visit(word);
        if (const std::uint32_t target = e >> kTargetShift) {
            stack.push_back(target);
            continue;
        }
        // Next sibling, climbing while a state's edges are used up.
        while (!stack.empty() && (edges_[stack.back()] & kLast)) stack.pop_back();
        // After "as", edge 2 is popped as the last of its state, and the step from edge 0 to edge
        // 1 starts the words in i.
        if (!stack.empty()) ++stack.back();
    }
}

}  // namespace Tessary::Glyphfall
