#pragma once
// The level list (screen "levels"): the levels in packs of ten, each pack a header row with its
// range and how many of its levels are solved. One pack at a time is open as a grid of level
// buttons; a solved level or the next one can be played from it, later levels are locked.
// The level buttons come from a pool kept under "pool_container".
//
//   Initialize()     makes the pool (the screen manager calls it once)
//   Show(...)        rebuilds the list from the catalogue, the next level's pack open
//   TogglePack(i)    opens pack i (closing the open one) or closes it when it is open

#include <memory>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/object.h"
#include "platform/engine/prefab.h"
#include "platform/engine/ref.h"
#include "platform/engine/text.h"
#include "toolkit/object_pool.h"
#include "ui/screen.h"

namespace Tessary::Glyphfall {

class LevelData;
class LevelListItem;

class LevelListScreen : public Screen {
public:
    static constexpr int kPackSize = 10;
    static constexpr int kColumns = 5;

    Ref<Object> packListContainer;  // scroll content, a vertical layout group
    Ref<Text> emptyText;            // shown while the catalogue is not built
    Prefab levelListItemTemplate;   // an object with a LevelListItem
    Prefab packHeaderTemplate;      // a button with a "Caption" and a "Progress" label

    int PackCount() const { return static_cast<int>(packHeaders.size()); }
    int OpenPack() const { return openPack; }
    const std::vector<LevelListItem*>& OpenItems() const { return openItems; }
    ObjectPool* ItemPool() const { return itemPool.get(); }

    void Initialize() override;
    void Show(bool back, bool immediate) override;
    void TogglePack(int packIndex);

private:
    void Rebuild();
    void FillOpenPack();
    void OnLevelItemSelected(LevelData& level);

    std::unique_ptr<ObjectPool> itemPool;
    std::vector<Ref<Object>> packHeaders;
    Ref<Object> packGrid;
    std::vector<LevelListItem*> openItems;
    int openPack = -1;
};

// Builds the level list screen (id "levels") under `canvas`: title, back arrow, scroll view
// of packs, and the templates of its rows.
LevelListScreen& BuildLevelListScreen(Object& canvas, bool persian);

}  // namespace Tessary::Glyphfall
