#pragma once
// SegmentedChoice: a row of buttons of which exactly one is chosen (the text size, the digits).
// The chosen one wears the theme's button colour, the others the muted one; their captions
// follow the ground they stand on. Options are in value order, the first at the right, as the
// interface reads.

#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/component.h"
#include "platform/base/event.h"
#include "platform/engine/ref.h"

namespace Tessary::Glyphfall {

class SegmentedChoice : public Component {
public:
    std::vector<Ref<Button>> options;
    Slot<int> OnValueChanged;  // raised when the player picks an option, changed or not

    int Value() const { return value; }
    // Shows `v` as chosen without telling anyone; out of range is ignored.
    void SetValue(int v);
    // What a click on option `v` does: choose it and raise OnValueChanged.
    void Pick(int v);

private:
    void Paint();
    int value = 0;
};

}  // namespace Tessary::Glyphfall
