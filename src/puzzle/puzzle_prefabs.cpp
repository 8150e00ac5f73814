/*
 * Returns templates as closures: calling one builds a fresh object tree under the given parent and
 * hands back its root, and until then nothing exists. Sizes and colours are captured by value, so
 * a template stays usable after the call that made it. The tile and answer trees also point their
 * component at the children just created. ThemedTilePrefab adds a layer on top: it runs another
 * template, then writes theme ids into the copy.
 */
#include "puzzle/puzzle_prefabs.h"

#include "platform/engine/graphic.h"
#include "platform/engine/particle_system.h"
#include "puzzle/answer_label.h"
#include "puzzle/grid_letter_tile.h"
#include "puzzle/hint_text.h"
#include "ui/theme_catalogue.h"

namespace Tessary::Glyphfall::PuzzlePrefabs {

namespace {
const Color kInk = Color::FromHex("#3A2E5C");
const Color kAccent = Color::FromHex("#E8743B");
const Color kSaffron = Color::FromHex("#FFB547");
const Color kHint = Color::FromHex("#23744A");
}  // namespace

// Siblings under the body are created back to front: shade, border, background, marks, letter.
// Moving the background ahead of the border would let a shown border cover it, and moving a mark
// ahead of the background would hide the mark.
Prefab LetterTilePrefab(float tileSize) {
    return [tileSize](Object& parent) -> Object& {
        Object& root = parent.CreateChild("letter_tile");
        root.transform().sizeDelta = {tileSize, tileSize};
        root.AddComponent<CanvasGroup>();
        auto& tile = root.AddComponent<GridLetterTile>();

        // The face leaves a clear gutter to its neighbours: tiles that just touched showed
        // hairlines of the background between them.
        Object& body = root.CreateChild("tile");
        body.transform().StretchToParent();
        // On a stretched child sizeDelta is added to the parent's size: a 150 tile gives -12, so
        // the face is 138 wide with 6 clear on each side.
        body.transform().sizeDelta = {-tileSize * 0.08f, -tileSize * 0.08f};
        // A board repeats a few letters in a few states: each look is drawn once and copied.
        body.AddComponent<RenderCache>();

        const float corner = tileSize * 0.2f;
        Object& shadeObj = body.CreateChild("shade");
        shadeObj.transform().StretchToParent();
        // Shifted down by 7.5 on a 150 tile, so that only a strip shows below the background,
        // which has the same size and covers the rest.
        shadeObj.transform().anchoredPosition = {0, -tileSize * 0.05f};
        auto& shade = shadeObj.AddComponent<Image>();
        shade.color = {0.16f, 0.12f, 0.27f, 0.22f};
        shade.cornerRadius = corner;
        shade.raycastTarget = false;

        // Colour-safe marks (hidden until the setting and the tile's look ask for them): a border
        // the background draws in from, and a dot or a cross in the top corner, the reading start.
        Object& borderObj = body.CreateChild("border");
        borderObj.transform().StretchToParent();
        auto& border = borderObj.AddComponent<Image>();
        border.cornerRadius = corner;
        border.raycastTarget = false;
        borderObj.SetActive(false);

        Object& bkgObj = body.CreateChild("bkg");
        bkgObj.transform().StretchToParent();
        auto& bkg = bkgObj.AddComponent<Image>();
        bkg.cornerRadius = corner;

        const float markSize = tileSize * 0.16f;
        // Offset from the centre, up and to the right: 40.5 each way on a 150 tile. The 24 wide
        // dot then reaches 52.5, well inside the face's edge at 69.
        const Vec2 markAt{tileSize * 0.27f, tileSize * 0.27f};
        Object& dot = body.CreateChild("hint_mark");
        dot.transform().sizeDelta = {markSize, markSize};
        dot.transform().anchoredPosition = markAt;
        auto& dotImage = dot.AddComponent<Image>();
        dotImage.cornerRadius = markSize / 2;
        dotImage.raycastTarget = false;
        dot.SetActive(false);
        Object& cross = body.CreateChild("refused_mark");
        cross.transform().anchoredPosition = markAt;
        // Two bars crossed at right angles, 36 by 9.12 on a 150 tile; a radius of half the
        // thickness rounds their ends fully.
        for (float angle : {45.0f, -45.0f}) {
            Object& bar = cross.CreateChild("bar");
            bar.transform().sizeDelta = {markSize * 1.5f, markSize * 0.38f};
            bar.transform().localRotation = angle;
            auto& barImage = bar.AddComponent<Image>();
            barImage.cornerRadius = markSize * 0.19f;
            barImage.raycastTarget = false;
        }
        cross.SetActive(false);

        Object& letterObj = body.CreateChild("letter");
        letterObj.transform().StretchToParent();
        auto& letter = letterObj.AddComponent<Text>();
        letter.font = FontWeight::Bold;
        // The cast drops the fraction: 150 gives 90, 99 gives 59.
        letter.fontSize = static_cast<int>(tileSize * 0.6f);
        letter.alignment = TextAnchor::MiddleCenter;
        letter.horizontalOverflow = HorizontalWrapMode::Overflow;
        letter.color = kInk;

        // The body, not the root, is what a blank letter hides. The root stays active, so the tile
        // component and its place on the board remain and a later letter can show the block again.
        tile.letterTileObj = &body;
        tile.letterText = &letter;
        tile.bkgImage = &bkg;
        tile.borderImage = &border;
        tile.borderWidth = tileSize * 0.07f;
        tile.hintMark = &dot;
        tile.refusedMark = &cross;
        return root;
    };
}

Prefab AnswerWordPrefab() {
    return [](Object& parent) -> Object& {
        Object& root = parent.CreateChild("answer_word");
        root.transform().sizeDelta = {AnswerLabel::kMinWidth, AnswerLabel::kHeight};
        auto& pill = root.AddComponent<Image>();
        pill.color = {1, 1, 1, 0.92f};
        // Half the height as radius turns the ends into half circles at any width, so the pill
        // keeps its shape if the label grows.
        pill.cornerRadius = AnswerLabel::kHeight / 2;
        pill.raycastTarget = false;

        Object& textObj = root.CreateChild("text");
        textObj.transform().StretchToParent();
        auto& text = textObj.AddComponent<HintText>();
        text.font = AnswerLabel::kFont;
        text.fontSize = AnswerLabel::kFontSize;
        text.alignment = TextAnchor::MiddleCenter;
        text.horizontalOverflow = HorizontalWrapMode::Overflow;
        text.color = kInk;
        root.AddComponent<AnswerLabel>().text = &text;
        return root;
    };
}

namespace {
Object& Burst(Object& parent, const char* name, std::vector<Color> colors, int count) {
    Object& root = parent.CreateChild(name);
    auto& ps = root.AddComponent<ParticleSystem>();
    ps.burstCount = count;
    ps.lifetime = 0.7f;
    ps.speedMin = 150;
    ps.speedMax = 450;
    ps.sizeMin = 10;
    ps.sizeMax = 22;
    ps.gravity = -900;
    ps.colors = std::move(colors);
    ps.playOnEnable = true;
    return root;
}
}  // namespace

Prefab AnswerParticlePrefab() {
    return [](Object& parent) -> Object& { return Burst(parent, "answer_particle", {kAccent, kSaffron, Color::White()}, 24); };
}

Prefab HintParticlePrefab() {
    return [](Object& parent) -> Object& { return Burst(parent, "hint_particle", {kHint, Color::White()}, 14); };
}

Prefab FlyingLetterPrefab(const Text& style) {
    // Read now, not when a label is built: the closure holds copies, so `style` may change or be
    // destroyed later without touching new labels. The box is the label's size at this moment, so
    // `style` needs its final size before the call.
    const FontWeight weight = style.font;
    const int size = style.fontSize;
    const Color color = style.color;
    const Vec2 box = style.transform().rect().Size();
    return [weight, size, color, box](Object& parent) -> Object& {
        Object& root = parent.CreateChild("letter_tile_text");
        root.transform().sizeDelta = box;
        auto& t = root.AddComponent<Text>();
        t.font = weight;
        t.fontSize = size;
        t.color = color;
        t.alignment = TextAnchor::MiddleCenter;
        t.horizontalOverflow = HorizontalWrapMode::Overflow;
        return root;
    };
}

}  // namespace Tessary::Glyphfall::PuzzlePrefabs

namespace Tessary::Glyphfall {

namespace Cat = ThemeCatalogue;

Prefab ThemedTilePrefab(Prefab tileTemplate) {
    return [tileTemplate = std::move(tileTemplate)](Object& parent) -> Object& {
        Object& copy = tileTemplate(parent);
        // A template whose root has no GridLetterTile passes through unchanged. Four looks get two
        // ids each; only the ids are stored here, no colour is painted.
        if (auto* tile = copy.GetComponent<GridLetterTile>()) {
            tile->normalBkgColorThemeId = Cat::kTileNormalBkg;
            tile->normalLetterColorThemeId = Cat::kTileNormalLetter;
            tile->selectedBkgColorThemeId = Cat::kTileSelectedBkg;
            tile->selectedLetterColorThemeId = Cat::kTileSelectedLetter;
            tile->hintBkgColorThemeId = Cat::kTileHintBkg;
            tile->hintLetterColorThemeId = Cat::kTileHintLetter;
            tile->refusedBkgColorThemeId = Cat::kTileRefusedBkg;
            tile->refusedLetterColorThemeId = Cat::kTileRefusedLetter;
        }
        return copy;
    };
}

}  // namespace Tessary::Glyphfall
