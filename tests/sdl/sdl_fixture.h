#pragma once
// SDL (dummy drivers) for the whole suite, a clean engine per test, and small scene helpers.

#include <memory>

#include "platform/device/application.h"
#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "platform/sdl/sdl_system.h"
#include "support/engine_fixture.h"

namespace Tessary::Testing {

class SdlTest : public EngineTest {
protected:
    static void SetUpTestSuite() { sdl_ = std::make_unique<SdlSystem>(true); }
    static void TearDownTestSuite() { sdl_.reset(); }

    // A root that fills the canvas, as the game's canvas object does.
    static Object& CanvasRoot() {
        Object& canvas = Object::Create("Canvas");
        canvas.transform().StretchToParent();
        return canvas;
    }
    // A solid image of a size at a position (canvas centre is 0,0, y up).
    static Image& Box(Object& parent, const char* name, Vec2 size, Vec2 position, Color color) {
        Object& o = parent.CreateChild(name);
        o.transform().sizeDelta = size;
        o.transform().anchoredPosition = position;
        auto& image = o.AddComponent<Image>();
        image.color = color;
        return image;
    }

    static inline std::unique_ptr<SdlSystem> sdl_;
};

}  // namespace Tessary::Testing
