/*
 * Paints the rate prompt's faces and star into RGBA buffers and hands them out as cached sprites.
 * A face is a list of coloured shapes ordered back to front, each shape a signed distance function
 * with a bounding box; Paint samples them at every pixel centre and blends them.
 * PreloadRatePictures queues the paint jobs under text keys, and the sprite functions later ask
 * for the same keys, passing a paint function along. Sizes and star counts therefore have to agree
 * on both sides.
 */
#include "rewards/emoji_faces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/painted_pictures.h"

namespace Tessary::Glyphfall {

namespace {

constexpr float kPi = 3.14159265f;

// Channels run from 0 to 1, with colour not multiplied by alpha.
struct Rgba {
    float r, g, b, a;
};

// Signed distances in face units (the face spans 0..1, y down); negative inside. Outside its
// box a shape covers nothing, so painting skips it there.
struct Shape {
    std::function<float(float x, float y)> distance;
    float x0, y0, x1, y1;
};

Shape Disc(float cx, float cy, float r) {
    // Disc(0.5, 0.5, 0.47) gives -0.47 at its centre, 0 on the rim and 0.03 at the right edge of
    // the face (1, 0.5).
    return {[=](float x, float y) { return std::hypot(x - cx, y - cy) - r; }, cx - r, cy - r, cx + r, cy + r};
}

float SegmentDistance(float x, float y, float x0, float y0, float x1, float y1) {
    const float dx = x1 - x0, dy = y1 - y0;
    // t is the nearest point's place along the segment. Clamping it to 0..1 makes points beyond an
    // end measure to that end, which gives strokes their round caps. The two ends must differ, or
    // the squared length divided by is 0.
    const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

Shape Stroke(float x0, float y0, float x1, float y1, float width) {
    // Half the width goes to each side of the line, and the box grows by the same amount so the
    // caps aren't cut off.
    const float h = width / 2;
    return {[=](float x, float y) { return SegmentDistance(x, y, x0, y0, x1, y1) - h; },
            std::min(x0, x1) - h, std::min(y0, y1) - h, std::max(x0, x1) + h, std::max(y0, y1) + h};
}

// A round-capped arc of radius r about (cx, cy) from angle a0 to a1 (radians, y down, a0 < a1).
Shape Arc(float cx, float cy, float r, float a0, float a1, float width) {
    const float ex0 = cx + r * std::cos(a0), ey0 = cy + r * std::sin(a0);
    const float ex1 = cx + r * std::cos(a1), ey1 = cy + r * std::sin(a1);
    const float reach = r + width / 2;
    return {[=](float x, float y) {
                // atan2 answers within -pi..pi, so angles below a0 are lifted by full turns before
                // comparing. For an arc from -0.8 pi to -0.2 pi, a point at -0.9 pi becomes 1.1
                // pi, lies past a1 and is measured to the arc's ends.
                float a = std::atan2(y - cy, x - cx);
                while (a < a0) a += 2 * kPi;
                if (a <= a1) return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2;
                return std::min(std::hypot(x - ex0, y - ey0), std::hypot(x - ex1, y - ey1)) - width / 2;
            },
            cx - reach, cy - reach, cx + reach, cy + reach};
}

// The lower half of a disc: an open, laughing mouth.
Shape LowerHalfDisc(float cx, float cy, float r) {
    // The larger of two distances is the overlap of two shapes: the disc, and everything below cy,
    // where cy - y is negative.
    return {[=](float x, float y) { return std::max(std::hypot(x - cx, y - cy) - r, cy - y); }, cx - r, cy, cx + r,
            cy + r};
}

// A five-pointed star of outer radius r.
Shape Star(float cx, float cy, float r) {
    std::array<float, 10> px{}, py{};
    for (int i = 0; i < 10; ++i) {
        // Starts at the top, as y points down, and steps 36 degrees. Even corners are the tips;
        // odd ones sit in the notches at 0.45 of the radius.
        const float a = -kPi / 2 + i * kPi / 5;
        const float rr = i % 2 ? r * 0.45f : r;
        px[i] = cx + rr * std::cos(a);
        py[i] = cy + rr * std::sin(a);
    }
    return {[=](float x, float y) {
                float best = 1e9f;
                bool inside = false;
                // j trails i by one corner, and starting it at 9 includes the edge that closes the
                // outline.
                for (int i = 0, j = 9; i < 10; j = i++) {
                    best = std::min(best, SegmentDistance(x, y, px[j], py[j], px[i], py[i]));
                    // Even-odd test: each edge crossed by a ray running right from the point flips
                    // `inside`. The first condition holds only if the edge's ends differ in y, so
                    // the division never meets 0.
                    if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i])
                        inside = !inside;
                }
                return inside ? -best : best;
            },
            cx - r, cy - r, cx + r, cy + r};
}

struct Layer {
    Shape shape;
    Rgba color;
};

std::vector<Layer> FaceLayers(int stars) {
    const Rgba face{1.0f, 0.80f, 0.30f, 1}, rim{0.91f, 0.58f, 0.20f, 1}, ink{0.40f, 0.25f, 0.13f, 1};
    const Rgba blush{0.96f, 0.45f, 0.35f, 0.45f}, mouth{0.55f, 0.18f, 0.15f, 1}, gold{0.98f, 0.62f, 0.10f, 1};
    const float w = 0.055f;
    // The order is the painting order. The face disc covers the rim disc except for a ring 0.04
    // wide.
    std::vector<Layer> layers{{Disc(0.5f, 0.5f, 0.47f), rim}, {Disc(0.5f, 0.5f, 0.43f), face}};
    auto eyes = [&](float y, float r) {
        layers.push_back({Disc(0.35f, y, r), ink});
        layers.push_back({Disc(0.65f, y, r), ink});
    };
    // The clamp means a case always matches, so 0 paints the cross face and 9 the beaming one.
    switch (std::clamp(stars, 1, 5)) {
        case 1:  // cross: frowning brows, a deep frown
            layers.push_back({Stroke(0.25f, 0.30f, 0.42f, 0.37f, w), ink});
            layers.push_back({Stroke(0.75f, 0.30f, 0.58f, 0.37f, w), ink});
            eyes(0.45f, 0.05f);
            // Negative angles lie above the arc's centre because y points down. The middle of this
            // mouth is at y 0.66 and its ends near 0.74, hence a frown; case 4 uses positive
            // angles for a smile.
            layers.push_back({Arc(0.5f, 0.86f, 0.20f, -kPi * 0.80f, -kPi * 0.20f, w), ink});
            break;
        case 2:  // sad: drooping brows, a frown
            layers.push_back({Stroke(0.27f, 0.33f, 0.41f, 0.28f, w * 0.8f), ink});
            layers.push_back({Stroke(0.73f, 0.33f, 0.59f, 0.28f, w * 0.8f), ink});
            eyes(0.43f, 0.055f);
            layers.push_back({Arc(0.5f, 0.82f, 0.16f, -kPi * 0.78f, -kPi * 0.22f, w), ink});
            break;
        case 3:  // level
            eyes(0.42f, 0.06f);
            layers.push_back({Stroke(0.36f, 0.68f, 0.64f, 0.68f, w), ink});
            break;
        case 4:  // smiling, a little blush
            layers.push_back({Disc(0.26f, 0.58f, 0.07f), blush});
            layers.push_back({Disc(0.74f, 0.58f, 0.07f), blush});
            eyes(0.41f, 0.06f);
            layers.push_back({Arc(0.5f, 0.52f, 0.20f, kPi * 0.2f, kPi * 0.8f, w), ink});
            break;
        case 5:  // beaming, star eyes, open mouth
            layers.push_back({Disc(0.24f, 0.60f, 0.07f), blush});
            layers.push_back({Disc(0.76f, 0.60f, 0.07f), blush});
            layers.push_back({Star(0.34f, 0.40f, 0.12f), gold});
            layers.push_back({Star(0.66f, 0.40f, 0.12f), gold});
            layers.push_back({LowerHalfDisc(0.5f, 0.58f, 0.22f), mouth});
            // Added after the mouth so that it covers the flat top edge; with its caps it reaches
            // slightly past both corners.
            layers.push_back({Stroke(0.29f, 0.58f, 0.71f, 0.58f, w * 0.7f), ink});
            break;
    }
    return layers;
}

}  // namespace

namespace {
std::shared_ptr<PixelBuffer> Blank(int size) {
    auto buffer = std::make_shared<PixelBuffer>();
    // The floor keeps zero and negative sizes from giving an empty buffer or a division by 0 in
    // Paint. A request below 8 therefore returns a picture larger than asked for.
    size = std::max(size, 8);
    buffer->width = buffer->height = size;
    buffer->rgba.assign(static_cast<size_t>(size) * size * 4, 0);
    return buffer;
}

void Paint(PixelBuffer& buffer, const std::vector<Layer>& layers) {
    const int size = buffer.width;
    const float pixel = 1.0f / size;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            const float x = (px + 0.5f) * pixel, y = (py + 0.5f) * pixel;
            Rgba out{0, 0, 0, 0};
            for (const Layer& layer : layers) {
                const Shape& shape = layer.shape;
                // The box is widened by one pixel because the soft edge reaches half a pixel
                // outside the shape.
                if (x < shape.x0 - pixel || x > shape.x1 + pixel || y < shape.y0 - pixel || y > shape.y1 + pixel) continue;
                // One pixel of soft edge keeps the outlines smooth at any size.
                const float coverage = std::clamp(0.5f - shape.distance(x, y) / pixel, 0.0f, 1.0f) * layer.color.a;
                // Skipping empty coverage also keeps `a` above 0 for the division in mix.
                if (coverage <= 0) continue;
                // Standard "over" blending for colours not multiplied by alpha. Blush at full
                // coverage over the opaque face: a = 0.45 + 1 * 0.55 = 1, red = 0.96 * 0.45 + 1.0
                // * 0.55 = 0.982, stored as 250.
                const float a = coverage + out.a * (1 - coverage);
                auto mix = [&](float src, float dst) { return (src * coverage + dst * out.a * (1 - coverage)) / a; };
                out = {mix(layer.color.r, out.r), mix(layer.color.g, out.g), mix(layer.color.b, out.b), a};
            }
            std::uint8_t* p = &buffer.rgba[(static_cast<size_t>(py) * size + px) * 4];
            p[0] = static_cast<std::uint8_t>(std::lround(out.r * 255));
            p[1] = static_cast<std::uint8_t>(std::lround(out.g * 255));
            p[2] = static_cast<std::uint8_t>(std::lround(out.b * 255));
            p[3] = static_cast<std::uint8_t>(std::lround(out.a * 255));
        }
    }
}
}  // namespace

std::shared_ptr<const PixelBuffer> PaintEmojiFace(int stars, int size) {
    auto buffer = Blank(size);
    Paint(*buffer, FaceLayers(stars));
    return buffer;
}

std::shared_ptr<const PixelBuffer> PaintStarShape(int size) {
    auto buffer = Blank(size);
    // The star reaches 0.46 above its centre but only about 0.37 below, so a centre at 0.53
    // spreads it from 0.07 to 0.90.
    Paint(*buffer, {{Star(0.5f, 0.53f, 0.46f), {1, 1, 1, 1}}});
    return buffer;
}

namespace {
// These must equal the default sizes of EmojiFaceSprite and StarShapeSprite; otherwise the keys
// differ and the pictures painted ahead go unused.
constexpr int kFaceSize = 256, kStarSize = 160;
std::string FaceKey(int stars, int size) { return "emoji_face/" + std::to_string(stars) + "/" + std::to_string(size); }
std::string StarKey(int size) { return "rate_star/" + std::to_string(size); }
}  // namespace

// The lambdas capture `stars` by value, since they may run after the loop has moved on.
void PreloadRatePictures() {
    for (int stars = 1; stars <= 5; ++stars)
        PaintAhead(FaceKey(stars, kFaceSize), [stars] { return PaintEmojiFace(stars, kFaceSize); });
    PaintAhead(StarKey(kStarSize), [] { return PaintStarShape(kStarSize); });
}

// Scenes are built on the main thread only.
SpritePtr EmojiFaceSprite(int stars, int size) {
    // Clamped before the lookup, so 0 and 1 share one entry and the key matches a preloaded one.
    stars = std::clamp(stars, 1, 5);
    static std::map<std::pair<int, int>, SpritePtr> painted;
    // operator[] adds an empty sprite on first use, and the reference lets the code below fill
    // that entry in place.
    SpritePtr& sprite = painted[{stars, size}];
    if (!sprite)
        sprite = Sprite::FromPixels(TakePainted(FaceKey(stars, size), [stars, size] { return PaintEmojiFace(stars, size); }),
                                    "emoji_face_" + std::to_string(stars));
    return sprite;
}

SpritePtr StarShapeSprite(int size) {
    // Lasts for the whole run with no lock around it, so this too belongs to the main thread.
    static std::map<int, SpritePtr> painted;
    SpritePtr& sprite = painted[size];
    if (!sprite) sprite = Sprite::FromPixels(TakePainted(StarKey(size), [size] { return PaintStarShape(size); }), "rate_star");
    return sprite;
}

}  // namespace Tessary::Glyphfall
