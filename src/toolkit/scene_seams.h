#pragma once
// The popup, screen and sound managers as the layers below the interface see them. The managers
// derive from these; a caller finds one in the scene when it needs it and skips the call when
// there is none, so the game state and the language runs on their own in tests and tools.

#include <any>
#include <functional>
#include <string>
#include <vector>

namespace Tessary::Glyphfall {

using PopupData = std::vector<std::any>;
using PopupClosed = std::function<void(bool cancelled, const PopupData& outData)>;

class IPopup {
public:
    virtual ~IPopup() = default;
    virtual bool IsShowing() const = 0;
    virtual void Show() = 0;
};

class IPopups {
public:
    virtual ~IPopups() = default;
    virtual void Show(const std::string& id) = 0;
    virtual void Show(const std::string& id, const PopupData& inData) = 0;
    virtual IPopup* FindPopup(const std::string& id) const = 0;
    // The id the popup is listed under (the first entry wins); null when it is not listed.
    virtual const std::string* IdOf(const IPopup& popup) const = 0;
};

class IScreens {
public:
    virtual ~IScreens() = default;
    virtual void Show(const std::string& screenId) = 0;
};

class ISounds {
public:
    virtual ~ISounds() = default;
    virtual void Play(const std::string& id) = 0;
};

}  // namespace Tessary::Glyphfall
