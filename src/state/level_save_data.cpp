/*
 * Turns the progress of one level into a JSON record and reads it back. ToRecord writes the word
 * sets as comma-joined text, the hint maps as lists of key/value objects and the board as a grid
 * of cells. FromRecord undoes each of these with the matching reader, and ToInt decides for all of
 * them what counts as an integer. Damage stays local: a bad member costs that member, a bad list
 * entry that entry, and a missing level number the whole record. Words are UTF-16 in memory and
 * UTF-8 in the JSON, so the conversion happens at this border.
 */
#include "state/level_save_data.h"

#include <fmt/format.h>

#include "platform/base/log.h"
#include "platform/base/utf.h"

namespace Tessary::Glyphfall {
namespace {

// Accepts a number or a text. For 7 both calls give 7, so 7 is returned; for a text such as "abc"
// they give 0 and 1, which differ, so there is no value. A real 0 gives 0 twice and is kept.
std::optional<int> ToInt(const JsonValue& value) {
    if (!value.IsNumber() && !value.IsString()) return std::nullopt;
    // AsInt falls back to its default when the value is not an int in range; two defaults tell.
    const int a = value.AsInt(0);
    const int b = value.AsInt(1);
    if (a != b) return std::nullopt;
    return a;
}

// Nothing is escaped: a word that held a comma would come back from Split as two words.
std::string Join(const WordSet& words) {
    std::string out;
    bool first = true;
    for (const auto& w : words) {
        if (!first) out += ',';
        first = false;
        out += ToUtf8(w);
    }
    return out;
}

// Splitting keeps empty pieces, so "" reads as one empty word; resuming a level drops it.
WordSet Split(const JsonValue& value, std::string_view what) {
    WordSet out;
    std::u16string text;
    if (value.IsString()) {
        // A null value is read as empty text without a warning; other types are reported first and
        // then read the same way.
        text = ToUtf16(value.Text());
    } else if (!value.IsNull()) {
        Log::Warning("[GameManager] {} is not a text; read as empty", what);
    }
    std::size_t start = 0;
    // The piece is inserted before the end test, so the text after the last comma is kept too:
    // "ab,,cd" gives "ab", "" and "cd". A repeated word keeps its first place, as the set ignores
    // the second insert.
    while (true) {
        const std::size_t comma = text.find(u',', start);
        out.insert(text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
        if (comma == std::u16string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Shared by both public readers; makeKey turns the UTF-8 key into the key type of the map. One bad
// entry is skipped and the rest of the list is still read.
template <class Map, class MakeKey>
Map ReadEntriesAs(const JsonValue& list, std::string_view what, MakeKey makeKey) {
    Map out;
    if (list.IsNull()) return out;
    if (!list.IsArray()) {
        Log::Warning("[GameManager] {} is not a list; read as empty", what);
        return out;
    }
    for (const JsonValue& entry : list.Items()) {
        const JsonValue& key = entry["key"];
        const std::optional<int> value = ToInt(entry["value"]);
        if (!entry.IsObject() || !key.IsString() || !value) {
            Log::Warning("[GameManager] {} holds an entry without a text key and an int value; skipped", what);
            continue;
        }
        // A repeated key takes the later value but keeps its earlier place: a=1, b=2, a=3 reads as
        // a=3, b=2.
        out.insert_or_assign(makeKey(key.Text()), *value);
    }
    return out;
}

// Writes an array of objects in the map's own order, the shape that ReadEntriesAs expects; keyText
// gives the UTF-8 form of a key.
template <class Map, class KeyText>
JsonValue WriteEntriesOf(const Map& map, KeyText keyText) {
    JsonValue list = JsonValue::Array();
    for (const auto& [key, value] : map) {
        JsonValue entry = JsonValue::Object();
        entry.Set("key", JsonValue::String(keyText(key)));
        entry.Set("value", JsonValue::Number(value));
        list.Push(std::move(entry));
    }
    return list;
}

// Indexes the board by rows and cols without checking them, so the caller must have passed it
// through BoardIsConsistent.
JsonValue WriteBoard(const BoardData& board) {
    JsonValue grid = JsonValue::Array();
    for (int r = 0; r < board.rows; ++r) {
        JsonValue row = JsonValue::Array();
        for (int c = 0; c < board.cols; ++c) {
            const char16_t cell = board.board[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            // "-" stands for an empty cell, so a cell that really held that character would be
            // read back as empty.
            row.Push(JsonValue::BareToken(cell == BoardData::kEmpty ? std::string("-") : ToUtf8(std::u16string(1, cell))));
        }
        grid.Push(std::move(row));
    }
    JsonValue out = JsonValue::Object();
    out.Set("rows", JsonValue::Number(board.rows));
    out.Set("cols", JsonValue::Number(board.cols));
    out.Set("grid", std::move(grid));
    return out;
}

// The negative sizes are refused first because the casts to size_t would turn -1 into a huge
// number.
bool BoardIsConsistent(const BoardData& board) {
    if (board.rows < 0 || board.cols < 0 || board.board.size() != static_cast<std::size_t>(board.rows)) return false;
    for (const auto& row : board.board)
        if (row.size() != static_cast<std::size_t>(board.cols)) return false;
    return true;
}

// The grid must match "rows" and "cols" exactly: the grid view indexes it by those sizes.
std::optional<BoardData> ReadBoard(const JsonValue& value, int levelNumber) {
    // Logs the reason and returns no board, so each check below can leave in a single statement.
    auto unusable = [&](const std::string& why) -> std::optional<BoardData> {
        Log::Warning("[GameManager] The saved board of level {} is unusable ({}); the level starts with a new board",
                     levelNumber, why);
        return std::nullopt;
    };
    if (!value.IsObject()) return unusable("not an object");
    const std::optional<int> rows = ToInt(value["rows"]);
    const std::optional<int> cols = ToInt(value["cols"]);
    // Must come before the casts below, which are valid for sizes of 0 or more.
    if (!rows || !cols || *rows < 0 || *cols < 0) return unusable("\"rows\" and \"cols\" are not sizes");
    const JsonValue& grid = value["grid"];
    if (!grid.IsArray() || grid.Size() != static_cast<std::size_t>(*rows))
        return unusable(fmt::format("\"grid\" does not hold {} rows", *rows));
    // The shape of the whole grid is settled here, before a cell is read. A grid of 0 rows passes.
    for (const JsonValue& row : grid.Items())
        if (!row.IsArray() || row.Size() != static_cast<std::size_t>(*cols))
            return unusable(fmt::format("a row does not hold {} cells", *cols));

    BoardData board;
    board.rows = *rows;
    board.cols = *cols;
    board.board.reserve(grid.Size());
    for (const JsonValue& row : grid.Items()) {
        auto& cells = board.board.emplace_back();
        cells.reserve(row.Size());
        for (const JsonValue& cell : row.Items()) {
            // A letter that looks like a number is read by the tolerant reader as one.
            if (!cell.IsString() && !cell.IsNumber()) return unusable("a cell is not a character");
            if (cell.Text() == "-") {
                cells.push_back(BoardData::kEmpty);
                continue;
            }
            const std::u16string text = ToUtf16(cell.Text());
            if (text.empty()) return unusable("a cell is empty");
            // A cell holds one UTF-16 unit; further characters in the text are dropped, so "AB"
            // reads as A.
            cells.push_back(text.front());
        }
    }
    return board;
}

}  // namespace

JsonValue LevelSaveData::ToRecord(int levelNumber) const {
    JsonValue record = JsonValue::Object();
    record.Set("level_number", JsonValue::Number(levelNumber));
    record.Set("found_words", JsonValue::String(Join(foundLevelWords)));
    record.Set("found_extra_words", JsonValue::String(Join(foundExtraWords)));
    record.Set("letter_hints", SaveJson::WriteEntries(WordHint));
    record.Set("tile_hints", SaveJson::WriteEntries(tileHints));
    // The member is left out when there is no board or its size is wrong; FromRecord then finds
    // none and leaves boardData unset, while the words and hints survive.
    if (boardData) {
        if (BoardIsConsistent(*boardData))
            record.Set("board_data", WriteBoard(*boardData));
        else
            Log::Warning("[GameManager] The board of level {} does not match its size; saved without it", levelNumber);
    }
    return record;
}

std::optional<std::pair<int, LevelSaveData>> LevelSaveData::FromRecord(const JsonValue& record) {
    if (!record.IsObject()) {
        Log::Warning("[GameManager] A level record is not an object; skipped");
        return std::nullopt;
    }
    // Read first, since the number identifies the record and also names the level in the warnings
    // below.
    const std::optional<int> number = ToInt(record["level_number"]);
    if (!number) {
        Log::Warning("[GameManager] A level record has no integer \"level_number\"; skipped");
        return std::nullopt;
    }
    const std::string level = fmt::format("Level {}", *number);
    LevelSaveData data;
    data.foundLevelWords = Split(record["found_words"], level + " \"found_words\"");
    data.foundExtraWords = Split(record["found_extra_words"], level + " \"found_extra_words\"");
    data.WordHint = SaveJson::ReadWordEntries(record["letter_hints"], level + " \"letter_hints\"");
    data.tileHints = SaveJson::ReadWordEntries(record["tile_hints"], level + " \"tile_hints\"");
    // A missing or null board is a normal state and stays quiet; ReadBoard warns about a malformed
    // one.
    if (const JsonValue* board = record.Find("board_data"); board && !board->IsNull())
        data.boardData = ReadBoard(*board, *number);
    return std::pair{*number, std::move(data)};
}

namespace SaveJson {

int ReadInt(const JsonValue& value, std::string_view what) {
    // Tested before ToInt, which gives no value for null and would lead to the warning.
    if (value.IsNull()) return 0;
    if (const std::optional<int> v = ToInt(value)) return *v;
    Log::Warning("[GameManager] {} is not an integer; read as 0", what);
    return 0;
}

JsonValue WriteEntries(const OrderedMap<std::string, int>& map) {
    return WriteEntriesOf(map, [](const std::string& k) { return k; });
}

JsonValue WriteEntries(const WordMap& map) {
    return WriteEntriesOf(map, [](const std::u16string& k) { return ToUtf8(k); });
}

OrderedMap<std::string, int> ReadEntries(const JsonValue& list, std::string_view what) {
    return ReadEntriesAs<OrderedMap<std::string, int>>(list, what, [](const std::string& k) { return k; });
}

WordMap ReadWordEntries(const JsonValue& list, std::string_view what) {
    return ReadEntriesAs<WordMap>(list, what, [](const std::string& k) { return ToUtf16(k); });
}

}  // namespace SaveJson

}  // namespace Tessary::Glyphfall
