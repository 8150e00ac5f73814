#pragma once
// Sharing: an invitation text through the system's share sheet (NativeAndroidShare), and a
// capture of the screen with a challenge text for the photo app (NativeAndroidScreenshotSharing,
// which offers its three kinds of share in a chooser popup).
//
//   NativeAndroidShare::ShareText   the first press ever pays Amount coins ("InviteFriend");
//                                   every press shares, unless a share is still under way
//   NativeAndroidScreenshotSharing::ShareToStory / ShareToPost / ShareToDirect
//                                   hide ObjectsToDisableOnShare, show ObjectsToEnableOnShare,
//                                   capture the screen into the persistent data folder, hand
//                                   it on, and put every object back as it was
//
// On the desktop ("outside a device") there is no share sheet: the device services record what
// a phone would be handed, a text goes to the clipboard and a toast says so, and a capture stays
// in its file, whose path the toast shows. A capture that cannot be written (a full or
// read-only folder) skips the share with a log line; the objects are put back all the same.

#include <string>
#include <vector>

#include "platform/button.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/routine.h"
#include "platform/text.h"

namespace Tessary::Glyphfall {

// A short note over the screen that hides itself after a while.
class ShareToast : public Component {
public:
    static constexpr float kSeconds = 3;
    Ref<Text> label;
    void Show(const std::string& text);

private:
    RoutineHandle hide_;
};

class NativeAndroidShare : public Component {
public:
    static constexpr const char* kInviteFriendKey = "InviteFriend";

    Ref<Button> shareButton;
    std::string primaryMessage = "Share to which app";
    std::string shareSubject = "Subject";
    std::string shareMessage = "Message /n";
    int Amount = 0;
    Transform* coinsEffect = nullptr;
    bool isFocus = true;
    bool isProcessing = false;

    // Desktop: the toast and its text.
    Ref<ShareToast> toast;
    std::string copiedText;
    // The free-coins panel's invite line: it shows the "received" texts once the reward is paid.
    Ref<Object> SubtextInvite;
    std::string PersianReceivedText, ArabicReceivedText;

    // "NEWLINE" becomes a line break, then "LINK" this app's page in the build's store.
    static std::string ExpandMessage(std::string message);

    void Start() override;
    void ShareText();
    void OnApplicationFocus(bool focused) override { isFocus = focused; }

private:
    Routine ShareRoutine();
};

enum class InsShareType { Story = 1, Post = 2, Direct = 3 };

class NativeAndroidScreenshotSharing : public Component {
public:
    static constexpr const char* kInstagramPackage = "com.instagram.android";
    // The captured screen's file in the data folder, named after the game.
    static constexpr const char* kScreenshotName = "glyphfallScreen.png";

    Ref<Object> ChooserPop;
    std::vector<Ref<Object>> ObjectsToDisableOnShare, ObjectsToEnableOnShare;
    bool isFocus = true;
    bool isProcessing = false;
    std::string shareMessage;
    std::string screenshotName;
    InsShareType InsShare = InsShareType::Direct;
    std::string StoryAction = "com.instagram.share.handleractivity.StoryShareHandlerActivity";
    std::string DirectAction = "com.instagram.direct.share.handler.DirectExternalPhotoShareActivity";
    std::string PostAction = "com.instagram.share.handleractivity.ShareHandlerActivity";

    // Desktop: the toast that shows where the capture went, and its caption before the path.
    Ref<ShareToast> toast;
    std::string savedText;

    void ShareToStory() { ShareToInsta(InsShareType::Story); }
    void ShareToPost() { ShareToInsta(InsShareType::Post); }
    void ShareToDirect() { ShareToInsta(InsShareType::Direct); }
    void ShareToInsta(InsShareType insShareType);
    void ShareScreenshot();
    void CloseChooserPop();
    static void ActiveObjects(const std::vector<Ref<Object>>& objects, bool active);

    void OnApplicationFocus(bool focused) override { isFocus = focused; }

private:
    Routine ScreenshotRoutine();
};

class Popup;

struct SharingParts {
    NativeAndroidShare& text;
    NativeAndroidScreenshotSharing& screenshot;
    Popup& chooser;  // popup "share_chooser"
    ShareToast& toast;
};

// Both sharing components on objects under `managers`, the chooser popup (inactive) under
// `popups` and the toast under `overlay` (a layer over the popups). The caller gives the text
// share its button and the capture its objects to hide and show.
SharingParts BuildSharing(Object& managers, Object& popups, Object& overlay, bool persian);

}  // namespace Tessary::Glyphfall
