#pragma once
// The desktop's device services with the window system's clipboard, once SDL's video is up
// (a headless run keeps the in-process one).

#include "platform/device/device_services.h"

namespace Tessary {

class SdlDeviceServices : public DesktopDeviceServices {
public:
    void SetClipboardText(const std::string& text) override;
    std::string GetClipboardText() const override;
};

}  // namespace Tessary
