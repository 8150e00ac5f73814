#pragma once
// SaveNotice: tells the player, in a popup, when their progress is not being kept: the stores
// could not open their files for writing (they run in memory), the save file could not be
// written, or a damaged save file was moved aside at start-up, or the coins had to be taken
// from the save file because the key-value store had lost them. Each kind is told once per
// scene; the popup's text lists every kind known when it opens.

#include <string>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/text.h"

namespace Tessary::Glyphfall {

class Popup;

class SaveNotice : public Component {
public:
    std::string popupId = "save_problem";
    Ref<Text> message;             // the popup's body
    std::string cannotSaveText;    // progress can't be written
    std::string setAsideText;      // a damaged save was set aside
    std::string recoveredText;     // the coins were taken from the save file

    void Update() override;

private:
    bool toldCannotSave = false;
    bool toldSetAside = false;
    bool toldRecovered = false;
};

// A SaveNotice on a new object under `parent`, filling `popup`'s body in the player's language.
SaveNotice& BuildSaveNotice(Object& parent, Popup& popup, bool persian);

}  // namespace Tessary::Glyphfall
