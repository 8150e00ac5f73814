/*
 * Routes the app's device calls to the page's JavaScript through small EM_JS functions, which turn
 * the C string they get into a JavaScript one. Clipboard writes and the share sheet run as
 * promises whose outcome never comes back to C++. So the text is also kept in the object, and that
 * copy is what a later read returns.
 */
#include "platform/web/web_device_services.h"

#include <emscripten.h>

#include "platform/log.h"

namespace Tessary {

namespace {

bool IsBrowserAddress(const std::string& url) {
    return url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:");
}

// clang-format off
EM_JS(int, glyphfall_open_tab, (const char* url), {
    const w = window.open(UTF8ToString(url), "_blank", "noopener");
    return w === null ? 0 : 1;
});

EM_JS(void, glyphfall_copy_text, (const char* text), {
    const t = UTF8ToString(text);
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(t).catch(() => {});
});

// Returns 1 once the sheet was asked for, not once something was shared: closing it rejects the
// promise, which is dropped.
EM_JS(int, glyphfall_share_text, (const char* title, const char* text), {
    if (!navigator.share) return 0;
    navigator.share({title: UTF8ToString(title), text: UTF8ToString(text)}).catch(() => {});
    return 1;
});
// clang-format on

}  // namespace

bool WebDeviceServices::OpenUrl(const std::string& url) {
    if (!IsBrowserAddress(url)) {
        Log::Warning("[DeviceServices] Not opening {}: only web and mail addresses open in the browser", url);
        return false;
    }
    return glyphfall_open_tab(url.c_str()) != 0;
}

void WebDeviceServices::SetClipboardText(const std::string& text) {
    clipboard_ = text;
    glyphfall_copy_text(text.c_str());
}

std::string WebDeviceServices::GetClipboardText() const { return clipboard_; }

bool WebDeviceServices::IsAppInstalled(const std::string&) { return false; }

bool WebDeviceServices::Share(const ShareIntent& intent) {
    // Recorded before the type check, so a picture that is then refused is recorded as well.
    shares_.push_back(intent);
    if (intent.type != "text/plain") return false;  // a picture stays in its file
    // Subject "Level 5" and text "Help" become "Level 5\nHelp"; without a subject the text goes
    // alone.
    const std::string text = intent.subject.empty() ? intent.text : intent.subject + "\n" + intent.text;
    if (glyphfall_share_text(intent.chooserTitle.c_str(), text.c_str()) != 0) return true;
    // Through the setter, so that GetClipboardText returns the shared text too.
    SetClipboardText(text);
    return true;
}

// A page has no way to hand a scheme to an app and learn whether one took it.
bool WebDeviceServices::OpenAppAddress(const std::string&) { return false; }

void WebNotifications::Schedule(const LocalNotification&) {
    if (told_) return;
    told_ = true;
    Log::Info("[LocalNotifications] Reminders are not available in the browser; none is scheduled");
}

}  // namespace Tessary
