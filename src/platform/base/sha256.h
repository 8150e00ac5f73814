#pragma once
// SHA-256 of a byte string, as 64 lower-case hex digits (OpenSSL underneath). Names cache files
// after addresses; the server hashes its secrets with it.

#include <string>
#include <string_view>

namespace Tessary {

class Sha256 {
public:
    static std::string Hex(std::string_view data);
};

// Whether two strings are equal, in a time that does not depend on where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace Tessary
