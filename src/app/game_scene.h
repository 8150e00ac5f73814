#pragma once
// The one game scene, built in code: every manager, screen, popup and widget with its
// configured values.

#include "platform/engine/scene.h"

namespace Tessary::Glyphfall {

inline constexpr const char* kMainSceneName = "Main";
inline constexpr const char* kLoadingSceneName = "Loading";

void BuildGameScene(Scene& scene);
// The loading screen that opens the game and moves on to the game scene.
void BuildLoadingScreenScene(Scene& scene);
// Registers the game's scenes with the scene manager.
void RegisterScenes();

}  // namespace Tessary::Glyphfall
