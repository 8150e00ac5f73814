#pragma once
// The game's fonts through SDL_ttf: one file per weight, opened per size on first use, and
// the FontMetrics that text layout measures with once installed.
//
// Fonts come from assets/fonts/Vazirmatn-{Regular,Medium,Bold}.ttf. A missing weight falls
// back to a system font with a warning; with no font at all, layout keeps the estimate and
// texts are not drawn (one error).

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/sdl/sdl_handles.h"
#include "platform/engine/text.h"

namespace Tessary {

class TtfFontMetrics : public FontMetrics {
public:
    // Needs TTF_Init (SdlSystem does it). Looks in fontsFolder, then the system folders.
    explicit TtfFontMetrics(const std::filesystem::path& fontsFolder);
    ~TtfFontMetrics() override;
    TtfFontMetrics(const TtfFontMetrics&) = delete;
    TtfFontMetrics& operator=(const TtfFontMetrics&) = delete;

    float Width(std::string_view utf8, FontWeight weight, int size) const override;
    float LineHeight(FontWeight weight, int size) const override;

    // The opened font of that weight and pixel size, or null when none could be opened.
    TTF_Font* Font(FontWeight weight, int size) const;
    bool HasFonts() const;
    const std::filesystem::path& FontFile(FontWeight weight) const { return files_[static_cast<int>(weight)]; }

    // Every font file the search would try for a weight, in order (for messages and tests).
    static std::vector<std::filesystem::path> Candidates(const std::filesystem::path& fontsFolder, FontWeight weight);

private:
    std::filesystem::path files_[3];
    mutable std::map<std::pair<int, int>, FontPtr> fonts_;
    // Measured runs by weight, size and text: wrapping and fitting measure the same prefixes
    // over and over, and each measure shapes the run afresh. Emptied when it grows past a bound.
    static constexpr size_t kMaxWidths = 16384;
    mutable std::unordered_map<std::string, float> widths_;
};

}  // namespace Tessary
