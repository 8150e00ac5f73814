#pragma once
// SHA-256 of a byte string, as 64 lower-case hex digits. Names cache files after addresses.

#include <string>
#include <string_view>

namespace Tessary {

class Sha256 {
public:
    static std::string Hex(std::string_view data);
};

}  // namespace Tessary
