#pragma once
// The version of this build, for --version and the game's about line.

#include <string>

namespace Tessary {

inline std::string BuildVersion() { return GLYPHFALL_VERSION; }

}  // namespace Tessary
