#include "ui/no_connection_panel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/engine/sprite.h"
#include "ui/popup.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

constexpr float kCardHeight = 860;
constexpr int kIconPixels = 160;

// Coverage of a stroke at distance `d` from its centre line, `half` wide each side, with a
// one-pixel soft edge.
float Stroke(float d, float half) { return std::clamp(half + 0.5f - d, 0.0f, 1.0f); }

// The signal arcs and dot in ink, struck through in the accent colour, drawn at the size shown.
SpritePtr NoConnectionIcon() {
    auto px = std::make_shared<PixelBuffer>();
    px->width = px->height = kIconPixels;
    px->rgba.assign(static_cast<size_t>(kIconPixels * kIconPixels * 4), 0);
    const Color ink = UiPalette::Ink(), accent = UiPalette::Accent();
    const float cx = 80, cy = 124, half = 7;                  // arcs centred below the dot
    const float ax = 30, ay = 26, bx = 130, by = 134;         // the slash
    const float len = std::hypot(bx - ax, by - ay);
    for (int y = 0; y < kIconPixels; ++y)
        for (int x = 0; x < kIconPixels; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float r = std::hypot(fx - cx, fy - cy);
            // Upward quarter-circles only: within 45 degrees of straight up.
            const bool upward = cy - fy >= std::fabs(fx - cx);
            float signal = Stroke(r, 12);  // the dot
            if (upward) signal = std::max({signal, Stroke(std::fabs(r - 44), half), Stroke(std::fabs(r - 84), half)});
            const float t = std::clamp(((fx - ax) * (bx - ax) + (fy - ay) * (by - ay)) / (len * len), 0.0f, 1.0f);
            const float slash = Stroke(std::hypot(fx - (ax + t * (bx - ax)), fy - (ay + t * (by - ay))), half);
            // The slash sits on top, with a gap of card colour round it.
            const float gap = Stroke(std::hypot(fx - (ax + t * (bx - ax)), fy - (ay + t * (by - ay))), half + 6);
            signal *= 1 - gap;
            const Color c = slash > 0 ? accent : ink;
            const float a = std::max(signal, slash);
            const size_t at = (static_cast<size_t>(y) * kIconPixels + static_cast<size_t>(x)) * 4;
            px->rgba[at + 0] = static_cast<std::uint8_t>(std::lround(c.r * 255));
            px->rgba[at + 1] = static_cast<std::uint8_t>(std::lround(c.g * 255));
            px->rgba[at + 2] = static_cast<std::uint8_t>(std::lround(c.b * 255));
            px->rgba[at + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
        }
    return Sprite::FromPixels(std::move(px), "no_connection");
}

}  // namespace

Popup& BuildNoConnectionPanel(Object& parent, bool persian, Ref<Animator> busyIndicator) {
    Popup& popup = BuildPopup<Popup>(parent, "InternetCheckerPopup",
                                     persian ? "اتصال به اینترنت" : "الاتصال بالإنترنت", kCardHeight);
    popup.BusyIndicator = std::move(busyIndicator);
    Object& card = popup.animContainer->GetObject();

    Object& iconObject = card.CreateChild("Icon");
    iconObject.transform().sizeDelta = {kIconPixels, kIconPixels};
    iconObject.transform().anchoredPosition = {0, 150};
    auto& icon = iconObject.AddComponent<Image>();
    icon.sprite = NoConnectionIcon();
    icon.color = Color::White();
    icon.raycastTarget = false;

    Text& body = BuildLabel(card, "Body",
                            persian ? "به اینترنت وصل نیستی. اتصال را بررسی کن و دوباره امتحان کن."
                                    : "أنت غير متصل بالإنترنت. تحقق من الاتصال ثم أعد المحاولة.",
                            UiType::kBody, FontWeight::Regular, UiPalette::Ink());
    body.transform().sizeDelta = {UiMetrics::kCardWidth - 2 * UiMetrics::kMargin - 40, 180};
    body.transform().anchoredPosition = {0, -40};

    // The retry keeps the popup open: it closes itself once the network answers.
    Button& retry = BuildPrimaryButton(card, "okButton", persian ? "تلاش دوباره" : "أعد المحاولة", {0, -280},
                                       {560, 150});
    retry.onClick.AddListener([ref = Ref<Popup>(&popup)] {
        if (ref) ref->OnRetry();
    });
    return popup;
}

}  // namespace Tessary::Glyphfall
