#pragma once
// The note on how words read: a pill over the lower edge of the level picture telling the
// player to drag from a word's first letter, for the game controller to show when a level word
// was dragged from its last letter. Inactive until shown; its "Show" clip fades it in, holds it
// and fades it out (the controller deactivates it afterwards).

namespace Tessary {
class Object;
}

namespace Tessary::Glyphfall {

Object& BuildReversedWordNote(Object& gameScreen, bool persian);

}  // namespace Tessary::Glyphfall
