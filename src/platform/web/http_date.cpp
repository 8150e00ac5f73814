#include "platform/http_date.h"

#include <time.h>

namespace Tessary {

// The three forms HTTP/1.1 allows: IMF-fixdate, the obsolete RFC 850 one and asctime's.
std::time_t ParseHttpDate(const std::string& text) {
    for (const char* format : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        std::tm tm{};
        const char* end = strptime(text.c_str(), format, &tm);
        if (end && *end == '\0') return timegm(&tm);
    }
    return -1;
}

}  // namespace Tessary
