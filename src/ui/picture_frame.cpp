#include "ui/picture_frame.h"

#include <algorithm>

#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "platform/engine/picture_size.h"
#include "platform/engine/sprite.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

Vec2 PictureFrame::PictureShape() {
    Image* image = GetObject().GetComponent<Image>();
    Sprite* sprite = image ? image->sprite.get() : nullptr;
    hasPicture_ = sprite != nullptr;
    if (!sprite) return emptyShape;
    Vec2 size = sprite->size();
    if ((size.x <= 0 || size.y <= 0) && !sprite->path().empty()) {
        // A file the renderer has not loaded yet: its header tells its shape.
        if (const auto known = PictureSizeOf(std::filesystem::path(sprite->path()))) {
            size = {static_cast<float>(known->width), static_cast<float>(known->height)};
            sprite->SetKnownSize(size);
        } else {
            sprite->SetKnownSize({-1, -1});  // unreadable: do not read it again every frame
        }
    }
    return size.x > 0 && size.y > 0 ? size : emptyShape;
}

void PictureFrame::Fit() {
    shape_ = PictureShape();
    const float fit = std::min(frameSize.x / shape_.x, frameSize.y / shape_.y);
    Transform& t = transform();
    t.sizeDelta = {shape_.x * fit, shape_.y * fit};
    scale_ = t.sizeDelta.x / kLabelWidth;
    if (Object* layer = answerLayer.get()) {
        Transform& l = layer->transform();
        l.anchorMin = l.anchorMax = {0.5f, 1};
        l.pivot = {0.5f, 1};
        l.anchoredPosition = {0, 0};
        l.sizeDelta = {0, 0};
        l.localScale = {scale_, scale_};
    }
    // The loader shows the placeholder while a picture downloads; here it covers the frame
    // whenever there is no picture at all, and leaves once one comes.
    if (Object* waiting = placeholder.get()) {
        if (!hasPicture_ && !waiting->activeSelf()) waiting->SetActive(true);
        else if (hasPicture_ && !hadPicture_ && waiting->activeSelf()) waiting->SetActive(false);
    }
    hadPicture_ = hasPicture_;
}

Object& BuildPicturePlaceholder(Object& parent, const std::string& caption, float cornerRadius) {
    Object& root = parent.CreateChild("PicturePlaceholder");
    root.transform().StretchToParent();
    auto& panel = root.AddComponent<Image>();
    panel.color = Color::FromHex("#F1E9DC");
    panel.cornerRadius = cornerRadius;
    panel.raycastTarget = false;

    // A sun over a hill: reads as "a picture" in any language.
    const Color shape = Color::FromHex("#E2D5C1");
    Object& sun = root.CreateChild("Sun");
    sun.transform().sizeDelta = {110, 110};
    sun.transform().anchoredPosition = {150, 120};
    auto& sunImage = sun.AddComponent<Image>();
    sunImage.color = shape;
    sunImage.cornerRadius = 55;
    sunImage.raycastTarget = false;
    Object& hill = root.CreateChild("Hill");
    hill.transform().sizeDelta = {520, 150};
    hill.transform().anchoredPosition = {-40, -20};
    auto& hillImage = hill.AddComponent<Image>();
    hillImage.color = shape;
    hillImage.cornerRadius = 75;
    hillImage.raycastTarget = false;

    Text& text = BuildLabel(root, "Caption", caption, UiType::kBody, FontWeight::Medium, UiPalette::Ink());
    text.transform().anchoredPosition = {0, -170};
    text.transform().sizeDelta = {800, 80};
    root.SetActive(false);
    return root;
}

Vec2 PictureFrame::LabelArea() const { return {kLabelWidth, kLabelWidth * shape_.y / shape_.x}; }

}  // namespace Tessary::Glyphfall
