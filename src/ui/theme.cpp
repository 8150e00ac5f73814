/*
 * Turns a ThemeItemType into its name, with "Unknown" for a value outside the enumerators.
 */
#include "ui/theme.h"

namespace Tessary {

std::string_view ThemeItemTypeText(ThemeItemType type) {
    switch (type) {
        case ThemeItemType::Color: return "Color";
        case ThemeItemType::Image: return "Image";
        case ThemeItemType::Decoration: return "Decoration";
    }
    return "Unknown";
}

}  // namespace Tessary
