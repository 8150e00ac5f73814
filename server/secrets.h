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
    // Lower-case hex HMAC-SHA256 of `message` under `key`: what a database reader cannot redo
    // without the key, however few the secrets (a six-digit code) may be.
    static std::string Keyed(std::string_view key, std::string_view message);
    // The server's own key: GLYPHFALL_SERVER_KEY when set, else the file, made on first use
    // with mode 0600 (processes that share a database must share it). Empty (logged) on failure.
    static std::string ServerKey(const std::string& file);
    static bool Same(std::string_view a, std::string_view b);  // time independent of where they differ
};

}  // namespace Tessary::Server
