// The level picture as the game screen draws it: 1024 x 700 on the software renderer, with the
// rounded corners of the design and without, to see what the corners cost a frame.

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "platform/sdl/offscreen_renderer.h"
#include "platform/sdl/sdl_system.h"
#include "platform/engine/sprite.h"

namespace Tessary {
namespace {

void BM_LevelPicture(benchmark::State& state) {
    static SdlSystem sdl(true);
    Engine::Shutdown();
    OffscreenRenderer target(1080, 1920);
    auto pixels = std::make_shared<PixelBuffer>();
    pixels->width = 1024;
    pixels->height = 700;
    pixels->rgba.resize(static_cast<size_t>(pixels->width) * pixels->height * 4);
    for (size_t i = 0; i < pixels->rgba.size(); ++i) pixels->rgba[i] = static_cast<std::uint8_t>(i * 7);
    Object& picture = Object::Create("picture");
    picture.transform().sizeDelta = {1024, 700};
    auto& image = picture.AddComponent<Image>();
    image.sprite = Sprite::FromPixels(pixels);
    image.cornerRadius = static_cast<float>(state.range(0));
    target.Render();  // the texture is made once
    for (auto _ : state) target.Render();
    Engine::Shutdown();
}
BENCHMARK(BM_LevelPicture)->Arg(0)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessary
