#pragma once
// PictureFrame: a level picture shown whole, at its own aspect ratio, inside its frame.
//
// On the object of the picture's Image. Every frame it sizes that rectangle to the largest size
// of the picture's shape that fits `frameSize` (the rectangle's pivot stays put), and keeps
// `answerLayer` at the picture's top centre, scaled so that one unit of the layer is one pixel
// of the picture drawn 1024 wide: answer labels placed at x = B - 512, y = -A in the layer
// land on the same spot of the picture however large it is shown.
//
// Without a picture the frame keeps `emptyShape`'s aspect and shows `placeholder` (which the
// picture loader also shows while a picture downloads).

#include <string>

#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/ref.h"

namespace Tessary::Glyphfall {

class PictureFrame : public Component {
public:
    static constexpr float kLabelWidth = 1024;  // picture width in answer-layer units

    Vec2 frameSize{1024, 700};
    Vec2 emptyShape{1024, 700};
    Ref<Object> answerLayer;
    Ref<Object> placeholder;

    // Lays the picture out now (also done every frame).
    void Fit();
    // The picture in answer-layer units: 1024 wide, as tall as its shape makes it.
    Vec2 LabelArea() const;
    // Canvas units per answer-layer unit.
    float DisplayScale() const { return scale_; }
    bool HasPicture() const { return hasPicture_; }

    void Awake() override { Fit(); }
    void Update() override { Fit(); }

private:
    Vec2 PictureShape();

    float scale_ = 1;
    Vec2 shape_{1024, 700};
    bool hasPicture_ = false, hadPicture_ = false;
};

// What stands in a picture's place while it is not there: a calm panel with a small landscape
// and `caption`, stretched over `parent`; built inactive.
Object& BuildPicturePlaceholder(Object& parent, const std::string& caption, float cornerRadius);

}  // namespace Tessary::Glyphfall
