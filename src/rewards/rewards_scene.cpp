/*
 * Builds the free-coin popups and their buttons in code and connects them, leaving the payments to
 * the components it attaches. BuildRewards is the one entry point: it adds the managers, calls a
 * builder for each popup, hooks up three main-screen buttons and returns the popups with the ids
 * they are shown by. A builder makes a frame, fills its card, hands the parts to the popup's
 * component and adds listeners. Those listeners hold a Ref or look their target up at the press,
 * so a target that is gone makes the press do nothing.
 */
#include "rewards/rewards_scene.h"

#include <cmath>
#include <string>

#include "lang/text_switcher.h"
#include "platform/graphic.h"
#include "platform/settings.h"
#include "puzzle/game_controller.h"
#include "rewards/emoji_faces.h"
#include "rewards/free_coins.h"
#include "rewards/rate_helper.h"
#include "rewards/rewarded_video_ads.h"
#include "rewards/shop_close_rew_pop.h"
#include "rewards/store_popup.h"
#include "rewards/video_offer_popups.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

namespace {

using Tr = LangPick;

Color Gold() { return Color::FromHex("#FFB547"); }

// Fades the object's group in (and the card up from a little smaller) or out.
void AddFadeClips(Animator& animator, Object& root, Object& card, const std::string& show, const std::string& hide) {
    // The clips outlive this call, so they hold Refs and look the group and the card up on each
    // step; if one is gone, its part of the step is skipped.
    Ref<CanvasGroup> group(root.GetComponent<CanvasGroup>());
    Ref<Object> cardRef(&card);
    const AnimationCurve overshoot = PopupOvershootCurve();
    animator.AddClip(show, UiMetrics::kPopupShowSeconds, [group, cardRef, overshoot](Object&, float t) {
        if (CanvasGroup* g = group.get()) {
            // Opaque by the middle of the clip: t = 0.25 gives 0.5 and t = 0.5 gives 1, while the
            // card's scale runs over the whole clip.
            g->alpha = std::min(1.0f, t * 2);
            g->blocksRaycasts = g->interactable = true;
        }
        // A curve value of 0 gives 0.8 of full size and 1 gives full size; an overshoot to 1.1
        // gives 1.02.
        const float s = 0.8f + 0.2f * overshoot.Evaluate(t);
        if (Object* c = cardRef.get()) c->transform().localScale = {s, s};
    });
    animator.AddClip(hide, 0.25f, [group](Object&, float t) {
        if (CanvasGroup* g = group.get()) {
            g->alpha = 1 - t;
            // Input goes off with the first step of the fade, so a popup on its way out takes no
            // more presses. The show clip has to switch it on again.
            g->blocksRaycasts = g->interactable = false;
        }
    });
}

// ---- The rate prompt ----

RateHelper& BuildRatePrompt(Object& layer, const Tr& tr) {
    constexpr float kHeight = 1120;
    PopupParts parts = BuildPopupFrame(layer, "RatePopup", kHeight, tr("به ما امتیاز بده", "قيّم اللعبة"));
    Object& root = parts.root;
    Object& card = parts.card.GetObject();
    auto& helper = root.AddComponent<RateHelper>();

    // The frame's own title serves as the Bazaar one. It is looked up by name and may be missing,
    // in which case only the Google title is handed to the helper.
    Text* bazaarTitle = card.Find("Title") ? card.Find("Title")->GetComponent<Text>() : nullptr;
    Text& googleTitle = BuildLabel(card, "GoogleTitle", tr("به ما امتیاز بده", "قيّم اللعبة"), UiType::kTitle,
                                   FontWeight::Bold, UiPalette::Ink());
    if (bazaarTitle) {
        // Both titles take the same place, so whichever is shown sits where the frame put its
        // title.
        googleTitle.transform().anchorMin = googleTitle.transform().anchorMax = bazaarTitle->transform().anchorMin;
        googleTitle.transform().anchoredPosition = bazaarTitle->transform().anchoredPosition;
        googleTitle.transform().sizeDelta = bazaarTitle->transform().sizeDelta;
    }
    Text& bazaarText = BuildLabelAt(card, "BazaarText",
                            tr("از بازی خوشت آمده؟ در کافه‌بازار به ما امتیاز بده.",
                               "هل أعجبتك اللعبة؟ قيّمنا في المتجر."),
                            UiType::kBody, FontWeight::Regular, {0, 330}, {780, 130});
    Text& googleText = BuildLabelAt(card, "GoogleText",
                            tr("از بازی خوشت آمده؟ در گوگل‌پلی به ما امتیاز بده.", "هل أعجبتك اللعبة؟ قيّمنا على Google Play."),
                            UiType::kBody, FontWeight::Regular, {0, 330}, {780, 130});
    FitText(bazaarText, TextFit::Mode::Balanced);
    FitText(googleText, TextFit::Mode::Balanced);

    // One face per star count, in the same place.
    for (int i = 0; i < 5; ++i) {
        // Names count from 1 like the stars, the array from 0: the face for three stars is
        // "Emoji3" in Emoji[2].
        Object& face = card.CreateChild("Emoji" + std::to_string(i + 1));
        face.transform().anchoredPosition = {0, 110};
        face.transform().sizeDelta = {230, 230};
        auto& image = face.AddComponent<Image>();
        image.sprite = EmojiFaceSprite(i + 1, 256);
        image.preserveAspect = true;
        image.raycastTarget = false;
        face.SetActive(false);
        helper.Emoji[i] = &face;
    }

    // The stars, the first at the right; the row takes the presses and the slide across it.
    Object& row = card.CreateChild("Stars");
    row.transform().anchoredPosition = {0, -110};
    row.transform().sizeDelta = {840, 170};
    auto& catcher = row.AddComponent<Image>();
    // Invisible, but it gives the row a graphic to hit: the star shapes refuse raycasts, so
    // presses on them and in the gaps between them land here.
    catcher.color = Color::Clear();
    auto& stars = row.AddComponent<RateStars>();
    stars.helper = &helper;
    const SpritePtr starSprite = StarShapeSprite(160);
    std::array<Ref<Image>, 5> starImages;
    for (int i = 0; i < 5; ++i) {
        Object& star = row.CreateChild("RateStar" + std::to_string(i + 1));
        // Runs from right to left: i = 0 gives x = 300, i = 2 gives 0 and i = 4 gives -300. The
        // cells touch, and the five of them span 750 of the row's 840.
        star.transform().anchoredPosition = {(2 - i) * 150.0f, 0};
        star.transform().sizeDelta = {150, 150};
        Object& shape = star.CreateChild("Shape");
        shape.transform().sizeDelta = {128, 128};
        auto& image = shape.AddComponent<Image>();
        image.sprite = starSprite;
        image.color = UiPalette::Muted();
        image.raycastTarget = false;
        starImages[i] = &image;
        stars.stars[i] = &star;
    }
    auto& starAnimator = row.AddComponent<Animator>();
    // One clip per possible count, including "Star0", which greys the whole row. n is captured by
    // value, so each clip keeps its own count after the loop.
    for (int n = 0; n <= 5; ++n) {
        starAnimator.AddClip("Star" + std::to_string(n), 0.2f, [starImages, n](Object&, float t) {
            for (int i = 0; i < 5; ++i) {
                Image* image = starImages[i].get();
                if (!image) continue;
                image->color = i < n ? Gold() : UiPalette::Muted();
                // Only the last lit star swells: for "Star3" that is image 2, which goes from 1 up
                // to 1.15 at t = 0.5 and back to 1 at the end. With n = 0 no index matches and
                // nothing swells.
                const float pulse = i == n - 1 ? 1 + 0.15f * std::sin(3.14159265f * t) : 1;
                image->transform().localScale = {pulse, pulse};
            }
        });
    }

    Text& comment = BuildLabelAt(card, "Comment", "", UiType::kCaption, FontWeight::Medium, {0, -250}, {780, 60},
                         UiPalette::Accent());
    comment.GetObject().SetActive(false);
    // y is -1120 / 2 + 130 = -430, which puts the button's centre 130 above the card's lower edge.
    Button& yes = BuildPrimaryButton(card, "RateYesButton", tr("ثبت امتیاز", "تأكيد"), {0, -kHeight / 2 + 130},
                                     {560, 140});
    yes.onClick.AddListener([ref = Ref<RateHelper>(&helper)] {
        if (ref) ref->onYesButtonClick();
    });
    // The button and the comment line both start hidden; the helper gets the two objects below.
    yes.GetObject().SetActive(false);
    parts.close.onClick.AddListener([ref = Ref<RateHelper>(&helper)] {
        if (ref) ref->onClose();
    });

    auto& closeAnimator = root.AddComponent<Animator>();
    // These clip names have to match ShowTrigger and AnimatorTrigger, which the helper is given at
    // the end.
    AddFadeClips(closeAnimator, root, card, "Show", "Close");

    helper.YesButton = &yes.GetObject();
    if (bazaarTitle) helper.BazaarTitle = bazaarTitle;
    helper.BazaarText = &bazaarText;
    helper.GoogleTitle = &googleTitle;
    helper.GoogleText = &googleText;
    helper.Comment = &comment.GetObject();
    // Ordered from the worst verdict to the best, five texts for five stars.
    helper.listOfComment = {"خیلی بد بود", "می‌تونست بهتر باشه", "بد نبود", "خوب بود", "عالی بود!"};
    helper.CloseAnimator = &closeAnimator;
    helper.animator = &starAnimator;
    helper.AnimatorTrigger = "Close";
    helper.ShowTrigger = "Show";
    return helper;
}

// ---- The follow popup ----

InstagramPopUp& BuildFollowPopup(Object& layer, const Tr& tr) {
    constexpr float kHeight = 820;
    PopupParts parts = BuildPopupFrame(layer, "InstaPopUp", kHeight, tr("ما را دنبال کن", "تابعنا"));
    Object& root = parts.root;
    Object& card = parts.card.GetObject();
    auto& popup = root.AddComponent<InstagramPopUp>();
    // Read once and used for the body text as well, so the amount promised there and popup.amount
    // cannot differ.
    popup.amount = Settings::Global().GetInt("follow_reward", 100);
    Image& icon = BuildIcon(card, "Icon", "share", 150);
    icon.transform().anchoredPosition = {0, 150};
    // The strings behind c_str() are temporaries that live until the end of this statement, which
    // covers both the language pick and the label call. Bare pointers kept for later use would
    // dangle.
    Text& body = BuildLabelAt(card, "Body",
                      tr(("صفحهٔ بازی را در اینستاگرام دنبال کن و " + std::to_string(popup.amount) + " سکهٔ هدیه بگیر!").c_str(),
                         ("تابع صفحة اللعبة على إنستغرام واحصل على " + std::to_string(popup.amount) + " عملة هدية!").c_str()),
                      UiType::kBody, FontWeight::Regular, {0, -40}, {780, 150});
    FitText(body, TextFit::Mode::Balanced);
    Button& follow = BuildPrimaryButton(card, "FollowPageButton", tr("دنبال می‌کنم", "تابِع"), {0, -kHeight / 2 + 130},
                                        {560, 140});
    follow.onClick.AddListener([ref = Ref<InstagramPopUp>(&popup)] {
        if (ref) ref->onFollow();
    });
    parts.close.onClick.AddListener([ref = Ref<InstagramPopUp>(&popup)] {
        if (ref) ref->onClose();
    });
    auto& animator = root.AddComponent<Animator>();
    // The closing clip is called "Hide" here, not "Close" as in the rate prompt, so a trigger name
    // cannot be carried over from one to the other.
    AddFadeClips(animator, root, card, "Show", "Hide");
    popup.CloseAnimator = &animator;
    popup.coinsFrom = &icon.GetObject();
    return popup;
}

// ---- The free-coins panel ----

struct Entry {
    // References into the row's objects: the card holds the row, and an Entry can go out of scope
    // without removing anything.
    Button& button;
    Object& subtext;
};

// A wide row: the icon at the right, its caption and a line under it, the whole row a button.
Entry BuildEntry(Object& card, const std::string& name, const std::string& icon, const std::string& caption,
                 const std::string& fa, const std::string& ar, bool persian, float y) {
    Object& row = card.CreateChild(name);
    row.transform().anchoredPosition = {0, y};
    row.transform().sizeDelta = {780, 170};
    auto& back = row.AddComponent<Image>();
    back.color = UiPalette::Background();
    back.cornerRadius = 40;
    FollowThemeColor(row, ThemeCatalogue::kBackground);
    Button& button = AddButton(row);
    button.targetGraphic = &back;
    Object& disc = row.CreateChild("IconDisc");
    // The row reaches 390 to the right of its middle. A disc centred at 295 and 130 wide covers
    // 230 to 360, and the texts, 560 wide around -70, end at 210, so the two do not overlap.
    disc.transform().anchoredPosition = {390 - 95, 0};
    disc.transform().sizeDelta = {130, 130};
    auto& discImage = disc.AddComponent<Image>();
    discImage.color = UiPalette::Card();
    discImage.cornerRadius = 65;
    // The disc lies on top of the button's background, so it lets presses through to it.
    discImage.raycastTarget = false;
    FollowThemeColor(disc, ThemeCatalogue::kCard);
    BuildIcon(disc, "Icon", icon, 84);
    Text& title = BuildLabelAt(row, "Caption", caption, UiType::kBody, FontWeight::Bold, {-70, 28}, {560, 64});
    title.alignment = TextAnchor::MiddleRight;
    Text& sub = BuildLabelAt(row, "Subtext", persian ? fa : ar, UiType::kCaption - 4, FontWeight::Medium, {-70, -36},
                     {560, 52}, UiPalette::Accent());
    sub.alignment = TextAnchor::MiddleRight;
    auto& texts = sub.GetObject().AddComponent<TextSwitcher>();
    texts.PersianText = fa;
    texts.ArabicText = ar;
    return {button, sub.GetObject()};
}

FreeCoinView& BuildFreeCoinsPanel(Object& layer, const Tr& tr, Button*& shareEntryOut) {
    constexpr float kHeight = 1195;
    auto& panel = BuildPopup<FreeCoinView>(layer, "FreeCoinsPopup", tr("سکهٔ رایگان", "عملات مجانية"), kHeight);
    Object& card = panel.animContainer->GetObject();
    const Settings& s = Settings::Global();
    const std::string invite = std::to_string(s.GetInt("referral_reward", 100));
    // Same key and default as in BuildFollowPopup, so the row and the popup name the same amount.
    const std::string follow = std::to_string(s.GetInt("follow_reward", 100));
    const std::string share = std::to_string(s.GetInt("share_reward", 50));
    // The first row sits at 1195 / 2 - 270 = 327.5. Rows are 170 high and 195 apart, leaving gaps
    // of 25; the fifth lands at -452.5 and ends 60 above the card's lower edge, so another row
    // needs a larger kHeight.
    float y = kHeight / 2 - 270;
    Entry inviteEntry = BuildEntry(card, "InviteEntry", "free_coins", tr("دعوت از دوستان", "ادعُ أصدقاءك"),
                                   "هر دوست " + invite + " سکه", invite + " عملة لكل صديق", tr.persian, y);
    // The share button of the invitation text; the first share pays, then its line says so.
    Entry shareEntry = BuildEntry(card, "ShareEntry", "share", tr("فرستادن برای دوستان", "شارك مع أصدقائك"),
                                  share + " سکه برای اولین بار", share + " عملة لأول مرة", tr.persian, y - 195);
    Entry wallEntry = BuildEntry(card, "WallEntry", "gift_box", tr("بازی‌های دیگر", "ألعاب أخرى"),
                                 "نصب کن و سکه بگیر", "ثبّت واحصل على عملات", tr.persian, y - 390);
    Entry followEntry = BuildEntry(card, "FollowEntry", "share", tr("دنبال کردن صفحه", "تابع صفحتنا"),
                                   follow + " سکهٔ هدیه", follow + " عملة هدية", tr.persian, y - 585);
    Entry videoEntry = BuildEntry(card, "VideoEntry", "video", tr("تماشای ویدیو", "شاهد فيديو"),
                                  "سکهٔ رایگان با هر ویدیو", "عملات مجانية مع كل فيديو", tr.persian, y - 780);
    // Points at the button in the row, not into the local Entry, so it stays good after this
    // function returns. No click listener is added to it here; the button goes out through
    // RewardsParts for that.
    shareEntryOut = &shareEntry.button;
    Ref<FreeCoinView> ref(&panel);
    inviteEntry.button.onClick.AddListener([ref] {
        if (ref) ref->OnInviteClick();
    });
    wallEntry.button.onClick.AddListener([ref] {
        if (ref) ref->OnWallClick();
    });
    auto& link = followEntry.button.GetObject().AddComponent<OpenURL>();
    link.coinsEffect = &followEntry.button.GetObject();
    followEntry.button.onClick.AddListener([link = Ref<OpenURL>(&link)] {
        if (link) link->FollowInsta();
    });
    // Needs no Ref: the component is looked up at the press, and if there is none the press does
    // nothing.
    videoEntry.button.onClick.AddListener([] {
        if (RewardedVideoAds* video = RewardedVideoAds::InstanceOrNull()) video->ShowRewardedVideo();
    });
    panel.InviteEntry = &inviteEntry.button.GetObject();
    panel.WallEntry = &wallEntry.button.GetObject();
    // Despite its name, SubtextInvite gets the line of the share row, not the one of the invite
    // row.
    panel.SubtextInvite = &shareEntry.subtext;
    panel.SubtextFollow = &followEntry.subtext;
    // Starts hidden. Its place in the column stays reserved, since the rows below it were given
    // positions that count it in.
    panel.WallEntry->SetActive(false);
    return panel;
}

// ---- The store ----

const char* HintName(const std::string& id, bool persian) {
    if (id == "letter") return persian ? "راهنمای حرف" : "تلميح الحرف";
    // The words of the hint buttons and the tutorial, so a hint has one name everywhere.
    if (id == "tile") return persian ? "راهنمای کاشی" : "تلميح الخانة";
    // Any id other than the two tested above ends up with this name, so a new kind of hint needs a
    // test of its own.
    return persian ? "چینش تازه" : "خلط الحروف";
}

StorePopup& BuildStorePopup(Object& layer, const Tr& tr) {
    constexpr float kHeight = 1080;
    auto& store = BuildPopup<StorePopup>(layer, "StorePopup", tr("فروشگاه", "المتجر"), kHeight);
    Object& card = store.animContainer->GetObject();
    // Filled before the rows are made, because the loop below reads it and each button hands Buy
    // the index of its row's bundle. The list has to keep this order afterwards, or row and index
    // no longer belong together.
    store.bundles = StorePopup::ConfiguredBundles();
    store.boughtText = tr("خریداری شد!", "تم الشراء!");
    store.notEnoughText = tr("سکه‌ات کافی نیست", "عملاتك لا تكفي");
    float y = kHeight / 2 - 270;
    Ref<StorePopup> ref(&store);
    // Bundles past the fourth get no row. y moves on after each one, so the video row follows the
    // last bundle directly: three bundles sit at 270, 75 and -120, and the video row then at -315.
    for (size_t i = 0; i < store.bundles.size() && i < 4; ++i, y -= 195) {
        const StoreBundle& b = store.bundles[i];
        Object& row = card.CreateChild("Bundle" + std::to_string(i));
        row.transform().anchoredPosition = {0, y};
        row.transform().sizeDelta = {780, 170};
        auto& back = row.AddComponent<Image>();
        back.color = UiPalette::Background();
        back.cornerRadius = 40;
        back.raycastTarget = false;
        FollowThemeColor(row, ThemeCatalogue::kBackground);
        BuildIcon(row, "Icon", "hint_" + b.hint, 110).transform().anchoredPosition = {390 - 90, 0};
        Text& name = BuildLabelAt(row, "Name", std::to_string(b.amount) + " × " + HintName(b.hint, tr.persian), UiType::kBody,
                          FontWeight::Bold, {62, 0}, {340, 80});
        name.alignment = TextAnchor::MiddleRight;
        name.horizontalOverflow = HorizontalWrapMode::Overflow;
        FitText(name, TextFit::Mode::OneLine).minSize = UiType::kCaption - 4;
        Button& buy = BuildPrimaryButton(row, "BuyBundle" + std::to_string(i), std::to_string(b.price),
                                         {-390 + 150, 0}, {240, 110});
        if (Text* caption = ButtonCaption(buy)) {
            // Moves the price 24 to the left to make room for the coin at x = 70.
            caption->transform().anchoredPosition = {-24, 0};
            caption->fontSize = UiType::kBody;
        }
        BuildIcon(buy.GetObject(), "Coin", "coin", 56).transform().anchoredPosition = {70, 0};
        // Captures the index, not `b`: a reference to the bundle would dangle if the vector moved
        // its elements.
        buy.onClick.AddListener([ref, i] {
            if (ref) ref->Buy(i);
        });
    }
    // Coins for a video.
    Object& row = card.CreateChild("VideoRow");
    row.transform().anchoredPosition = {0, y};
    row.transform().sizeDelta = {780, 170};
    auto& back = row.AddComponent<Image>();
    back.color = UiPalette::Background();
    back.cornerRadius = 40;
    back.raycastTarget = false;
    FollowThemeColor(row, ThemeCatalogue::kBackground);
    BuildIcon(row, "Icon", "video", 110).transform().anchoredPosition = {390 - 90, 0};
    Text& name = BuildLabelAt(row, "Name", tr("سکهٔ رایگان", "عملات مجانية"), UiType::kBody, FontWeight::Bold, {62, 0}, {340, 80});
    name.alignment = TextAnchor::MiddleRight;
    Button& watch = BuildPrimaryButton(row, "StoreWatchVideo", tr("ویدیو", "فيديو"), {-390 + 150, 0}, {240, 110});
    if (Text* caption = ButtonCaption(watch)) caption->fontSize = UiType::kBody;
    watch.onClick.AddListener([ref] {
        if (ref) ref->WatchVideo();
    });
    Text& status = BuildLabelAt(card, "Status", "", UiType::kCaption, FontWeight::Medium, {0, -kHeight / 2 + 80}, {780, 60},
                        UiPalette::Accent());
    store.statusText = &status;
    return store;
}

// ---- The video offers ----

VideoOfferPopup& BuildVideoOffer(Object& layer, const std::string& name, const std::string& title,
                                 const std::string& body, bool daily, const Tr& tr) {
    constexpr float kHeight = 800;
    auto& popup = BuildPopup<VideoOfferPopup>(layer, name, title, kHeight);
    // The two offers share this builder; besides the name and the texts, this flag is all that
    // sets them apart.
    popup.daily = daily;
    Object& card = popup.animContainer->GetObject();
    BuildIcon(card, "Icon", "video", 150).transform().anchoredPosition = {0, 140};
    Text& text = BuildLabelAt(card, "Body", body, UiType::kBody, FontWeight::Regular, {0, -40}, {780, 150});
    FitText(text, TextFit::Mode::Balanced);
    Button& watch = BuildPrimaryButton(card, "WatchVideoButton", tr("تماشا", "مشاهدة"), {0, -kHeight / 2 + 130},
                                       {560, 140});
    watch.onClick.AddListener([ref = Ref<VideoOfferPopup>(&popup)] {
        if (ref) ref->Watch();
    });
    return popup;
}

RewardedDailyPopup& BuildRewardedDaily(Object& layer, const Tr& tr) {
    auto& popup = BuildPopup<RewardedDailyPopup>(layer, "RewardedDailyPopup", tr("هدیهٔ ویدیو", "هدية الفيديو"), 800);
    popup.amount = Settings::Global().GetInt("daily_video_reward", 50);
    Object& card = popup.animContainer->GetObject();
    Image& coin = BuildIcon(card, "CoinMarker", "coin", 160);
    coin.transform().anchoredPosition = {0, 90};
    // The label starts at "x 0", not at popup.amount; the popup gets it below as
    // coinsRewardedText.
    Text& amount = BuildLabelAt(card, "Coins", "x 0", UiType::kTitle, FontWeight::Bold, {0, -70}, {500, 100});
    Button& claim = BuildPrimaryButton(card, "Claim", tr("دریافت", "استلام"), {0, -280});
    claim.onClick.AddListener([ref = Ref<RewardedDailyPopup>(&popup)] {
        if (ref) ref->Claim();
    });
    popup.coinsRewardedText = &amount;
    popup.coinMarker = &coin.GetObject();
    return popup;
}

}  // namespace

// The result holds pointers and references to objects built under popupLayer and owns none of
// them, so it is usable only while they exist. The popups are not registered here: the caller has
// to pass the returned list on to the popup manager.
RewardsParts BuildRewards(Object& managers, Object& popupLayer, MainScreenParts& main, GameController* controller,
                          Animator& busy, bool persian) {
    const Tr tr{persian};
    auto& video = managers.CreateChild("RewardedVideoAds").AddComponent<RewardedVideoAds>();
    video.BusyIndicator = &busy;
    managers.CreateChild("ShopCloseRewPop").AddComponent<ShopCloseRewPop>();

    RateHelper& rate = BuildRatePrompt(popupLayer, tr);
    InstagramPopUp& follow = BuildFollowPopup(popupLayer, tr);
    // Without a controller the follow popup is built all the same and reaches the caller only
    // through the result.
    if (controller) controller->InstaPopUp = &follow.GetObject();

    // ActiveRate keeps a label of its own; the texts are short invitations per store and language.
    Object& activeObject = managers.CreateChild("ActiveRate");
    activeObject.CreateChild("Label").AddComponent<Text>().color = UiPalette::Ink();
    auto& active = activeObject.AddComponent<ActiveRate>();
    active.RatePopup = &rate.GetObject();
    active.BazaarText = "به ما در کافه‌بازار امتیاز بده";
    active.GoogleText = "به ما در گوگل‌پلی امتیاز بده";
    active.ArabicText = "قيّم اللعبة";

    // Null only until BuildFreeCoinsPanel fills it on the next line. The return statement
    // dereferences it without a test, so that call must keep setting it.
    Button* shareEntry = nullptr;
    FreeCoinView& panel = BuildFreeCoinsPanel(popupLayer, tr, shareEntry);
    StorePopup& store = BuildStorePopup(popupLayer, tr);
    VideoOfferPopup& dailyVideo =
        BuildVideoOffer(popupLayer, "DailyVideoPopup", tr("هدیهٔ بیشتر", "هدية إضافية"),
                        tr("یک ویدیو ببین و هدیهٔ دیگری بگیر!", "شاهد فيديو واحصل على هدية أخرى!"), true, tr);
    VideoOfferPopup& freeCoin =
        BuildVideoOffer(popupLayer, "FreeCoinPopup", tr("سکهٔ رایگان", "عملات مجانية"),
                        tr("با دیدن یک ویدیو سکهٔ رایگان بگیر!", "شاهد فيديو واحصل على عملات مجانية!"), false, tr);
    RewardedDailyPopup& daily = BuildRewardedDaily(popupLayer, tr);

    main.rateButton.onClick.AddListener([] {
        if (ActiveRate* a = ActiveRate::InstanceOrNull()) a->ActivatePop();
    });
    auto& link = main.followButton.GetObject().AddComponent<OpenURL>();
    link.coinsEffect = &main.followButton.GetObject();
    main.followButton.onClick.AddListener([link = Ref<OpenURL>(&link)] {
        if (link) link->FollowInsta();
    });
    main.freeCoinsButton.onClick.AddListener([] {
        if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show("free_coins");
    });

    // The ids have to match the strings passed to Show: "free_coins" is used just above,
    // "daily_video" and "rewarded_daily" in RewardedVideoAds. The rate prompt and the follow popup
    // are not in this list; they go back as plain objects.
    return {{{"free_coins", &panel},
             {"store", &store},
             {"daily_video", &dailyVideo},
             {"free_coin", &freeCoin},
             {"rewarded_daily", &daily}},
            rate.GetObject(),
            follow.GetObject(),
            panel,
            *shareEntry};
}

}  // namespace Tessary::Glyphfall
