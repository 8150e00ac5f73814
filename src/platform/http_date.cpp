/*
 * Reads date text with libcurl's curl_getdate, whose second argument is unused.
 */
#include "platform/http_date.h"

#include <curl/curl.h>

namespace Tessary {

std::time_t ParseHttpDate(const std::string& text) { return curl_getdate(text.c_str(), nullptr); }

}  // namespace Tessary
