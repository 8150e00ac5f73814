/*
 * Plays one case per kind of save trouble and checks that a popup tells the player about it in
 * their language, or stays shut when all is well. Each case clears the last one's traces, plants
 * its fault, builds the scene and only then acts on the save manager, so the scene starts with the
 * fault already in place. MakeScene refills the fixture's pointers for each case.
 */
#include "ui/save_notice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/key_value_store.h"
#include "platform/text.h"
#include "state/save_manager.h"
#include "ui/screen_fixture.h"

namespace Tessary::Testing {
namespace {

namespace fs = std::filesystem;
using Glyphfall::Popup;

class SaveNoticeTest : public ScreenTest {
protected:
    // The scene's part that matters: the save manager, the game manager loading through it, the
    // popup and its notice.
    void MakeScene() {
        // The helpers below build under this pointer, so it has to be set anew before they run,
        // once Engine::Shutdown has ended the last scene.
        canvas = &Object::Create("Canvas");
        saves = &canvas->CreateChild("SaveManager").AddComponent<SaveManager>();
        MakeGameManager(30, 0);
        popup = &MakePopup("SaveProblemPopup");
        body = &popup->GetObject().CreateChild("body").AddComponent<Text>();
        MakePopupManager({{"save_problem", popup}});
        Glyphfall::BuildSaveNotice(*canvas, *popup, Glyphfall::LanguageManager::IsPersian());
        Engine::StepFrames(3);
    }

    SaveManager* saves = nullptr;
    Popup* popup = nullptr;
    Text* body = nullptr;
};

TEST_F(SaveNoticeTest, ThePlayerIsToldInTheirLanguageWhenProgressIsNotKept) {
    const std::string setAsideFa = "فایل ذخیرهٔ بازی آسیب دیده بود و کنار گذاشته شد.";
    const std::string cannotSaveFa = "پیشرفتت ذخیره نمی‌شود: جای ذخیره پر است یا نوشتنی نیست.";
    const std::string cannotSaveAr = "لا يُحفظ تقدّمك: مكان الحفظ ممتلئ أو غير قابل للكتابة.";
    struct Case {
        const char* what;
        Glyphfall::GameLanguage language;
        std::function<void(const fs::path& folder)> prepare;
        std::function<void(SaveManager&)> play;  // after start-up
        std::string told;                        // empty: no popup
    };
    // Two of the faults put a directory where a file is to be written, which stops the write even
    // for a user whom file permissions would not. The damaged save is JSON cut off inside
    // game_manager.
    const Case cases[] = {
        {"all well", Glyphfall::GameLanguage::Persian, [](const fs::path&) {}, [](SaveManager& s) { s.SaveAll(); }, ""},
        {"a damaged save", Glyphfall::GameLanguage::Persian,
         [this](const fs::path&) { WriteFile(SavePath(), R"({"game_manager":{)"); }, [](SaveManager&) {}, setAsideFa},
        {"a store that can't use its file", Glyphfall::GameLanguage::Arabic,
         [](const fs::path& folder) {
             fs::create_directory(folder / "elsewhere.db");
             KeyValueStore::OpenDefault(folder / "elsewhere.db");
         },
         [](SaveManager&) {}, cannotSaveAr},
        {"a save that can't be written", Glyphfall::GameLanguage::Persian,
         [](const fs::path& folder) { fs::create_directory(folder / "save.json.tmp"); },
         [](SaveManager& s) { s.SaveAll(); }, cannotSaveFa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Shutdown();
        // Removes save.json and its relatives as well as the directories planted by earlier cases,
        // such as elsewhere.db.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("save.json") || entry.is_directory())
                fs::remove_all(entry.path());
        KeyValueStore::OpenDefault(folder / "keyvalue.db");
        Glyphfall::LanguageManager::CurrentLanguage = c.language;
        c.prepare(folder);
        MakeScene();
        c.play(*saves);
        Engine::StepFrames(3);
        EXPECT_EQ(popup->IsShowing(), !c.told.empty());
        if (!c.told.empty()) {
            EXPECT_EQ(body->text, c.told);
        }

        // Told once: closing the popup does not bring it back while the fault lasts.
        popup->Hide(false);
        // In the unwritable case this save fails again, so a notice that forgot it had spoken
        // would reopen within the 30 frames.
        saves->SaveAll();
        Engine::StepFrames(30);
        EXPECT_FALSE(popup->IsShowing());
    }
}

}  // namespace
}  // namespace Tessary::Testing
