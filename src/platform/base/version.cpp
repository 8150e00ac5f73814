#include "platform/base/version.h"

namespace Tessary {

const char* BuildCommit();  // generated at build time (cmake/build_commit.cmake)

std::string BuildVersion() { return GLYPHFALL_VERSION; }

std::string BuildCommitId() { return BuildCommit(); }

std::string BuildVersionLine() { return BuildVersion() + " (commit " + BuildCommitId() + ")"; }

}  // namespace Tessary
