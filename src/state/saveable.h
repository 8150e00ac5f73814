#pragma once
// ISaveable: a participant of the save file. Its SaveId names its member in the document;
// Save() yields its current state as a JSON object (ints, bools, texts, lists, nested objects).
// The participant registers with SaveManager when created and reads its record back with
// SaveManager::LoadSave during its own start-up.

#include <memory>
#include <string>

#include "platform/base/json.h"

namespace Tessary {

class ISaveable {
public:
    virtual ~ISaveable() = default;

    virtual std::string SaveId() const = 0;
    virtual JsonValue Save() const = 0;

    // Expires when the participant is freed, so the save manager never calls a dead one.
    std::weak_ptr<const void> SaveableToken() const { return life_; }

protected:
    ISaveable() = default;
    ISaveable(const ISaveable&) : ISaveable() {}
    ISaveable& operator=(const ISaveable&) { return *this; }

private:
    std::shared_ptr<const void> life_ = std::make_shared<char>(0);
};

}  // namespace Tessary
