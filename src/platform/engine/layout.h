#pragma once
// Layout: a vertical list that stacks its active children from the top, and the per-child
// element that opts out or gives a preferred height. The group lays out every frame
// (before drawing), so children may come and go freely.

#include "platform/engine/component.h"

namespace Tessary {

class LayoutElement : public Component {
public:
    bool ignoreLayout = false;
    float preferredHeight = -1;  // < 0: the child's own rectangle height
};

class VerticalLayoutGroup : public Component {
public:
    float spacing = 0;
    float paddingTop = 0, paddingBottom = 0, paddingLeft = 0, paddingRight = 0;
    bool childControlWidth = true;      // children stretch to the group's width
    bool resizeToContent = false;       // the group's own height follows its children (list content)

    void LayoutNow();
    float ContentHeight() const;
    void Update() override { LayoutNow(); }
};

}  // namespace Tessary
