/*
 * Makes random secrets, digests them and obtains the server's long-lived key. The random strings
 * draw their bytes through Fill, which either fills the whole buffer or throws. Hash and Keyed
 * both end in a 64-digit hex digest, which Same can compare. ServerKey takes the environment
 * variable first, then the file, and creates the file from RandomHex when it yields no key.
 */
#include "secrets.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/log.h"
#include "platform/sha256.h"

namespace Tessary::Server {

namespace {

// getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from `done` until the buffer is full.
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

// Expects lower-case hex, as the digit arithmetic knows only 0-9 and a-f: "a7" gives 10 * 16 + 7 =
// 167. A last unpaired digit is dropped.
std::string Unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        out += char(digit(hex[i]) * 16 + digit(hex[i + 1]));
    }
    return out;
}

bool GoodKey(std::string_view key) {
    if (key.size() < 32) return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // refused as control characters.
    for (const char c : key)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

std::string Secrets::Keyed(std::string_view key, std::string_view message) {
    // HMAC works on a 64-byte block: a longer key is replaced by its raw 32-byte digest, and a
    // shorter one is padded with zero bytes. Digests arrive as hex, hence Unhex here and for the
    // inner hash.
    std::string block(key.size() > 64 ? Unhex(Sha256::Hex(key)) : std::string(key));
    block.resize(64, '\0');
    std::string inner(64, '\0'), outer(64, '\0');
    for (std::size_t i = 0; i < 64; ++i) {
        inner[i] = char(block[i] ^ 0x36);
        outer[i] = char(block[i] ^ 0x5c);
    }
    inner.append(message);
    outer.append(Unhex(Sha256::Hex(inner)));
    return Sha256::Hex(outer);
}

std::string Secrets::ServerKey(const std::string& file) {
    if (const char* env = std::getenv("GLYPHFALL_SERVER_KEY"); env && *env) {
        // A variable that is set but unfit ends in failure instead of falling back to the file, so
        // a mistyped key cannot quietly start a different one. An empty variable counts as unset.
        if (GoodKey(env)) return env;
        Log::Error("[Server] GLYPHFALL_SERVER_KEY must be at least 32 visible characters");
        return {};
    }
    auto read = [&]() -> std::string {
        std::ifstream in(file);
        std::string key;
        std::getline(in, key);
        return key;
    };
    std::string key = read();
    if (key.empty()) {
        // Written whole under another name and linked into place: of processes starting
        // together one key wins and every one reads that one.
        const std::string made = RandomHex(32);
        const std::string temporary = file + "." + RandomHex(4) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        bool written = fd >= 0 && ::write(fd, made.data(), made.size()) == ssize_t(made.size()) && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        // link never replaces an existing file, so EEXIST means that another process was first and
        // its key is read below. A file whose first line is empty also stays as it is and then
        // fails GoodKey.
        if (written && ::link(temporary.c_str(), file.c_str()) != 0 && errno != EEXIST) written = false;
        ::unlink(temporary.c_str());
        if (!written) {
            Log::Error("[Server] Cannot make the server key \"{}\": {}", file, std::strerror(errno));
            return {};
        }
        key = read();
    }
    struct stat info{};
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
        Log::Warning("[Server] The server key \"{}\" may be read by others (mode {:o})", file, info.st_mode & 0777);
    if (!GoodKey(key)) {
        Log::Error("[Server] The server key \"{}\" is damaged: at least 32 visible characters", file);
        return {};
    }
    return key;
}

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
    // The colon keeps the parts apart: "ab" with "c" and "a" with "bc" give different inputs. An
    // empty salt still leaves the colon in front, so the result is not the plain digest of the
    // secret.
    input.append(salt).append(":").append(secret);
    return Sha256::Hex(input);
}

bool Secrets::Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace Tessary::Server
