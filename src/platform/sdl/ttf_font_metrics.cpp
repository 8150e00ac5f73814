/*
 * Picks one font file per weight at construction, then opens fonts and measures text on demand.
 * Width and LineHeight both go through Font, which caches by weight and size, and both fall back
 * to the base class's estimate when it returns null. The const methods fill these caches without a
 * lock, so calls must not overlap between threads.
 */
#include "platform/sdl/ttf_font_metrics.h"

#include <algorithm>
#include <string>

#include "platform/base/log.h"

namespace Tessary {
namespace {

constexpr const char* kWeightNames[3] = {"Regular", "Medium", "Bold"};
constexpr int kMaxSize = 1024;  // beyond this a typo in a size would allocate huge glyph caches

}  // namespace

std::vector<std::filesystem::path> TtfFontMetrics::Candidates(const std::filesystem::path& fontsFolder,
                                                               FontWeight weight) {
    const int w = static_cast<int>(weight);
    // Bold changes only the first system font below; Medium shares the regular one.
    const bool bold = weight == FontWeight::Bold;
    std::vector<std::filesystem::path> out{fontsFolder / (std::string("Vazirmatn-") + kWeightNames[w] + ".ttf")};
    // System fonts for machines where the game's own fonts are not installed yet.
    const char* system[] = {
        bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
        "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    };
    for (const char* s : system) out.emplace_back(s);
    return out;
}

TtfFontMetrics::TtfFontMetrics(const std::filesystem::path& fontsFolder) {
    for (int w = 0; w < 3; ++w) {
        const auto candidates = Candidates(fontsFolder, static_cast<FontWeight>(w));
        // With an error code, a path that cannot be examined counts as missing instead of
        // throwing.
        std::error_code ec;
        for (const auto& c : candidates)
            if (std::filesystem::is_regular_file(c, ec)) {
                files_[w] = c;
                break;
            }
        if (files_[w].empty())
            Log::Error("[Fonts] No font for weight {}: {} is missing and no system font was found", kWeightNames[w],
                       candidates.front().string());
        else if (files_[w] != candidates.front())
            Log::Warning("[Fonts] {} is missing; using {} instead", candidates.front().string(), files_[w].string());
    }
}

// The object must go before TTF_Quit runs, because its fonts are closed as members after this
// body.
TtfFontMetrics::~TtfFontMetrics() {
    // Layout must not keep measuring with fonts that are being closed.
    if (&FontMetrics::Current() == this) FontMetrics::Install(nullptr);
}

bool TtfFontMetrics::HasFonts() const {
    return std::any_of(std::begin(files_), std::end(files_), [](auto& f) { return !f.empty(); });
}

TTF_Font* TtfFontMetrics::Font(FontWeight weight, int size) const {
    const int w = std::clamp(static_cast<int>(weight), 0, 2);
    // Clamping before the key is made lets out-of-range requests share an entry: sizes 0 and -5
    // both become 1, and 5000 becomes 1024.
    size = std::clamp(size, 1, kMaxSize);
    const auto key = std::make_pair(w, size);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    FontPtr font;
    if (!files_[w].empty()) {
        font.reset(TTF_OpenFont(files_[w].string().c_str(), size));
        if (!font) Log::Error("[Fonts] Cannot open {}: {}", files_[w].string(), TTF_GetError());
    }
    // A failure is remembered too, so a broken file logs once per size, not every frame.
    return fonts_.emplace(key, std::move(font)).first->second.get();
}

float TtfFontMetrics::Width(std::string_view utf8, FontWeight weight, int size) const {
    TTF_Font* font = Font(weight, size);
    if (!font) return FontMetrics::Width(utf8, weight, size);
    if (utf8.empty()) return 0;
    std::string key;
    key.reserve(utf8.size() + 4);
    // Three fixed bytes precede the text, so equal texts of different weight or size cannot
    // collide. Size 300 is stored as 44 and 1, since 300 = 1 * 256 + 44.
    key.push_back(static_cast<char>(std::clamp(static_cast<int>(weight), 0, 2)));
    const int clamped = std::clamp(size, 1, kMaxSize);
    key.push_back(static_cast<char>(clamped & 0xFF));
    key.push_back(static_cast<char>(clamped >> 8));
    key.append(utf8);
    if (auto it = widths_.find(key); it != widths_.end()) return it->second;
    int w = 0, h = 0;
    // SDL_ttf needs a terminating zero, which a string_view does not promise.
    const std::string text(utf8);
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return FontMetrics::Width(utf8, weight, size);
    // The whole cache is dropped at the bound; widths are returned by value, so no caller holds on
    // to an entry.
    if (widths_.size() >= kMaxWidths) widths_.clear();
    widths_.emplace(std::move(key), static_cast<float>(w));
    return static_cast<float>(w);
}

float TtfFontMetrics::LineHeight(FontWeight weight, int size) const {
    TTF_Font* font = Font(weight, size);
    if (!font) return FontMetrics::LineHeight(weight, size);
    return static_cast<float>(TTF_FontLineSkip(font));
}

}  // namespace Tessary
