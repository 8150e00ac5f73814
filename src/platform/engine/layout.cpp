#include "platform/engine/layout.h"

namespace Tessary {
namespace {
bool Participates(const Object& child) {
    if (!child.activeSelf() || child.IsDestroyed()) return false;
    auto* le = child.GetComponent<LayoutElement>();
    return !(le && le->ignoreLayout);
}
float HeightOf(Object& child) {
    auto* le = child.GetComponent<LayoutElement>();
    return le && le->preferredHeight >= 0 ? le->preferredHeight : child.transform().rect().height;
}
}  // namespace

float VerticalLayoutGroup::ContentHeight() const {
    float h = paddingTop + paddingBottom;
    int n = 0;
    for (auto& child : GetObject().children())
        if (Participates(*child)) {
            h += HeightOf(*child);
            ++n;
        }
    if (n > 1) h += spacing * (n - 1);
    return h;
}

void VerticalLayoutGroup::LayoutNow() {
    Transform& self = transform();
    if (resizeToContent) {
        self.SetSizeWithCurrentAnchors({self.rect().width, ContentHeight()});
    }
    const Rect r = self.rect();
    float y = r.y + r.height - paddingTop;  // local top edge
    for (auto& child : GetObject().children()) {
        if (!Participates(*child)) continue;
        Transform& t = child->transform();
        const float h = HeightOf(*child);
        // Anchor to the top edge so the math does not depend on the group's height.
        t.anchorMin = {childControlWidth ? 0.0f : 0.5f, 1};
        t.anchorMax = {childControlWidth ? 1.0f : 0.5f, 1};
        t.pivot = {0.5f, 1};
        if (childControlWidth) t.sizeDelta = {-(paddingLeft + paddingRight), h};
        else t.sizeDelta = {t.sizeDelta.x, h};
        t.anchoredPosition = {(paddingLeft - paddingRight) / 2, y - (r.y + r.height)};
        y -= h + spacing;
    }
}

}  // namespace Tessary
