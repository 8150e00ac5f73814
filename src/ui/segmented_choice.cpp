/*
 * Stores the chosen index and repaints the whole row from it. Pick goes through SetValue and then
 * raises the event, so setting a value from code stays silent.
 */
#include "ui/segmented_choice.h"

#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"

namespace Tessary::Glyphfall {

void SegmentedChoice::SetValue(int v) {
    if (v < 0 || v >= static_cast<int>(options.size())) return;
    value = v;
    Paint();
}

void SegmentedChoice::Pick(int v) {
    // Checked here too, since SetValue ignores a bad index without reporting it and the event
    // would still go out.
    if (v < 0 || v >= static_cast<int>(options.size())) return;
    SetValue(v);
    OnValueChanged.Invoke(v);
}

void SegmentedChoice::Paint() {
    for (size_t i = 0; i < options.size(); ++i)
        if (Button* b = options[i].get())
            RepaintGround(b->GetObject(), static_cast<int>(i) == value ? ThemeCatalogue::kButton : ThemeCatalogue::kMuted);
}

}  // namespace Tessary::Glyphfall
