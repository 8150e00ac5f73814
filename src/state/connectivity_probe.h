#pragma once
// Connectivity: one GET of the probe page (the "probe_url" setting, a public page that is
// normally reachable); the body is not looked at.
//
//   CheckNetUtil::CheckNet(host, success, error)   probes on `host`'s schedule; exactly one of the
//                                                  callbacks runs, once, when the probe ends
//                                                  (neither, if `host` goes inactive first)
//   CheckNet                                       a component for screen elements: CheckInternet()
//                                                  raises OnNetAvailable, or opens "internet_checker"
//
// GameManager::CheckInternet does the same with its own OnNetAvailable; the no-connection popup's
// retry probes the same page.

#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/base/event.h"
#include "platform/engine/routine.h"

namespace Tessary::Glyphfall {

class CheckNetUtil {
public:
    static constexpr const char* kProbeUrlSetting = "probe_url";
    static constexpr const char* kDefaultProbeUrl = "https://www.google.com/";
    static constexpr const char* kNoConnectionPopup = "internet_checker";

    static std::string ProbeUrl();  // from Settings::Global()
    static RoutineHandle CheckNet(Component& host, std::function<void()> success, std::function<void()> error);
    // Opens "internet_checker" through the popup manager, unless it is already up.
    static void ShowNoConnectionPopup();
};

class CheckNet : public Component {
public:
    Event<> OnNetAvailable;
    void CheckInternet();
};

}  // namespace Tessary::Glyphfall
