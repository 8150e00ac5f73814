// A level picture shown whole inside its frame, and the answer labels that ride on it.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "platform/engine/picture_size.h"
#include "platform/engine/sprite.h"
#include "platform/engine/text.h"
#include "platform/base/utf.h"
#include "puzzle/answer_label.h"
#include "puzzle/hint_text.h"
#include "puzzle/puzzle_prefabs.h"
#include "support/engine_fixture.h"
#include "ui/picture_frame.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::AnswerLabel;
using Glyphfall::PictureFrame;

// Makes an opaque white picture; only its proportions matter to these tests. Four bytes go to each
// pixel, and the cast comes first so the product is computed as size_t and not as int.
std::shared_ptr<Sprite> PictureOf(int width, int height) {
    auto pixels = std::make_shared<PixelBuffer>();
    pixels->width = width;
    pixels->height = height;
    pixels->rgba.assign(static_cast<size_t>(width) * height * 4, 255);
    return Sprite::FromPixels(pixels);
}

// Builds the picture view by hand: an image with its frame, and under it the answer layer and the
// placeholder. The view's pivot is at its top centre, so x runs to both sides of 0 and y goes from
// 0 downwards, which is why heights in the tests are negative.
class PictureFrameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Object& origin = Object::Create("LevelPicture");
        Object& view = origin.CreateChild("PictureImage");
        view.transform().pivot = {0.5f, 1};  // hangs from the band's top
        image = &view.AddComponent<Image>();
        frame = &view.AddComponent<PictureFrame>();
        frame->frameSize = {1024, 700};
        layer = &view.CreateChild("AnswerLayer");
        frame->answerLayer = layer;
        placeholder = &view.CreateChild("placeholder");
        frame->placeholder = placeholder;
    }
    // The world position of a point of the answer layer.
    Vec2 World(Vec2 local) const { return layer->transform().TransformPoint(local); }

    Image* image = nullptr;
    PictureFrame* frame = nullptr;
    Object* layer = nullptr;
    Object* placeholder = nullptr;
};

TEST_F(PictureFrameTest, PictureKeepsItsShapeAndLabelsFollowItsShownSize) {
    struct Case {
        int width, height;
        Vec2 shown;  // fitted inside 1024 x 700
    };
    // The smaller of 1024 / width and 700 / height sets the scale. 2048 x 700 gives 0.5 and so
    // 1024 x 350, while 512 x 350 gives 2 and is enlarged to fill the frame.
    for (const Case c : {Case{1024, 700, {1024, 700}}, Case{1024, 1024, {700, 700}}, Case{2048, 700, {1024, 350}},
                         Case{512, 350, {1024, 700}}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        image->sprite = PictureOf(c.width, c.height);
        // The frame notices a new sprite during a step, not when it is assigned.
        Engine::StepFrames(1);
        EXPECT_NEAR(frame->transform().rect().width, c.shown.x, 1e-3);
        EXPECT_NEAR(frame->transform().rect().height, c.shown.y, 1e-3);
        // A label location (A, B) = (300, 1024) of a 1024-wide picture: the right edge, 300
        // pixels down, wherever and however large the picture is shown.
        const float s = c.shown.x / 1024;
        const Vec2 topCentre = frame->transform().TransformPoint({0, 0});
        // Label positions are in units of a 1024-wide picture, and the layer scales them by s. For
        // the square picture s is 700 / 1024, so 512 lands 350 from the centre, exactly at the
        // edge of the shown 700.
        EXPECT_NEAR(World({512, -300}).x - topCentre.x, 512 * s, 1e-3);
        EXPECT_NEAR(World({512, -300}).y - topCentre.y, -300 * s, 1e-3);
        // The label area depends on the picture's shape alone: 2048 x 700 gives a height of 350 in
        // label units, whatever size it is shown at.
        EXPECT_NEAR(frame->LabelArea().y, 1024.0f * c.height / c.width, 1e-3);
    }
}

TEST_F(PictureFrameTest, PlaceholderStandsInUntilAPictureComes) {
    // Hidden by hand first, so the frame itself has to bring it up.
    placeholder->SetActive(false);
    Engine::StepFrames(1);
    EXPECT_TRUE(placeholder->activeSelf()) << "no picture: the frame is not left blank";
    EXPECT_NEAR(frame->transform().rect().height, 700, 1e-3);
    image->sprite = PictureOf(1024, 700);
    Engine::StepFrames(1);
    EXPECT_FALSE(placeholder->activeSelf());
    // The loader shows it again while the next picture downloads; the frame leaves it up.
    placeholder->SetActive(true);
    // The sprite has not changed. The frame may hide the placeholder only when a new picture
    // arrives; doing so on each step would take down what the loader has just shown.
    Engine::StepFrames(2);
    EXPECT_TRUE(placeholder->activeSelf());
}

TEST_F(PictureFrameTest, PictureFileShapeIsReadBeforeAnyRendererLoadsIt) {
    const std::filesystem::path jpeg = std::filesystem::path(GLYPHFALL_SOURCE_DIR) / "assets/levels/fa/1.jpg";
    const auto size = PictureSizeOf(jpeg);
    // An assert, because the optional is dereferenced right after it.
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 1024);
    EXPECT_EQ(size->height, 700);
    const auto png = PictureSizeOf(std::filesystem::path(GLYPHFALL_SOURCE_DIR) / "assets/art/ui/tile.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 160);
    EXPECT_FALSE(PictureSizeOf(std::filesystem::path(GLYPHFALL_SOURCE_DIR) / "assets/levels/fa/1.txt"));

    // A narrower frame makes the width the limit: the scale is 900 / 1024, which brings the height
    // from 700 to about 615.
    frame->frameSize = {900, 700};
    image->sprite = Sprite::FromFile(jpeg.string());
    Engine::StepFrames(1);
    EXPECT_NEAR(frame->transform().rect().width, 900, 1e-3);
    EXPECT_NEAR(frame->transform().rect().height, 700.0f * 900 / 1024, 1e-2);
}

TEST_F(PictureFrameTest, LabelBoxFitsItsTextAndStaysInsideThePicture) {
    image->sprite = PictureOf(1024, 700);
    Engine::StepFrames(1);
    auto make = [&](const char16_t* word, Vec2 at) -> Object& {
        Object& label = Glyphfall::PuzzlePrefabs::AnswerWordPrefab()(*layer);
        // The text goes in before Place, since how far a label must move in from an edge depends
        // on the size of its box.
        label.GetComponentInChildren<Glyphfall::HintText>(true)->SetText(ToUtf8(word));
        label.GetComponent<AnswerLabel>()->Place(at);
        return label;
    };
    Object& shortWord = make(u"AB", {0, -350});
    Object& longWord = make(u"ABCDEFGHIJ", {0, -350});
    EXPECT_LT(shortWord.transform().sizeDelta.x, longWord.transform().sizeDelta.x);
    EXPECT_EQ(longWord.transform().sizeDelta, AnswerLabel::BoxFor(u"ABCDEFGHIJ"));
    EXPECT_EQ(shortWord.transform().anchoredPosition, (Vec2{0, -350})) << "inside already: stays";

    // Locations at the picture's edges: the box moves in just enough.
    struct Case {
        Vec2 at;
    };
    // The right edge, the left edge, the top, the bottom, and a point outside the picture beyond
    // its lower right corner.
    for (const Case c : {Case{{512, -350}}, Case{{-512, -350}}, Case{{0, 0}}, Case{{0, -700}}, Case{{600, -900}}}) {
        Object& label = make(u"ABCDEF", c.at);
        // Positions mark the centre of the box, so half its size on either side gives its edges.
        const Vec2 half = label.transform().sizeDelta * 0.5f;
        const Vec2 p = label.transform().anchoredPosition;
        // The picture spans -512 to 512 across and 0 to -700 down, and the box has to keep kInset
        // clear of each side; 1e-3 allows for rounding.
        EXPECT_GE(p.x - half.x, -512 + AnswerLabel::kInset - 1e-3);
        EXPECT_LE(p.x + half.x, 512 - AnswerLabel::kInset + 1e-3);
        EXPECT_LE(p.y + half.y, -AnswerLabel::kInset + 1e-3);
        EXPECT_GE(p.y - half.y, -700 + AnswerLabel::kInset - 1e-3);
        // Either x was left as asked, or the box touches the inset line. For (0, 0) x stays 0,
        // while for (600, -900) the right edge of the box ends at 512 - kInset.
        EXPECT_TRUE(std::abs(p.x - c.at.x) < 1e-3 || std::abs(std::abs(p.x) + half.x - (512 - AnswerLabel::kInset)) < 1e-3)
            << "moved no further than needed";
    }
}

}  // namespace
}  // namespace Tessary::Testing
