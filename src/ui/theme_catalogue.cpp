/*
 * Builds the built-in themes from a compact table of colours. Themes walks the palettes and, for
 * each one, walks Ids to make one item per id, so items and ids share their order. Plain colours
 * are parsed from the table, while the list picture and background shade are drawn into pixel
 * buffers and the decoration becomes a function that creates shapes on demand. The palette table
 * and the unlock levels are parallel lists, matched by index.
 */
#include "ui/theme_catalogue.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "platform/engine/graphic.h"
#include "platform/engine/object.h"

namespace Tessary::Glyphfall::ThemeCatalogue {

namespace {

enum class Ornament { Circles, Stars, Leaves, Bubbles, Petals };

// Rows of kPalettes fill these fields by position. The first nineteen are all plain strings, so
// two swapped colours would still compile; a new field must go into the same place in each row.
struct Palette {
    const char* name;
    const char* arName;
    const char* background;
    const char* text;
    const char* tile;
    const char* tileLetter;
    const char* selected;
    const char* selectedLetter;
    const char* hint;
    const char* hintLetter;
    const char* button;
    const char* buttonText;
    const char* accent;
    const char* card;
    const char* cardText;
    const char* muted;
    const char* accentText;
    const char* refused;
    const char* refusedLetter;
    Ornament ornament;
    bool locked;
};

// Buttons are darker than the accent where white captions would not read on it.
constexpr std::array<Palette, 5> kPalettes{{
    {"زعفران", "زعفران", "#FFF6E5", "#3A2E5C", "#FFFFFF", "#3A2E5C", "#FFB547", "#2B1F45", "#23744A", "#FFFFFF",
     "#B4541F", "#FFFFFF", "#E8743B", "#FFFFFF", "#3A2E5C", "#EDE3D3", "#A4481A", "#C62828", "#FFFFFF",
     Ornament::Circles, false},
    {"شب", "ليل", "#1B1F3B", "#F4F1FF", "#2E3560", "#F4F1FF", "#F2C14E", "#1B1F3B", "#4FB3A9", "#0E1226", "#5B4BC4",
     "#FFFFFF", "#8C7AE6", "#2A3060", "#F4F1FF", "#454C80", "#B3A6FF", "#E57373", "#1B1F3B", Ornament::Stars, true},
    {"جنگل", "غابة", "#EAF4E4", "#23432B", "#FFFFFF", "#23432B", "#8BC34A", "#14281A", "#1F6F8B", "#FFFFFF", "#3E7C47",
     "#FFFFFF", "#3E7C47", "#FFFFFF", "#23432B", "#D5E6CC", "#2E6B37", "#C62828", "#FFFFFF",
     Ornament::Leaves, true},
    {"دریا", "بحر", "#E3F2FB", "#14365A", "#FFFFFF", "#14365A", "#4FC3F7", "#0B2239", "#C2185B", "#FFFFFF", "#1565C0",
     "#FFFFFF", "#1976D2", "#FFFFFF", "#14365A", "#CFE3F0", "#1259A8", "#BF360C", "#FFFFFF",
     Ornament::Bubbles, true},
    {"گلبرگ", "بتلة", "#FCEEF3", "#5A1A3A", "#FFFFFF", "#5A1A3A", "#F48FB1", "#3D0F27", "#6A4C93", "#FFFFFF", "#AD1457",
     "#FFFFFF", "#D81B60", "#FFFFFF", "#5A1A3A", "#F2D9E3", "#A3124F", "#C62828", "#FFFFFF",
     Ornament::Petals, true},
}};

// Entry i belongs to kPalettes[i], so index 2 (غابة) opens at level 25. The 0 of the first entry
// goes with its locked flag being false. A new palette needs an entry here and a larger size in
// both arrays.
constexpr std::array<int, 5> kUnlockLevels{0, 10, 25, 45, 70};

Color Hex(const char* hex) { return Color::FromHex(hex); }

// Turns channels from 0..1 into bytes, clamping first and adding 0.5 so the cast rounds to
// nearest: 0.5 gives 127.5, then 128.
std::array<std::uint8_t, 4> Bytes(Color c) {
    auto b = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// Fills the rectangle from x0, y0 up to but not including x1, y1. Nothing is clipped, so the
// corners must lie within a buffer already sized to width * height * 4.
void Fill(PixelBuffer& px, int x0, int y0, int x1, int y1, Color c) {
    const auto bytes = Bytes(c);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Rows are stored one after another with four bytes per pixel: at width 192, pixel (2,
            // 1) starts at (1 * 192 + 2) * 4 = 776.
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(px.width) + static_cast<size_t>(x)) * 4;
            for (size_t k = 0; k < 4; ++k) px.rgba[at + k] = bytes[k];
        }
}

// The list picture: the theme's background, under the preview tiles the list row draws.
SpritePtr ListPicture(const Palette& p) {
    auto px = std::make_shared<PixelBuffer>();
    px->width = 192;
    px->height = 96;
    px->rgba.assign(static_cast<size_t>(px->width * px->height * 4), 0);
    Fill(*px, 0, 0, px->width, px->height, Hex(p.background));
    return Sprite::FromPixels(std::move(px), std::string("theme_") + p.name);
}

// A soft shade from clear at the top to a hint of the accent at the bottom; drawn over the
// background colour (the image tint), so the screen stays calm.
SpritePtr BackgroundShade(const Palette& p) {
    auto px = std::make_shared<PixelBuffer>();
    px->width = 4;
    px->height = 64;
    px->rgba.assign(static_cast<size_t>(px->width * px->height * 4), 0);
    const Color accent = Hex(p.accent);
    for (int y = 0; y < px->height; ++y) {
        // Dividing by height - 1 lets the last row reach the full 0.12. Row 0 stays white, which
        // leaves a multiplied tint unchanged; row 21 of 64 gets 21 / 63 * 0.12 = 0.04 of the
        // accent.
        const float t = static_cast<float>(y) / static_cast<float>(px->height - 1) * 0.12f;
        Fill(*px, 0, y, px->width, y + 1, Color::Lerp(Color::White(), accent, t));
    }
    return Sprite::FromPixels(std::move(px), std::string("shade_") + p.name);
}

struct Piece {
    Vec2 position;  // from the parent's centre
    Vec2 size;
    float rotation;
    float corner;   // of the smaller side: 0.5 round, less for petals and leaves
};

// A few quiet shapes near the edges, away from the board and the labels.
std::vector<Piece> Pieces(Ornament ornament) {
    // The shape comes from size and corner together: equal sides with 0.5 make a circle, unequal
    // sides with 0.5 a rounded bar, and the small squares turned by 45 with 0.1 read as diamonds.
    switch (ornament) {
        case Ornament::Circles:
            return {{{-420, 820}, {160, 160}, 0, 0.5f}, {{440, 700}, {90, 90}, 0, 0.5f}, {{-470, -560}, {70, 70}, 0, 0.5f},
                    {{450, -760}, {190, 190}, 0, 0.5f}};
        case Ornament::Stars:
            return {{{-400, 840}, {18, 18}, 45, 0.1f}, {{-300, 760}, {12, 12}, 45, 0.1f}, {{380, 800}, {22, 22}, 45, 0.1f},
                    {{460, 650}, {12, 12}, 45, 0.1f}, {{-460, -700}, {16, 16}, 45, 0.1f}, {{-480, 600}, {120, 120}, 0, 0.5f}};
        case Ornament::Leaves:
            return {{{-430, 800}, {200, 80}, 35, 0.5f}, {{-380, 700}, {140, 56}, -20, 0.5f}, {{440, -720}, {220, 90}, -35, 0.5f},
                    {{470, -600}, {130, 52}, 15, 0.5f}};
        case Ornament::Bubbles:
            return {{{-450, -760}, {120, 120}, 0, 0.5f}, {{-380, -620}, {60, 60}, 0, 0.5f}, {{-470, -520}, {34, 34}, 0, 0.5f},
                    {{450, 780}, {100, 100}, 0, 0.5f}, {{400, 660}, {44, 44}, 0, 0.5f}};
        case Ornament::Petals:
            return {{{-440, 820}, {150, 70}, 30, 0.5f}, {{-400, 760}, {150, 70}, 100, 0.5f}, {{-470, 740}, {150, 70}, 170, 0.5f},
                    {{440, -740}, {130, 60}, -30, 0.5f}, {{460, -800}, {130, 60}, 60, 0.5f}};
    }
    // Reached only by a value outside the enum; the decoration then has a root and no shapes.
    return {};
}

// Returns a function that builds the decoration under whichever parent it is given. The tint,
// ornament and name are captured by value because the function outlives this call and may run many
// times, once for each copy.
Prefab Decoration(const Palette& p) {
    const Color tint = [&] {
        Color c = Hex(p.accent);
        // The low alpha lets the ground show through the accent-coloured shapes.
        c.a = 0.22f;
        return c;
    }();
    const Ornament ornament = p.ornament;
    const std::string name = std::string("decoration_") + p.name;
    return [tint, ornament, name](Object& parent) -> Object& {
        Object& root = parent.CreateChild(name);
        root.transform().StretchToParent();
        for (const Piece& piece : Pieces(ornament)) {
            Object& shape = root.CreateChild("shape");
            shape.transform().anchoredPosition = piece.position;
            shape.transform().sizeDelta = piece.size;
            shape.transform().localRotation = piece.rotation;
            auto& image = shape.AddComponent<Image>();
            image.color = tint;
            // The radius is taken from the shorter side: a 200 by 80 leaf gets 80 * 0.5 = 40, so
            // its short ends are fully round.
            image.cornerRadius = std::min(piece.size.x, piece.size.y) * piece.corner;
            // The shapes are ornament only and must not catch pointer input.
            image.raycastTarget = false;
        }
        return root;
    };
}

}  // namespace

// The order matters beyond this function, because a theme's items carry no id and are matched to
// this list by index. A new colour needs a constant, an entry here, a palette field and a branch
// in Themes.
std::vector<ItemId> Ids() {
    using T = ThemeItemType;
    return {{kBackground, T::Color},      {kText, T::Color},          {kTileNormalBkg, T::Color},
            {kTileNormalLetter, T::Color}, {kTileSelectedBkg, T::Color}, {kTileSelectedLetter, T::Color},
            {kTileHintBkg, T::Color},     {kTileHintLetter, T::Color}, {kButton, T::Color},
            {kButtonText, T::Color},      {kAccent, T::Color},        {kCard, T::Color},
            {kCardText, T::Color},        {kMuted, T::Color},         {kAccentText, T::Color},
            {kTileRefusedBkg, T::Color},  {kTileRefusedLetter, T::Color}, {kBackgroundImage, T::Image},
            {kDecoration, T::Decoration}};
}

std::vector<Theme> Themes() {
    std::vector<Theme> themes;
    for (const Palette& p : kPalettes) {
        Theme theme;
        theme.name = p.name;
        theme.arName = p.arName;
        theme.listItemImage = ListPicture(p);
        theme.isLocked = p.locked;
        for (const ItemId& id : Ids()) {
            ThemeItem item;
            const std::string& key = id.id;
            // The key is a std::string, so these comparisons are by content and not by pointer.
            if (key == kBackground) item.color = Hex(p.background);
            else if (key == kText) item.color = Hex(p.text);
            else if (key == kTileNormalBkg) item.color = Hex(p.tile);
            else if (key == kTileNormalLetter) item.color = Hex(p.tileLetter);
            else if (key == kTileSelectedBkg) item.color = Hex(p.selected);
            else if (key == kTileSelectedLetter) item.color = Hex(p.selectedLetter);
            else if (key == kTileHintBkg) item.color = Hex(p.hint);
            else if (key == kTileHintLetter) item.color = Hex(p.hintLetter);
            else if (key == kButton) item.color = Hex(p.button);
            else if (key == kButtonText) item.color = Hex(p.buttonText);
            else if (key == kAccent) item.color = Hex(p.accent);
            else if (key == kCard) item.color = Hex(p.card);
            else if (key == kCardText) item.color = Hex(p.cardText);
            else if (key == kMuted) item.color = Hex(p.muted);
            else if (key == kAccentText) item.color = Hex(p.accentText);
            else if (key == kTileRefusedBkg) item.color = Hex(p.refused);
            else if (key == kTileRefusedLetter) item.color = Hex(p.refusedLetter);
            else if (key == kBackgroundImage) item.image = BackgroundShade(p);
            else if (key == kDecoration) item.decoration = Decoration(p);
            // Pushed whether or not a branch matched, so an id without one gets a default item and
            // the later items keep their index.
            theme.themeItems.push_back(std::move(item));
        }
        themes.push_back(std::move(theme));
    }
    return themes;
}

std::vector<int> UnlockLevels() { return {kUnlockLevels.begin(), kUnlockLevels.end()}; }

}  // namespace Tessary::Glyphfall::ThemeCatalogue
