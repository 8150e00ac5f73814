#pragma once
// What automation scripts see of the running game: the board's cells in canvas points, the
// drag that spells a selectable word, whether the board is busy, and the `state` object.

#include "app/automation.h"

namespace Tessary::Glyphfall {

// Hooks over the game scene's managers, looked up afresh on every call (a language switch
// rebuilds them). `screenshot` writes the current frame.
AutomationHooks MakeGameHooks(std::function<bool(const std::string& path)> screenshot);

// The `state` object as JSON text.
std::string GameStateJson();

}  // namespace Tessary::Glyphfall
