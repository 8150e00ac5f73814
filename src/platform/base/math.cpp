/*
 * Parses hex colour text into float components, falling back to white for null, a wrong length or
 * a non-hex digit.
 */
#include "platform/base/math.h"

#include <cstring>

namespace Tessary {

Color Color::FromHex(const char* hex) {
    if (!hex) return White();
    if (*hex == '#') ++hex;
    const size_t len = std::strlen(hex);
    if (len != 6 && len != 8) return White();
    // Alpha starts at 255, so six digits give an opaque colour: "#FF8000" fills 255, 128, 0 and
    // leaves 255.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < len / 2; ++i) {
        unsigned byte = 0;
        for (int k = 0; k < 2; ++k) {
            const char ch = hex[i * 2 + k];
            unsigned nib;
            if (ch >= '0' && ch <= '9') nib = ch - '0';
            else if (ch >= 'a' && ch <= 'f') nib = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') nib = ch - 'A' + 10;
            else return White();
            byte = byte * 16 + nib;
        }
        v[i] = byte;
    }
    return {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
}

}  // namespace Tessary
