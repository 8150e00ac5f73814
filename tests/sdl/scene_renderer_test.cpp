#include "platform/sdl/scene_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/device/application.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/engine/particle_system.h"
#include "platform/engine/scene.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/ttf_font_metrics.h"
#include "platform/engine/text.h"
#include "sdl_fixture.h"

namespace Tessary {
namespace {

using Rgba = OffscreenRenderer::Rgba;

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

// Half the reference size: one output pixel is two canvas units.
class SceneRendererTest : public Testing::SdlTest {
protected:
    void SetUp() override {
        SdlTest::SetUp();
        canvas = &CanvasRoot();
        Image& bg = Box(*canvas, "Background", {}, {}, Color::Black());
        bg.transform().StretchToParent();
    }
    // The output pixel at a world point.
    Rgba At(Vec2 world) {
        const Vec2 s = Canvas::WorldToScreen(world) * 0.5f;
        return target.PixelAt(static_cast<int>(s.x), static_cast<int>(s.y));
    }
    static bool Near(Rgba p, int r, int g, int b, int tolerance = 3) {
        return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
    }

    OffscreenRenderer target{540, 960};
    Object* canvas = nullptr;
};

#define EXPECT_RGB(pixel, red, green, blue)                                                               \
    do {                                                                                                 \
        const Rgba got_ = (pixel);                                                                       \
        EXPECT_TRUE(Near(got_, red, green, blue)) << "got " << int(got_.r) << "," << int(got_.g) << "," \
                                                  << int(got_.b);                                        \
    } while (0)

TEST_F(SceneRendererTest, SpritelessImageIsFilledRoundedRectangle) {
    Box(*canvas, "Card", {400, 400}, {0, 0}, kRed).cornerRadius = 100;
    target.Render();
    EXPECT_RGB(At({0, 0}), 255, 0, 0);
    EXPECT_RGB(At({-190, 0}), 255, 0, 0);    // middle of the left edge
    EXPECT_RGB(At({-194, 194}), 0, 0, 0);    // the rounded-off corner
    EXPECT_RGB(At({-220, 0}), 0, 0, 0);      // outside
}

// Rounded shapes: smooth corners (pixels part covered along the curve) and, wherever the shape
// stands, even between output pixels (a shaking tile), one piece: every row rises to full cover,
// stays full without a hole or a seam, and falls away again.
TEST_F(SceneRendererTest, RoundedShapesAreSmoothAndWholeAtAnyOffset) {
    Image& tile = Box(*canvas, "Tile", {200, 200}, {0, 0}, Color::White());
    tile.cornerRadius = 60;
    for (float offset : {0.0f, 0.5f, 0.9f, 1.3f}) {
        tile.transform().anchoredPosition = {offset, offset * 0.7f};
        target.Render();
        const Vec2 s0 = Canvas::WorldToScreen({-100 + offset, 100}) * 0.5f;
        const int left = static_cast<int>(s0.x) - 2, top = static_cast<int>(s0.y) - 2;
        int partial = 0, fullRows = 0;
        for (int y = top; y < top + 104; ++y) {
            std::vector<int> row;
            for (int x = left; x < left + 104; ++x) row.push_back(target.PixelAt(x, y).r);
            const auto full = [](int v) { return v >= 247; };
            const auto first = std::find_if(row.begin(), row.end(), full);
            if (first == row.end()) continue;
            ++fullRows;
            const auto last = std::find_if(row.rbegin(), row.rend(), full).base();
            EXPECT_TRUE(std::all_of(first, last, full)) << "a hole or a seam in row " << y - top << " at " << offset;
            EXPECT_TRUE(std::is_sorted(row.begin(), first)) << "row " << y - top << " at " << offset;
            EXPECT_TRUE(std::is_sorted(last, row.end(), std::greater<int>())) << "row " << y - top << " at " << offset;
            partial += static_cast<int>(std::count_if(row.begin(), row.end(), [](int v) { return v > 8 && v < 247; }));
        }
        EXPECT_GE(fullRows, 99) << "the shape is whole at " << offset;
        EXPECT_GT(partial, 40) << "corners are smoothed at " << offset;
    }
}

TEST_F(SceneRendererTest, GroupAlphaMultipliesDownTheTree) {
    Object& outer = canvas->CreateChild("Outer");
    outer.AddComponent<CanvasGroup>().alpha = 0.5f;
    Object& inner = outer.CreateChild("Inner");
    inner.AddComponent<CanvasGroup>().alpha = 0.5f;
    Box(inner, "White", {300, 300}, {0, 0}, Color::White());
    Box(outer, "Half", {300, 300}, {0, 400}, {1, 1, 1, 0.5f});
    target.Render();
    EXPECT_RGB(At({0, 0}), 64, 64, 64);
    EXPECT_RGB(At({0, 400}), 64, 64, 64);
}

TEST_F(SceneRendererTest, MaskClipsChildren) {
    Object& viewport = canvas->CreateChild("Viewport");
    viewport.transform().sizeDelta = {200, 200};
    viewport.AddComponent<RectMask2D>();
    Box(viewport, "Content", {600, 600}, {0, 0}, kGreen);
    target.Render();
    EXPECT_RGB(At({0, 0}), 0, 255, 0);
    EXPECT_RGB(At({90, -90}), 0, 255, 0);
    EXPECT_RGB(At({250, 0}), 0, 0, 0);
    EXPECT_RGB(At({0, -250}), 0, 0, 0);
}

TEST_F(SceneRendererTest, ChildrenOverParentsLaterSiblingsOverEarlier) {
    Image& parent = Box(*canvas, "Parent", {400, 400}, {0, 0}, kRed);
    Box(parent.GetObject(), "Child", {200, 200}, {0, 0}, kGreen);
    Box(*canvas, "Later", {100, 100}, {0, 0}, kBlue);
    target.Render();
    EXPECT_RGB(At({0, 0}), 0, 0, 255);
    EXPECT_RGB(At({80, 80}), 0, 255, 0);
    EXPECT_RGB(At({160, 160}), 255, 0, 0);
}

TEST_F(SceneRendererTest, RotationTurnsTheRectangle) {
    Image& bar = Box(*canvas, "Bar", {400, 40}, {0, 0}, kRed);
    bar.transform().localRotation = 90;
    target.Render();
    EXPECT_RGB(At({0, 150}), 255, 0, 0);
    EXPECT_RGB(At({150, 0}), 0, 0, 0);
}

struct RadialCase {
    const char* name;
    Image::Origin360 origin;
    bool clockwise;
    Vec2 coveredQuadrant;  // the sign of the quadrant that 0.25 covers
};

class RadialFillTest : public SceneRendererTest, public ::testing::WithParamInterface<RadialCase> {};

TEST_P(RadialFillTest, QuarterCoversOneQuadrant) {
    Image& ring = Box(*canvas, "Ring", {400, 400}, {0, 0}, kBlue);
    ring.type = Image::Type::Filled;
    ring.fillMethod = Image::FillMethod::Radial360;
    ring.fillOrigin = static_cast<int>(GetParam().origin);
    ring.fillClockwise = GetParam().clockwise;
    ring.fillAmount = 0.25f;
    target.Render();
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) {
            // Near the corners and well inside each quadrant.
            const bool covered = sx == GetParam().coveredQuadrant.x && sy == GetParam().coveredQuadrant.y;
            for (Vec2 p : {Vec2{100 * sx, 100 * sy}, Vec2{180 * sx, 180 * sy}, Vec2{30 * sx, 170 * sy}}) {
                SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
                EXPECT_RGB(At(p), 0, 0, covered ? 255 : 0);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Origins, RadialFillTest,
                         ::testing::Values(RadialCase{"TopClockwise", Image::Origin360::Top, true, {1, 1}},
                                           RadialCase{"TopCounter", Image::Origin360::Top, false, {-1, 1}},
                                           RadialCase{"RightClockwise", Image::Origin360::Right, true, {1, -1}},
                                           RadialCase{"BottomClockwise", Image::Origin360::Bottom, true, {-1, -1}},
                                           RadialCase{"LeftClockwise", Image::Origin360::Left, true, {-1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneRendererTest, LinearFillsFromTheirOrigin) {
    Image& right = Box(*canvas, "FromRight", {400, 100}, {0, 200}, kGreen);
    right.type = Image::Type::Filled;
    right.fillOrigin = static_cast<int>(Image::OriginHorizontal::Right);
    right.fillAmount = 0.5f;
    Image& up = Box(*canvas, "FromBottom", {100, 400}, {0, -300}, kGreen);
    up.type = Image::Type::Filled;
    up.fillMethod = Image::FillMethod::Vertical;
    up.fillAmount = 0.25f;
    target.Render();
    EXPECT_RGB(At({100, 200}), 0, 255, 0);
    EXPECT_RGB(At({-100, 200}), 0, 0, 0);
    EXPECT_RGB(At({0, -450}), 0, 255, 0);
    EXPECT_RGB(At({0, -300}), 0, 0, 0);
}

// A 30 x 30 picture with a 10-pixel red frame around blue.
SpritePtr FramedSprite() {
    auto px = std::make_shared<PixelBuffer>();
    px->width = px->height = 30;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool frame = x < 10 || y < 10 || x >= 20 || y >= 20;
            px->rgba.insert(px->rgba.end(), {static_cast<std::uint8_t>(frame ? 255 : 0), 0,
                                             static_cast<std::uint8_t>(frame ? 0 : 255), 255});
        }
    auto s = Sprite::FromPixels(px, "framed");
    s->border = {10, 10, 10, 10};
    return s;
}

TEST_F(SceneRendererTest, SlicedImageKeepsItsBorders) {
    Image& panel = Box(*canvas, "Panel", {300, 300}, {0, 0}, Color::White());
    panel.sprite = FramedSprite();
    panel.type = Image::Type::Sliced;
    Image& plain = Box(*canvas, "Plain", {300, 300}, {0, 400}, Color::White());
    plain.sprite = panel.sprite;
    target.Render();
    EXPECT_RGB(At({-144, 0}), 255, 0, 0);  // inside the 10-unit border
    EXPECT_RGB(At({-100, 0}), 0, 0, 255);  // simple stretching would still be frame here
    EXPECT_RGB(At({-100, 400}), 255, 0, 0);
}

TEST_F(SceneRendererTest, PictureWithRoundedCornersIsWholeWithoutSeams) {
    Image& picture = Box(*canvas, "Picture", {300, 300}, {0, 0}, Color::White());
    picture.sprite = FramedSprite();  // 100-unit red frame round a blue middle
    picture.cornerRadius = 60;
    Image& turned = Box(*canvas, "Turned", {300, 300}, {0, 500}, Color::White());
    turned.sprite = picture.sprite;
    turned.cornerRadius = 60;
    turned.transform().localRotation = 10;
    target.Render();
    EXPECT_RGB(At({-146, 146}), 0, 0, 0);    // the rounded-off corner
    EXPECT_RGB(At({-120, 120}), 255, 0, 0);  // inside the corner's quarter disc
    EXPECT_RGB(At({-146, 0}), 255, 0, 0);
    EXPECT_RGB(At({0, 146}), 255, 0, 0);
    EXPECT_RGB(At({0, 0}), 0, 0, 255);
    // Across the joins of the side strips, the middle band and the corners: no gap, no seam.
    for (float x = -149; x <= -51; x += 2) {
        SCOPED_TRACE(x);
        EXPECT_RGB(At({x, 100}), 255, 0, 0);
    }
    for (float y = 149; y >= 51; y -= 2) {
        SCOPED_TRACE(y);
        EXPECT_RGB(At({-100, y}), 255, 0, 0);
    }
    EXPECT_RGB(At({0, 500}), 0, 0, 255);
}

TEST_F(SceneRendererTest, ColourAndTintMultiplyOverSprite) {
    Image& panel = Box(*canvas, "Panel", {300, 300}, {0, 0}, {1, 1, 1, 1});
    panel.sprite = FramedSprite();
    panel.tint = {0.5f, 0.5f, 0.5f, 1};
    target.Render();
    EXPECT_RGB(At({0, 0}), 0, 0, 128);
}

TEST_F(SceneRendererTest, MissingPictureLogsOnceAndDrawsNothing) {
    Log::Capture capture;
    Image& pic = Box(*canvas, "Picture", {300, 300}, {0, 0}, Color::White());
    pic.sprite = Sprite::FromFile("/nonexistent/picture-7.png");
    target.Render();
    target.Render();
    EXPECT_EQ(capture.Count(LogLevel::Error, "picture-7.png"), 1);
    EXPECT_RGB(At({0, 0}), 0, 0, 0);
}

TEST_F(SceneRendererTest, LetterboxesAnOutputOfOtherShape) {
    OffscreenRenderer square(1080, 1080);
    Box(*canvas, "Fill", {1080, 1920}, {0, 0}, Color::White());
    square.Render();
    // The canvas is 1080 * 1080/1920 = 607.5 pixels wide, centred.
    EXPECT_TRUE(Near(square.PixelAt(540, 540), 255, 255, 255));
    EXPECT_TRUE(Near(square.PixelAt(250, 540), 255, 255, 255));
    EXPECT_TRUE(Near(square.PixelAt(200, 540), 0, 0, 0));
    EXPECT_TRUE(Near(square.PixelAt(900, 10), 0, 0, 0));
}

TEST_F(SceneRendererTest, InactiveObjectsAndDisabledImagesAreNotDrawn) {
    Box(*canvas, "Hidden", {200, 200}, {0, 0}, kRed).GetObject().SetActive(false);
    Box(*canvas, "Off", {200, 200}, {0, 300}, kRed).SetEnabled(false);
    target.Render();
    EXPECT_RGB(At({0, 0}), 0, 0, 0);
    EXPECT_RGB(At({0, 300}), 0, 0, 0);
}

TEST_F(SceneRendererTest, ParticlesDrawWhileAlive) {
    Object& burst = canvas->CreateChild("Burst");
    auto& ps = burst.AddComponent<ParticleSystem>();
    ps.seed = 7;
    ps.speedMin = ps.speedMax = 0;
    ps.gravity = 0;
    ps.sizeMin = ps.sizeMax = 200;
    ps.lifetime = 0.5f;
    ps.colors = {kGreen};
    ps.Emit(1);
    target.Render();
    EXPECT_GT(At({0, 0}).g, 200);
    Engine::StepSeconds(1);
    target.Render();
    EXPECT_RGB(At({0, 0}), 0, 0, 0);
}

class TextRenderTest : public SceneRendererTest {
protected:
    void SetUp() override {
        SceneRendererTest::SetUp();
        fonts = std::make_unique<TtfFontMetrics>(Application::assetsPath() / "fonts");
        if (!fonts->HasFonts()) GTEST_SKIP() << "no font on this machine";
        FontMetrics::Install(fonts.get());
        textTarget = std::make_unique<OffscreenRenderer>(540, 960, fonts.get());
    }
    void TearDown() override {
        FontMetrics::Install(nullptr);
        SceneRendererTest::TearDown();
    }
    Text& Label(const char* name, std::string s, Vec2 position) {
        Object& o = canvas->CreateChild(name);
        o.transform().sizeDelta = {800, 120};
        o.transform().anchoredPosition = position;
        auto& t = o.AddComponent<Text>();
        t.text = std::move(s);
        t.fontSize = 80;
        t.font = FontWeight::Bold;
        t.color = kGreen;
        return t;
    }
    // Whether any pixel of the band around a world y is lit in green.
    bool GreenRowAt(float worldY) {
        const int y = static_cast<int>(Canvas::WorldToScreen({0, worldY}).y * 0.5f);
        for (int x = 0; x < 540; ++x)
            if (textTarget->PixelAt(x, y).g > 128) return true;
        return false;
    }
    std::unique_ptr<TtfFontMetrics> fonts;
    std::unique_ptr<OffscreenRenderer> textTarget;
};

// Fading and tinted labels are blended by the renderer itself in software; every pixel must
// come out as SDL's own modulated copy makes it, over any colour, also when cut by a mask.
TEST_F(TextRenderTest, FadingAndTintedLabelsBlendExactlyAsSdlCopiesThem) {
    for (int i = 0; i < 24; ++i)
        Box(*canvas, "Patch", {180, 160}, {-450.0f + (i % 6) * 180, 700.0f - (i / 6) * 400},
            {i / 23.0f, (i * 7 % 24) / 23.0f, (i * 13 % 24) / 23.0f, 1});
    Object& fading = canvas->CreateChild("Fading");
    fading.transform().StretchToParent();
    auto& group = fading.AddComponent<CanvasGroup>();
    Object& mask = fading.CreateChild("Mask");
    mask.transform().sizeDelta = {600, 1400};
    mask.AddComponent<RectMask2D>();
    std::vector<Text*> labels;
    for (int i = 0; i < 6; ++i) {
        Text& label = Label("Label", std::string(i + 1, 'H') + " \xD8\xA8\xD8\xAA", {-200.3f + i * 60, 700.6f - i * 270});
        label.GetObject().SetParent(i % 2 ? &mask : &fading);
        label.color = i % 3 ? Color{0.9f, 0.4f, 0.2f, 1} : Color::White();
        labels.push_back(&label);
    }
    // At the reference size, where labels are drawn one to one.
    OffscreenRenderer direct{1080, 1920, fonts.get()}, bySdl{1080, 1920, fonts.get()};
    bySdl.sceneRenderer().SetSoftwareTarget(nullptr);
    // Frames of a fade-in; the last label also changes colour every frame (an animated colour).
    for (int frame = 0; frame < 14; ++frame) {
        group.alpha = std::min(1.0f, 0.1f + frame * 0.08f);
        labels.back()->color = {frame / 13.0f, 1 - frame / 13.0f, 0.5f, 1};
        direct.Render();
        bySdl.Render();
        int differing = 0;
        for (int y = 0; y < 1920; ++y)
            for (int x = 0; x < 1080; ++x) {
                const Rgba got = direct.PixelAt(x, y), want = bySdl.PixelAt(x, y);
                if (got != want && differing++ < 3)
                    ADD_FAILURE() << "frame " << frame << " at " << x << "," << y << ": got " << int(got.r) << ","
                                  << int(got.g) << "," << int(got.b) << " want " << int(want.r) << "," << int(want.g)
                                  << "," << int(want.b);
            }
        EXPECT_EQ(differing, 0) << "frame " << frame;
    }
}

// While a popup scales in, its labels and pictures are stretched straight into the frame. The
// result must look like SDL's own stretched copy: the same place and extent, colours within a
// few levels (the filters round differently), nothing of the picture lost or smeared outside.
TEST_F(TextRenderTest, StretchedLabelsAndPicturesLookLikeSdlsStretchedCopies) {
    for (int i = 0; i < 6; ++i)
        Box(*canvas, "Patch", {360, 640}, {-360.0f + (i % 3) * 360, 320.0f - (i / 3) * 640},
            {i / 5.0f, 1 - i / 5.0f, 0.4f, 1});
    Object& card = canvas->CreateChild("Card");
    card.transform().sizeDelta = {1000, 1600};
    Text& label = Label("Label", "HHH \xD8\xA8\xD8\xAA", {0, 300});
    label.GetObject().SetParent(&card);
    label.color = {0.9f, 0.4f, 0.2f, 1};
    auto icon = std::make_shared<PixelBuffer>();
    icon->width = icon->height = 64;
    icon->rgba.resize(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = &icon->rgba[(y * 64 + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 4);
            p[1] = static_cast<std::uint8_t>(255 - y * 4);
            p[2] = 120;
            p[3] = static_cast<std::uint8_t>(std::clamp(320 - (x + y) * 3, 0, 255));
        }
    Image& picture = Box(card, "Icon", {300, 300}, {0, -300}, {0.9f, 0.6f, 0.3f, 0.8f});  // tinted, see-through
    picture.sprite = Sprite::FromPixels(icon, "stretched");
    OffscreenRenderer direct{1080, 1920, fonts.get()}, bySdl{1080, 1920, fonts.get()};
    bySdl.sceneRenderer().SetSoftwareTarget(nullptr);
    // A scale-in: a new size every frame, so nothing is scaled once and kept.
    for (int frame = 0; frame < 8; ++frame) {
        const float scale = 0.4f + frame * 0.11f;
        card.transform().localScale = {scale, scale};
        direct.Render();
        bySdl.Render();
        int far = 0, near = 0, worst = 0;
        long total = 0;
        for (int y = 0; y < 1920; ++y)
            for (int x = 0; x < 1080; ++x) {
                const Rgba got = direct.PixelAt(x, y), want = bySdl.PixelAt(x, y);
                const int d = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
                if (d > 40 && far++ < 3)
                    ADD_FAILURE() << "frame " << frame << " at " << x << "," << y << ": got " << int(got.r) << ","
                                  << int(got.g) << "," << int(got.b) << " want " << int(want.r) << "," << int(want.g)
                                  << "," << int(want.b);
                if (d > 0) ++near;
                total += d;
                worst = std::max(worst, d);
            }
        EXPECT_EQ(far, 0) << "frame " << frame;
        // Where they differ, by a level or two: the filters' rounding, not another picture.
        ASSERT_GT(near, 0);
        EXPECT_LE(static_cast<double>(total) / near, 3.0) << "frame " << frame << ", worst " << worst;
    }
}

// What lies under the last opaque fill covering the whole output is not drawn at all (a label
// under it is not even rasterised); a fill that lets anything through covers nothing.
TEST_F(TextRenderTest, OnlyAWholeOpaqueFillHidesWhatIsUnderIt) {
    struct Case {
        const char* what;
        std::function<void(Image&, Object&)> make;
        bool hides;
    };
    const std::vector<Case> cases{
        {"opaque, whole output", [](Image&, Object&) {}, true},
        {"see-through", [](Image& f, Object&) { f.color.a = 0.9f; }, false},
        {"faded by its group", [](Image&, Object& o) { o.AddComponent<CanvasGroup>().alpha = 0.95f; }, false},
        {"rounded", [](Image& f, Object&) { f.cornerRadius = 40; }, false},
        {"a pixel short", [](Image& f, Object&) { f.transform().sizeDelta = {-4, 0}; }, false},
        {"under a mask", [](Image&, Object& o) { o.AddComponent<RectMask2D>(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Shutdown();
        canvas = &CanvasRoot();
        Label("Under", "HHHH", {0, 400});
        Object& top = canvas->CreateChild("Top");
        top.transform().StretchToParent();
        Image& fill = top.AddComponent<Image>();
        fill.color = kBlue;
        c.make(fill, top);
        OffscreenRenderer target{540, 960, fonts.get()};
        target.Render();
        EXPECT_EQ(target.sceneRenderer().stats().textTexturesCreated, c.hides ? 0 : 1);
        // The edge column: the fill's own colour where it covers, what is under it where it stops short.
        if (c.hides) {
            EXPECT_RGB(target.PixelAt(539, 100), 0, 0, 255);
        }
        if (std::string(c.what) == "a pixel short") {
            EXPECT_FALSE(Near(target.PixelAt(539, 100), 0, 0, 255));
        }
    }
}

TEST_F(TextRenderTest, DrawsTheLabelInItsColourWhereItStands) {
    Label("Title", "HHHH", {0, 400});
    textTarget->Render();
    EXPECT_TRUE(GreenRowAt(400));
    EXPECT_FALSE(GreenRowAt(0));
}

TEST_F(TextRenderTest, UnchangedTextsAreNotRenderedAgain) {
    Text& a = Label("A", "first", {0, 400});
    Label("B", "second", {0, 200});
    Label("C", "third", {0, 0});
    const auto& stats = textTarget->sceneRenderer().stats();
    textTarget->Render();
    EXPECT_EQ(stats.textTexturesCreated, 3);
    for (int i = 0; i < 5; ++i) {
        Engine::Step(Engine::kHeadlessStep);
        textTarget->Render();
    }
    EXPECT_EQ(stats.textTexturesCreated, 3);

    // A new colour is rasterised in once (so drawing needs no colour modulation)...
    a.color = kBlue;
    textTarget->Render();
    textTarget->Render();
    EXPECT_EQ(stats.textTexturesCreated, 4);
    // ...and a colour changing every frame (an animation) is drawn from one white raster until
    // it settles, then rasterised in its last colour.
    for (int i = 0; i < 30; ++i) {
        a.color = {0, 0, 1, 1 - i / 60.0f};
        a.color.g = i / 30.0f;
        textTarget->Render();
    }
    EXPECT_LE(stats.textTexturesCreated, 6);
    for (int i = 0; i < 20; ++i) textTarget->Render();
    EXPECT_LE(stats.textTexturesCreated, 7);
    const long settled = stats.textTexturesCreated;

    a.text = "changed";
    textTarget->Render();
    textTarget->Render();
    EXPECT_EQ(stats.textTexturesCreated, settled + 1);

    a.GetObject().Destroy();
    Engine::Step(Engine::kHeadlessStep);
    textTarget->Render();
    EXPECT_EQ(stats.cachedTexts, 2u);
}

// As the scene starts, switches its object's hidden child on (a popup opened at start) and the
// logo of the other language off.
class OpensAtStart : public Component {
public:
    void Start() override {
        if (Object* popup = GetObject().Find("Popup")) popup->SetActive(true);
        if (Object* logo = GetObject().Find("OtherLogo")) logo->SetActive(false);
    }
};

// A prepared scene's first frames: the last frame stays up, a few frames at most, while what the
// woken scene shows (the popup its start opened too) is rasterised; then it is drawn whole, with
// nothing left to make, and never before its components started. A capture never waits, and a
// scene loaded in one go is not held.
TEST_F(TextRenderTest, AWokenSceneKeepsTheLastFrameUpUntilWhatItShowsIsRasterised) {
    const auto label = [](Object& parent, const char* name, const char* text, Vec2 position) {
        Object& o = parent.CreateChild(name);
        o.transform().sizeDelta = {900, 120};
        o.transform().anchoredPosition = position;
        auto& t = o.AddComponent<Text>();
        t.text = text;
        t.fontSize = 70;
        t.color = kBlue;
    };
    SceneManager::Register("before", [](Scene&) {
        Box(CanvasRoot(), "Red", {}, {}, kRed).transform().StretchToParent();
    });
    SceneManager::RegisterInSteps("prepared", [label] {
        auto root = std::make_shared<Object*>(nullptr);
        return SceneManager::Steps{
            [root] {
                *root = &CanvasRoot();
                Box(**root, "Green", {}, {}, kGreen).transform().StretchToParent();
                Box(**root, "OtherLogo", {100, 100}, {-400, 800}, kBlue);
            },
            [root, label] {
                label(**root, "A", "سلام دنیا", {0, 600});
                label(**root, "B", "کلمه‌ها را پیدا کن", {0, 300});
                Object& body = (*root)->CreateChild("Body");
                body.transform().sizeDelta = {900, 360};
                body.transform().anchoredPosition = {0, 0};
                auto& long_ = body.AddComponent<Text>();
                long_.text = "تصویر را ببین، حرف‌ها را به هم وصل کن و کلمه‌ها را پیدا کن. با کد دعوت دوستانت سکه‌ی هدیه بگیر.";
                long_.fontSize = 50;
                long_.color = kBlue;
                Object& popup = (*root)->CreateChild("Popup");
                popup.transform().StretchToParent();
                label(popup, "C", "خوش آمدی به بازی", {0, -200});
                label(popup, "D", "مرحله‌ی بعد", {0, -450});
                popup.SetActive(false);
                (*root)->AddComponent<OpensAtStart>();
            },
        };
    });
    const auto& stats = textTarget->sceneRenderer().stats();
    const auto frame = [&] {
        Engine::Step(Engine::kHeadlessStep);
        return textTarget->Render();
    };
    const auto centre = [&] { return textTarget->PixelAt(20, 480); };
    SceneManager::LoadSceneNow("before");
    ASSERT_TRUE(frame());
    while (SceneManager::PrepareStep("prepared")) ASSERT_TRUE(frame());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(frame());  // what shows at once is warmed by now
    ASSERT_TRUE(SceneManager::LoadScene("prepared"));

    int held = 0;
    long made = 0;
    while (!frame()) {
        ++held;
        EXPECT_EQ(centre().r, 255) << "the last frame stays up while held";
        made = stats.textTexturesCreated;
        ASSERT_LE(held, 8);
    }
    EXPECT_GE(held, 1);
    EXPECT_EQ(centre().g, 255) << "then the woken scene is drawn";
    EXPECT_EQ(textTarget->PixelAt(70, 80).b, 0) << "as its start left it";
    EXPECT_EQ(stats.textTexturesCreated, made) << "with every label it shows made ahead, the opened popup's too";
    EXPECT_GE(made, 4);
    bool blue[2] = {false, false};
    for (int y = 0; y < 960; ++y) {
        const Rgba p = textTarget->PixelAt(270, y);
        if (p.b > 200 && p.g < 60) blue[y > 480] = true;
    }
    EXPECT_TRUE(blue[0] && blue[1]) << "the labels and the popup's show";
    // Labels made ahead (a line at a time when the share runs short) look as made at once.
    OffscreenRenderer once(540, 960, fonts.get());
    once.Render();
    int differing = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 540; ++x) differing += textTarget->PixelAt(x, y) != once.PixelAt(x, y);
    EXPECT_EQ(differing, 0);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(frame());

    // A capture in the middle of a hold draws at once.
    SceneManager::LoadSceneNow("before");
    ASSERT_TRUE(frame());
    while (SceneManager::PrepareStep("prepared")) ASSERT_TRUE(frame());
    ASSERT_TRUE(SceneManager::LoadScene("prepared"));
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_TRUE(textTarget->sceneRenderer().Render(Scene::Current(), true));
    EXPECT_EQ(centre().g, 255);

    // Built in one go, a scene's first frame is drawn as ever.
    SceneManager::LoadSceneNow("before");
    ASSERT_TRUE(frame());
    SceneManager::LoadSceneNow("prepared");
    EXPECT_TRUE(frame());
    EXPECT_EQ(centre().g, 255);
}

TEST_F(TextRenderTest, WrapsIntoLinesOfTheLayout) {
    Text& t = Label("Body", "WWWW WWWW WWWW", {0, 0});
    t.transform().sizeDelta = {300, 400};
    t.alignment = TextAnchor::UpperCenter;
    const size_t lines = t.GenerateLines().size();
    ASSERT_GE(lines, 2u);
    textTarget->Render();
    const float lineHeight = fonts->LineHeight(FontWeight::Bold, 80);
    EXPECT_TRUE(GreenRowAt(200 - lineHeight * 0.5f));
    EXPECT_TRUE(GreenRowAt(200 - lineHeight * 1.5f));
}


// ---- Drawing from caches looks the same as drawing directly -------------------------------------

class CachedDrawTest : public TextRenderTest {
protected:
    // Renders the scene twice into fresh targets, the second time with every RenderCache off,
    // and counts the pixels that differ by more than `tolerance` in any channel.
    int DifferingPixels(int tolerance = 3) {
        OffscreenRenderer cached(540, 960, fonts.get()), direct(540, 960, fonts.get());
        for (int i = 0; i < 3; ++i) cached.Render();  // a look is kept once it held for a frame
        std::vector<RenderCache*> caches = Scene::Current().FindObjectsOfType<RenderCache>();
        for (RenderCache* c : caches) c->SetEnabled(false);
        direct.Render();
        for (RenderCache* c : caches) c->SetEnabled(true);
        int differing = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 540; ++x) {
                const Rgba a = cached.PixelAt(x, y), b = direct.PixelAt(x, y);
                if (!Near(a, b.r, b.g, b.b, tolerance)) ++differing;
            }
        lastCachedGroups = cached.sceneRenderer().stats().cachedGroupsCreated;
        return differing;
    }
    // A letter tile as the board builds it: a translucent shade, a rounded card, a letter.
    Object& Tile(const char* letter, Vec2 position, Color card) {
        Object& root = canvas->CreateChild("tile");
        root.transform().sizeDelta = {150, 150};
        root.transform().anchoredPosition = position;
        root.AddComponent<CanvasGroup>();
        Object& body = root.CreateChild("body");
        body.transform().StretchToParent();
        body.AddComponent<RenderCache>();
        Image& shade = Box(body, "shade", {}, {0, -8}, {0.16f, 0.12f, 0.27f, 0.22f});
        shade.transform().StretchToParent();
        shade.transform().anchoredPosition = {0, -8};
        shade.cornerRadius = 30;
        Image& bkg = Box(body, "bkg", {}, {}, card);
        bkg.transform().StretchToParent();
        bkg.cornerRadius = 30;
        Object& text = body.CreateChild("letter");
        text.transform().StretchToParent();
        auto& t = text.AddComponent<Text>();
        t.text = letter;
        t.fontSize = 90;
        t.font = FontWeight::Bold;
        t.alignment = TextAnchor::MiddleCenter;
        t.horizontalOverflow = HorizontalWrapMode::Overflow;
        t.color = {0.23f, 0.18f, 0.36f, 1};
        return root;
    }
    long lastCachedGroups = 0;
};

TEST_F(CachedDrawTest, TilesDrawnFromTheirPictureMatchTilesDrawnPartByPart) {
    canvas->GetComponentInChildren<Image>()->color = {1, 0.96f, 0.9f, 1};
    // Fractional positions, translucent parts over a light background, a faded tile.
    Tile("\xD8\xA8", {-300.5f, 200.25f}, Color::White());
    Tile("\xD8\xA8", {-100.5f, 200.25f}, Color::White());
    Tile("\xD8\xA8", {100, 200}, {1, 0.7f, 0.28f, 1});
    Object& faded = Tile("\xD9\x85", {300, -100.5f}, Color::White());
    faded.GetComponent<CanvasGroup>()->alpha = 0.5f;
    EXPECT_EQ(DifferingPixels(), 0);
    // Two looks: the white tiles (a whole number of pixels apart) share one, the orange one has
    // its own, and the fading one is drawn part by part.
    EXPECT_EQ(lastCachedGroups, 2);
}

TEST_F(CachedDrawTest, AChangedLookIsDrawnAnewNotFromTheOldPicture) {
    Object& tile = Tile("\xD8\xA8", {0, 0}, Color::White());
    for (int i = 0; i < 3; ++i) textTarget->Render();
    EXPECT_TRUE(Near(textTarget->PixelAt(270 - 30, 480 - 30), 255, 255, 255));
    std::vector<Image*> images;
    tile.GetComponentsInChildren<Image>(images);
    for (Image* image : images)
        if (image->GetObject().name() == "bkg") image->color = kRed;
    textTarget->Render();
    EXPECT_RGB(textTarget->PixelAt(270 - 30, 480 - 30), 255, 0, 0);
    EXPECT_EQ(DifferingPixels(), 0);
}

TEST_F(SceneRendererTest, APictureIsScaledToItsRectangleAndItsHolesStaySeeThrough) {
    // A 64 x 48 gradient drawn at 250 x 187.5 output pixels; the second one with a hole.
    for (const bool hole : {false, true}) {
        auto pixels = std::make_shared<PixelBuffer>();
        pixels->width = 64;
        pixels->height = 48;
        pixels->rgba.resize(64 * 48 * 4);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* p = &pixels->rgba[(y * 64 + x) * 4];
                p[0] = static_cast<std::uint8_t>(x * 4);
                p[1] = static_cast<std::uint8_t>(y * 5);
                p[2] = 128;
                p[3] = hole && x >= 24 && x < 40 ? 0 : 255;
            }
        Image& pic = Box(*canvas, "Picture", {500, 375}, {0, 0}, Color::White());
        pic.sprite = Sprite::FromPixels(pixels, "gradient");
        for (int frame = 0; frame < 2; ++frame) {
            target.Render();
            // Left quarter, a third of the way down: source pixel (16, 16).
            EXPECT_RGB(At({-125, 62.5f}), 64, 80, 128);
            EXPECT_RGB(At({-240, 180}), 0, 0, 128);  // near the top-left corner
            if (hole)
                EXPECT_RGB(At({0, 0}), 0, 0, 0);  // the black background through the hole
            else
                EXPECT_RGB(At({0, 0}), 128, 120, 128);
        }
        pic.GetObject().Destroy();
        Engine::Step(Engine::kHeadlessStep);
    }
}

TEST_F(SceneRendererTest, ARoundedPictureShowsWhatLiesBehindItsCorners) {
    auto pixels = std::make_shared<PixelBuffer>();
    pixels->width = 32;
    pixels->height = 32;
    pixels->rgba.assign(32 * 32 * 4, 255);  // opaque white
    Image& pic = Box(*canvas, "Picture", {400, 400}, {0, 0}, Color::White());
    pic.sprite = Sprite::FromPixels(pixels, "white");
    pic.cornerRadius = 80;
    for (int frame = 0; frame < 2; ++frame) {
        target.Render();
        EXPECT_RGB(At({-196, 196}), 0, 0, 0);       // cut off: the background
        EXPECT_RGB(At({196, -196}), 0, 0, 0);
        EXPECT_RGB(At({-196, 0}), 255, 255, 255);   // the straight edge between the corners
        EXPECT_RGB(At({0, 196}), 255, 255, 255);
        EXPECT_RGB(At({0, 0}), 255, 255, 255);
    }
}

// A popup's dim layer and other translucent fills are blended by the renderer itself in
// software; the result must be SDL's own blend to the bit, over every colour and at any offset.
TEST_F(SceneRendererTest, TranslucentFillsBlendExactlyAsSdlBlends) {
    for (int i = 0; i < 24; ++i)
        Box(*canvas, "Patch", {180, 160}, {-450.0f + (i % 6) * 180, 700.0f - (i / 6) * 400},
            {i / 23.0f, (i * 7 % 24) / 23.0f, (i * 13 % 24) / 23.0f, 1});
    Image& dim = Box(*canvas, "Dim", {}, {}, {0, 0, 0, 0.55f});
    dim.transform().StretchToParent();
    // Off the pixel grid, partly outside the output, coloured.
    Image& glass = Box(*canvas, "Glass", {301.3f, 501.7f}, {-450.3f, 170.9f}, {0.2f, 0.6f, 1, 0.4f});
    dim.GetObject().SetActive(false);
    glass.GetObject().SetActive(false);
    target.Render();
    SurfacePtr expected(SDL_ConvertSurfaceFormat(target.surface(), SDL_PIXELFORMAT_RGBA32, 0));
    ASSERT_TRUE(expected);
    {
        RendererPtr sdl(SDL_CreateSoftwareRenderer(expected.get()));
        ASSERT_TRUE(sdl);
        SDL_SetRenderDrawBlendMode(sdl.get(), SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl.get(), 0, 0, 0, 140);
        const SDL_FRect all{0, 0, 540, 960};
        SDL_RenderFillRectF(sdl.get(), &all);
        const Vec2 a = Canvas::WorldToScreen({-450.3f - 301.3f / 2, 170.9f + 501.7f / 2}) * 0.5f;
        const Vec2 b = Canvas::WorldToScreen({-450.3f + 301.3f / 2, 170.9f - 501.7f / 2}) * 0.5f;
        SDL_SetRenderDrawColor(sdl.get(), 51, 153, 255, 102);
        const SDL_FRect part{a.x, a.y, b.x - a.x, b.y - a.y};
        SDL_RenderFillRectF(sdl.get(), &part);
        SDL_RenderPresent(sdl.get());
    }
    dim.GetObject().SetActive(true);
    glass.GetObject().SetActive(true);
    target.Render();
    int differing = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 540; ++x) {
            const auto* want = static_cast<const Uint8*>(expected->pixels) + y * expected->pitch + x * 4;
            const Rgba got = target.PixelAt(x, y);
            if (got != Rgba{want[0], want[1], want[2], want[3]} && differing++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": got " << int(got.r) << "," << int(got.g) << ","
                              << int(got.b) << "," << int(got.a) << " want " << int(want[0]) << "," << int(want[1])
                              << "," << int(want[2]) << "," << int(want[3]);
        }
    EXPECT_EQ(differing, 0);
}

// Rounded shapes' corners and tinted pictures (icons in the theme's ink) are blended by the
// renderer itself in software; every pixel must come out as SDL's own copy makes it, clipped
// or not, at the picture's own size, scaled, or rounded.
TEST_F(SceneRendererTest, TintedCornersAndPicturesBlendExactlyAsSdlCopiesThem) {
    for (int i = 0; i < 24; ++i)
        Box(*canvas, "Patch", {180, 160}, {-450.0f + (i % 6) * 180, 700.0f - (i / 6) * 400},
            {i / 23.0f, (i * 7 % 24) / 23.0f, (i * 13 % 24) / 23.0f, 1});
    const Color colours[] = {Color::White(), {1, 1, 1, 0.5f}, {0.9f, 0.3f, 0.1f, 1}, {0.1f, 0.5f, 0.8f, 0.7f},
                             {0.3f, 0.9f, 0.4f, 0.2f}};
    Object& mask = canvas->CreateChild("Mask");
    mask.transform().sizeDelta = {700, 1500};
    mask.AddComponent<RectMask2D>();
    for (int i = 0; i < 10; ++i) {
        Object& parent = i % 2 ? mask : *canvas;
        Image& shape = Box(parent, "Button", {150.0f + i * 17, 130.0f + i * 9}, {-420.0f + i * 95, 760.0f - i * 170},
                           colours[i % 5]);
        shape.cornerRadius = 20.0f + i * 7;
    }
    auto icon = std::make_shared<PixelBuffer>();
    icon->width = icon->height = 40;
    icon->rgba.resize(40 * 40 * 4);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = &icon->rgba[(y * 40 + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 6);
            p[1] = static_cast<std::uint8_t>(255 - y * 6);
            p[2] = 200;
            p[3] = static_cast<std::uint8_t>(std::clamp(300 - (x + y) * 4, 0, 255));
        }
    for (int i = 0; i < 8; ++i) {
        // 80 canvas units are the icon's own 40 pixels; the others scale it. One picture each, so
        // each is scaled once and copied 1:1 (a picture at ever new sizes is stretched instead,
        // see the next test).
        Image& picture = Box(i % 3 ? *canvas : mask, "Icon", {80.0f + (i % 4) * 46, 80.0f + (i % 4) * 46},
                             {-300.0f + i * 80, -500.0f + i * 60}, colours[(i + 2) % 5]);
        picture.sprite = Sprite::FromPixels(icon, "icon" + std::to_string(i));
        if (i >= 6) picture.cornerRadius = 24;
    }
    OffscreenRenderer bySdl{540, 960};
    bySdl.sceneRenderer().SetSoftwareTarget(nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        target.Render();
        bySdl.Render();
    }
    int differing = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 540; ++x) {
            const Rgba got = target.PixelAt(x, y), want = bySdl.PixelAt(x, y);
            if (got != want && differing++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": got " << int(got.r) << "," << int(got.g) << ","
                              << int(got.b) << "," << int(got.a) << " want " << int(want.r) << "," << int(want.g)
                              << "," << int(want.b) << "," << int(want.a);
        }
    EXPECT_EQ(differing, 0);
}

// Drawing frame after frame, a level's picture decodes and scales on workers: the frame it
// first appears in does not wait for it, and once it shows it is the picture a single frame
// (a capture) draws at once.
TEST_F(SceneRendererTest, ALargePictureDrawnFrameAfterFrameComesFromWorkersAndLooksAsDrawnAtOnce) {
    const auto file = Application::assetsPath() / "levels" / "fa" / "1.jpg";
    ASSERT_TRUE(std::filesystem::exists(file));
    OffscreenRenderer frames{1080, 1920};
    frames.Render();
    frames.Render();
    Image& picture = Box(*canvas, "Picture", {1000, 684}, {0, 0}, Color::White());
    picture.cornerRadius = 32;
    picture.sprite = Sprite::FromFile(file.string());
    OffscreenRenderer once{1080, 1920};
    once.Render();
    const auto sameAsOnce = [&] {
        for (int y = 700; y < 1220; y += 7)
            for (int x = 60; x < 1020; x += 7)
                if (frames.PixelAt(x, y) != once.PixelAt(x, y)) return false;
        return true;
    };
    frames.Render();
    EXPECT_EQ(frames.PixelAt(540, 960), frames.PixelAt(10, 10)) << "not waited for: the ground shows meanwhile";
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        SDL_Delay(5);
        frames.Render();
        shown = sameAsOnce();
    }
    EXPECT_TRUE(shown);
}

TEST_F(SceneRendererTest, AnOpaqueBackgroundThatLeavesAGapStillGetsTheGapCleared) {
    OffscreenRenderer square(1080, 1080);
    square.sceneRenderer().letterboxColor = kBlue;
    square.Render();
    // Draw red into the whole output, then render a frame whose background covers only the canvas.
    square.sceneRenderer().letterboxColor = kRed;
    square.Render();
    square.sceneRenderer().letterboxColor = kBlue;
    square.Render();
    EXPECT_TRUE(Near(square.PixelAt(100, 540), 0, 0, 255));  // letterbox, cleared afresh
    EXPECT_TRUE(Near(square.PixelAt(540, 540), 0, 0, 0));    // the canvas background
}

}  // namespace
}  // namespace Tessary
