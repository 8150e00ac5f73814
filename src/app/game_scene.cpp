#include "app/game_scene.h"

#include "platform/graphic.h"
#include "platform/object.h"

namespace Tessary::Glyphfall {

void BuildGameScene(Scene&) {
    Object& canvas = Object::Create("Canvas");
    canvas.transform().StretchToParent();
    Object& background = canvas.CreateChild("Background");
    background.transform().StretchToParent();
    auto& image = background.AddComponent<Image>();
    image.color = Color::FromHex("#FFF6E5");
    image.raycastTarget = false;
}

void RegisterScenes() { SceneManager::Register(kMainSceneName, BuildGameScene); }

}  // namespace Tessary::Glyphfall
