#include "ui/level_list_screen.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/graphic.h"
#include "platform/layout.h"
#include "platform/log.h"
#include "platform/scroll_rect.h"
#include "puzzle/level_data.h"
#include "lang/language_manager.h"
#include "state/game_manager.h"
#include "ui/level_list_item.h"
#include "ui/screen_manager.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

namespace {
constexpr float kItemPitch = 190;  // item size and gap of the grid
constexpr float kHeaderHeight = 150;

// The default header row: the range on the right, the solved count on the left. Rebuild finds the
// labels by the names \"Caption\" and \"Progress\", so a different template needs the same names
// to get its texts.
Object& MakePackHeader(Object& parent) {
    Button& button = BuildPrimaryButton(parent, "PackHeader", "", {0, 0}, {900, kHeaderHeight - 20});
    if (auto* image = button.GetComponent<Image>()) image->color = UiPalette::Card();
    FollowThemeColor(button.GetObject(), ThemeCatalogue::kCard);
    if (Text* caption = ButtonCaption(button)) {
        caption->color = UiPalette::Ink();
        caption->alignment = TextAnchor::MiddleRight;
        caption->transform().anchoredPosition = {-40, 0};
    }
    Text& progress = BuildLabel(button.GetObject(), "Progress", "", UiType::kCaption, FontWeight::Medium,
                                UiPalette::Accent());
    progress.alignment = TextAnchor::MiddleLeft;
    progress.transform().StretchToParent();
    progress.transform().anchoredPosition = {40, 0};
    progress.transform().sizeDelta = {-80, 0};
    button.GetObject().AddComponent<LayoutElement>().preferredHeight = kHeaderHeight;
    return button.GetObject();
}
}  // namespace

// Templates set before this call are kept; the defaults fill in only what is empty. The pool is
// sized for one pack because no more than one is open at a time.
void LevelListScreen::Initialize() {
    if (!levelListItemTemplate) levelListItemTemplate = [](Object& parent) -> Object& {
        return BuildLevelListItem(parent).GetObject();
    };
    if (!packHeaderTemplate) packHeaderTemplate = MakePackHeader;
    Object& container = ObjectPool::CreatePoolContainer(GetObject(), "pool_container");
    itemPool = std::make_unique<ObjectPool>(levelListItemTemplate, kPackSize, container, PoolBehaviour::ActiveFlag);
}

// Rebuilds on each showing, so levels solved since the last visit are counted and unlocked.
void LevelListScreen::Show(bool back, bool immediate) {
    Screen::Show(back, immediate);
    Rebuild();
}

void LevelListScreen::Rebuild() {
    Object* content = packListContainer.get();
    GameManager* game = GameManager::Instance();
    const bool ready = content && game && game->IsLevelLoaded && itemPool;
    if (Text* note = emptyText.get()) note->GetObject().SetActive(!ready);
    if (!ready) return;

    const int packs = (std::max(0, game->LevelCount) + kPackSize - 1) / kPackSize;
    while (static_cast<int>(packHeaders.size()) > packs) {
        if (Object* header = packHeaders.back().get()) header->Destroy();
        packHeaders.pop_back();
    }
    while (static_cast<int>(packHeaders.size()) < packs) {
        Object& header = packHeaderTemplate(*content);
        const int index = static_cast<int>(packHeaders.size());
        if (auto* button = header.GetComponent<Button>())
            button->onClick.AddListener([self = Ref<LevelListScreen>(this), index] {
                if (self) self->TogglePack(index);
            });
        packHeaders.emplace_back(&header);
    }

    const int last = game->LastCompletedLevel();
    for (int p = 0; p < packs; ++p) {
        Object* header = packHeaders[p].get();
        if (!header) continue;
        const int from = p * kPackSize + 1;
        const int to = std::min(game->LevelCount, from + kPackSize - 1);
        const int solved = std::clamp(last - from + 1, 0, to - from + 1);
        if (Object* caption = header->Find("Caption"))
            if (auto* text = caption->GetComponent<Text>()) text->text = LanguageManager::IsPersian() ? fmt::format("مرحله‌های {0} تا {1}", from, to)
                                                         : fmt::format("المستويات {0} - {1}", from, to);
        if (Object* progress = header->Find("Progress"))
            if (auto* text = progress->GetComponent<Text>()) text->text = FractionText(solved, to - from + 1);
    }

    openPack = -1;
    TogglePack(std::clamp(last / kPackSize, 0, std::max(0, packs - 1)));
}

// Closes whatever is open before looking at the index, so the same index again, or one out of
// range, simply leaves the list closed.
void LevelListScreen::TogglePack(int packIndex) {
    for (LevelListItem* item : openItems)
        if (item) ObjectPool::ReturnObjectToPool(item->GetObject());
    openItems.clear();
    if (Object* grid = packGrid.get()) grid->SetActive(false);

    if (packIndex == openPack || packIndex < 0 || packIndex >= PackCount()) {
        openPack = -1;
        return;
    }
    openPack = packIndex;
    FillOpenPack();
}

// Expects openPack to be a valid index, which TogglePack has checked.
void LevelListScreen::FillOpenPack() {
    GameManager* game = GameManager::Instance();
    Object* content = packListContainer.get();
    Object* header = packHeaders[openPack].get();
    if (!game || !content || !header) return;

    // The grid is made once, on the first opening, and from then on hidden and shown again. Its
    // height holds two rows of five.
    if (!packGrid) {
        Object& grid = content->CreateChild("PackGrid");
        grid.transform().sizeDelta = {kColumns * kItemPitch, 2 * kItemPitch};
        grid.AddComponent<LayoutElement>().preferredHeight = 2 * kItemPitch + 20;
        packGrid = &grid;
    }
    Object& grid = *packGrid;
    grid.SetActive(true);
    grid.SetSiblingIndex(header->SiblingIndex() + 1);

    const int from = openPack * kPackSize + 1;
    for (int i = 0; i < kPackSize; ++i) {
        LevelData* level = nullptr;
        // The first number without a level ends the pack, so a short last pack shows fewer tiles.
        if (!game->GetPackAndLevel(from + i, level) || !level) break;
        auto* item = itemPool->GetObject<LevelListItem>(grid);
        if (!item) break;
        // First item at the top right: the grid reads right to left like the interface.
        const int row = i / kColumns, column = i % kColumns;
        // Positions are measured from the middle of the grid. Tile 0 lands at (380, 95), tile 4 at
        // (-380, 95) and tile 5 starts the lower row at (380, -95).
        item->transform().anchoredPosition = {((kColumns - 1) / 2.0f - column) * kItemPitch,
                                              (0.5f - row) * kItemPitch};
        // Set on each use of a pooled tile, replacing the callback from its previous use.
        item->OnLevelItemSelected = [self = Ref<LevelListScreen>(this)](LevelData& chosen) {
            if (self) self->OnLevelItemSelected(chosen);
        };
        item->Setup(*level);
        openItems.push_back(item);
    }
}

// Checks the lock again at the moment of the click instead of relying on the button state painted
// by Setup.
void LevelListScreen::OnLevelItemSelected(LevelData& level) {
    GameManager* game = GameManager::Instance();
    if (!game) return;
    if (game->IsLevelLocked(level.LevelNumber())) {
        Log::Warning("[LevelListScreen] Level {} is locked", level.LevelNumber());
        return;
    }
    game->StartLevel(level);
}

LevelListScreen& BuildLevelListScreen(Object& canvas, bool persian) {
    Object& root = canvas.CreateChild("LevelListScreen");
    root.transform().StretchToParent();
    root.AddComponent<CanvasGroup>();
    auto& background = root.AddComponent<Image>();
    background.color = UiPalette::Background();
    FollowThemeColor(root, ThemeCatalogue::kBackground);

    Text& title = BuildLabel(root, "Title", persian ? "مرحله‌ها" : "المستويات", UiType::kTitle, FontWeight::Bold,
                             UiPalette::Ink());
    title.transform().anchorMin = title.transform().anchorMax = {0.5f, 1};
    title.transform().anchoredPosition = {0, -75};
    title.transform().sizeDelta = {700, 120};

    BuildScreenBackArrow(root);

    ScrollListParts list = BuildScrollList(root);
    Object& viewport = list.viewport;
    viewport.transform().StretchToParent();
    // Leaves 170 units free above the list for the title and one margin at the sides and below.
    // With a margin of 40 the height shrinks by 210 and the middle moves down 65, which gives 105
    // + 65 = 170 above and 105 - 65 = 40 below.
    viewport.transform().sizeDelta = {-2 * UiMetrics::kMargin, -(170 + UiMetrics::kMargin)};
    viewport.transform().anchoredPosition = {0, -(170 - UiMetrics::kMargin) / 2};
    Object& content = list.content;
    list.layout.spacing = 16;
    list.layout.childControlWidth = false;

    Text& empty = BuildLabel(root, "Empty", persian ? "در حال آماده‌سازی مرحله‌ها…" : "جارٍ تجهيز المستويات…",
                             UiType::kBody, FontWeight::Regular, UiPalette::Ink());

    // The row templates stay empty here, so Initialize puts in the defaults.
    auto& screen = root.AddComponent<LevelListScreen>();
    screen.id = "levels";
    screen.showTransition.animate = true;
    screen.hideTransition.animate = true;
    screen.packListContainer = &content;
    screen.emptyText = &empty;
    return screen;
}

}  // namespace Tessary::Glyphfall
