/*
 * Sends two kinds of share to the device services and builds the objects that offer them. The
 * invitation pays its one-time reward, then hands over a text; the picture share closes its
 * chooser, switches scene objects, captures the screen, hands the file over and switches the
 * objects back. Each component has its own isProcessing flag, raised by its routine and lowered
 * once the application has focus again, so a press in between starts nothing. BuildSharing creates
 * one toast that both components show, and connects the chooser's three buttons to the picture
 * share.
 */
#include "online/native_android_share.h"

#include "lang/language_manager.h"
#include "lang/rtl_text.h"
#include "lang/text_switcher.h"
#include "platform/application.h"
#include "platform/device_services.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "state/game_manager.h"
#include "ui/popup.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

namespace {

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// expanded again and the loop ends. The pattern must not be empty: it would match at every
// position and the loop would not finish.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The settings can name another package than the running one, so a build with a different
// identifier can still link to the published page.
std::string PackageId() { return Settings::Global().GetString("app_package_id", Application::identifier()); }

// The package id is appended with nothing in between, so an address from the settings must end
// exactly where the id belongs, as the default does with "id=".
std::string GooglePlayPage() {
    return Settings::Global().GetString("store_url_google_play", "https://play.google.com/store/apps/details?id=") +
           PackageId();
}

// Every market other than Google Play gets the Cafe Bazaar page, so a new market needs its own
// branch here. The address in the settings must end with its slash, because the id follows
// directly.
std::string StorePage() {
    if (CurrentMarket() == MarketType::GooglePlay) return GooglePlayPage();
    return Settings::Global().GetString("store_url_cafe_bazaar", "https://cafebazaar.ir/app/") + PackageId();
}

// The reference is taken by value because the routine outlives the call that started it. If the
// object is gone when the wait ends, nothing happens.
Routine HideLater(Ref<Object> object, float seconds) {
    co_await WaitSeconds(seconds);
    if (Object* o = object.get()) o->SetActive(false);
}

}  // namespace

void ShareToast::Show(const std::string& text) {
    if (Text* t = label.get()) t->text = text;
    GetObject().SetActive(true);
    // Stops the timer of the previous note. Without this, a toast shown at 0 s and again at 2 s
    // would vanish at 3 s; with it, the second text stays until 5 s.
    hide_.Stop();
    hide_ = StartRoutine(HideLater(Ref<Object>(&GetObject()), kSeconds));
}

// The line breaks go in first, so the store address is never searched for that mark. Matching is
// by plain, case-sensitive text, even inside a longer word, and the spaces around a mark stay:
// "Play NEWLINE LINK" keeps one space before the break and one after it.
std::string NativeAndroidShare::ExpandMessage(std::string message) {
    ReplaceAll(message, "NEWLINE", "\n");
    ReplaceAll(message, "LINK", StorePage());
    return message;
}

// The message is expanded once, here, so its text and the button have to be set before Start runs.
// A message assigned later is sent with its marks unexpanded.
void NativeAndroidShare::Start() {
    if (Button* b = shareButton.get())
        b->onClick.AddListener([self = Ref<NativeAndroidShare>(this)] {
            if (NativeAndroidShare* me = self.get()) me->ShareText();
        });
    shareMessage = ExpandMessage(shareMessage);
}

void NativeAndroidShare::ShareText() {
    KeyValueStore& store = KeyValueStore::Default();
    // The key's presence decides, not its value. The reward belongs to the press: it is settled
    // before the share opens and does not depend on whether the player sends anything.
    if (!store.KeyExists(kInviteFriendKey)) {
        if (GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr)
            game->AddCoinsAnimate(Amount, coinsEffect, 1);
        store.Save(kInviteFriendKey, true);
        if (Object* subtext = SubtextInvite.get()) {
            auto* switcher = subtext->GetComponent<TextSwitcher>();
            // The switcher receives the texts of both languages, while the label below is set
            // directly to the one in use, so the line changes at this press.
            if (switcher) {
                switcher->PersianText = PersianReceivedText;
                switcher->ArabicText = ArabicReceivedText;
            }
            if (Text* label = subtext->GetComponent<Text>())
                label->text = LanguageManager::IsPersian() ? PersianReceivedText : ArabicReceivedText;
            subtext->SetActive(true);
        }
    }
    // Stands outside the reward block, so later presses still share although they pay nothing.
    if (!isProcessing) StartRoutine(ShareRoutine());
}

Routine NativeAndroidShare::ShareRoutine() {
    isProcessing = true;
    DeviceServices::ShareIntent intent;
    intent.type = "text/plain";
    intent.chooserTitle = primaryMessage;
    intent.subject = shareSubject;
    intent.text = shareMessage;
    // A phone opens its share sheet; the desktop puts the text on the clipboard.
    DeviceServices::Current().Share(intent);
    if (ShareToast* t = toast.get()) t->Show(copiedText);
    Ref<NativeAndroidShare> self(this);
    const auto focused = [self] { return !self || self->isFocus; };
    // OnApplicationFocus feeds this condition. While the share sheet has the focus the flag stays
    // raised and ShareText starts no second share; if the focus was never lost, the condition
    // already holds.
    co_await WaitUntil(focused);
    isProcessing = false;
}

void NativeAndroidScreenshotSharing::ShareToInsta(InsShareType insShareType) {
    // A share under way reads InsShare after its capture: a second press must not retarget it.
    if (isProcessing) return;
    // Set before the capture because ScreenshotRoutine picks the target activity from it only
    // after its waits.
    InsShare = insShareType;
    CloseChooserPop();
    screenshotName = kScreenshotName;
    // The picture text links to Google Play in every build, unlike the invitation, whose LINK mark
    // follows the current market.
    shareMessage = std::string(LanguageManager::IsPersian()
                                   ? "می‌تونی کلمه‌های این مرحله رو پیدا کنی و بهم بگی؟ برای نصب رایگان «باران حروف» لینک زیر رو بزن:\n"
                                   : "هل تجد كلمات هذا المستوى وتخبرني بها؟ لتثبيت «مطر الحروف» مجانًا اضغط الرابط:\n") +
                   GooglePlayPage();
    ShareScreenshot();
}

// Uses screenshotName, shareMessage and InsShare as they stand, so a direct caller has to fill
// them first, as ShareToInsta does.
void NativeAndroidScreenshotSharing::ShareScreenshot() {
    if (!isProcessing) StartRoutine(ScreenshotRoutine());
}

void NativeAndroidScreenshotSharing::CloseChooserPop() {
    Object* chooser = ChooserPop.get();
    // A missing chooser is no obstacle: the share simply goes on.
    if (!chooser) return;
    if (auto* popup = chooser->GetComponent<Popup>()) popup->Hide(true);
    // At once, not after the fade: the capture comes next and must not show it.
    chooser->SetActive(false);
}

// Objects destroyed since the list was made are skipped, which matters when the lists are used
// again after the share.
void NativeAndroidScreenshotSharing::ActiveObjects(const std::vector<Ref<Object>>& objects, bool active) {
    for (const Ref<Object>& o : objects)
        if (Object* object = o.get()) object->SetActive(active);
}

Routine NativeAndroidScreenshotSharing::ScreenshotRoutine() {
    // Put back as they were: an object that was hidden before the share stays hidden after it.
    std::vector<Ref<Object>> hidden, shown;
    // Both lists are complete before anything is switched, because switching changes the very
    // state they test. An object named in both settings lists therefore lands in one only: in
    // hidden if it was active, in shown if it was not.
    for (const Ref<Object>& o : ObjectsToDisableOnShare)
        if (o && o->activeSelf()) hidden.push_back(o);
    for (const Ref<Object>& o : ObjectsToEnableOnShare)
        if (o && !o->activeSelf()) shown.push_back(o);
    ActiveObjects(hidden, false);
    ActiveObjects(shown, true);
    isProcessing = true;
    // Lets the frame be drawn with the objects switched; a capture before this would still show
    // the old state.
    co_await EndOfFrame();

    const std::filesystem::path file = Application::persistentDataPath() / screenshotName;
    const bool captured = Application::CaptureScreenshot(file);
    // The wait comes before the result is looked at, so a failed capture also keeps the objects
    // switched for this half second. After a successful one they stay switched until focus
    // returns.
    co_await WaitSeconds(0.5f);
    if (!captured) {
        Log::Error("[NativeAndroidScreenshotSharing] The screen could not be captured into {}; not shared", file.string());
    } else {
        DeviceServices::ShareIntent intent;
        intent.type = "image/png";
        intent.stream = file;
        intent.targetPackage = kInstagramPackage;
        // Anything that is neither Post nor Direct goes to the story activity.
        intent.targetActivity =
            InsShare == InsShareType::Post ? PostAction : InsShare == InsShareType::Direct ? DirectAction : StoryAction;
        intent.subject = intent.text = shareMessage;
        DeviceServices::Current().Share(intent);  // a phone without the app just ignores it
        // Marked left-to-right, so a right-to-left line keeps the path's slashes where they are.
        if (ShareToast* t = toast.get()) t->Show(savedText + "\n\u200E" + file.string() + "\u200E");
        Ref<NativeAndroidScreenshotSharing> self(this);
        const auto focused = [self] { return !self || self->isFocus; };
        co_await WaitUntil(focused);
    }
    isProcessing = false;
    // Reached after a failed capture too. The collected lists are used, not the full settings
    // lists, so only what this routine changed is reversed.
    ActiveObjects(hidden, true);
    ActiveObjects(shown, false);
}

// The toast is built first because both components point to it. The returned text share still
// lacks its button, which must be set before its Start adds the listener.
SharingParts BuildSharing(Object& managers, Object& popups, Object& overlay, bool persian) {
    const Settings& settings = Settings::Global();
    auto tr = [persian](const char* fa, const char* ar) { return std::string(persian ? fa : ar); };

    // The toast: a pill near the bottom of the screen, over everything, never in the way.
    Object& toastObject = overlay.CreateChild("ShareToast");
    // Anchored to the middle of the bottom edge, so the offset of 140 counts from there on a
    // screen of any height.
    toastObject.transform().anchorMin = toastObject.transform().anchorMax = {0.5f, 0};
    toastObject.transform().anchoredPosition = {0, 140};
    toastObject.transform().sizeDelta = {940, 170};
    auto& pill = toastObject.AddComponent<Image>();
    pill.color = Color::FromHex("#2B1F45");
    pill.cornerRadius = 48;
    // Presses go through the pill to whatever lies beneath it.
    pill.raycastTarget = false;
    Text& toastText = BuildLabel(toastObject, "Text", "", UiType::kCaption - 4, FontWeight::Medium, Color::White());
    // Inside the 940 by 170 pill this leaves 30 at each side and 10 above and below.
    toastText.transform().sizeDelta = {880, 150};
    static_cast<RtlText&>(toastText).localDigits = false;  // a file path keeps its own digits
    auto& toast = toastObject.AddComponent<ShareToast>();
    toast.label = &toastText;
    toastObject.SetActive(false);

    auto& text = managers.CreateChild("NativeAndroidShare").AddComponent<NativeAndroidShare>();
    text.primaryMessage = tr("با کدام برنامه بفرستی؟", "اختر تطبيقًا للإرسال");
    text.shareSubject = LanguageManager::GameName();
    // An own wording in the settings may use the NEWLINE and LINK marks as well, since Start
    // expands whichever text ends up here.
    text.shareMessage = settings.GetString(persian ? "share_message_fa" : "share_message_ar",
                                           persian ? "بیا با هم «باران حروف» بازی کنیم! NEWLINE LINK"
                                                   : "تعال نلعب «مطر الحروف» معًا! NEWLINE LINK");
    text.Amount = settings.GetInt("share_reward", 50);
    text.toast = &toast;
    text.copiedText = tr("متن دعوت کپی شد؛ برای دوستانت بفرستش.", "نُسخ نص الدعوة؛ أرسله لأصدقائك.");

    // The chooser: three kinds of share, each a wide button.
    auto& chooser = BuildPopup<Popup>(popups, "ShareChooserPopup", tr("چالش با دوستان", "تحدَّ أصدقاءك"), 900);
    Object& card = chooser.animContainer->GetObject();
    Text& body = BuildLabel(card, "Body",
                            tr("تصویر این مرحله را بفرست و ببین دوستت کلمه‌ها را پیدا می‌کند یا نه.",
                               "أرسل صورة هذا المستوى وانظر هل يجد صديقك كلماته."),
                            UiType::kBody, FontWeight::Regular, UiPalette::Ink());
    body.transform().anchoredPosition = {0, 180};
    body.transform().sizeDelta = {780, 150};
    FitText(body, TextFit::Mode::Balanced);
    // The three buttons are 130 high and 160 apart, which leaves a gap of 30 between neighbours.
    Button& story = BuildPrimaryButton(card, "ShareToStory", tr("استوری", "قصة"), {0, 0}, {640, 130});
    Button& post = BuildPrimaryButton(card, "ShareToPost", tr("پست", "منشور"), {0, -160}, {640, 130});
    Button& direct = BuildPrimaryButton(card, "ShareToDirect", tr("پیام مستقیم", "رسالة مباشرة"), {0, -320}, {640, 130});

    auto& shot = managers.CreateChild("NativeAndroidScreenshotSharing").AddComponent<NativeAndroidScreenshotSharing>();
    shot.ChooserPop = &chooser.GetObject();
    shot.toast = &toast;
    shot.savedText = tr("تصویر ذخیره شد:", "حُفظت الصورة:");
    // The listeners copy this reference instead of a plain pointer, so a press after the component
    // is gone does nothing.
    const Ref<NativeAndroidScreenshotSharing> ref(&shot);
    story.onClick.AddListener([ref] {
        if (ref) ref->ShareToStory();
    });
    post.onClick.AddListener([ref] {
        if (ref) ref->ShareToPost();
    });
    direct.onClick.AddListener([ref] {
        if (ref) ref->ShareToDirect();
    });
    return {text, shot, chooser, toast};
}

}  // namespace Tessary::Glyphfall
