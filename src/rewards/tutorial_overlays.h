#pragma once
// The five tutorial steps of the game screen, in the player's language: dragging a word, the
// letter, tile and shuffle hints, and the extra words. Each is a card over the picture with a
// "got it" button ("TutorialOk") and a pointing hand over what it teaches.

#include "platform/engine/sprite.h"

namespace Tessary {
class Object;
}  // namespace Tessary

namespace Tessary::Glyphfall {

class GridHandler;
class TutorialHelper;

struct TutorialTargets {
    GridHandler& grid;
    Object& letterHint;
    Object& tileHint;
    Object& shuffleHint;
    Object& extraWords;
};

// The steps go on a layer of `gameScreen`; the helper goes on `managers`, which is active from
// the start, so it sees the first level's set-up.
TutorialHelper& BuildTutorial(Object& managers, Object& gameScreen, bool persian, const TutorialTargets& targets);

// A pointing hand, index finger up, `width` pixels wide (5:4 tall), its fingertip at the top:
// white with an ink outline and an accent cuff, over a soft shadow.
SpritePtr PointingHandSprite(int width);
// Paints the tutorial's hand on a worker (the loading bar starts it); PointingHandSprite then
// takes it from there.
void PreloadTutorialPictures();
// Where the fingertip is, as a pivot of the sprite (0..1, y up).
Vec2 PointingHandTip();

}  // namespace Tessary::Glyphfall
