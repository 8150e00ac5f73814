#pragma once
// An HTTP date ("Expires", "Date") as seconds since the epoch, -1 when it does not read as one.

#include <ctime>
#include <string>

namespace Tessary {

std::time_t ParseHttpDate(const std::string& text);

}  // namespace Tessary
