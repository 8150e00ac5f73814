#pragma once
// The popup "extra_words": the coins the next extra-word reward pays, how far the meter is,
// and the extra words found in this level in ordinal order (or a notice when there are none).
//
//   inData: [int reward, float progress 0..1, WordSet found extra words]
// Input of another shape is logged and read as 0 / empty, so the popup still opens.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/prefab.h"
#include "platform/engine/ref.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"
#include "toolkit/object_pool.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class ExtraWordsPopup : public Popup {
public:
    Ref<Text> rewardAmountText;
    Ref<Slider> progressSlider;
    Ref<Object> noWordsContainer;
    // Optional: the notice's label and its two texts (none found at all yet / none in this level
    // while the meter carries letters from earlier levels), and the meter's "found / needed".
    Ref<Text> noWordsText;
    std::string noWordsYetText, noWordsThisLevelText;
    Ref<Text> progressText;
    Ref<Object> extraWordsListContainer;
    Prefab extraWordsTextTemplate;  // an object with a Text
    std::unique_ptr<ObjectPool> extraWordsTextPool;

    void Initialize() override;
    void OnShowing(const PopupData& inData) override;

    // The labels shown, in list order.
    const std::vector<Text*>& WordLabels() const { return wordLabels; }

private:
    std::vector<Text*> wordLabels;
};

}  // namespace Tessary::Glyphfall
