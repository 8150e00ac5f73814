/*
 * Builds the game's compound widgets in code: coin icons and counter, hint bar, popups with their
 * rows, toggles and choices, gift box and theme list. Each builder creates child objects under the
 * parent it is given, sizes and colours them, then adds the controlling component and hands it
 * references to the parts it drives. Colours are first set from the fixed palette and many parts
 * are also tied to a theme colour id, so a themed object usually needs both. Click handlers
 * capture ids or checked references and look managers up at press time, so a widget can be built
 * before the managers it calls.
 */
#include "ui/widget_prefabs.h"

#include <algorithm>
#include <cmath>

#include "lang/language_manager.h"
#include "lang/rtl_text.h"
#include "platform/engine.h"
#include "platform/graphic.h"
#include "platform/layout.h"
#include "platform/scene.h"
#include "platform/scroll_rect.h"
#include "puzzle/grid_letter_tile.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"
#include "ui/themable_behaviour.h"
#include "ui/theme_list_item.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

namespace {

namespace Cat = ThemeCatalogue;

// Coin colours have no theme id, so a coin stays gold under every theme; the gift box's ribbons
// use the same gold.
Color Gold() { return Color::FromHex("#F5B700"); }
Color GoldEdge() { return Color::FromHex("#C98A00"); }

// May return null, so the click handlers below test the result and a press without a game manager
// does nothing. Looking it up on each press also avoids keeping a pointer to a manager that has
// since been replaced.
GameManager* FindGameManager() { return GameManager::InstanceOrNull(); }

// The common piece for decoration: a plain rounded rectangle that becomes a disc when `corner` is
// half of a square's side. It does not take presses, so a badge or coin laid over a button leaves
// the press to the button. It sets only a fixed colour; a caller that wants the theme's colour
// adds it afterwards.
Image& Shape(Object& parent, const std::string& name, Vec2 size, Vec2 position, Color color, float corner) {
    Object& o = parent.CreateChild(name);
    o.transform().sizeDelta = size;
    o.transform().anchoredPosition = position;
    auto& image = o.AddComponent<Image>();
    image.color = color;
    image.cornerRadius = corner;
    image.raycastTarget = false;
    return image;
}

// Keeps a coin a disc whatever rectangle it is given: a flying coin takes the size of where it
// starts (a wide badge, a button) and of where it lands.
class RoundCoin : public Component {
public:
    // The two discs this component resizes. Both must be assigned after AddComponent; Fit skips
    // one that is empty, so a coin with a part removed still works.
    Ref<Image> rim, face;
    void Start() override {
        // The rectangle can change on any frame while a coin flies, so the fit is repeated in late
        // update. The direct call that follows makes the coin round at once instead of waiting for
        // the next update.
        lateUpdate = Engine::OnLateUpdate().Subscribe([this] { Fit(); });
        Fit();
    }
    // Takes the shorter side as the diameter and leaves the object's own rectangle alone, so
    // whatever moves or resizes the coin is not disturbed. In a 280 by 100 rectangle the rim
    // becomes 100 across with a corner of 50, and the face 80 across with a corner of 40.
    void Fit() {
        const Rect r = transform().rect();
        // A stretched rectangle can come out with a negative size when its insets exceed its
        // parent; the floor of 0 then makes the coin vanish rather than giving the discs a
        // negative size and corner.
        const float d = std::max(0.0f, std::min(r.width, r.height));
        if (Image* i = rim.get()) {
            i->transform().sizeDelta = {d, d};
            i->cornerRadius = d / 2;
        }
        if (Image* i = face.get()) {
            i->transform().sizeDelta = {d * 0.8f, d * 0.8f};
            i->cornerRadius = d * 0.4f;
        }
    }

private:
    // The handler captures `this`, so the subscription must not outlive the component; as a member
    // it is destroyed together with it.
    Subscription lateUpdate;
};

// A gold disc with a darker rim: the coin icon and the flying coin.
Object& Coin(Object& parent, const std::string& name, float size) {
    // The root has no image of its own, only a size that RoundCoin reads. The face is a child of
    // the rim, so it stays centred on it. The 0.8 and 0.4 factors here must match those in
    // RoundCoin::Fit, or the face would jump in size when the component starts.
    Object& root = parent.CreateChild(name);
    root.transform().sizeDelta = {size, size};
    Image& rim = Shape(root, "Rim", {size, size}, {0, 0}, GoldEdge(), size / 2);
    Image& face = Shape(rim.GetObject(), "Face", {size * 0.8f, size * 0.8f}, {0, 0}, Gold(), size * 0.4f);
    auto& round = root.AddComponent<RoundCoin>();
    round.rim = &rim;
    round.face = &face;
    return root;
}

Text& Label(Object& parent, const std::string& name, const std::string& text, int size, FontWeight weight, Color color,
            Vec2 box, Vec2 position = {0, 0}) {
    // BuildLabel gives its own default box, so the size and position are set after it. The text is
    // placed by its centre like the shapes, which lets a label share the coordinates of the shape
    // it sits on.
    Text& label = BuildLabel(parent, name, text, size, weight, color);
    label.transform().sizeDelta = box;
    label.transform().anchoredPosition = position;
    return label;
}

}  // namespace

// Draws a white ring whose coverage is in the alpha channel, so an Image's colour tints it freely.
// `band` is the ring's thickness in pixels and should be smaller than half of `size`, or there is
// no hole left in the middle.
SpritePtr RingSprite(int size, float band) {
    auto px = std::make_shared<PixelBuffer>();
    px->width = px->height = size;
    // Every channel starts at 255 and the loop rewrites only alpha, so even the clear pixels are
    // white and filtering at the edges brings in no dark fringe.
    px->rgba.assign(static_cast<size_t>(size * size * 4), 255);
    // The outer radius stays half a pixel inside the picture so that the soft edge is not cut off.
    // For size 176 and band 12 the centre is 88, the outer radius 87.5 and the inner 75.5.
    const float outer = size / 2.0f - 0.5f, inner = outer - band, c = size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
            // The smaller distance to the two edges decides the coverage, and adding 0.5 spreads
            // each edge over one pixel. With the radii 75.5 and 87.5, a pixel at distance 81.5 is
            // 6 from both edges and clamps to 1, one at 87.5 gets 0.5, stored as 128, and one at
            // 88 gets 0.
            const float a = std::clamp(std::min(outer - d, d - inner) + 0.5f, 0.0f, 1.0f);
            px->rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] = static_cast<std::uint8_t>(std::lround(a * 255));
        }
    return Sprite::FromPixels(std::move(px), "ring");
}

// ---- Themes ----

ThemeManager& BuildThemeManager(Object& parent, bool themesEnabled) {
    Object& o = parent.CreateChild("ThemeManager");
    // The object is inactive while the manager is added and filled, and is activated last, so the
    // manager becomes active only with its ids, themes and enabled flag in place. Keep any new
    // field assignment between the two SetActive calls.
    o.SetActive(false);
    auto& manager = o.AddComponent<ThemeManager>();
    manager.themesEnabled = themesEnabled;
    manager.ids = Cat::Ids();
    manager.themes = Cat::Themes();
    o.SetActive(true);
    return manager;
}

void ThemeColor(Object& object, const std::string& id) { FollowThemeColor(object, id); }
// The id is assigned just after AddComponent returns, so the behaviour cannot rely on it in its
// constructor. The same holds for the decoration below.
void ThemeImage(Object& object, const std::string& id) { object.AddComponent<ThemeImageBehaviour>().id = id; }
void ThemeDecoration(Object& object, const std::string& id) { object.AddComponent<ThemeDecorationBehaviour>().id = id; }

Prefab ThemedTilePrefab(Prefab tileTemplate) {
    // Wraps a tile prefab instead of changing it: each call makes a copy through the template and
    // then writes the theme ids on that copy. The template is moved into the returned function,
    // which therefore stays usable after the caller's own variable is gone. A copy without a
    // GridLetterTile is returned as the template made it.
    return [tileTemplate = std::move(tileTemplate)](Object& parent) -> Object& {
        Object& copy = tileTemplate(parent);
        if (auto* tile = copy.GetComponent<GridLetterTile>()) {
            tile->normalBkgColorThemeId = Cat::kTileNormalBkg;
            tile->normalLetterColorThemeId = Cat::kTileNormalLetter;
            tile->selectedBkgColorThemeId = Cat::kTileSelectedBkg;
            tile->selectedLetterColorThemeId = Cat::kTileSelectedLetter;
            tile->hintBkgColorThemeId = Cat::kTileHintBkg;
            tile->hintLetterColorThemeId = Cat::kTileHintLetter;
            tile->refusedBkgColorThemeId = Cat::kTileRefusedBkg;
            tile->refusedLetterColorThemeId = Cat::kTileRefusedLetter;
        }
        return copy;
    };
}

// ---- Coins ----

Prefab CoinPrefab(float size) {
    // `size` is captured by value, so the prefab can be kept and called at any later time. It is
    // only the starting size, since RoundCoin follows whatever rectangle the copy is given
    // afterwards.
    return [size](Object& parent) -> Object& { return Coin(parent, "coin", size); };
}

// Makes two separate objects: the visible pill under `parent` and the animation manager under
// `managers`. The manager is given the pill's text and icon and uses `flyLayer` as its container,
// so all three should live as long as it does.
CoinCounterParts BuildCoinCounter(Object& parent, Object& managers, Object& flyLayer) {
    Object& counter = parent.CreateChild("CoinCounter");
    counter.transform().sizeDelta = {280, 100};
    auto& pill = counter.AddComponent<Image>();
    pill.color = {1, 1, 1, 0.9f};
    pill.cornerRadius = 50;
    pill.raycastTarget = false;
    ThemeColor(counter, Cat::kCard);
    Object& icon = Coin(counter, "CoinIcon", 76);
    // The icon covers -128 to -52 and the number's box -45 to 125, so they do not touch and both
    // stay inside the pill, which reaches 140 on either side.
    icon.transform().anchoredPosition = {-90, 0};
    Text& text = Label(counter, "Coins", "0", UiType::kButton, FontWeight::Bold, UiPalette::Ink(), {170, 90}, {40, 0});

    Object& o = managers.CreateChild("CoinAnimationManager");
    // As with the theme manager, the component is filled while its object is inactive and becomes
    // active only when complete.
    o.SetActive(false);
    auto& manager = o.AddComponent<CoinAnimationManager>();
    manager.coinsText = &text;
    manager.animationContainer = &flyLayer;
    manager.animateToMarker = &icon;
    manager.coinTemplate = CoinPrefab();
    manager.animationDuration = 0.8f;
    manager.explodeAnimationDuration = 0.3f;
    o.SetActive(true);
    return {manager, counter, icon, text};
}

// ---- Hint bar ----

namespace {

// The letter hint's icon: a small tile in the caption's colour with a letter in the button's.
void LetterHintIcon(Object& button) {
    // Relies on BuildIconButton naming its picture object "Icon"; when there is no such child the
    // button is left unchanged.
    Object* icon = button.Find("Icon");
    if (!icon) return;
    if (auto* image = icon->GetComponent<Image>()) {
        // Dropping the sprite leaves a plain rounded rectangle, which serves as the tile. Keeping
        // the aspect only made sense for the picture, so it is turned off too.
        image->sprite = nullptr;
        image->cornerRadius = 14;
        image->color = UiPalette::AccentInk();
        image->preserveAspect = false;
    }
    icon->transform().sizeDelta = {58, 58};
    // The two theme ids are crosswise to the button itself: the tile takes the caption's colour
    // and the letter the button's, so the pair contrasts whenever the theme's button and caption
    // do.
    ThemeColor(*icon, Cat::kButtonText);
    Text& letter = Label(*icon, "Letter", "ب", UiType::kCaption, FontWeight::Bold, UiPalette::Button(), {58, 58}, {0, 2});
    ThemeColor(letter.GetObject(), Cat::kButton);
}

HintButton& BuildHintButton(Object& bar, const std::string& id, const std::string& icon, const std::string& caption,
                            float x) {
    // `id` does three jobs: it names the object, selects the special letter icon, and is passed to
    // UseHint on a press. It has to be the same id the game manager and the hint note's reasons
    // use.
    Button& button = BuildIconButton(bar, "Hint_" + id, icon, caption, {x, 0}, 150, CaptionPlace::Inside);
    if (id == "letter") LetterHintIcon(button.GetObject());
    Object& root = button.GetObject();

    // Stock badge at the upper corner, price pill under the button.
    Image& badge = Shape(root, "Amount", {64, 64}, {52, 52}, UiPalette::Card(), 32);
    // Badge and price pill are children of the button, so they move and scale with it. The badge's
    // centre is 52 right and 52 up, near the rim of a button whose radius is 75.
    ThemeColor(badge.GetObject(), Cat::kCard);
    Text& amount = Label(badge.GetObject(), "Text", "0", UiType::kBadge, FontWeight::Bold, UiPalette::Ink(), {64, 64});
    // The pill spans -105 to -51 and so overlaps the button's lower edge at -75. It hangs 10 below
    // the 190-high bar, which the bar's lift of 40 leaves room for.
    Image& price = Shape(root, "Cost", {130, 54}, {0, -78}, UiPalette::Card(), 27);
    ThemeColor(price.GetObject(), Cat::kCard);
    Coin(price.GetObject(), "CoinIcon", 36).transform().anchoredPosition = {-38, 0};
    Text& cost = Label(price.GetObject(), "Text", "0", UiType::kBadge, FontWeight::Bold, UiPalette::Ink(), {80, 54}, {14, 0});

    // HintButton only receives the parts here; the stock and price start as "0" and are
    // placeholders until something writes the real figures.
    auto& hint = root.AddComponent<HintButton>();
    hint.hintId = id;
    hint.costContainer = &price.GetObject();
    hint.costText = &cost;
    hint.amountContainer = &badge.GetObject();
    hint.amountText = &amount;
    // Captures a copy of the id, because the parameter is a reference that ends with this call.
    button.onClick.AddListener([id] {
        if (GameManager* game = FindGameManager()) game->UseHint(id);
    });
    return hint;
}

}  // namespace

HintBarParts BuildHintBar(Object& gameScreen, bool persian) {
    Object& bar = gameScreen.CreateChild("HintBar");
    // Anchored along the parent's bottom edge with the pivot at its own bottom: a width of 0 then
    // means as wide as the parent, and the position's y of 1920 - 1880 = 40 is the gap under the
    // bar.
    bar.transform().anchorMin = {0, 0};
    bar.transform().anchorMax = {1, 0};
    bar.transform().pivot = {0.5f, 0};
    bar.transform().sizeDelta = {0, 190};
    bar.transform().anchoredPosition = {0, 1920 - 1880};

    // Right to left: the letter hint first at the right, the extra words at the left.
    // Captions differ from every other button of the game screen (the level-complete card's
    // Home says «خانه», so the tile hint says «کاشی»).
    HintButton& letter = BuildHintButton(bar, "letter", "hint_letter", persian ? "حرف" : "حرف", 400);
    // The hint buttons stand 180 apart and are 150 across, which leaves 30 between them. Another
    // button has to fit between the shuffle hint at 40 and the extra words at -400, whose ring
    // reaches 88 from its centre.
    HintButton& tile = BuildHintButton(bar, "tile", "hint_tile", persian ? "کاشی" : "خانة", 220);
    HintButton& shuffle = BuildHintButton(bar, "shuffle", "hint_shuffle", persian ? "چینش" : "خلط", 40);

    Button& extra = BuildIconButton(bar, "ExtraWords", "extra_words", persian ? "اضافی" : "إضافية", {-400, 0}, 150,
                                    CaptionPlace::Inside);
    Object& extraRoot = extra.GetObject();

    // The ring around the button: a muted track and, over it, the accent ring revealed by a
    // radial fill (a ring picture, so the wedge never shows outside the band).
    const SpritePtr ringPicture = RingSprite(176, 12);
    Object& track = extraRoot.CreateChild("RingTrack");
    track.transform().sizeDelta = {176, 176};
    auto& trackImage = track.AddComponent<Image>();
    trackImage.sprite = ringPicture;
    trackImage.color = UiPalette::Muted();
    trackImage.raycastTarget = false;
    ThemeColor(track, Cat::kMuted);
    // Created after the track so that it lies over it. It starts at a fill of 0, which shows only
    // the muted track.
    Object& ring = extraRoot.CreateChild("Ring");
    ring.transform().sizeDelta = {176, 176};
    auto& fill = ring.AddComponent<Image>();
    fill.sprite = ringPicture;
    fill.type = Image::Type::Filled;
    fill.fillMethod = Image::FillMethod::Radial360;
    fill.fillOrigin = static_cast<int>(Image::Origin360::Top);
    fill.fillClockwise = false;  // fills from right to left, like every meter here
    fill.fillAmount = 0;
    fill.raycastTarget = false;
    ThemeColor(ring, Cat::kAccent);
    // These two carry a transform and no image; the visible progress comes from `fill`. They are
    // there to be passed to ProgressRing along with it.
    Object& firstHalf = ring.CreateChild("FirstHalf");
    Object& secondHalf = ring.CreateChild("SecondHalf");
    auto& progress = ring.AddComponent<ProgressRing>();
    progress.firstHalf = &firstHalf.transform();
    progress.secondHalf = &secondHalf.transform();
    progress.fillImage = &fill;

    // Why a hint did nothing, over the bar for a moment.
    Object& note = bar.CreateChild("HintNote");
    note.transform().sizeDelta = {900, 100};
    note.transform().anchoredPosition = {0, 175};
    // Hidden through its alpha rather than by deactivating it, so the object stays active and its
    // components keep running while nothing is visible.
    note.AddComponent<CanvasGroup>().alpha = 0;
    Image& notePill = note.AddComponent<Image>();
    notePill.color = UiPalette::Card();
    notePill.cornerRadius = 50;
    notePill.raycastTarget = false;
    ThemeColor(note, Cat::kCard);
    Text& noteText = Label(note, "Text", "", UiType::kBody - 6, FontWeight::Medium, UiPalette::Ink(), {860, 90});
    auto& hintNote = note.AddComponent<HintNote>();
    hintNote.text = &noteText;
    // The reasons differ in length and language, so the label is rebalanced when its text changes.
    // The 860 box set above is the width the fit starts from, 20 short of the 900 pill on each
    // side.
    FitText(noteText, TextFit::Mode::Balanced);
    // Keyed by the hint ids passed to BuildHintButton above. There is an entry for the tile and
    // letter hints but none for shuffle; a reason for another hint needs a line with its exact id.
    hintNote.reasons = {
        {"tile", persian ? "کاشی تازه‌ای برای نشان دادن نمانده؛ چینش را بزن." : "لا يوجد مربع جديد لإظهاره؛ جرّب الخلط."},
        {"letter", persian ? "حرف اول همهٔ کلمه‌ها روی تصویر است." : "الحرف الأول لكل الكلمات على الصورة."},
    };

    // "+1" over the button when an extra word is found; hidden (clear) until then.
    Text& plus = Label(extraRoot, "PlusOne", "+1", UiType::kTitle, FontWeight::Bold, UiPalette::Accent(), {160, 80},
                       {0, 110});
    plus.GetObject().AddComponent<CanvasGroup>().alpha = 0;
    FollowThemeColor(plus.GetObject(), Cat::kAccentText);

    // Added last because it needs the ring's progress component and the "+1" label, which must
    // already exist. The ring time and pulse times are in seconds, and a force of 1.15 is a scale
    // 15 % over normal size.
    auto& extraWords = extraRoot.AddComponent<ExtraWordsButton>();
    extraWords.plusOne = &plus.GetObject();
    extraWords.progressRing = &progress;
    extraWords.ringAnimDuration = 0.5f;
    extraWords.pulseAmount = 1;
    extraWords.pulseForce = 1.15f;
    extraWords.pulseAnimDuration = 0.2f;
    extra.onClick.AddListener([] {
        if (GameManager* game = FindGameManager()) game->ShowExtraWords();
    });
    return {bar, letter, tile, shuffle, extraWords, extraRoot};
}

// ---- Popups ----

ExtraWordsPopup& BuildExtraWordsPopup(Object& popupLayer, bool persian) {
    auto& popup = BuildPopup<ExtraWordsPopup>(popupLayer, "ExtraWordsPopup", persian ? "کلمه‌های اضافی" : "كلمات إضافية",
                                              1200);
    // BuildPopup stores the card's transform as the animated container, so this is the card
    // itself. Anything placed on it scales in with the popup, whereas a child of the popup's root
    // would not.
    Object& card = popup.animContainer->GetObject();

    Object& reward = card.CreateChild("Reward");
    reward.transform().anchoredPosition = {0, 380};
    reward.transform().sizeDelta = {700, 90};
    Coin(reward, "CoinIcon", 70).transform().anchoredPosition = {-80, 0};
    Text& amount = Label(reward, "Amount", "x0", UiType::kTitle, FontWeight::Bold, UiPalette::Ink(), {200, 90}, {40, 0});
    // From the top down: reward 425 to 335, bar 310 to 270, figures 265 to 215, list 180 to -380,
    // and the button from -425. Changing one height or position means checking its neighbours.
    Slider& bar = BuildProgressBar(card, "Progress", {700, 40});
    bar.transform().anchoredPosition = {0, 290};
    bar.direction = Slider::Direction::RightToLeft;

    ScrollListParts list = BuildScrollList(card);
    list.viewport.transform().sizeDelta = {760, 560};
    list.viewport.transform().anchoredPosition = {0, -100};
    list.layout.spacing = 8;
    Object& content = list.content;

    const std::string yet = persian ? "هنوز هیچ کلمهٔ اضافی پیدا نکرده‌ای" : "لم تجد أي كلمة إضافية بعد";
    // Shares the list's centre and width, so the message appears in the middle of the empty list.
    // It starts with the same wording that is kept in `noWordsYetText`, the other wording being
    // for a level without finds.
    Text& empty = Label(card, "NoWords", yet, UiType::kBody, FontWeight::Regular, UiPalette::Ink(), {760, 200}, {0, -100});
    popup.noWordsText = &empty;
    FitText(empty, TextFit::Mode::Balanced);
    popup.noWordsYetText = yet;
    popup.noWordsThisLevelText = persian ? "در این مرحله هنوز کلمهٔ اضافی پیدا نکرده‌ای" : "لم تجد كلمة إضافية في هذا المستوى بعد";
    Text& figures = Label(card, "ProgressText", "", UiType::kCaption, FontWeight::Medium, UiPalette::Ink(), {400, 50},
                          {0, 240});
    popup.progressText = &figures;

    Button& ok = BuildPrimaryButton(card, "Ok", persian ? "باشه" : "حسنًا", {0, -500});
    // Closes with Hide(false), while the corner button wired by BuildPopup calls Hide(true), so
    // the popup can tell the two apart. The reference is checked because the button could be
    // pressed while the popup is going away.
    ok.onClick.AddListener([ref = Ref<ExtraWordsPopup>(&popup)] {
        if (ref) ref->Hide(false);
    });

    popup.rewardAmountText = &amount;
    popup.progressSlider = &bar;
    popup.noWordsContainer = &empty.GetObject();
    popup.extraWordsListContainer = &content;
    // Makes one row per call under the parent it is given. The rows are as wide as the viewport,
    // and with the spacing of 8 each row after the first adds 78 to the list's height.
    popup.extraWordsTextTemplate = [](Object& parent) -> Object& {
        Text& word = BuildLabel(parent, "Word", "", UiType::kBody, FontWeight::Medium, UiPalette::Ink());
        word.transform().sizeDelta = {760, 70};
        return word.GetObject();
    };
    return popup;
}

RewardAdGrantedPopup& BuildRewardAdGrantedPopup(Object& popupLayer, bool persian) {
    auto& popup = BuildPopup<RewardAdGrantedPopup>(popupLayer, "RewardAdGrantedPopup", persian ? "جایزه" : "مكافأة", 800);
    Object& card = popup.animContainer->GetObject();
    // The marker has its size and place set but stays inactive, so the popup opens without a coin
    // showing there. Moving it changes the rectangle the popup is handed as `coinMarker`.
    Object& marker = Coin(card, "CoinMarker", 160);
    marker.transform().anchoredPosition = {0, 90};
    marker.SetActive(false);
    Text& amount = Label(card, "Coins", "x 0", UiType::kTitle, FontWeight::Bold, UiPalette::Ink(), {500, 100}, {0, -70});
    Button& claim = BuildPrimaryButton(card, "Claim", persian ? "دریافت" : "استلام", {0, -280});
    // Goes through Claim rather than hiding the popup directly, so the claiming logic stays in one
    // place in the popup class.
    claim.onClick.AddListener([ref = Ref<RewardAdGrantedPopup>(&popup)] {
        if (ref) ref->Claim();
    });
    popup.coinsRewardedText = &amount;
    popup.coinMarker = &marker;
    return popup;
}

namespace {

// The switch's colours from the theme: the track muted when off and in the button colour when
// on, the knob in the card colour over a soft ring so it shows on either.
class ToggleTheme : public Component, public IThemeBehaviour {
public:
    // Assigned by BuildToggle right after AddComponent. It must be set before Start runs, because
    // NotifyThemeChanged returns at once without it and the first recolouring would be lost.
    Ref<ToggleSlider> toggle;

    void Start() override {
        ThemeManager* themes = ThemeManager::Exists() ? ThemeManager::Instance() : nullptr;
        // Without a manager or with themes off it never registers, and the switch keeps the
        // palette colours BuildToggle gave it.
        if (!themes || !themes->Enabled()) return;
        themes->Register(*this);
        // Registering covers later theme changes; this call applies the theme that is current now.
        NotifyThemeChanged();
    }
    void NotifyThemeChanged() override {
        ThemeToggle* t = toggle.get();
        ThemeManager* themes = ThemeManager::Exists() ? ThemeManager::Instance() : nullptr;
        if (!t || !themes) return;
        // Writes the colour only if the theme has the id and the item is a colour. Otherwise `out`
        // keeps its former value, so an incomplete theme leaves the earlier colour in place
        // instead of a blank one.
        auto colour = [&](const char* id, Color& out) {
            ThemeItem item;
            ItemId itemId;
            if (themes->GetThemeItem(id, item, itemId) && itemId.type == ThemeItemType::Color) out = item.color;
        };
        colour(Cat::kButton, t->trackOnColor);
        colour(Cat::kMuted, t->trackOffColor);
        colour(Cat::kCard, t->handleOnColor);
        colour(Cat::kCard, t->handleOffColor);
        // The assignments above only change stored fields. Repaint comes after all of them so the
        // switch is redrawn once with a matching set.
        t->Repaint();
    }

private:
    using ThemeToggle = ToggleSlider;
};

}  // namespace

// The visible track is the object's own image; the knob sits in a narrower slide area inside it.
// Both words are built here and handed to the ToggleSlider, which is left with the choice of which
// one shows.
ToggleSlider& BuildToggle(Object& parent, const std::string& name, Vec2 position) {
    const bool persian = LanguageManager::IsPersian();
    Object& area = parent.CreateChild(name);
    area.transform().sizeDelta = {200, 90};
    area.transform().anchoredPosition = position;
    auto& track = area.AddComponent<Image>();
    track.color = UiPalette::Muted();
    track.cornerRadius = 45;
    // The words sit on the side the knob leaves free: "on" at the left while the knob is at the
    // right, "off" at the right while it is at the left.
    Text& on = Label(area, "OnText", persian ? "روشن" : "تشغيل", UiType::kBadge - 6, FontWeight::Bold,
                     UiPalette::AccentInk(), {110, 60}, {-42, 0});
    FollowThemeColor(on.GetObject(), Cat::kButtonText);
    Text& off = Label(area, "OffText", persian ? "خاموش" : "إيقاف", UiType::kBadge - 6, FontWeight::Bold,
                      UiPalette::Ink(), {110, 60}, {42, 0});
    FollowThemeColor(off.GetObject(), Cat::kCardText);
    // The knob slides within the track, never half out of it.
    Object& slide = area.CreateChild("SlideArea");
    // A knob centred on an edge of this 110-wide area is at 55 and reaches 95, inside the track's
    // 100. Widening the area beyond 120 would let the knob stick out.
    slide.transform().sizeDelta = {110, 90};
    Object& handle = slide.CreateChild("Handle");
    handle.transform().sizeDelta = {80, 80};
    handle.AddComponent<ToggleSliderHandle>();
    // Slightly larger than the knob and 2 lower, so it shows as a soft shadow. Its lower edge is
    // at -45, exactly the track's lower edge.
    Shape(handle, "Ring", {86, 86}, {0, -2}, {0, 0, 0, 0.22f}, 43);
    Image& knob = Shape(handle, "Knob", {80, 80}, {0, 0}, Color::White(), 40);

    // Colours are set for every state even though ToggleTheme may replace them, since these are
    // what remains when no theme applies.
    auto& toggle = area.AddComponent<ToggleSlider>();
    toggle.handle = &handle.transform();
    toggle.handleSlideArea = &slide.transform();
    toggle.handleAnimSpeed = 0.15f;
    toggle.handleColorGraphic = &knob;
    toggle.handleOnColor = Color::White();
    toggle.handleOffColor = Color::White();
    toggle.trackColorGraphic = &track;
    toggle.trackOnColor = UiPalette::Button();
    toggle.trackOffColor = UiPalette::Muted();
    toggle.onText = &on;
    toggle.offText = &off;
    area.AddComponent<ToggleTheme>().toggle = &toggle;
    return toggle;
}

// Lays the options out in a row of equal pills and returns the component that holds the choice. It
// expects at least one caption, because the width counts one gap fewer than there are options and
// the first option is selected at the end.
SegmentedChoice& BuildSegmentedChoice(Object& parent, const std::string& name, const std::vector<std::string>& captions,
                                      Vec2 position, Vec2 optionSize) {
    Object& row = parent.CreateChild(name);
    const float gap = 12;
    const float count = static_cast<float>(captions.size());
    // Three options of 130 with gaps of 12 make 3 * 130 + 2 * 12 = 414. Their centres then fall at
    // 142, 0 and -142, option 0 being the rightmost.
    row.transform().sizeDelta = {count * optionSize.x + (count - 1) * gap, optionSize.y};
    row.transform().anchoredPosition = position;
    auto& choice = row.AddComponent<SegmentedChoice>();
    for (size_t i = 0; i < captions.size(); ++i) {
        Object& option = row.CreateChild(name + std::to_string(i));
        option.transform().sizeDelta = optionSize;
        // The first option at the right: the reading order.
        option.transform().anchoredPosition = {row.transform().sizeDelta.x / 2 - optionSize.x / 2 -
                                                   static_cast<float>(i) * (optionSize.x + gap),
                                               0};
        auto& image = option.AddComponent<Image>();
        image.color = UiPalette::Muted();
        image.cornerRadius = optionSize.y / 2;
        FollowThemeColor(option, Cat::kMuted);
        auto& button = option.AddComponent<Button>();
        button.targetGraphic = &image;
        Text& caption = Label(option, "Caption", captions[i], UiType::kCaption, FontWeight::Bold, UiPalette::Ink(),
                              optionSize - Vec2{16, 8});
        // A caption wider than its box, 114 for a 130-wide option, runs on over the padding
        // instead of breaking into a second line.
        caption.horizontalOverflow = HorizontalWrapMode::Overflow;
        // The index is copied into the handler and equals the button's place in `options`, since
        // the buttons are appended in the same loop. Pick and SetValue both count from 0 in
        // caption order.
        button.onClick.AddListener([ref = Ref<SegmentedChoice>(&choice), v = static_cast<int>(i)] {
            if (ref) ref->Pick(v);
        });
        choice.options.push_back(&button);
    }
    // Only after the loop, so that all the buttons are in `options` when the first one is marked
    // as chosen.
    choice.SetValue(0);
    return choice;
}

SettingsPopup& BuildSettingsPopup(Object& popupLayer, bool persian) {
    auto& popup = BuildPopup<SettingsPopup>(popupLayer, "SettingsPopup", persian ? "تنظیمات" : "الإعدادات", 1300);
    Object& card = popup.animContainer->GetObject();
    // The card grows downwards only: its title and rows keep their places on screen.
    card.transform().anchoredPosition = {0, -70};
    // One row per setting, captions at the right and controls at the left: the reading order.
    float y = 400;
    // Captures `y` by reference, so each caption lands on the current row. A row is a caption and
    // a control made with the same `y`, followed by one step down of 140; stepping between the two
    // would split the row.
    auto caption = [&](const std::string& name, const char* fa, const char* ar) {
        Text& label = Label(card, name, persian ? fa : ar, UiType::kBody, FontWeight::Medium, UiPalette::Ink(), {352, 110},
                            {224, y});
        label.alignment = TextAnchor::MiddleRight;
    };
    caption("MusicLabel", "موسیقی", "الموسيقى");
    popup.musicToggle = &BuildToggle(card, "MusicToggle", {-230, y});
    y -= 140;
    caption("SoundLabel", "صدا", "الأصوات");
    popup.soundToggle = &BuildToggle(card, "SoundToggle", {-230, y});
    y -= 140;
    caption("TextSizeLabel", "اندازهٔ نوشته", "حجم الخط");
    // The widest control of the card: 414 across, centred at -175, it ends at 32, while the
    // captions' boxes begin at 224 - 176 = 48. The 16 between them is why the captions are no
    // wider than 352.
    popup.textSizeChoice = &BuildSegmentedChoice(
        card, "TextSize", persian ? std::vector<std::string>{"عادی", "بزرگ", "بزرگ‌تر"} : std::vector<std::string>{"عادي", "كبير", "أكبر"},
        {-175, y}, {130, 96});
    y -= 140;
    caption("ReduceMotionLabel", "حرکت کمتر", "حركة أقل");
    popup.reduceMotionToggle = &BuildToggle(card, "ReduceMotionToggle", {-230, y});
    y -= 140;
    caption("ColourSafeLabel", "حالت کوررنگی", "وضع عمى الألوان");
    popup.colourSafeToggle = &BuildToggle(card, "ColourSafeToggle", {-230, y});
    y -= 140;
    caption("DigitsLabel", "ارقام", "الأرقام");
    // Each option shows its own digits, whatever digits the rest of the game uses; 4 is where
    // the Persian and the Arabic-Indic forms part.
    SegmentedChoice& digits = BuildSegmentedChoice(card, "Digits", {"1234", "۱۲۳۴", "١٢٣٤"}, {-175, y}, {130, 96});
    // The cast picks out labels that convert digits and turns that off for them. An empty option,
    // a button without a caption or another kind of label is skipped.
    for (auto& option : digits.options)
        if (auto* label = option ? dynamic_cast<RtlText*>(ButtonCaption(*option)) : nullptr) label->localDigits = false;
    popup.digitsChoice = &digits;
    // This seventh row ends up at 400 - 6 * 140 = -440. The button's lower edge is then at -488,
    // and the card's at -650, which is the room left for further rows.
    y -= 140;
    caption("GiftCodeLabel", "کد هدیه", "رمز الهدية");
    Button& giftCode = BuildPrimaryButton(card, "GiftCodeButton", persian ? "وارد کردن" : "إدخال", {-230, y}, {240, 96});
    // The button is only 240 by 96 instead of the usual 600 by 150, so its caption is brought down
    // to the size of the row labels.
    if (Text* label = ButtonCaption(giftCode)) label->fontSize = UiType::kBody;
    // The gift code popup is asked for by id at press time, so this popup needs no reference to it
    // and the two can be built in either order.
    giftCode.onClick.AddListener([] {
        if (auto* popups = PopupManager::Exists() ? PopupManager::Instance() : nullptr) popups->Show("gift_code");
    });
    return popup;
}

// ---- Gift box ----

GiftBox& BuildGiftBox(Object& parent, Vec2 position) {
    Object& root = parent.CreateChild("GiftBox");
    root.transform().sizeDelta = {360, 360};
    root.transform().anchoredPosition = position;

    // Created before the base and the lid, so the gift lies behind them, and it starts clear. Its
    // own CanvasGroup lets picture and amount fade together.
    Object& container = root.CreateChild("Gift");
    container.transform().sizeDelta = {240, 300};
    container.transform().anchoredPosition = {0, 0};
    container.AddComponent<CanvasGroup>().alpha = 0;
    Object& pictureObject = container.CreateChild("Picture");
    pictureObject.transform().sizeDelta = {200, 200};
    pictureObject.transform().anchoredPosition = {0, 40};
    auto& picture = pictureObject.AddComponent<Image>();
    picture.preserveAspect = true;
    picture.raycastTarget = false;
    Text& amount = Label(container, "Amount", "x0", UiType::kTitle, FontWeight::Bold, UiPalette::Ink(), {240, 90}, {0, -110});

    const Color box = UiPalette::Accent();
    const Color ribbon = Gold();
    // The base covers -180 to 40 and the lid 40 to 130, so they meet exactly, with the lid 20
    // wider on each side. Each has its own CanvasGroup, so it can move and fade apart from the
    // other and take its ribbon along.
    Image& base = Shape(root, "Base", {320, 220}, {0, -70}, box, 24);
    base.GetObject().AddComponent<CanvasGroup>();
    Shape(base.GetObject(), "Ribbon", {60, 220}, {0, 0}, ribbon, 8);
    Image& top = Shape(root, "Lid", {360, 90}, {0, 85}, box, 24);
    top.GetObject().AddComponent<CanvasGroup>();
    Shape(top.GetObject(), "Ribbon", {60, 90}, {0, 0}, ribbon, 8);

    auto& gift = root.AddComponent<GiftBox>();
    gift.giftBase = &base.GetObject();
    gift.giftTop = &top.GetObject();
    gift.giftContainer = &container;
    gift.giftImage = &picture;
    gift.giftAmountText = &amount;
    return gift;
}

// ---- Theme screen ----

Prefab ThemeListItemPrefab() {
    return [](Object& parent) -> Object& {
        // The language is asked for each time a row is built, not when the prefab is made, so a
        // prefab kept by the screen gives rows in the language of that moment.
        const bool persian = LanguageManager::IsPersian();
        Object& row = parent.CreateChild("ThemeListItem");
        row.transform().sizeDelta = {900, 220};
        // The whole row is painted in the border's colour and the card covers all but 8 units
        // around the edge, which leaves the visible frame. This image is also the button's target;
        // the shapes above it let presses through.
        auto& border = row.AddComponent<Image>();
        border.cornerRadius = 40;
        auto& button = AddButton(row);
        button.targetGraphic = &border;

        Image& inner = Shape(row, "Card", {884, 204}, {0, 0}, UiPalette::Card(), 34);
        ThemeColor(inner.GetObject(), Cat::kCard);
        // The preview: the theme's background with a tile in each of its three looks, letters
        // and all, reading right to left (normal, selected, hinted).
        Image& picture = Shape(inner.GetObject(), "Picture", {300, 144}, {262, 0}, Color::White(), 20);
        std::vector<ThemeListItem::Swatch> swatches;
        const char* letters[] = {"ح", "ر", "ف"};
        const char* tileIds[] = {Cat::kTileNormalBkg, Cat::kTileSelectedBkg, Cat::kTileHintBkg};
        const char* letterIds[] = {Cat::kTileNormalLetter, Cat::kTileSelectedLetter, Cat::kTileHintLetter};
        // The three arrays are read in step, so a new look needs an entry in each. The tiles stand
        // at 94, 0 and -94 and reach 136 either way, within the picture's 150.
        for (int i = 0; i < 3; ++i) {
            Image& tile = Shape(picture.GetObject(), "Swatch", {84, 84}, {94.0f - 94.0f * i, 0}, Color::White(), 18);
            Text& letter = Label(tile.GetObject(), "Letter", letters[i], UiType::kButton, FontWeight::Bold,
                                 UiPalette::Ink(), {84, 84});
            // Records each tile and letter with its theme ids instead of binding them with
            // ThemeColor: a preview must show its own row's theme, not the one now in use.
            swatches.push_back({&tile, &letter, tileIds[i], letterIds[i]});
        }
        Text& name = Label(inner.GetObject(), "Name", "", UiType::kTitle, FontWeight::Bold, UiPalette::Ink(), {500, 90},
                           {-168, 0});

        // A locked theme: a padlock over its preview and, under the name, the level that opens it.
        Object& lock = inner.GetObject().CreateChild("Locked");
        lock.transform().StretchToParent();
        // Same size, place and corner as the picture, so it darkens the preview exactly; change
        // them together. As a child of `lock` it disappears with the rest when that object is
        // switched off.
        Shape(lock, "Veil", {300, 144}, {262, 0}, {0, 0, 0, 0.35f}, 20);
        BuildIcon(lock, "LockIcon", "lock", 64).transform().anchoredPosition = {262 - 150, 62};
        Label(lock, "OpensAt", persian ? "قفل است" : "مقفل", UiType::kBadge, FontWeight::Regular,
              UiPalette::Ink(), {500, 44}, {-168, -14});
        Text& level = Label(lock, "UnlockLevel", "", UiType::kCaption, FontWeight::Bold, UiPalette::Accent(), {500, 50},
                            {-168, -60});

        // All the parts exist by now and are only passed on. Both border colours come as a plain
        // colour and a theme id, and the swatches are moved in because the local list is not used
        // again.
        auto& item = row.AddComponent<ThemeListItem>();
        item.themeImage = &picture;
        item.themeNameText = &name;
        item.borderImage = &border;
        item.borderNormalColor = UiPalette::Muted();
        item.borderSelectedColor = UiPalette::Accent();
        item.borderNormalColorThemeId = Cat::kMuted;
        item.borderSelectedColorThemeId = Cat::kAccent;
        item.lockedContainer = &lock;
        item.UnlockLevel = &level;
        item.swatches = std::move(swatches);
        item.lockedNameLift = 48;
        return row;
    };
}

// Builds from back to front: background, decoration, title and back arrow, then the list. A new
// full-screen layer has to be inserted at the right point, since later children lie over earlier
// ones.
ThemeScreen& BuildThemeScreen(Object& canvas, bool persian) {
    Object& root = canvas.CreateChild("ThemeScreen");
    root.transform().StretchToParent();
    root.AddComponent<CanvasGroup>();
    auto& background = root.AddComponent<Image>();
    background.color = UiPalette::Background();
    ThemeColor(root, Cat::kBackground);
    ThemeImage(root, Cat::kBackgroundImage);
    Object& decoration = root.CreateChild("Decoration");
    decoration.transform().StretchToParent();
    ThemeDecoration(decoration, Cat::kDecoration);

    Text& title = BuildLabel(root, "Title", persian ? "تم‌ها" : "السمات", UiType::kTitle, FontWeight::Bold, UiPalette::Ink());
    // Anchored to the middle of the top edge, so the title keeps its distance from the top on any
    // screen height. Its box ends 135 below the edge, above the list that starts at 170.
    title.transform().anchorMin = title.transform().anchorMax = {0.5f, 1};
    title.transform().anchoredPosition = {0, -75};
    title.transform().sizeDelta = {700, 120};
    ThemeColor(title.GetObject(), Cat::kText);

    ThemeColor(BuildScreenBackArrow(root).GetObject(), Cat::kButton);

    ScrollListParts list = BuildScrollList(root);
    Object& viewport = list.viewport;
    viewport.transform().StretchToParent();
    // With stretched anchors these are insets: 48 at each side, and 170 + 48 = 218 less height.
    // Moving the centre down by (170 - 48) / 2 = 61 divides that height into 170 at the top, for
    // the title and arrow, and 48 at the bottom.
    viewport.transform().sizeDelta = {-2 * UiMetrics::kMargin, -(170 + UiMetrics::kMargin)};
    viewport.transform().anchoredPosition = {0, -(170 - UiMetrics::kMargin) / 2};
    list.layout.spacing = 24;
    list.layout.paddingTop = 12;
    // The rows keep the 900 width their prefab sets, on which the places of the border, preview
    // and name depend.
    list.layout.childControlWidth = false;
    Object& content = list.content;

    auto& screen = root.AddComponent<ThemeScreen>();
    screen.id = "themes";
    screen.showTransition.animate = true;
    screen.hideTransition.animate = true;
    // The screen gets a prefab rather than finished rows, together with the container to put them
    // in and the unlock levels, so the list itself is not filled here.
    screen.themeListItemTemplate = ThemeListItemPrefab();
    screen.themeListContainer = &content;
    screen.ThemeUnlockLevels = Cat::UnlockLevels();
    return screen;
}

}  // namespace Tessary::Glyphfall
