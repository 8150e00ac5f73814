/*
 * Sends one GET to the configured page and turns the outcome into a callback, an event or the
 * no-connection popup.
 */
#include "state/connectivity_probe.h"

#include "platform/base/settings.h"
#include "platform/net/web_request.h"
#include "platform/engine/scene.h"
#include "toolkit/scene_seams.h"

namespace Tessary::Glyphfall {
namespace {

// Parameters are taken by value because they must live in the coroutine across co_await; the url
// CheckNet passes is a temporary that is gone by then.
Routine CheckInternetConnection(std::string url, std::function<void()> success, std::function<void()> error) {
    WebRequest request = WebRequest::Get(url);
    request.Send();
    co_await request;
    // Copies: the callback may stop the routine that holds them.
    if (request.Succeeded()) {
        // An empty success callback is skipped; a successful probe does not fall through to the
        // error callback.
        if (auto done = success) done();
    } else if (auto failed = error) {
        failed();
    }
}

}  // namespace

std::string CheckNetUtil::ProbeUrl() { return Settings::Global().GetString(kProbeUrlSetting, kDefaultProbeUrl); }

RoutineHandle CheckNetUtil::CheckNet(Component& host, std::function<void()> success, std::function<void()> error) {
    return host.StartRoutine(CheckInternetConnection(ProbeUrl(), std::move(success), std::move(error)));
}

void CheckNetUtil::ShowNoConnectionPopup() {
    IPopups* popups = Scene::Current().FindObjectOfType<IPopups>(true);
    if (!popups) return;
    IPopup* popup = popups->FindPopup(kNoConnectionPopup);
    if (popup && popup->IsShowing()) return;  // one on the stack, not two
    popups->Show(kNoConnectionPopup);
}

void CheckNet::CheckInternet() {
    CheckNetUtil::CheckNet(*this, [this] { OnNetAvailable.Invoke(); }, [] { CheckNetUtil::ShowNoConnectionPopup(); });
}

}  // namespace Tessary::Glyphfall
