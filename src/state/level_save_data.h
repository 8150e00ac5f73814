#pragma once
// LevelSaveData: one level's saved progress in one language, and the insertion-ordered
// collections it is made of.
//
//   OrderedSet<T>     unique values, enumerated in the order they were first added
//   OrderedMap<K, V>  unique keys, enumerated in the order they were first added; assigning
//                     to an existing key keeps its place
//   LevelSaveData     found level words, found extra words, first-letter hints on the picture
//                     (word → label identity), tile hints (word → last revealed letter index)
//                     and the current board (none until the first board is generated)
//
// The save file writes every collection in enumeration order, so the order a player found
// words or took hints in survives a restart (the letter hints are re-shown in that order).
//
//   ToRecord(levelNumber)   the level record of the save document
//   FromRecord(record)      reads a record back; a member of the wrong type reads as empty and
//                           a malformed board as none, each with a warning; none at all when
//                           the record has no usable level number

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/json.h"
#include "state/board_data.h"

namespace Tessary::Glyphfall {

template <class T>
class OrderedSet {
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    // False when the value was already there.
    bool insert(const T& value) {
        if (index_.contains(value)) return false;
        index_.emplace(value, items_.size());
        items_.push_back(value);
        return true;
    }
    bool contains(const T& value) const { return index_.contains(value); }
    bool erase(const T& value) {
        auto it = index_.find(value);
        if (it == index_.end()) return false;
        const std::size_t at = it->second;
        index_.erase(it);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < items_.size(); ++i) index_[items_[i]] = i;
        return true;
    }
    template <class Pred>
    std::size_t erase_if(Pred pred) {
        std::vector<T> kept;
        for (auto& v : items_)
            if (!pred(v)) kept.push_back(std::move(v));
        const std::size_t removed = items_.size() - kept.size();
        items_.clear();
        index_.clear();
        for (auto& v : kept) insert(v);
        return removed;
    }
    void clear() {
        items_.clear();
        index_.clear();
    }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<T>& items() const { return items_; }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    friend bool operator==(const OrderedSet& a, const OrderedSet& b) { return a.items_ == b.items_; }

private:
    std::vector<T> items_;
    std::unordered_map<T, std::size_t> index_;
};

template <class K, class V>
class OrderedMap {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    // The value under key, added as V{} at the end when missing.
    V& operator[](const K& key) {
        if (auto it = index_.find(key); it != index_.end()) return entries_[it->second].second;
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, V{});
        return entries_.back().second;
    }
    void insert_or_assign(const K& key, V value) { (*this)[key] = std::move(value); }
    bool contains(const K& key) const { return index_.contains(key); }
    const V* find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    V* find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool erase(const K& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        const std::size_t at = it->second;
        index_.erase(it);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return true;
    }
    void clear() {
        entries_.clear();
        index_.clear();
    }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<K, std::size_t> index_;
};

using WordSet = OrderedSet<std::u16string>;
using WordMap = OrderedMap<std::u16string, int>;

struct LevelSaveData {
    WordSet foundLevelWords;
    WordSet foundExtraWords;
    WordMap WordHint;
    WordMap tileHints;
    std::optional<BoardData> boardData;

    JsonValue ToRecord(int levelNumber) const;
    static std::optional<std::pair<int, LevelSaveData>> FromRecord(const JsonValue& record);

    bool operator==(const LevelSaveData&) const = default;
};

// Helpers shared with the game manager's member of the save document.
namespace SaveJson {
// An int member: a number or a text that is one. Missing reads as 0 quietly; anything else
// reads as 0 with a warning naming `what`.
int ReadInt(const JsonValue& value, std::string_view what);
// Entries {"key": text, "value": int} in order, a later key overwriting an earlier one.
JsonValue WriteEntries(const OrderedMap<std::string, int>& map);
JsonValue WriteEntries(const WordMap& map);
OrderedMap<std::string, int> ReadEntries(const JsonValue& list, std::string_view what);
WordMap ReadWordEntries(const JsonValue& list, std::string_view what);
}  // namespace SaveJson

}  // namespace Tessary::Glyphfall
