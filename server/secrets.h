#pragma once
// Secrets the server hands out (access tickets, login codes): drawn from the system's random
// source, kept only as salted hashes, compared in constant time.

#include <string>
#include <string_view>

namespace Tessary::Server {

class Secrets {
public:
    static std::string RandomHex(std::size_t bytes);  // 2 * bytes lower-case hex digits
    static std::string RandomDigits(int count);       // uniform decimal digits, e.g. a login code
    // Lower-case hex SHA-256 of salt and secret; an empty salt for secrets that are already random.
    static std::string Hash(std::string_view salt, std::string_view secret);
    static bool Same(std::string_view a, std::string_view b);  // time independent of where they differ
};

}  // namespace Tessary::Server
