#pragma once
// The version of this build and the commit it was made from, for --version, logs and metrics.

#include <string>

namespace Tessary {

std::string BuildVersion();
// "unknown" outside a git checkout; "-dirty" when it had changes.
std::string BuildCommitId();
// Both in one line: "0.1.0 (commit 1a2b3c4d5e6f)".
std::string BuildVersionLine();

}  // namespace Tessary
