/*
 * Draws a pointing hand from signed-distance shapes and builds the tutorial cards it points from.
 * BuildTutorial makes one inactive step for each entry of kSteps and hands the list to the
 * TutorialHelper; within a step, a TutorialHand component receives the gesture, its target and the
 * hand and ripple it works on. PreloadTutorialPictures and PointingHandSprite share no state here
 * except the key under which the picture is painted and taken. The fingertip constants tie the
 * drawing to the layout, as they describe the finger's shape and also give the hand's pivot.
 */
#include "rewards/tutorial_overlays.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/graphic.h"
#include "platform/object.h"
#include "platform/painted_pictures.h"
#include "platform/text.h"
#include "rewards/tutorial_helper.h"
#include "ui/theme_catalogue.h"
#include "ui/ui_prefabs.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

// The hand is drawn in a 100 x 125 box (y down); the fingertip is at (44, 1.5).
constexpr float kBoxW = 100, kBoxH = 125;
// The tip is the top of the index finger in HandDistance: that capsule starts at y = 12 with
// radius 10.5, and 12 - 10.5 = 1.5. If the finger moves, these must move with it, or the hand
// points beside its target.
constexpr float kTipX = 44, kTipY = 1.5f;

// Distance to the segment from a to b, less the radius. t is the nearest point's place along the
// segment, clamped so the ends come out round. The two ends must differ, since their squared
// distance is the divisor.
float Capsule(float x, float y, float ax, float ay, float bx, float by, float r) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) - r;
}

// Measures from an inner box shrunk by r, then takes r off again, which rounds the corners. The
// first term counts outside the inner box, the second inside it. For the palm's centre (58, 78)
// the inner half sizes are 11 and 10, so the result is -10 - 16 = -26, the distance to its top
// edge at 52. r must not exceed half the shorter side.
float RoundRect(float x, float y, float left, float top, float right, float bottom, float r) {
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float hx = (right - left) / 2 - r, hy = (bottom - top) / 2 - r;
    const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

float Circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// Signed distances (box units, negative inside) of the hand and of its cuff.
float HandDistance(float x, float y) {
    // The smallest distance joins the shapes: a point inside any one of them is negative, so it is
    // inside the hand.
    float d = Capsule(x, y, kTipX, 12, kTipX, 60, 10.5f);                   // index finger
    d = std::min(d, RoundRect(x, y, 31, 52, 85, 104, 16));                  // palm
    d = std::min({d, Circle(x, y, 58, 59, 9.5f), Circle(x, y, 70, 62, 9),   // folded fingers
                  Circle(x, y, 80, 67, 8)});
    d = std::min(d, Capsule(x, y, 34, 86, 19, 66, 8.5f));                   // thumb
    return d;
}
float CuffDistance(float x, float y) { return RoundRect(x, y, 38, 98, 80, 123, 5); }
// The lines between the folded fingers.
float CreaseDistance(float x, float y) {
    // Radius 0 leaves the bare distance to two line segments; PaintPointingHand gives them their
    // thickness.
    return std::min(Capsule(x, y, 64, 62, 63, 74, 0), Capsule(x, y, 75, 66, 74, 77, 0));
}

// Channels run from 0 to 1 and colour is not multiplied by alpha, which is why Over divides by the
// resulting alpha.
struct Rgba {
    float r, g, b, a;
};
Rgba Over(Rgba top, Rgba under) {
    const float a = top.a + under.a * (1 - top.a);
    // Two fully transparent layers would divide by zero in mix.
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// Each step's button has a caption of its own: no two buttons of a screen read the same.
struct StepText {
    const char* faTitle;
    const char* faBody;
    const char* faButton;
    const char* arTitle;
    const char* arBody;
    const char* arButton;
};

// BuildStep picks an entry by index, so the order here must match the gestures and targets that
// BuildTutorial passes for 0 to 4.
constexpr StepText kSteps[] = {
    {"کلمه را بکش", "انگشتت را روی خانه‌های یک ردیف یا یک ستون، از حرف اول کلمه تا حرف آخرش بکش.", "فهمیدم",
     "اسحب الكلمة", "اسحب إصبعك على خانات صف واحد أو عمود واحد، من أول حرف في الكلمة إلى آخر حرف فيها.", "فهمت"},
    {"راهنمای حرف", "گیر کردی؟ این دکمه حرف اول یکی از کلمه‌ها را روی تصویر می‌نویسد.", "باشه",
     "تلميح الحرف", "هل علقت؟ هذا الزر يكتب الحرف الأول من إحدى الكلمات على الصورة.", "حسنًا"},
    {"راهنمای کاشی", "این دکمه یکی از حرف‌های یک کلمه را روی صفحه نشان می‌دهد.", "ادامه",
     "تلميح الخانة", "هذا الزر يميّز على اللوحة حرفًا من حروف إحدى الكلمات.", "متابعة"},
    {"چینش تازه", "کلمه‌ای پیدا نمی‌کنی؟ این دکمه حرف‌های باقی‌مانده را از نو می‌چیند.", "چه خوب",
     "خلط الحروف", "لا تجد كلمة؟ هذا الزر يعيد ترتيب الحروف الباقية من جديد.", "جميل"},
    {"کلمه‌های اضافی", "کلمه‌های درستی که جزو این مرحله نیستند اینجا جمع می‌شوند. حلقه که پر شود سکه می‌گیری.", "عالی",
     "الكلمات الإضافية", "الكلمات الصحيحة التي ليست من هذا المستوى تُجمع هنا. عندما تمتلئ الحلقة تربح عملات.", "رائع"},
};

constexpr float kHandWidth = 130;
// The card stands over the picture, clear of the selected-word pill under it.
constexpr float kCardTop = 190, kCardHeight = 540;

Object& BuildStep(Object& layer, int index, bool persian, TutorialHand::Gesture gesture, GridHandler* grid,
                  Object* target, const SpritePtr& hand, const SpritePtr& ringSprite) {
    const StepText& text = kSteps[index];
    Object& step = layer.CreateChild("TutorialStep" + std::to_string(index));
    step.transform().StretchToParent();

    Image& card = BuildPopupCard(step, "Card", kCardHeight, persian ? text.faTitle : text.arTitle);
    // Anchors and pivot all sit at the top centre, so the card keeps its distance from the layer's
    // top edge whatever the screen height: it covers 190 to 730 units below it.
    card.transform().anchorMin = card.transform().anchorMax = {0.5f, 1};
    card.transform().pivot = {0.5f, 1};
    card.transform().anchoredPosition = {0, -kCardTop};
    Text& body = BuildLabel(card.GetObject(), "Body", persian ? text.faBody : text.arBody, UiType::kBody,
                            FontWeight::Regular, UiPalette::Ink());
    // Written as half the card height less the distance from the card's top, as for the button:
    // 270 - 260 = 10 and 270 - 440 = -170.
    body.transform().anchoredPosition = {0, kCardHeight / 2 - 260};
    body.transform().sizeDelta = {UiMetrics::kCardWidth - 2 * UiMetrics::kMargin - 20, 190};
    FitText(body, TextFit::Mode::Balanced);
    BuildPrimaryButton(card.GetObject(), "TutorialOk", persian ? text.faButton : text.arButton, {0, kCardHeight / 2 - 440},
                       {440, 120});

    Object& rippleObject = step.CreateChild("Ripple");
    rippleObject.transform().sizeDelta = {110, 110};
    auto& ripple = rippleObject.AddComponent<Image>();
    ripple.sprite = ringSprite;
    ripple.color = UiPalette::Accent();
    ripple.color.a = 0;
    ripple.raycastTarget = false;

    Object& handObject = step.CreateChild("Hand");
    handObject.transform().sizeDelta = {kHandWidth, kHandWidth * kBoxH / kBoxW};
    // With the pivot on the fingertip, placing this object places the tip, not the middle of the
    // picture.
    handObject.transform().pivot = PointingHandTip();
    auto& fader = handObject.AddComponent<CanvasGroup>();
    // Hand and ripple both start invisible and take no touches, so they cannot block the control
    // they point at.
    fader.alpha = 0;
    fader.blocksRaycasts = false;
    auto& image = handObject.AddComponent<Image>();
    image.sprite = hand;
    image.raycastTarget = false;
    auto& mover = handObject.AddComponent<TutorialHand>();
    mover.gesture = gesture;
    mover.grid = grid;
    mover.target = target;
    mover.fader = &fader;
    mover.ripple = &ripple;

    step.SetActive(false);
    return step;
}

}  // namespace

// The box counts y downwards and a pivot upwards, hence the subtraction: 1.5 / 125 = 0.012 below
// the top becomes 0.988, and x is 0.44.
Vec2 PointingHandTip() { return {kTipX / kBoxW, 1 - kTipY / kBoxH}; }

namespace {
std::shared_ptr<const PixelBuffer> PaintPointingHand(int width) {
    // Keeps the box's proportions, rounded to whole pixels: a width of 130 gives 162.5, so 163
    // rows. The width must be above 0, as it divides just below.
    const int height = static_cast<int>(std::lround(width * kBoxH / kBoxW));
    const float unit = kBoxW / static_cast<float>(width);  // box units per pixel
    const float outline = 3.2f;
    const Color ink = UiPalette::Ink(), accent = UiPalette::Accent();
    auto px = std::make_shared<PixelBuffer>();
    px->width = width;
    px->height = height;
    px->rgba.assign(static_cast<size_t>(width * height * 4), 0);
    // Coverage of a shape whose edge is at distance `d` box units, smoothed over one pixel.
    auto cover = [unit](float d) { return std::clamp(0.5f - d / unit, 0.0f, 1.0f); };
    for (int py = 0; py < height; ++py)
        for (int pxl = 0; pxl < width; ++pxl) {
            // Samples at the pixel's centre, converted to box units.
            const float x = (static_cast<float>(pxl) + 0.5f) * unit, y = (static_cast<float>(py) + 0.5f) * unit;
            const float hand = HandDistance(x, y), cuff = CuffDistance(x, y);
            // A soft shadow down and to the right, so the hand stands off any ground.
            const float shadowD = std::min(HandDistance(x - 3, y - 4), CuffDistance(x - 3, y - 4));
            // Layers go on from the bottom up, starting with the shadow. Its edge fades over 4 box
            // units instead of one pixel, and its alpha peaks at 0.28.
            Rgba out{0, 0, 0, 0.28f * std::clamp(0.5f - shadowD / 4, 0.0f, 1.0f)};
            out = Over({ink.r, ink.g, ink.b, cover(cuff)}, out);
            out = Over({accent.r, accent.g, accent.b, cover(cuff + outline)}, out);
            out = Over({ink.r, ink.g, ink.b, cover(hand)}, out);
            // Adding the outline width to a distance shrinks the shape by that much, so white
            // covers all but a 3.2 unit ink rim. The cuff's accent is inset the same way.
            const float fill = cover(hand + outline);
            out = Over({1, 1, 1, fill}, out);
            // Multiplying by fill keeps the creases inside the white area. Their half-width is 3.2
            // / 2.6, about 1.2 box units.
            out = Over({ink.r, ink.g, ink.b, fill * cover(CreaseDistance(x, y) - outline / 2.6f)}, out);
            const size_t at = (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(pxl)) * 4;
            px->rgba[at + 0] = static_cast<std::uint8_t>(std::lround(out.r * 255));
            px->rgba[at + 1] = static_cast<std::uint8_t>(std::lround(out.g * 255));
            px->rgba[at + 2] = static_cast<std::uint8_t>(std::lround(out.b * 255));
            px->rgba[at + 3] = static_cast<std::uint8_t>(std::lround(out.a * 255));
        }
    return px;
}
}  // namespace

SpritePtr PointingHandSprite(int width) {
    // The key carries the width and must be spelt as in PreloadTutorialPictures,
    // \"pointing_hand/130\" for the tutorial, or the picture painted ahead is not found.
    auto pixels = TakePainted("pointing_hand/" + std::to_string(width), [width] { return PaintPointingHand(width); });
    return Sprite::FromPixels(std::move(pixels), "pointing_hand");
}

void PreloadTutorialPictures() {
    const int width = static_cast<int>(kHandWidth);
    PaintAhead("pointing_hand/" + std::to_string(width), [w = width] { return PaintPointingHand(w); });
}

TutorialHelper& BuildTutorial(Object& managers, Object& gameScreen, bool persian, const TutorialTargets& targets) {
    Object& layer = gameScreen.CreateChild("Tutorial");
    layer.transform().StretchToParent();
    const SpritePtr hand = PointingHandSprite(static_cast<int>(kHandWidth));
    const SpritePtr ring = RingSprite(110, 11);
    using Gesture = TutorialHand::Gesture;
    auto& helper = managers.CreateChild("TutorialHelper").AddComponent<TutorialHelper>();
    // Plain pointers to children of the layer, in the order of kSteps; they are good only while
    // those children exist.
    helper.Steps = {
        &BuildStep(layer, 0, persian, Gesture::Drag, &targets.grid, nullptr, hand, ring),
        &BuildStep(layer, 1, persian, Gesture::Tap, nullptr, &targets.letterHint, hand, ring),
        &BuildStep(layer, 2, persian, Gesture::Tap, nullptr, &targets.tileHint, hand, ring),
        &BuildStep(layer, 3, persian, Gesture::Tap, nullptr, &targets.shuffleHint, hand, ring),
        &BuildStep(layer, 4, persian, Gesture::Tap, nullptr, &targets.extraWords, hand, ring),
    };
    return helper;
}

}  // namespace Tessary::Glyphfall
