/*
 * Builds the daily gift popup, the gift code popup and the box that flies in over the game screen,
 * together with the components that run them. Each builder makes the widgets, fills the
 * component's fields from them and from the settings, and connects the clicks. The click handlers
 * hold a Ref that they test before use, and the logic behind a click stays in DailyGiftPopup,
 * GiftManager or GiftBoxPresenter. The flying box also gets its animation clips here, which set
 * place, size, opacity and taps together.
 */
#include "rewards/reward_popups.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/application.h"
#include "platform/button.h"
#include "platform/graphic.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "state/game_manager.h"
#include "ui/comfort_settings.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"
#include "ui/ui_prefabs.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {

namespace {

using Tr = LangPick;

// A popup frame with the popup component of type T, scaled in like every other popup.
template <class T>
T& Frame(Object& layer, const std::string& name, const std::string& title, float height, Button*& close) {
    // The close button goes back through the reference parameter, because the callers treat it
    // differently: the daily gift hides it, the gift code connects it to the manager.
    PopupParts parts = BuildPopupFrame(layer, name, height, title);
    auto& popup = parts.root.AddComponent<T>();
    popup.animContainer = &parts.card.transform();
    popup.animCurve = PopupOvershootCurve();
    popup.animDuration = UiMetrics::kPopupShowSeconds;
    close = &parts.close;
    return popup;
}

std::vector<std::string> HintIds(const Settings& settings) {
    std::vector<std::string> ids;
    if (const JsonValue& table = settings.GetValue("hints"); table.IsObject())
        for (const auto& [id, value] : table.Members()) ids.push_back(id);
    // A missing or empty table, or a value that is not an object, falls back to three ids, so the
    // gift list is built from at least one hint.
    if (ids.empty()) ids = {"letter", "tile", "shuffle"};
    return ids;
}

// A closed box that takes taps on its whole square.
Button& TappableBox(GiftBox& box) {
    // Its alpha is 0: the image is there for the taps, not for the eye.
    auto& area = box.GetObject().AddComponent<Image>();
    area.color = {1, 1, 1, 0};
    return AddButton(box.GetObject());
}

// The flying box bobs gently while it is out, unless the player asked for less motion.
class GiftBoxBob : public Component {
public:
    Ref<CanvasGroup> group;
    Ref<Object> icon;
    void Update() override {
        Object* o = icon.get();
        if (!o) return;
        const bool out = group && group->alpha > 0;
        // Unscaled time keeps the bob going when game time is slowed or stopped; 3 radians a
        // second make one swing in about 2.1 seconds, 10 units up and down.
        const float phase = static_cast<float>(Time::unscaledTime) * 3.0f;
        const bool still = !out || ComfortSettings::ReduceMotion();
        // The icon moves inside the root, whose own position belongs to the clips, so the two do
        // not fight. At rest it returns to 0 instead of freezing mid-swing.
        o->transform().anchoredPosition.y = still ? 0 : std::sin(phase) * 10;
    }
};

// Starts at 0, overshoots and settles at 1: t = 0.5 gives 1 - 0.3375 + 0.425 = 1.0875, and the
// peak is about 1.1 near t = 0.58.
float EaseOutBack(float t) {
    const float c = 1.7f, u = t - 1;
    return 1 + (c + 1) * u * u * u + c * u * u;
}

}  // namespace

DailyGiftParts BuildDailyGift(Object& managers, Object& popupLayer, bool persian, DailyGiftManager::Clock clock) {
    const Tr tr{persian};
    const Settings& settings = Settings::Global();

    Object& holder = managers.CreateChild("DailyGiftManager");
    // Off until the gifts, the debug flag and the clock are set, so the manager does not become
    // active half configured.
    holder.SetActive(false);
    auto& manager = holder.AddComponent<DailyGiftManager>();
    manager.giftInfos = DailyGiftManager::GiftInfosFromSettings(settings, HintIds(settings));
    manager.debugShowPopup = settings.GetBool("dev.daily_gift_every_start", false);
    // A clock passed in wins over the setting, and outside development builds the setting is not
    // read.
    if (clock) {
        manager.now = std::move(clock);
    } else if (Application::isDevelopmentBuild()) {
        // Development builds may run on a clock of their own (tests of the day change).
        const std::string fixed = settings.GetString("dev.utc_now", "");
        // The clock set here stands still: it returns the same moment at each call.
        if (auto moment = DailyGiftManager::ReadUtcTime(fixed)) manager.now = [at = *moment] { return at; };
        else if (!fixed.empty()) Log::Warning("[DailyGiftManager] dev.utc_now \"{}\" is not a UTC time; the real clock is used", fixed);
    }
    holder.SetActive(true);

    constexpr float kHeight = 1000;
    Button* close = nullptr;
    auto& popup = Frame<DailyGiftPopup>(popupLayer, "DailyGiftPopup", tr("هدیهٔ روزانه", "هدية اليوم"), kHeight, close);
    close->GetObject().SetActive(false);  // the gift has to be taken
    Object& card = popup.animContainer->GetObject();

    // The prompt, the line about tomorrow and the boxes share this container and its CanvasGroup;
    // the marker below is a child of the card instead, outside the group.
    Object& content = card.CreateChild("Content");
    content.transform().StretchToParent();
    content.AddComponent<CanvasGroup>();
    Text& prompt = BuildLabelAt(content, "Prompt",
                        tr("یکی از جعبه‌ها را باز کن؛ هدیهٔ امروزت در آن است.", "افتح صندوقًا، ففيه هديتك اليوم."),
                        UiType::kBody, FontWeight::Medium, {0, 270}, {780, 130});
    FitText(prompt, TextFit::Mode::Balanced);
    BuildLabelAt(content, "Tomorrow", tr("فردا هدیه‌ای تازه منتظرت است.", "هدية جديدة بانتظارك غدا."), UiType::kCaption,
         FontWeight::Regular, {0, -350}, {780, 70});

    // The first box at the right: the reading order.
    for (int i = 0; i < 3; ++i) {
        // Centres at 270, 0 and -270 for i = 0, 1 and 2.
        GiftBox& box = BuildGiftBox(content, {270.0f - 270.0f * static_cast<float>(i), -20});
        box.GetObject().SetName("GiftBox" + std::to_string(i));
        box.transform().localScale = {0.62f, 0.62f};
        // The captured i is also the box's index in giftBoxes, as each is appended in this same
        // loop; keep the two in step.
        TappableBox(box).onClick.AddListener([ref = Ref<DailyGiftPopup>(&popup), i] {
            if (ref) ref->OnGiftSelected(i);
        });
        popup.giftBoxes.push_back(&box);
    }
    Object& marker = card.CreateChild("GiftMarker");
    // Low in the card: the gift rises out of the box to the card's middle.
    marker.transform().anchoredPosition = {0, -260};
    popup.giftAnimMarker = &marker;
    popup.giftAnimCurve = AnimationCurve::EaseInOut(0, 0, 1, 1);
    popup.contentContainer = &content;
    return {manager, popup};
}

GiftCodeParts BuildGiftCode(Object& managers, Object& popupLayer, bool persian) {
    const Tr tr{persian};
    const Settings& settings = Settings::Global();

    constexpr float kHeight = 860;
    Button* close = nullptr;
    // A plain Popup is enough, because the behaviour sits in GiftManager.
    auto& popup = Frame<Popup>(popupLayer, "GiftCodePopup", tr("کد هدیه", "رمز الهدية"), kHeight, close);
    Object& card = popup.animContainer->GetObject();
    Text& prompt = BuildLabelAt(card, "Prompt", tr("کد هدیه‌ای را که گرفته‌ای بنویس تا سکه‌هایش مال تو شود.",
                                           "اكتب رمز الهدية الذي وصلك لتحصل على عملاته."),
                        UiType::kBody, FontWeight::Regular, {0, 200}, {780, 140});
    FitText(prompt, TextFit::Mode::Balanced);
    InputField& input = BuildTextInput(card, "GiftCodeInput", tr("کد هدیه", "رمز الهدية"), {0, 40}, {700, 120});
    Text& error = BuildLabelAt(card, "GiftCodeError", tr("این کد هدیه‌ای ندارد یا دیگر معتبر نیست.", "هذا الرمز بلا هدية أو لم يعد صالحا."),
                       UiType::kCaption, FontWeight::Medium, {0, -70}, {780, 60}, UiPalette::Error());
    // The theme's accent, which reads on every theme's card, sets it apart from the prompt.
    if (auto* ink = error.GetObject().GetComponent<ThemeInk>()) ink->accent = true;
    error.GetObject().SetActive(false);
    Button& check = BuildPrimaryButton(card, "CheckGiftButton", tr("بررسی کد", "تحقق من الرمز"), {0, -260}, {560, 140});

    Object& holder = managers.CreateChild("GiftManager");
    auto& manager = holder.AddComponent<GiftManager>();
    manager.GiftApiUrl = settings.GetString("gift_api_url", "");
    manager.timeoutSeconds = settings.GetFloat("gift_code_timeout_seconds", 15);
    manager.CheckBtn = &check;
    manager.GiftCode = &input;
    manager.ErrorText = &error.GetObject();
    manager.GetCoinsPopup = &popup;
    // The reward popup takes over once the coins are in.
    manager.OnGifted.AddListener([ref = Ref<Popup>(&popup)] {
        if (ref) ref->Hide(false);
    });
    check.onClick.AddListener([ref = Ref<GiftManager>(&manager)] {
        if (ref) ref->CheckGift();
    });
    close->onClick.AddListener([ref = Ref<GiftManager>(&manager)] {
        if (ref) ref->OnClose();
    });
    return {manager, popup};
}

GiftBoxPresenter& BuildFlyingGiftBox(Object& gameScreen, bool persian) {
    const Settings& settings = Settings::Global();
    // The same number is shown on the badge and captured for the credit, so the two agree.
    const int coins = settings.GetInt("gift_box_coins", 10);

    // Over the picture's top left corner, under the coin counter; it comes in from the left.
    Object& root = gameScreen.CreateChild("FlyingGiftBox");
    Transform& t = root.transform();
    // Anchored to the top centre: x counts from the middle and y is negative going down.
    t.anchorMin = t.anchorMax = {0.5f, 1};
    const Vec2 rest{-540 + UiMetrics::kMargin + 90, -(160 + 110)};
    // Parked 420 units to the left of its resting place, which is where it starts.
    const float away = rest.x - 420;
    t.anchoredPosition = {away, rest.y};
    t.sizeDelta = {180, 180};
    auto& group = root.AddComponent<CanvasGroup>();
    group.alpha = 0;
    group.interactable = group.blocksRaycasts = false;
    auto& area = root.AddComponent<Image>();
    area.color = {1, 1, 1, 0};
    Button& button = AddButton(root);

    Image& icon = BuildIcon(root, "Icon", "gift_box", 150);
    Object& badge = root.CreateChild("Badge");
    badge.transform().anchoredPosition = {0, -78};
    badge.transform().sizeDelta = {120, 54};
    auto& pill = badge.AddComponent<Image>();
    pill.color = UiPalette::Button();
    pill.cornerRadius = 27;
    pill.raycastTarget = false;
    FollowThemeColor(badge, ThemeCatalogue::kButton);
    // A coin and its number: a sign before the number would be turned around by right-to-left text.
    BuildIcon(badge, "Coin", "coin_small", 38).transform().anchoredPosition = {-32, 0};
    Text& amount = BuildLabel(badge, "Amount", std::to_string(coins), UiType::kBadge, FontWeight::Bold,
                              UiPalette::AccentInk());
    amount.transform().sizeDelta = {70, 54};
    amount.transform().anchoredPosition = {16, 0};
    (void)persian;
    auto& bob = root.AddComponent<GiftBoxBob>();
    bob.group = &group;
    bob.icon = &icon.GetObject();

    auto& animator = root.AddComponent<Animator>();
    Ref<CanvasGroup> fader(&group);
    // Sets everything a clip may change in one go, so a clip that interrupts another leaves
    // nothing behind from it.
    auto place = [fader, rest](Object& o, float x, float alpha, float scale, bool takesTaps) {
        o.transform().anchoredPosition = {x, rest.y};
        o.transform().localScale = {scale, scale};
        if (CanvasGroup* g = fader.get()) {
            g->alpha = alpha;
            g->interactable = g->blocksRaycasts = takesTaps;
        }
    };
    animator.AddClip("HideStart", 0, [place, away](Object& o, float) { place(o, away, 0, 1, false); });
    // The overshoot carries it about 42 units past rest, a tenth of the 420 travelled, before it
    // settles. It is fully opaque after a third of the clip, and takes taps from its first frame.
    animator.AddClip("ShowGift", 0.9f, [place, rest, away](Object& o, float k) {
        place(o, away + (rest.x - away) * EaseOutBack(k), std::min(1.0f, k * 3), 1, true);
    });
    // Fades where it stands while growing to 1.3, without taking taps. The last step puts it back
    // at the left at normal size, ready for the next ShowGift.
    animator.AddClip("HideGift", 0.45f, [place, rest, away](Object& o, float k) {
        if (k >= 1) place(o, away, 0, 1, false);
        else place(o, rest.x, 1 - k, 1 + 0.3f * k, false);
    });

    auto& presenter = root.AddComponent<GiftBoxPresenter>();
    presenter.animator = &animator;
    if (Application::isDevelopmentBuild() && settings.GetBool("dev.gift_box_always", false)) {
        // Every set-up from level 10 schedules it: the chance roll always wins.
        presenter.roll = [random = std::mt19937{std::random_device{}()}](int lo, int hi) mutable {
            // The range 0 to 999 marks the chance roll; other ranges stay random. The lambda is
            // mutable because the generator's state advances with each draw.
            return lo == 0 && hi == 999 ? 0 : std::uniform_int_distribution<int>(lo, hi)(random);
        };
    }
    button.onClick.AddListener([ref = Ref<GiftBoxPresenter>(&presenter), coins] {
        GiftBoxPresenter* box = ref.get();
        // Take decides whether this tap gets the box; when it refuses, no coins are added.
        if (!box || !box->Take()) return;
        if (GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr)
            game->AddCoinsAnimate(coins, &box->transform(), 0);
    });
    return presenter;
}

}  // namespace Tessary::Glyphfall
