/*
 * Fills the popup from a list of loosely typed values each time it is shown. Each slot is read on
 * its own, so a bad one costs only its own default. Initialize has to run before OnShowing, since
 * it makes the pool the word labels come from; without a pool the reward, meter and notice are
 * still filled and the list is left alone.
 */
#include "ui/extra_words_popup.h"

#include "ui/ui_prefabs.h"

#include "state/game_manager.h"

#include <algorithm>
#include <any>

#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "state/level_save_data.h"

namespace Tessary::Glyphfall {

namespace {

template <class T>
bool Read(const PopupData& data, size_t index, T& out, const char* what) {
    // On failure out is not touched, so the caller's starting value serves as the default.
    if (index >= data.size()) {
        Log::Error("[ExtraWordsPopup] No {} given; showing it empty", what);
        return false;
    }
    // The pointer form of any_cast gives null on a mismatch instead of throwing. The type must
    // match exactly: a double in the float slot is refused.
    if (const T* value = std::any_cast<T>(&data[index])) {
        out = *value;
        return true;
    }
    Log::Error("[ExtraWordsPopup] The {} given has the wrong type; showing it empty", what);
    return false;
}

}  // namespace

void ExtraWordsPopup::Initialize() {
    Object* container = extraWordsListContainer.get();
    if (!container) {
        Log::Error("[ExtraWordsPopup] No list container on {}; the word list stays empty", GetObject().name());
        return;
    }
    extraWordsTextPool = std::make_unique<ObjectPool>(extraWordsTextTemplate, 1, *container, PoolBehaviour::ActiveFlag);
}

void ExtraWordsPopup::OnShowing(const PopupData& inData) {
    int reward = 0;
    float progress = 0;
    WordSet found;
    Read(inData, 0, reward, "reward");
    Read(inData, 1, progress, "progress");
    Read(inData, 2, found, "word list");

    // Ordinal order: by UTF-16 code units, as the words are kept.
    std::vector<std::u16string> words(found.begin(), found.end());
    std::sort(words.begin(), words.end());

    if (Slider* slider = progressSlider.get()) slider->SetValueWithoutNotify(progress);
    if (Text* t = rewardAmountText.get()) t->text = "x" + std::to_string(reward);
    if (Object* notice = noWordsContainer.get()) notice->SetActive(words.empty());
    // The meter counts letters over levels; the list holds this level's words. An empty list
    // under a meter that shows progress must not say that nothing was ever found.
    if (Text* t = noWordsText.get()) t->text = progress > 0 ? noWordsThisLevelText : noWordsYetText;
    if (Text* t = progressText.get()) {
        GameManager* game = GameManager::InstanceOrNull();
        // Without a game manager the meter shows a truncated percentage: 0.456 becomes "45%".
        t->text = game ? FractionText(game->NumExtraWordLettersFound(), game->ExtraWordsAmount())
                       : std::to_string(static_cast<int>(progress * 100)) + "%";
    }

    // Cleared before the early return, so WordLabels never lists labels of an earlier showing.
    wordLabels.clear();
    Object* container = extraWordsListContainer.get();
    if (!extraWordsTextPool || !container) return;
    extraWordsTextPool->ReturnAllObjectsToPool();
    for (size_t i = 0; i < words.size(); ++i) {
        Text* label = extraWordsTextPool->GetObject<Text>(*container);
        if (!label) break;
        // A reused label may still sit at an older place, so its index is set to keep the sorted
        // order.
        label->GetObject().transform().SetSiblingIndex(static_cast<int>(i));
        label->text = ToUtf8(words[i]);
        wordLabels.push_back(label);
    }
}

}  // namespace Tessary::Glyphfall
