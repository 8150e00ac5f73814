/*
 * Checks a folder of level content, prints each fault as it is met, then the totals. RunValidate
 * collects the numbered files, loads the optional lists and takes the files in order:
 * ReadLevelFile or ReadWordsFile turns each into a Level, and CheckLevel tests it without regard
 * to its source. A Level's words, written forms and locations belong together by index, so
 * whatever fills them must keep them in step. Limits over the whole folder (reuse, distinct words,
 * ramp) need the counts gathered in that loop and so come after it.
 */
#include "levels_tool.h"

#include "platform/device/application.h"
#include "platform/base/log.h"
#include "platform/engine/picture_decoder.h"
#include "puzzle/answer_label.h"
#include "platform/base/utf.h"
#include "puzzle/board_creator.h"
#include "state/level_data.h"
#include "state/word_dictionary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <tuple>

#include <fmt/format.h>

namespace Tessary::Glyphfall::LevelsTool {
namespace {

namespace fs = std::filesystem;

// The expected width in pixels, which also serves as the bound for locations when no picture could
// be read.
constexpr int kPictureWidth = 1024;

// Prints and counts in one step, so the totals match the lines above them. Only errors decide the
// exit code; a run with nothing but warnings returns 0.
struct Report {
    std::ostream& out;
    int errors = 0;
    int warnings = 0;

    void Error(const fs::path& file, const std::string& text) {
        ++errors;
        out << file.string() << ": error: " << text << '\n';
    }
    void Warning(const fs::path& file, const std::string& text) {
        ++warnings;
        out << file.string() << ": warning: " << text << '\n';
    }
};

// The size is checked before the buffer is made. A missing file, one over the limit and a short
// read all give nullopt, so callers cannot tell them apart; an empty file that opens gives an
// empty string.
std::optional<std::string> ReadBytes(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error || size > LevelFile::kMaxBytes * 8) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
}

struct PictureSize {
    int width;
    int height;
};

// Width and height from the picture's header, read as the game reads it.
std::optional<PictureSize> JpegSize(const std::string& bytes) {
    const auto header = PictureDecoder::ReadSize(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    // A picture of another format under a .jpg name counts as unreadable here, and CheckLevel
    // reports it as not a JPEG.
    if (!header || header->format != PictureDecoder::Format::Jpeg) return std::nullopt;
    return PictureSize{header->width, header->height};
}

// Takes digits alone. The check up front is needed because from_chars would accept "-5" and would
// stop quietly at the "x" of "12x". A number too large for int gives nullopt, and "007" gives 7.
std::optional<int> ParseNumber(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

struct Location {
    int down = 0;    // from the picture's top
    int across = 0;  // from its left
};

// "A-B", or "A-B-" followed by the label's own options: two whole numbers. Plain ints rather
// than optionals, which GCC 12 at -O3 wrongly sees as read before they are set.
bool ParseLocation(std::string_view text, Location& out) {
    // The distance from the top comes first: "120-340" is 120 down and 340 across. In "120-340-x"
    // the second dash ends the second number and the rest is ignored; "120-" fails because its
    // second number is empty.
    const auto dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    const auto second = text.find('-', dash + 1);
    const auto down = ParseNumber(text.substr(0, dash));
    const auto across = ParseNumber(text.substr(dash + 1, second == std::string_view::npos ? std::string_view::npos : second - dash - 1));
    if (!down || !across) return false;
    out = {down.value(), across.value()};
    return true;
}

struct Level {
    std::vector<std::u16string> words;        // as the game sees them
    std::vector<std::string> locations;
    std::vector<std::u16string> written;      // as an answer label shows them (spaces, ZWNJ kept)
};

// A built-in level file, through the game's own reader; its log lines become the report.
Level ReadLevelFile(const fs::path& path, int number, Report& report) {
    Level level;
    auto file = LevelFile::FromPath(path);
    if (!file) {
        report.Error(path, "cannot read the file");
        return level;
    }
    LevelData data(file, number, nullptr);
    // The capture has to exist before the load, since the reader's complaints are known here only
    // through its log lines.
    Log::Capture capture;
    data.LoadLevelFile();
    for (const auto& line : capture.Lines()) {
        // Duplicates are dropped by the game, but they are still a mistake in the content.
        if (line.level == LogLevel::Info) continue;
        // Whatever is not Info becomes an error, so a line the reader logs as a mere warning still
        // fails the run.
        report.Error(path, line.text);
    }
    level.words = data.Words();
    level.locations = data.Locations();
    for (const auto& word : level.words) {
        // The map leads from a stored word to its spelling with breaks. A word without an entry is
        // shown as stored, which keeps written as long as words.
        const auto spaced = data.wordshavespace().find(word);
        level.written.push_back(spaced == data.wordshavespace().end() ? word : spaced->second);
    }
    return level;
}

// A content-host words file: CR LF lines, marks removed, case kept; a line without "***" ends it.
Level ReadWordsFile(const fs::path& path, Report& report) {
    Level level;
    const auto bytes = ReadBytes(path);
    if (!bytes) {
        report.Error(path, "cannot read the file");
        return level;
    }
    if (!IsValidUtf8(*bytes)) {
        report.Error(path, "not UTF-8 text");
        return level;
    }
    const std::u16string text = ToUtf16(*bytes);
    std::map<std::u16string, std::u16string> spaced;
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        // Lines are cut at the CR alone, so the LF after it lands at the head of the next piece
        // and is left to Trim.
        const size_t end = std::min(text.find(u'\r', start), text.size());
        const auto line = LevelFileText::Trim(std::u16string_view(text).substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty()) continue;
        const auto pieces = LevelFileText::Split(line);
        if (pieces.size() < 2) {
            report.Error(path, "line " + std::to_string(lineNumber) + " has no \"***\"; the game stops reading here");
            break;
        }
        std::u16string word(LevelFileText::Trim(pieces[1]));
        LevelFileText::RemoveMarks(word);
        // Words are compared here with their spaces and ZWNJs still in place. Two spellings that
        // differ only in those pass this test and are caught by the set in CheckLevel, once the
        // breaks are gone.
        if (std::find(level.words.begin(), level.words.end(), word) != level.words.end()) {
            report.Error(path, "line " + std::to_string(lineNumber) + ": \"" + ToUtf8(word) + "\" is duplicated");
            continue;
        }
        level.words.push_back(word);
        level.locations.push_back(ToUtf8(LevelFileText::Trim(pieces[0])));
    }
    // The copy has to come before the breaks are removed: written keeps the spelling for the
    // label, while words gets the stored form at the same index.
    level.written = level.words;
    for (auto& word : level.words) LevelFileText::RemoveWordBreaks(word);
    return level;
}

// Returns an empty set when the list cannot be read. RunValidate takes a wholly empty set to mean
// that there is nothing to check against.
std::set<std::u16string> ReadExtraWords(const fs::path& path) {
    std::set<std::u16string> words;
    if (path.extension() == ".dawg") {
        std::string error;
        const auto dictionary = WordDictionary::Load(path, error);
        if (!dictionary) return words;
        dictionary->ForEachWord([&](std::u16string_view w) { words.emplace(w); });
        return words;
    }
    const auto bytes = ReadBytes(path);
    if (!bytes) return words;
    const std::u16string text = ToUtf16(*bytes);
    size_t start = 0;
    // With <= a text that ends in a line feed gets one more pass with an empty line, which is
    // skipped. Then start is size + 1 and the loop ends.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(u'\n', start), text.size());
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        std::erase(line, u'\r');
        std::erase(line, u'\u064B');
        std::u16string word(LevelFileText::Trim(line));
        if (word.empty()) continue;
        // Both forms go in, with breaks and without. CheckLevel looks up the stored form, so the
        // second insert is the one that lets a compound word match; for a word without breaks it
        // changes nothing.
        words.insert(word);
        LevelFileText::RemoveWordBreaks(word);
        words.insert(word);
    }
    return words;
}

struct LabelCheck {
    const LabelMeasure* measure = nullptr;  // none: boxes are not checked
    std::vector<bool> languages;            // true for Persian, false for Arabic
};

struct Box {
    float left, top, right, bottom;
};

// The distance between two boxes: 0 when they touch or overlap.
float Distance(const Box& a, const Box& b) {
    const float dx = std::max({b.left - a.right, a.left - b.right, 0.0f});
    const float dy = std::max({b.top - a.bottom, a.top - b.bottom, 0.0f});
    return std::sqrt(dx * dx + dy * dy);
}

// What the options add for one language's downloadable levels.
struct ContentChecks {
    std::string language;                        // "fa", "ar" or "both"
    std::set<std::u16string> rejected;           // stored forms
    std::set<std::u16string> loans;
    std::map<int, std::vector<Box>> objects;     // level -> box of word i
    float maxLabelDistance = 24;
    float minTile = 0;
};

// Kaf and yeh have separate code points in the two languages and can look alike on screen, so the
// code point is what tells a Persian spelling from an Arabic one.
constexpr std::u16string_view kPersianOnly = u"\u067E\u0686\u0698\u06AF\u06CC\u06A9";  // پ چ ژ گ ی ک
constexpr std::u16string_view kArabicOnly = u"\u0643\u064A\u0629\u0649";              // ك ي ة ى

// One word a line, '#' comments; words in their stored form (spaces, ZWNJ and marks removed).
std::set<std::u16string> ReadWordLines(const fs::path& path, const std::string& language, bool withLanguage) {
    // A file that cannot be read or is not UTF-8 gives an empty set, the same as a file without
    // entries.
    std::set<std::u16string> words;
    const auto bytes = ReadBytes(path);
    if (!bytes || !IsValidUtf8(*bytes)) return words;
    std::istringstream in(*bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string word = line;
        if (withLanguage) {
            // "lang | word | why"
            const auto bar = line.find('|');
            const auto second = bar == std::string::npos ? std::string::npos : line.find('|', bar + 1);
            // Both bars are required: "fa | word" without a reason part is skipped without a
            // message.
            if (second == std::string::npos) continue;
            std::string lang = line.substr(0, bar);
            std::erase(lang, ' ');
            // With "both" the entries of every language are kept.
            if (language != "both" && lang != language) continue;
            word = line.substr(bar + 1, second - bar - 1);
        }
        std::u16string w(LevelFileText::Trim(ToUtf16(word)));
        LevelFileText::RemoveMarks(w);
        LevelFileText::RemoveWordBreaks(w);
        // getline leaves the CR of a CR LF file on the line. If it stayed in the word, no level
        // word would match it.
        std::erase(w, u'\r');
        if (!w.empty()) words.insert(w);
    }
    return words;
}

std::map<int, std::vector<Box>> ReadObjects(const fs::path& path) {
    std::map<int, std::vector<Box>> objects;
    const auto bytes = ReadBytes(path);
    if (!bytes) return objects;
    std::istringstream in(*bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int level = 0, index = 0;
        long seed = 0;
        Box box{};
        // All seven numbers must be there and the index must not be negative, or the line is
        // skipped. The seed is read only to get past it.
        if (!(fields >> level >> index >> seed >> box.left >> box.top >> box.right >> box.bottom) || index < 0) continue;
        // The art keeps a transparent margin inside its square (6 % of the edge each side); a
        // label may stand in it, so distances are taken from the drawing.
        const float margin = 0.06f * (box.right - box.left);
        box = {box.left + margin, box.top + margin, box.right - margin, box.bottom - margin};
        auto& boxes = objects[level];
        // Lines may come in any order. The list grows to reach the index and fills gaps with a box
        // of -1s, so that box i still belongs to word i. When an index is repeated, the later line
        // wins.
        if (boxes.size() <= static_cast<size_t>(index)) boxes.resize(static_cast<size_t>(index) + 1, Box{-1, -1, -1, -1});
        boxes[static_cast<size_t>(index)] = box;
    }
    return objects;
}

// Each word's label box (the larger of its answer and its letter hint) must lie inside the
// picture, clear of its edges as the game keeps it, and clear of every other label's box.
void CheckLabelBoxes(const fs::path& path, const Level& level, const std::vector<std::pair<float, float>>& centres,
                     PictureSize picture, const LabelCheck& labels, Report& report) {
    const float width = 1024, height = 1024.0f * static_cast<float>(picture.height) / static_cast<float>(picture.width);
    const float inset = AnswerLabel::kInset;
    for (const bool persian : labels.languages) {
        const std::string lang = persian ? " (fa)" : " (ar)";
        std::vector<Box> boxes;
        for (size_t i = 0; i < centres.size(); ++i) {
            const auto size = labels.measure->BoxOf(level.written[i], persian);
            // a is the distance from the top and b the one from the left, as in Location, so the
            // width is spread around b and the height around a. A label of 80 x 40 at 200-300
            // spans 260 to 340 across and 180 to 220 down.
            const auto [a, b] = centres[i];
            const Box box{b - size.width / 2, a - size.height / 2, b + size.width / 2, a + size.height / 2};
            boxes.push_back(box);
            auto number = [](float v) { return std::to_string(static_cast<int>(std::lround(v))); };
            if (box.left < inset || box.top < inset || box.right > width - inset || box.bottom > height - inset)
                report.Error(path, "the label box of \"" + ToUtf8(level.written[i]) + "\"" + lang + ", " +
                                       number(box.right - box.left) + " x " + number(box.bottom - box.top) + " at " +
                                       level.locations[i] + ", leaves the picture");
            // Comparing with earlier boxes only reports each pair once per language. The tests are
            // strict, so two boxes that share an edge do not overlap.
            for (size_t j = 0; j < i; ++j) {
                const Box& o = boxes[j];
                if (box.left < o.right && o.left < box.right && box.top < o.bottom && o.top < box.bottom)
                    report.Error(path, "the label boxes of \"" + ToUtf8(level.written[j]) + "\" and \"" +
                                           ToUtf8(level.written[i]) + "\"" + lang + " overlap");
            }
        }
    }
}

// Each label within reach of its own object's box and nearer to it than to any other object.
void CheckLabelDistances(const fs::path& path, const Level& level, const std::vector<std::pair<float, float>>& centres,
                         const std::vector<Box>& objects, const LabelCheck& labels, float maxDistance, Report& report) {
    // Objects are looked up by word index below, so a list of another length would pair labels
    // with the wrong boxes or read past the end.
    if (objects.size() != level.words.size()) {
        report.Error(path, "the objects file lists " + std::to_string(objects.size()) + " objects for " +
                               std::to_string(level.words.size()) + " words");
        return;
    }
    for (const bool persian : labels.languages) {
        for (size_t i = 0; i < centres.size(); ++i) {
            const auto size = labels.measure->BoxOf(level.written[i], persian);
            const auto [a, b] = centres[i];
            const Box box{b - size.width / 2, a - size.height / 2, b + size.width / 2, a + size.height / 2};
            const float own = Distance(box, objects[i]);
            const std::string word = "\"" + ToUtf8(level.written[i]) + "\"" + (persian ? " (fa)" : " (ar)");
            if (own > maxDistance)
                report.Error(path, "the label of " + word + " is " + std::to_string(static_cast<int>(std::lround(own))) +
                                       " px from its object, more than " +
                                       std::to_string(static_cast<int>(std::lround(maxDistance))));
            // A tie passes: a label that touches both its own object and another one is at
            // distance 0 from each, and 0 < 0 is false.
            for (size_t j = 0; j < objects.size(); ++j)
                if (j != i && Distance(box, objects[j]) < own)
                    report.Error(path, "the label of " + word + " is nearer to the object of \"" +
                                           ToUtf8(level.written[j]) + "\" than to its own");
        }
    }
}

// A ZWNJ parts two letters of a Persian compound (تخم‌مرغ); anywhere else it is a slip of the
// keyboard that the label would show as a gap in the joining.
const char* ZwnjFault(std::u16string_view written, const std::string& language) {
    const size_t at = written.find(LevelFileText::kZeroWidthNonJoiner);
    if (at == std::u16string_view::npos) return nullptr;
    if (language == "ar") return "holds a ZWNJ, which Arabic does not write";
    for (size_t i = at; i < written.size(); ++i) {
        if (written[i] != LevelFileText::kZeroWidthNonJoiner) continue;
        // The tests for the first and last position come first, because the neighbours read after
        // them would otherwise lie outside the string.
        if (i == 0 || i + 1 == written.size() || LevelFileText::IsWordBreak(written[i - 1]) ||
            LevelFileText::IsWordBreak(written[i + 1]))
            return "holds a ZWNJ that parts no two letters";
    }
    return nullptr;
}

// Only a level without words ends the checks early. After other faults the later checks go on with
// whatever is usable, so one run can list several faults of a level. The path names the level in
// each message and also leads to its picture; the number is the key into the objects file.
void CheckLevel(const fs::path& path, int number, const Level& level, const std::set<std::u16string>* extraWords,
                const LabelCheck& labels, const ContentChecks& checks, Report& report) {
    if (level.words.empty()) {
        report.Error(path, "no words");
        return;
    }
    if (level.locations.size() != level.words.size()) report.Error(path, "words and locations differ in number");

    std::set<std::u16string> seen;
    for (const auto& word : level.words)
        if (!seen.insert(word).second)
            report.Error(path, "\"" + ToUtf8(word) + "\" appears twice once spaces and ZWNJs are removed");
    for (const auto& written : level.written)
        if (const char* fault = ZwnjFault(written, checks.language))
            report.Error(path, "\"" + ToUtf8(written) + "\" " + fault);

    auto picturePath = path;
    picturePath.replace_extension(".jpg");
    std::optional<PictureSize> picture;
    // picture stays empty both when the file is missing and when it is not a JPEG. The check of
    // boxes against the edges needs it; the distances to objects do not.
    if (const auto bytes = ReadBytes(picturePath)) {
        picture = JpegSize(*bytes);
        if (!picture) report.Error(picturePath, "not a JPEG picture");
        else if (picture->width != kPictureWidth)
            report.Warning(picturePath, "is " + std::to_string(picture->width) + " wide, not " + std::to_string(kPictureWidth));
    } else {
        report.Warning(path, "no picture " + picturePath.filename().string() + " beside it; locations not checked");
    }

    std::vector<std::pair<float, float>> centres;
    for (size_t i = 0; i < level.locations.size() && i < level.words.size(); ++i) {
        const std::string& location = level.locations[i];
        const std::string what = "location \"" + location + "\" of \"" + ToUtf8(level.words[i]) + "\"";
        Location at;
        if (!ParseLocation(location, at)) {
            report.Error(path, what + " is not A-B with two whole numbers");
            // A location that cannot be read adds no centre, which leaves centres shorter than
            // words. The size tests below notice that and skip the label checks, because from here
            // on centre i would belong to another word.
            continue;
        }
        const int width = picture ? picture->width : kPictureWidth;
        // Without a picture the height is unknown, so only the distance across is held against a
        // bound, the standard width.
        if (at.across > width || (picture && at.down > picture->height))
            report.Error(path, what + " lies outside the picture");
        centres.emplace_back(static_cast<float>(at.down), static_cast<float>(at.across));
    }
    if (picture && labels.measure && centres.size() == level.words.size())
        CheckLabelBoxes(path, level, centres, *picture, labels, report);
    // Once an objects file is in use, every level that gets this far needs an entry in it; a level
    // that is not listed is an error, not a skip.
    if (labels.measure && !checks.objects.empty() && centres.size() == level.words.size()) {
        const auto found = checks.objects.find(number);
        if (found == checks.objects.end()) report.Error(path, "no objects listed for this level");
        else CheckLabelDistances(path, level, centres, found->second, labels, checks.maxLabelDistance, report);
    }

    for (const auto& word : level.words) {
        const std::string quoted = "\"" + ToUtf8(word) + "\"";
        if (checks.rejected.contains(word)) report.Error(path, quoted + " was rejected by a native reader");
        // The two letter checks need one definite language. With "both" neither condition holds,
        // and letters of either alphabet pass.
        if (checks.language == "fa" && word.find_first_of(kArabicOnly) != std::u16string::npos)
            report.Error(path, quoted + " has letters Persian does not write (ك ي ة ى)");
        if (checks.language == "ar" && word.find_first_of(kPersianOnly) != std::u16string::npos &&
            !checks.loans.contains(word))
            report.Error(path, quoted + " has Persian letters and is not a listed loan");
    }

    if (extraWords) {
        for (const auto& word : level.words)
            if (!extraWords->contains(word))
                report.Warning(path, "\"" + ToUtf8(word) + "\" is not in the extra-word list");
    }

    // The same size as RunBoard uses by default: 6 words of at most 8 letters give max(6, 8) + 2 =
    // 10 rows and 8 columns.
    size_t longest = 0;
    for (const auto& word : level.words) longest = std::max(longest, word.size());
    const int rows = std::max(static_cast<int>(level.words.size()), static_cast<int>(longest)) + 2;
    // A retry shows only as a logged warning, so the capture must begin before the board is made.
    Log::Capture capture;
    const auto board = BoardCreator::Create(level.words, rows, static_cast<int>(longest), 1);
    if (!board) report.Error(path, "no board can be generated");
    else if (capture.Contains(LogLevel::Warning, "Trying again"))
        report.Warning(path, "the board needed more than " + std::to_string(rows) + "x" + std::to_string(longest));
    if (checks.minTile > 0) {
        // The game's board band (canvas units) and the tile the grid gives a board in it.
        constexpr float kBandWidth = 984, kBandHeight = 770;
        for (int seed = 1; seed <= 3; ++seed) {
            // The board for seed 1 already exists and is used again. A seed that gives no board is
            // passed over here, since the tile size needs one.
            const auto made = seed == 1 ? board : BoardCreator::Create(level.words, rows, static_cast<int>(longest), seed);
            if (!made) continue;
            // The tighter direction decides. A board of 10 rows and 8 columns gives min(984 / 8,
            // 770 / 10) = min(123, 77) = 77.
            const float tile = std::min(kBandWidth / static_cast<float>(made->cols), kBandHeight / static_cast<float>(made->rows));
            if (tile < checks.minTile) {
                report.Error(path, "a first board of " + std::to_string(made->rows) + "x" + std::to_string(made->cols) +
                                       " (seed " + std::to_string(seed) + ") has tiles of " +
                                       std::to_string(static_cast<int>(tile)) + ", under " +
                                       std::to_string(static_cast<int>(checks.minTile)));
                // One board with tiles that are too small is enough to fail the level, so the
                // remaining seeds are not tried.
                break;
            }
        }
    }
}

}  // namespace

// Returns 1 before any level is read if the folder, the language name or a listed option file is
// unusable. After that, faults go into the report and the run continues to the last file.
int RunValidate(const ValidateOptions& options, std::ostream& out, std::ostream& err) {
    std::error_code error;
    if (!fs::is_directory(options.dir, error)) {
        err << "glyphfall-levels: " << options.dir.string() << " is not a folder\n";
        return 1;
    }
    std::vector<std::pair<int, fs::path>> files;
    for (const auto& entry : fs::directory_iterator(options.dir, error)) {
        const auto& path = entry.path();
        const auto extension = path.extension().string();
        if (extension != ".txt" && extension != ".png") continue;
        // A name that is not a whole number, such as "notes.txt", is passed over without a
        // message.
        if (const auto number = ParseNumber(path.stem().string())) files.emplace_back(*number, path);
    }
    // A directory is listed in no set order. Sorting by number makes the report repeatable, and
    // the ramp check depends on it, as it compares neighbouring blocks.
    std::sort(files.begin(), files.end());

    // Extra-word lists: the one given, or the folder's language, or both for the shared content folder.
    std::vector<fs::path> listPaths;
    const fs::path words = Application::assetsPath() / "words";
    const auto language = fs::absolute(options.dir).lexically_normal().filename().string();
    if (!options.wordsFile.empty()) listPaths = {options.wordsFile};
    else if (language == "fa" || language == "ar") listPaths = {words / (language + ".dawg")};
    else listPaths = {words / "fa.dawg", words / "ar.dawg"};
    std::set<std::u16string> extraWords;
    for (const auto& path : listPaths) {
        if (!fs::exists(path)) {
            err << "glyphfall-levels: no extra-word list " << path.string() << "; words not checked against it\n";
            continue;
        }
        // With two lists the words are pooled, so a word known in either language passes.
        extraWords.merge(ReadExtraWords(path));
    }

    // Label boxes in the folder's language, or in both for the shared content folder.
    const std::string labelLanguage = !options.language.empty() ? options.language
                                      : (language == "fa" || language == "ar") ? language
                                                                               : "both";
    if (labelLanguage != "fa" && labelLanguage != "ar" && labelLanguage != "both") {
        err << "glyphfall-levels: --lang is fa, ar or both\n";
        return 1;
    }
    // labels keeps a pointer to this object, so it has to stay in scope until the last level is
    // checked. If the font does not open, the pointer stays null and CheckLevel leaves out both
    // label checks.
    LabelMeasure measure;
    LabelCheck labels;
    if (measure.ok()) {
        labels.measure = &measure;
        if (labelLanguage != "ar") labels.languages.push_back(true);
        if (labelLanguage != "fa") labels.languages.push_back(false);
    } else {
        err << "glyphfall-levels: the game's font cannot be opened; label boxes not checked\n";
    }

    ContentChecks checks;
    checks.language = labelLanguage;
    checks.maxLabelDistance = options.maxLabelDistance;
    checks.minTile = options.minTile;
    // Pairs each option file with the set it fills; the flag says whether its lines carry a
    // language and a reason.
    for (const auto& [file, into, withLanguage] :
         {std::tuple{options.rejectedFile, &checks.rejected, true}, std::tuple{options.loansFile, &checks.loans, false}}) {
        if (file.empty()) continue;
        // A missing extra-word list only costs some warnings, but a missing file here stops the
        // run: without the rejected words, a refused word would go unnoticed.
        if (!fs::exists(file)) {
            err << "glyphfall-levels: no file " << file.string() << '\n';
            return 1;
        }
        *into = ReadWordLines(file, labelLanguage, withLanguage);
    }
    if (!options.objectsFile.empty()) {
        checks.objects = ReadObjects(options.objectsFile);
        // An empty result means an unreadable file or one without a single usable line. CheckLevel
        // takes an empty map as "not asked for", so going on would skip the check in silence.
        if (checks.objects.empty()) {
            err << "glyphfall-levels: no objects in " << options.objectsFile.string() << '\n';
            return 1;
        }
    }

    Report report{out};
    std::map<std::u16string, int> uses;
    std::vector<std::pair<int, size_t>> letters;  // level, letters in it
    for (const auto& [number, path] : files) {
        const Level level = path.extension() == ".txt" ? ReadLevelFile(path, number, report) : ReadWordsFile(path, report);
        // An empty list is passed as null to switch the check off; otherwise every word of every
        // level would draw a warning.
        CheckLevel(path, number, level, extraWords.empty() ? nullptr : &extraWords, labels, checks, report);
        size_t count = 0;
        // The set drops repeats inside one level, so uses counts levels rather than occurrences,
        // and a repeated word adds its letters once.
        for (const auto& word : std::set<std::u16string>(level.words.begin(), level.words.end())) {
            ++uses[word];
            count += word.size();
        }
        letters.emplace_back(number, count);
    }
    if (files.empty()) report.Error(options.dir, "no level files (N.txt or N.png)");
    if (options.maxReuse > 0)
        for (const auto& [word, n] : uses)
            if (n > options.maxReuse)
                report.Error(options.dir, "\"" + ToUtf8(word) + "\" is in " + std::to_string(n) + " levels, more than " +
                                              std::to_string(options.maxReuse));
    // uses has one entry per stored word, so spellings that differ only in spaces or ZWNJs count
    // as one word.
    if (options.minDistinct > 0 && static_cast<int>(uses.size()) < options.minDistinct)
        report.Error(options.dir, std::to_string(uses.size()) + " different words, fewer than " +
                                      std::to_string(options.minDistinct));
    if (options.rampBlock > 0) {
        // Mean letters per level of each block of levels in number order: never lower than before.
        double previous = 0;
        // Only full blocks are compared. With 25 levels and blocks of 10, the first ten are held
        // against the next ten and the last five are left out.
        for (size_t start = 0; start + static_cast<size_t>(options.rampBlock) <= letters.size();
             start += static_cast<size_t>(options.rampBlock)) {
            double sum = 0;
            for (size_t i = start; i < start + static_cast<size_t>(options.rampBlock); ++i)
                sum += static_cast<double>(letters[i].second);
            const double mean = sum / options.rampBlock;
            if (mean < previous)
                report.Error(options.dir, "levels " + std::to_string(letters[start].first) + " on have " +
                                              fmt::format("{:.1f}", mean) + " letters a level, fewer than the " +
                                              fmt::format("{:.1f}", previous) + " before them");
            // Each block is measured against the one just before it, not against the highest so
            // far: means of 30, 25 and 27 give one error, at the second block. An equal mean
            // passes.
            previous = mean;
        }
    }
    out << files.size() << " files, " << report.errors << " errors, " << report.warnings << " warnings\n";
    return report.errors > 0 ? 1 : 0;
}

}  // namespace Tessary::Glyphfall::LevelsTool
