#pragma once
// The puzzle's templates, drawn as shapes (no artwork needed):
//
//   LetterTilePrefab     a rounded letter block with a soft bottom shade and a bold letter about
//                        60 % of the block high; idle look white, like a tile without a theme
//   AnswerWordPrefab     a pill label for the level picture, with its text child "text"
//   AnswerParticlePrefab / HintParticlePrefab   short bursts played when a label appears
//   FlyingLetterPrefab   a letter label in the style of a tile's letter, for extra-word flights
//   ThemedTilePrefab     a letter tile template whose six colours come from the theme

#include "platform/engine/prefab.h"
#include "platform/engine/text.h"

namespace Tessary::Glyphfall::PuzzlePrefabs {

inline constexpr float kTileSize = 150;

Prefab LetterTilePrefab(float tileSize = kTileSize);
Prefab AnswerWordPrefab();
Prefab AnswerParticlePrefab();
Prefab HintParticlePrefab();
// Copies the look of `style` (weight, size, colour) into every new label.
Prefab FlyingLetterPrefab(const Text& style);

}  // namespace Tessary::Glyphfall::PuzzlePrefabs

namespace Tessary::Glyphfall {

// Wraps a letter tile template: every copy's GridLetterTile takes its six colour ids from the
// catalogue.
Prefab ThemedTilePrefab(Prefab tileTemplate);

}  // namespace Tessary::Glyphfall
