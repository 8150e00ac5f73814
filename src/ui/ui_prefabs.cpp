/*
 * Builds the interface's common widgets in code: labels, buttons, icons, cards, popups, progress
 * bars, lists and text inputs. The larger builders are put together from the smaller ones, and
 * several attach a theme follower beside the starting palette colour. Child names such as
 * "Caption" tie builders together, because ButtonCaption finds the label by that name. Two
 * components keep working after the build: TextFit fits a label to its box again when its text
 * changes, and ProgressFillShape holds a bar's fill in shape while the slider moves it.
 */
#include "ui/ui_prefabs.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "lang/language_manager.h"
#include "platform/engine.h"
#include "lang/rtl_text.h"
#include "ui/button_sound.h"
#include "ui/screen_manager.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"

namespace Tessary::Glyphfall {

void TextFit::Start() {
    lateUpdate = Engine::OnLateUpdate().Subscribe([this] { LateUpdate(); });
    // The fit is skipped when an earlier one still holds for the present text, box and text scale.
    if (!StillFits()) Fit();
}

// A baseSize of 0 means that no fit has been made yet. A font larger than baseSize cannot come
// from a fit, so it was set from outside and calls for a new one.
bool TextFit::StillFits() const {
    const Text* label = GetComponent<Text>();
    if (!label || baseSize == 0 || label->text != fitted || fittedScale != Text::SizeScale()) return false;
    // The box as the fit found it: its own width put back (the fit only narrows it).
    const Transform& box = label->transform();
    // For a box of 400 that the fit narrowed to 300, this is 100, and 300 + 100 matches the stored
    // 400. Working with differences of sizeDelta holds for stretched boxes too, where sizeDelta is
    // not the width itself.
    const float narrowedBy = baseWidth - box.sizeDelta.x;
    return label->fontSize <= baseSize && box.rect().width + narrowedBy == fittedBoxWidth;
}

// Goes depth first, so a parent's fit comes before those of its children.
void CollectTextFits(Object& root, std::vector<Ref<TextFit>>& out) {
    if (auto* fit = root.GetComponent<TextFit>()) out.emplace_back(fit);
    for (const auto& child : root.children()) CollectTextFits(*child, out);
}

// Compares the text only, which is cheap enough for every frame. A changed box or text scale is
// noticed by StillFits, not here.
void TextFit::LateUpdate() {
    if (const Text* label = GetComponent<Text>(); label && label->text != fitted) Fit();
}

void TextFit::Fit() {
    Text* label = GetComponent<Text>();
    if (!label) return;
    Transform& box = label->transform();
    // The size and width from the first fit are the reference for all later ones. Without them
    // each new text would start from the already reduced values and the label would keep
    // shrinking.
    if (baseSize == 0) {
        baseSize = label->fontSize;
        baseWidth = box.sizeDelta.x;
    }
    fitted = label->text;
    fittedScale = Text::SizeScale();
    // The original size and width go back before measuring, so a shorter text can grow again.
    label->fontSize = baseSize;
    box.sizeDelta.x = baseWidth;
    const float width = box.rect().width;
    fittedBoxWidth = width;
    if (fitted.empty() || width <= 0) return;
    // Shrinks the font in steps of 2 until the line fits. At minSize it stops, even if the text is
    // still too wide.
    if (mode == Mode::OneLine) {
        while (label->fontSize > minSize && label->GenerateLines(fitted, 0).front().width > width) label->fontSize -= 2;
        return;
    }
    // The other mode keeps the font and evens out the lines: it looks for the narrowest box that
    // wraps the text into no more lines than the full width does. A single line has nothing to
    // even out.
    const size_t lines = label->GenerateLines(fitted, width).size();
    if (lines < 2) return;
    // A binary search in which hi is a width that keeps the line count. For 3 lines in 600 it
    // starts between 200 and 600, and 12 halvings bring that range of 400 down to about 0.1.
    float lo = width / static_cast<float>(lines), hi = width;
    for (int i = 0; i < 12; ++i) {
        const float mid = (lo + hi) / 2;
        (label->GenerateLines(fitted, mid).size() > lines ? lo : hi) = mid;
    }
    // Rounds up and leaves 2 units spare so that rounding cannot cause another line break. With a
    // width of 600 and hi at 420.3, the box loses 600 - 421 - 2 = 177 and ends at 423.
    box.sizeDelta.x = baseWidth - (width - std::ceil(hi) - 2);
}

// Only attaches the component; the fitting comes later. The reference lets the caller set limits
// such as minSize, as BuildPopupCard does.
TextFit& FitText(Text& label, TextFit::Mode mode) {
    auto& fit = label.GetObject().AddComponent<TextFit>();
    fit.mode = mode;
    return fit;
}

AnimationCurve PopupOvershootCurve() {
    // Rises fast, peaks about 8 % over at 70 % of the time, settles at 1.
    return AnimationCurve{{0, 0, 0, 3.2f}, {0.7f, 1.08f, 0, 0}, {1, 1, 0, 0}};
}

// Replaces the default box and position that BuildLabel gives.
Text& BuildLabelAt(Object& parent, const std::string& name, const std::string& text, int size, FontWeight weight,
                   Vec2 at, Vec2 box, Color color) {
    Text& label = BuildLabel(parent, name, text, size, weight, color);
    label.transform().anchoredPosition = at;
    label.transform().sizeDelta = box;
    return label;
}

Text& BuildLabel(Object& parent, const std::string& name, const std::string& text, int size, FontWeight weight,
                 Color color) {
    Object& object = parent.CreateChild(name);
    auto& label = object.AddComponent<ZandText>();
    label.text = text;
    label.fontSize = size;
    label.font = weight;
    label.color = color;
    label.alignment = TextAnchor::MiddleCenter;
    // A default box with room for one line: size 40 gives 800 by 64. Builders that need another
    // shape overwrite it afterwards.
    object.transform().sizeDelta = {800, static_cast<float>(size) * 1.6f};
    // The accent case is recognised by comparing colours, so a caller selects it simply by passing
    // the palette's accent colour.
    FollowGroundInk(object, color == UiPalette::Accent());
    return label;
}

Image& BuildDimLayer(Object& parent) {
    Object& object = parent.CreateChild("Dim");
    object.transform().StretchToParent();
    auto& image = object.AddComponent<Image>();
    image.color = UiPalette::Dim();
    // Catches presses outside the card, so they do not reach what lies behind the popup.
    image.raycastTarget = true;
    return image;
}

Image& BuildPopupCard(Object& parent, const std::string& name, float height, const std::string& title) {
    Object& object = parent.CreateChild(name);
    object.transform().sizeDelta = {UiMetrics::kCardWidth, height};
    auto& card = object.AddComponent<Image>();
    card.color = UiPalette::Card();
    card.cornerRadius = UiMetrics::kCardCorner;
    card.raycastTarget = true;  // presses on the card do not fall through to the dim layer
    FollowThemeColor(object, ThemeCatalogue::kCard);

    Text& heading = BuildLabel(object, "Title", title, UiType::kTitle, FontWeight::Bold, UiPalette::Ink());
    heading.transform().anchorMin = heading.transform().anchorMax = {0.5f, 1};
    heading.transform().anchoredPosition = {0, -UiMetrics::kMargin - 60};
    // Leaves kMargin + 120 free on each side. The close button of BuildPopupFrame takes up kMargin
    // to kMargin + 100 from the right edge, so a gap of 20 remains, and the equal space on the
    // left keeps the title centred.
    heading.transform().sizeDelta = {UiMetrics::kCardWidth - 2 * (UiMetrics::kMargin + 120), 120};
    // The title must not wrap; the fit below shrinks it instead, down to the body size.
    heading.horizontalOverflow = HorizontalWrapMode::Overflow;
    FitText(heading, TextFit::Mode::OneLine).minSize = UiType::kBody;
    return card;
}

Button& AddButton(Object& object, bool clickSound) {
    auto& button = object.AddComponent<Button>();
    if (clickSound) object.AddComponent<ButtonSound>().soundId = kButtonClickSound;
    return button;
}

Button& BuildRoundButton(Object& parent, const std::string& name, const std::string& caption, Vec2 position,
                         float diameter, Color fill) {
    Object& object = parent.CreateChild(name);
    object.transform().sizeDelta = {diameter, diameter};
    object.transform().anchoredPosition = position;
    auto& image = object.AddComponent<Image>();
    image.color = fill;
    // Half the diameter as corner radius turns the square into a circle.
    image.cornerRadius = diameter / 2;
    // The theme colour to follow is chosen by comparing the fill with the palette. Any other fill
    // gets no follower and keeps the colour that was passed.
    if (fill == UiPalette::Button()) FollowThemeColor(object, ThemeCatalogue::kButton);
    else if (fill == UiPalette::Muted()) FollowThemeColor(object, ThemeCatalogue::kMuted);
    auto& button = AddButton(object);
    button.targetGraphic = &image;
    Text& label = BuildLabel(object, "Caption", caption, UiType::kButton, FontWeight::Bold, UiPalette::AccentInk());
    label.transform().StretchToParent();
    return button;
}

// Starts from a round button, whose caption fills the whole face, then adds the picture and moves
// the caption to make room. With an empty caption the label stays as built, and place and belowInk
// have no effect.
Button& BuildIconButton(Object& parent, const std::string& name, const std::string& icon, const std::string& caption,
                        Vec2 position, float diameter, CaptionPlace place, bool tintIcon, const char* belowInk,
                        Color fill) {
    Button& button = BuildRoundButton(parent, name, caption, position, diameter, fill);
    Text* label = ButtonCaption(button);
    // A picture that has the face to itself is drawn larger: at a diameter of 100 it is 56 instead
    // of 42.
    const bool alone = caption.empty() || place == CaptionPlace::Below;
    Image& picture = BuildIcon(button.GetObject(), "Icon", icon, diameter * (alone ? 0.56f : 0.42f), tintIcon);
    if (!label) return button;
    if (caption.empty()) return button;  // the icon alone, centred
    label->horizontalOverflow = HorizontalWrapMode::Overflow;  // one word: never broken inside
    label->transform().anchorMin = label->transform().anchorMax = {0.5f, 0.5f};
    if (place == CaptionPlace::Inside) {
        // At a diameter of 100 the picture moves up by 14 and the caption down by 22, so the pair
        // shares the face.
        picture.transform().anchoredPosition = {0, diameter * 0.14f};
        // The font grows with the button but has a lower limit, which keeps captions on small
        // buttons readable.
        label->fontSize = std::max(UiType::kBadge - 4, static_cast<int>(diameter * 0.19f));
        label->transform().sizeDelta = {diameter, 44};
        label->transform().anchoredPosition = {0, -diameter * 0.22f};
    } else {
        label->fontSize = UiType::kBadge - 2;
        label->font = FontWeight::Medium;
        label->transform().sizeDelta = {diameter + 70, 44};
        // At a diameter of 100 the centre of the caption is 74 below that of the button. Its box
        // is 44 high, so it begins at 52, just under the rim at 50.
        label->transform().anchoredPosition = {0, -(diameter / 2 + 24)};
        // It stands beside the button, on the screen or card, not on the button.
        FollowThemeColor(label->GetObject(), belowInk);
        // Replaces the ink that BuildRoundButton chose for text on the button's fill.
        label->color = UiPalette::Ink();
    }
    return button;
}

Button& BuildPrimaryButton(Object& parent, const std::string& name, const std::string& caption, Vec2 position,
                           Vec2 size, bool clickSound) {
    Object& object = parent.CreateChild(name);
    object.transform().sizeDelta = size;
    object.transform().anchoredPosition = position;
    auto& image = object.AddComponent<Image>();
    image.color = UiPalette::Button();
    // Half the height as radius gives fully rounded ends, whatever the width.
    image.cornerRadius = size.y / 2;
    FollowThemeColor(object, ThemeCatalogue::kButton);
    auto& button = AddButton(object, clickSound);
    button.targetGraphic = &image;
    Text& label = BuildLabel(object, "Caption", caption, UiType::kButton, FontWeight::Bold, UiPalette::AccentInk());
    label.transform().StretchToParent();
    return button;
}

void ProgressFillShape::Start() {
    // The slider keeps resizing the parent rectangle, so the shape is aligned again in each late
    // update. The direct call below covers the time before the first one.
    lateUpdate = Engine::OnLateUpdate().Subscribe([this] { Align(); });
    Align();
}

// Gives the shape the size of the whole bar and pins it to the end where filling begins. In a bar
// 400 wide at a quarter, the fill rectangle is 100 wide while the shape stays 400, so the mask
// shows its first 100 units.
void ProgressFillShape::Align() {
    const Slider* bar = slider.get();
    if (!bar) return;
    Transform& t = transform();
    const Rect whole = bar->transform().rect();
    Vec2 end{0, 0.5f};
    switch (bar->direction) {
        case Slider::Direction::LeftToRight: end = {0, 0.5f}; break;
        case Slider::Direction::RightToLeft: end = {1, 0.5f}; break;
        case Slider::Direction::BottomToTop: end = {0.5f, 0}; break;
        case Slider::Direction::TopToBottom: end = {0.5f, 1}; break;
    }
    // With anchors and pivot at the same point, that end of the shape stays on the same edge of
    // the fill rectangle however long the rectangle becomes.
    t.anchorMin = t.anchorMax = t.pivot = end;
    t.anchoredPosition = {0, 0};
    t.sizeDelta = {whole.width, whole.height};
}

Slider& BuildProgressBar(Object& parent, const std::string& name, Vec2 size) {
    Object& object = parent.CreateChild(name);
    object.transform().sizeDelta = size;
    auto& track = object.AddComponent<Image>();
    track.color = UiPalette::Muted();
    track.cornerRadius = size.y / 2;
    track.raycastTarget = false;
    FollowThemeColor(object, ThemeCatalogue::kMuted);

    // The slider moves the fill rectangle; it only clips. Inside it the fill is drawn at the full
    // bar's shape from the bar's fixed end, so the part shown always has the track's rounded end,
    // nothing shows at 0 and no sliver of a squeezed pill appears near it.
    Object& fill = object.CreateChild("Fill");
    fill.transform().StretchToParent();
    fill.AddComponent<RectMask2D>();
    Object& shape = fill.CreateChild("Shape");
    auto& fillImage = shape.AddComponent<Image>();
    fillImage.color = UiPalette::Accent();
    fillImage.cornerRadius = size.y / 2;
    fillImage.raycastTarget = false;
    FollowThemeColor(shape, ThemeCatalogue::kAccent);

    auto& slider = object.AddComponent<Slider>();
    shape.AddComponent<ProgressFillShape>().slider = &slider;
    // The bar only displays a value; the player cannot drag it.
    slider.interactable = false;
    slider.fillRect = &fill.transform();
    // Starts empty without raising a change event.
    slider.SetValueWithoutNotify(0);
    return slider;
}

// The viewport clips and receives the drags, while the content inside it carries the rows. The
// viewport gets no size or position here, so the caller has to place it.
ScrollListParts BuildScrollList(Object& parent) {
    Object& viewport = parent.CreateChild("Viewport");
    viewport.AddComponent<RectMask2D>();
    viewport.AddComponent<Image>().color = Color::Clear();  // catches drags between the rows
    auto& scroll = viewport.AddComponent<ScrollRect>();
    Object& content = viewport.CreateChild("Content");
    // Spans the full width and hangs from the top edge. With the pivot at the top, the content
    // grows downwards as rows are added, and the first row stays in place.
    content.transform().anchorMin = {0, 1};
    content.transform().anchorMax = {1, 1};
    content.transform().pivot = {0.5f, 1};
    auto& layout = content.AddComponent<VerticalLayoutGroup>();
    layout.resizeToContent = true;
    scroll.content = &content.transform();
    return {viewport, scroll, content, layout};
}

Button& BuildBackButton(Object& parent, const std::string& name, Vec2 position) {
    // The caption's language is chosen once, when the button is built.
    return BuildIconButton(parent, name, "back_arrow", LanguageManager::IsPersian() ? "بازگشت" : "رجوع", position, 100,
                           CaptionPlace::Below, true);
}

Button& BuildScreenBackArrow(Object& screenRoot) {
    Button& back = BuildBackButton(screenRoot, "Back", {0, 0});
    back.transform().anchorMin = back.transform().anchorMax = {1, 1};
    // Measured from the top right corner. The button has a radius of 50, so its rim stands exactly
    // kMargin from the right edge.
    back.transform().anchoredPosition = {-UiMetrics::kMargin - 50, -60};
    back.onClick.AddListener([] {
        // The screen manager is looked up at the moment of the press, so the button can be built
        // before one exists.
        if (ScreenManager* screens = ScreenManager::Instance()) screens->Back();
    });
    return back;
}

Image& BuildIcon(Object& parent, const std::string& name, const std::string& icon, float size, bool tint) {
    // One sprite per icon, so every copy shares one texture.
    static std::map<std::string, SpritePtr> sprites;
    // A reference into the map, so the sprite loaded below is stored for later calls. An entry
    // that is still empty is tried again the next time.
    SpritePtr& sprite = sprites[icon];
    if (!sprite) sprite = Sprite::FromFile("art/ui/" + icon + ".png");
    Object& object = parent.CreateChild(name);
    object.transform().sizeDelta = {size, size};
    auto& image = object.AddComponent<Image>();
    image.sprite = sprite;
    image.preserveAspect = true;
    // Presses pass through the picture to the button beneath it.
    image.raycastTarget = false;
    // Only tinted icons follow the theme; the others keep the colours of their image file.
    if (tint) {
        image.color = UiPalette::AccentInk();
        FollowGroundInk(object);
    }
    return image;
}

std::string FractionText(int done, int total) {
    // Two numbers with spaces between them form a right-to-left run: the first one logically
    // stands at the right.
    return std::to_string(total) + " / " + std::to_string(done);
}

InputField& BuildTextInput(Object& parent, const std::string& name, const std::string& placeholder, Vec2 at, Vec2 size) {
    Object& field = parent.CreateChild(name);
    field.transform().anchoredPosition = at;
    field.transform().sizeDelta = size;
    auto& back = field.AddComponent<Image>();
    back.color = UiPalette::Background();
    back.cornerRadius = 32;
    auto& input = field.AddComponent<InputField>();
    input.characterLimit = 32;
    Text& text = BuildLabel(field, "Text", "", UiType::kBody, FontWeight::Bold, UiPalette::Ink());
    // Leaves 24 units free at each side, so the text keeps clear of the rounded corners. The
    // placeholder uses the same box and therefore lines up with it.
    text.transform().sizeDelta = {size.x - 48, size.y};
    // What was typed shows as typed: a code keeps its digits.
    static_cast<RtlText&>(text).localDigits = false;
    Text& hint = BuildLabel(field, "Placeholder", placeholder, UiType::kCaption, FontWeight::Regular,
                            Color::FromHex("#5E5577"));
    hint.transform().sizeDelta = {size.x - 48, size.y};
    input.textComponent = &text;
    input.placeholder = &hint;
    return input;
}

// Returns null when the button has no child named "Caption". The builders here must keep that name
// for the lookup to work.
Text* ButtonCaption(Button& button) {
    Object* caption = button.GetObject().Find("Caption");
    return caption ? caption->GetComponent<Text>() : nullptr;
}

PopupParts BuildPopupFrame(Object& parent, const std::string& name, float cardHeight, const std::string& title) {
    Object& root = parent.CreateChild(name);
    // The popup is hidden before its parts are added, so a half-built one is not shown. The caller
    // activates it when needed.
    root.SetActive(false);
    root.transform().StretchToParent();
    root.AddComponent<CanvasGroup>();
    // Built before the card, so the card lies above it and receives its own presses.
    BuildDimLayer(root);
    Image& card = BuildPopupCard(root, "Card", cardHeight, title);
    // Right-to-left interface, but the close button keeps its usual top-right corner.
    const float half = UiMetrics::kCardWidth / 2;
    // The position counts from the centre of the card. With a radius of 50, the rim ends kMargin
    // short of both the top and the right edge.
    Button& close = BuildIconButton(card.GetObject(), "Close", "close", "",
                                    {half - UiMetrics::kMargin - 50, cardHeight / 2 - UiMetrics::kMargin - 50}, 100,
                                    CaptionPlace::Inside, true, ThemeCatalogue::kCardText, UiPalette::Muted());
    return {root, card, close};
}

}  // namespace Tessary::Glyphfall
