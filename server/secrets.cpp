#include "secrets.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/base/sha256.h"

namespace Tessary::Server {

namespace {

void Fill(unsigned char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Handing out a predictable secret would be worse than failing the request.
            throw std::runtime_error("no system randomness");
        }
        done += std::size_t(got);
    }
}

}  // namespace

std::string Secrets::RandomHex(std::size_t bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::vector<unsigned char> raw(bytes);
    Fill(raw.data(), raw.size());
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : raw) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

std::string Secrets::RandomDigits(int count) {
    std::string out;
    while (int(out.size()) < count) {
        unsigned char b = 0;
        Fill(&b, 1);
        if (b >= 250) continue;  // 250 = 25 * 10: keeps every digit equally likely
        out += char('0' + b % 10);
    }
    return out;
}

std::string Secrets::Hash(std::string_view salt, std::string_view secret) {
    std::string input;
    input.reserve(salt.size() + 1 + secret.size());
    input.append(salt).append(":").append(secret);
    return Sha256::Hex(input);
}

bool Secrets::Same(std::string_view a, std::string_view b) { return ConstantTimeEqual(a, b); }

}  // namespace Tessary::Server
