#include "state/extra_words.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "lang/language_manager.h"
#include "platform/application.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "puzzle/level_file_reader.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

ExtraWordsList::WordSet ExtraWordsList::Parse(std::string_view utf8) {
    const std::u16string text = ToUtf16(utf8);
    WordSet words;
    words.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
    std::u16string word;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        word.assign(text, start, end - start);
        std::erase_if(word, [](char16_t c) { return c == u'\r' || c == u'\u064B'; });
        const std::u16string_view trimmed = LevelFileText::Trim(word);
        // A blank line is no word; an empty entry would only ever match an empty selection.
        if (!trimmed.empty()) words.emplace(trimmed);
        start = end + 1;
    }
    return words;
}

std::filesystem::path ExtraWordsList::ConfiguredFile(bool persian) {
    const std::string name = Settings::Global().GetString(persian ? kPersianFileSetting : kArabicFileSetting, "");
    if (name.empty()) return {};
    const std::filesystem::path path(name);
    return path.is_absolute() ? path : Application::assetsPath() / path;
}

ExtraWordsList::WordSet ExtraWordsList::LoadFile(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        Log::Error("[GameManager] Extra words list {} cannot be read: {}", file.string(), ec.message());
        return {};
    }
    if (size > kMaxFileBytes) {
        Log::Error("[GameManager] Extra words list {} is {} bytes, over the bound of {}; not loaded", file.string(),
                   size, kMaxFileBytes);
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        Log::Error("[GameManager] Extra words list {} cannot be read", file.string());
        return {};
    }
    return Parse(bytes);
}

void ExtraWordsList::LoadExtraWords(GameManager& game) {
    game.ExtraWords = {};
    const std::filesystem::path file = ConfiguredFile(LanguageManager::IsPersian());
    if (file.empty()) return;
    game.ExtraWords = LoadFile(file);
}

}  // namespace Tessary::Glyphfall
