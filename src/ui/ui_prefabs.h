#pragma once
// Builders for the shared look of the interface: labels, the dim layer, the popup card, round
// buttons, the primary pill button and a progress bar, in the game's visual style (saffron
// palette, Vazirmatn sizes, 48-unit rounded cards). Positions are in the parent's rectangle,
// y-up, from its centre.
//
//   BuildPopup<T>(parent, name, title)   an inactive popup object with dim layer, card, title
//                                        and close button, and its T component configured

#include <string>

#include "platform/engine/button.h"
#include "platform/engine/component.h"
#include "platform/base/event.h"
#include "platform/engine/graphic.h"
#include "platform/engine/input_field.h"
#include "platform/engine/layout.h"
#include "platform/engine/object.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/slider.h"
#include "platform/engine/ref.h"
#include "platform/engine/text.h"
#include "toolkit/animation_curve.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

struct UiPalette {
    static Color Background() { return Color::FromHex("#FFF6E5"); }
    static Color Card() { return Color::White(); }
    static Color Ink() { return Color::FromHex("#3A2E5C"); }
    static Color Accent() { return Color::FromHex("#E8743B"); }
    static Color Button() { return Color::FromHex("#B4541F"); }  // white captions read on it
    static Color AccentInk() { return Color::White(); }
    static Color Muted() { return Color::FromHex("#D9CFC1"); }
    static Color Dim() { return {0, 0, 0, 0.55f}; }
    static Color Error() { return Color::FromHex("#B3261E"); }
};

struct UiType {
    static constexpr int kTitle = 64;
    static constexpr int kButton = 52;
    static constexpr int kBody = 44;
    static constexpr int kCaption = 36;
    static constexpr int kBadge = 32;
};

struct UiMetrics {
    static constexpr float kCardWidth = 900;
    static constexpr float kCardCorner = 48;
    static constexpr float kMargin = 48;
    static constexpr float kRoundButton = 140;
    static constexpr float kPopupShowSeconds = 0.35f;  // popups fade out over the same time
};

// Keeps a label's text looking set by hand whatever it says: a one-line label (a title) shrinks
// its font, down to `minSize`, until the text fits its width; a wrapped label (a body) narrows
// its box to the least width that keeps its number of lines, so its lines come out even and no
// word is left alone on the last one. Runs when the text changes.
class TextFit : public Component {
public:
    enum class Mode { OneLine, Balanced };
    Mode mode = Mode::Balanced;
    int minSize = 36;

    void Fit();
    void LateUpdate();
    // Start fits again only when something the fit depends on changed since an earlier fit
    // (a scene prepared under the loading bar fits its labels ahead: CollectTextFits).
    void Start() override;

private:
    std::string fitted;
    int baseSize = 0;
    float baseWidth = 0;
    float fittedScale = 0;     // the players' text size at the fit
    float fittedBoxWidth = -1;  // the label's box before the fit narrowed it
    bool StillFits() const;
    Subscription lateUpdate;
};
TextFit& FitText(Text& label, TextFit::Mode mode);
// Every label fitter under `root`, hidden ones too, in hierarchy order: a scene prepared under
// the loading bar fits them ahead, a few a frame, so neither its first frame nor a popup's
// first opening has to.
void CollectTextFits(Object& root, std::vector<Ref<TextFit>>& out);

// The scale-in curve of popups: past full size, then settling on it.
AnimationCurve PopupOvershootCurve();

// A right-to-left label (the game's Persian/Arabic text) centred in an 800-wide box. Its colour
// follows the theme, paired with the ground it stands on (an accent colour stays accent-hued).
Text& BuildLabel(Object& parent, const std::string& name, const std::string& text, int size, FontWeight weight,
                 Color color);
// BuildLabel, placed at `at` in a box of `box`.
Text& BuildLabelAt(Object& parent, const std::string& name, const std::string& text, int size, FontWeight weight,
                   Vec2 at, Vec2 box, Color color = UiPalette::Ink());
// The Persian or the Arabic text of a pair, as the language asks.
struct LangPick {
    bool persian;
    std::string operator()(const char* fa, const char* ar) const { return persian ? fa : ar; }
};
// Full-screen black at 55 %, catching presses so nothing beneath reacts.
Image& BuildDimLayer(Object& parent);
// A card 900 wide in the theme's card colour, with rounded corners and a title near its top.
Image& BuildPopupCard(Object& parent, const std::string& name, float height, const std::string& title);
// Every button of the game is made here, so that none clicks silently: the button on `object`
// with a ButtonSound playing kButtonClickSound, unless `clickSound` is false (a button whose
// handler plays the click itself).
inline constexpr const char* kButtonClickSound = "btn-click";
Button& AddButton(Object& object, bool clickSound = true);
// A round button with a short caption (an icon letter or symbol); the button colour (and the
// muted one) follow the theme.
Button& BuildRoundButton(Object& parent, const std::string& name, const std::string& caption, Vec2 position,
                         float diameter = UiMetrics::kRoundButton, Color fill = UiPalette::Button());
// A round button with an icon and its caption: under the icon inside the button, or under the
// button on the ground it stands on (`belowInk`: the theme colour id of that ground's ink).
enum class CaptionPlace { Inside, Below };
Button& BuildIconButton(Object& parent, const std::string& name, const std::string& icon, const std::string& caption,
                        Vec2 position, float diameter, CaptionPlace place, bool tintIcon = false,
                        const char* belowInk = "text", Color fill = UiPalette::Button());
// A pill in the theme's button colour with a bold caption.
Button& BuildPrimaryButton(Object& parent, const std::string& name, const std::string& caption, Vec2 position,
                           Vec2 size = {600, 150}, bool clickSound = true);
// Keeps a progress bar's fill shape at the bar's full size, anchored at the end it fills from.
class ProgressFillShape : public Component {
public:
    Ref<Slider> slider;
    void Align();
    void Start() override;

private:
    Subscription lateUpdate;
};
// A bar with a track and a fill rectangle; value 0..1 unless changed.
Slider& BuildProgressBar(Object& parent, const std::string& name, Vec2 size);
// A vertical list that scrolls inside a clipping viewport; the caller places the viewport and
// tunes the layout. The content grows with its rows and is anchored to the viewport's top.
struct ScrollListParts {
    Object& viewport;
    ScrollRect& scroll;
    Object& content;
    VerticalLayoutGroup& layout;
};
ScrollListParts BuildScrollList(Object& parent);
// The round back button (an arrow captioned under it), 100 across, for a top bar.
Button& BuildBackButton(Object& parent, const std::string& name, Vec2 position);
// A screen's back arrow at its top right, captioned under it: a click goes back one screen.
Button& BuildScreenBackArrow(Object& screenRoot);
// An interface icon from assets/art/ui (a Twemoji picture, or a white shape that `tint` colours;
// a tinted one follows the theme's ink for its ground), `size` square, aspect kept.
Image& BuildIcon(Object& parent, const std::string& name, const std::string& icon, float size, bool tint = false);
// "done / total" as a right-to-left label shows it: every progress figure of the game reads the
// same way, the part done at the left of the whole (the level-complete bar's "10 / k" does too).
std::string FractionText(int done, int total);
// A one-line entry on a soft rounded field, with a placeholder while it is empty.
InputField& BuildTextInput(Object& parent, const std::string& name, const std::string& placeholder, Vec2 at, Vec2 size);
// The caption label inside a button built above.
Text* ButtonCaption(Button& button);

// The popup object under `parent` (inactive, stretched), its card and its close button.
struct PopupParts {
    Object& root;
    Image& card;
    Button& close;
};
PopupParts BuildPopupFrame(Object& parent, const std::string& name, float cardHeight, const std::string& title);

template <class T>
T& BuildPopup(Object& parent, const std::string& name, const std::string& title, float cardHeight = 900) {
    PopupParts parts = BuildPopupFrame(parent, name, cardHeight, title);
    auto& popup = parts.root.AddComponent<T>();
    popup.animContainer = &parts.card.transform();
    popup.animCurve = PopupOvershootCurve();
    popup.animDuration = UiMetrics::kPopupShowSeconds;
    parts.close.onClick.AddListener([ref = Ref<T>(&popup)] {
        if (ref) ref->Hide(true);
    });
    return popup;
}

}  // namespace Tessary::Glyphfall
