/*
 * Measures how large a word's label gets on the picture and prints one width and height per word.
 * LabelMeasure owns the font metrics and installs them globally, and BoxOf sets the global
 * language before it asks AnswerLabel for a box, so two measures should not be alive at once.
 * RunLabelBox checks the language name and the font before it measures anything.
 */
#include "levels_tool.h"

#include "lang/language_manager.h"
#include "platform/sdl/sdl_system.h"
#include "platform/sdl/ttf_font_metrics.h"
#include "platform/base/utf.h"
#include "puzzle/answer_label.h"
#include "puzzle/game_controller.h"
#include "state/level_file_reader.h"

#include <algorithm>
#include <ostream>

namespace Tessary::Glyphfall::LevelsTool {

// The order of the members matters: sdl is set up before metrics and torn down after it.
struct LabelMeasure::Fonts {
    SdlSystem sdl{true};
    TtfFontMetrics metrics{std::filesystem::path(GLYPHFALL_SOURCE_DIR) / "assets" / "fonts"};
};

LabelMeasure::LabelMeasure() : fonts_(std::make_unique<Fonts>()) {
    if (ok()) FontMetrics::Install(&fonts_->metrics);
}

// The installed pointer leads into fonts_, which is destroyed right after this body, so it is
// withdrawn first.
LabelMeasure::~LabelMeasure() {
    FontMetrics::Install(nullptr);
    LanguageManager::CurrentLanguage = GameLanguage::None;
}

bool LabelMeasure::ok() const {
    return fonts_->sdl.fontsReady() && fonts_->metrics.Font(AnswerLabel::kFont, AnswerLabel::kFontSize) != nullptr;
}

LabelMeasure::Size LabelMeasure::BoxOf(const std::u16string& written, bool persian) const {
    LanguageManager::CurrentLanguage = persian ? GameLanguage::Persian : GameLanguage::Arabic;
    // The hint shows the stored word's first letter and a blank per further letter.
    std::u16string stored = written;
    LevelFileText::RemoveWordBreaks(stored);
    const Vec2 answer = AnswerLabel::BoxFor(written);
    const Vec2 hint = AnswerLabel::BoxFor(GameController::GetHintWord(stored));
    // Width and height are taken separately, so the result may be wider than one label and taller
    // than the other.
    return {std::max(answer.x, hint.x), std::max(answer.y, hint.y)};
}

int RunLabelBox(const LabelBoxOptions& options, std::ostream& out, std::ostream& err) {
    if (options.language != "fa" && options.language != "ar" && options.language != "both") {
        err << "glyphfall-levels: --lang is fa, ar or both\n";
        return 1;
    }
    LabelMeasure measure;
    if (!measure.ok()) {
        err << "glyphfall-levels: the game's font cannot be opened; no label can be measured\n";
        return 1;
    }
    for (const std::string& word : options.words) {
        const std::u16string written = ToUtf16(word);
        LabelMeasure::Size box{0, 0};
        for (const bool persian : {true, false}) {
            // Drops the language not asked for: "fa" skips the Arabic pass, "ar" the Persian one,
            // and "both" matches neither name.
            if (options.language == (persian ? "ar" : "fa")) continue;
            const auto b = measure.BoxOf(written, persian);
            box = {std::max(box.width, b.width), std::max(box.height, b.height)};
        }
        out << box.width << ' ' << box.height << '\n';
    }
    return 0;
}

}  // namespace Tessary::Glyphfall::LevelsTool
