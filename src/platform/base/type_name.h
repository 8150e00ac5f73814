#pragma once
// The short, namespace-free name of a type, for log lines ("GameManager").

#include <string>
#include <string_view>

namespace Tessary {

template <class T>
std::string TypeName() {
    std::string_view f = __PRETTY_FUNCTION__;  // "... [with T = Tessary::Glyphfall::GameManager; ...]"
    const auto start = f.find("T = ");
    if (start == std::string_view::npos) return "Unknown";
    f.remove_prefix(start + 4);
    const auto end = f.find_first_of(";]");
    f = f.substr(0, end);
    // Drop namespaces but keep template arguments whole.
    const auto angle = f.find('<');
    const auto head = f.substr(0, angle);
    const auto colon = head.rfind("::");
    if (colon != std::string_view::npos) f.remove_prefix(colon + 2);
    return std::string(f);
}

}  // namespace Tessary
