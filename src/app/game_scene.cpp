#include "app/game_scene.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lang/lang_button.h"
#include "lang/language_manager.h"
#include "lang/language_popup.h"
#include "lang/rtl_text.h"
#include "online/ad_components.h"
#include "online/house_ads_view.h"
#include "online/native_android_share.h"
#include "online/online_popups.h"
#include "platform/animator.h"
#include "platform/application.h"
#include "platform/button.h"
#include "platform/canvas.h"
#include "platform/device_services.h"
#include "platform/graphic.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/settings.h"
#include "platform/slider.h"
#include "rewards/reward_popups.h"
#include "puzzle/game_controller.h"
#include "puzzle/grid_handler.h"
#include "puzzle/puzzle_prefabs.h"
#include "puzzle/selected_word_handler.h"
#include "rewards/emoji_faces.h"
#include "rewards/free_coins.h"
#include "rewards/more_apps_wall.h"
#include "rewards/rewards_scene.h"
#include "rewards/not_enough_coins_popup.h"
#include "rewards/notification_helper.h"
#include "rewards/tutorial_overlays.h"
#include "state/game_manager.h"
#include "state/level_picture_loader.h"
#include "state/no_connection_panel.h"
#include "state/save_manager.h"
#include "ui/comfort_settings.h"
#include "ui/exit_helper.h"
#include "ui/last_level_toaster.h"
#include "ui/level_complete_handler.h"
#include "ui/level_list_screen.h"
#include "ui/loading_scene.h"
#include "ui/main_screen.h"
#include "ui/picture_frame.h"
#include "ui/popup_manager.h"
#include "ui/save_notice.h"
#include "ui/screen.h"
#include "ui/screen_back_button.h"
#include "ui/screen_manager.h"
#include "ui/sound_info.h"
#include "ui/sound_manager.h"
#include "ui/theme_catalogue.h"
#include "ui/ui_prefabs.h"
#include "ui/widget_prefabs.h"
#include "ui/word_direction_note.h"

namespace Tessary::Glyphfall {
namespace {

constexpr float kWidth = Canvas::kReferenceWidth;
constexpr float kHeight = Canvas::kReferenceHeight;
// Game screen bands, from the top of the canvas.
constexpr float kPictureTop = 160, kPictureHeight = 700;
constexpr float kBoardTop = 910, kBoardBottom = 1680;

// Texts of the two languages.
struct Captions {
    bool persian;
    std::string Pick(const char* fa, const char* ar) const { return persian ? fa : ar; }
};

// A child stretched over its parent.
Object& Layer(Object& parent, const std::string& name) {
    Object& o = parent.CreateChild(name);
    o.transform().StretchToParent();
    return o;
}

// Places a rectangle by its band on the reference canvas: `top` and `height` from the top edge,
// centred horizontally, `width` wide.
void PlaceBand(Transform& t, float top, float height, float width) {
    t.anchorMin = t.anchorMax = {0.5f, 1};
    t.pivot = {0.5f, 1};
    t.anchoredPosition = {0, -top};
    t.sizeDelta = {width, height};
}

Text& Label(Object& parent, const std::string& name, const std::string& text, int size, FontWeight weight,
            Color color) {
    return BuildLabel(parent, name, text, size, weight, color);
}

// A popup with a body text and one primary button; the button closes it unless `onButton`
// says otherwise.
Popup& MessagePopup(Object& layer, const std::string& name, const std::string& title, const std::string& body,
                    const std::string& button, std::function<void(Popup&)> onButton = nullptr) {
    Popup& popup = BuildPopup<Popup>(layer, name, title, 620);
    Object& card = popup.animContainer->GetObject();
    Text& text = Label(card, "body", body, UiType::kBody, FontWeight::Regular, UiPalette::Ink());
    text.transform().anchoredPosition = {0, 40};
    text.transform().sizeDelta = {780, 200};
    FitText(text, TextFit::Mode::Balanced);
    Button& ok = BuildPrimaryButton(card, "okButton", button, {0, -200}, {520, 140});
    if (!onButton) onButton = [](Popup& p) { p.Hide(false); };
    ok.onClick.AddListener([ref = Ref<Popup>(&popup), onButton = std::move(onButton)] {
        if (ref) onButton(*ref);
    });
    return popup;
}

// The game screen: top bar, picture with its found-words bar, selected-word pill, board, hints.
Screen& BuildGameScreen(Object& screens, CoinCounterParts& coins, const Captions& tr, GameController*& controllerOut,
                        Object*& extraWordsMarker, LoadLevelPicture*& loaderOut, Object& managers) {
    Object& root = Layer(screens, "GameScreen");
    auto& background = root.AddComponent<Image>();
    background.color = UiPalette::Background();
    background.raycastTarget = false;
    ThemeColor(root, ThemeCatalogue::kBackground);
    ThemeDecoration(root.CreateChild("Decoration"), ThemeCatalogue::kDecoration);
    auto& screen = root.AddComponent<Screen>();
    screen.id = "game";

    // Top bar: back arrow at the right, title in the middle; the coins (left) stand above every screen.
    Object& topBar = root.CreateChild("TopBar");
    PlaceBand(topBar.transform(), 0, 150, kWidth);
    Button& back = BuildBackButton(topBar, "backButton", {kWidth / 2 - 48 - 50, 15});
    back.GetObject().AddComponent<ScreenBackButton>();
    Text& title = Label(topBar, "levelTitle", "", UiType::kTitle, FontWeight::Bold, UiPalette::Ink());
    title.transform().sizeDelta = {440, 120};
    ThemeColor(title.GetObject(), ThemeCatalogue::kText);

    // The picture: its origin is its top centre. It is shown whole, as large as its band allows
    // (a 1024 x 700 picture at scale 1); the answer labels sit on a layer that follows it.
    Object& pictureOrigin = root.CreateChild("LevelPicture");
    pictureOrigin.transform().anchorMin = pictureOrigin.transform().anchorMax = {0.5f, 1};
    pictureOrigin.transform().anchoredPosition = {0, -kPictureTop};
    pictureOrigin.transform().sizeDelta = {0, 0};
    Object& pictureFrame = pictureOrigin.CreateChild("PictureImage");
    pictureFrame.transform().pivot = {0.5f, 1};
    auto& pictureImage = pictureFrame.AddComponent<Image>();
    pictureImage.cornerRadius = 32;
    pictureImage.color = Color::White();
    pictureImage.preserveAspect = true;
    pictureImage.raycastTarget = false;
    auto& loader = pictureFrame.AddComponent<LoadLevelPicture>();
    Object& waiting = BuildPicturePlaceholder(pictureFrame, tr.Pick("تصویر در راه است…", "الصورة في الطريق…"), 32);
    loader.WaitingToLoadPicture = &waiting;
    loaderOut = &loader;
    Object& answers = pictureFrame.CreateChild("AnswerLayer");
    auto& fit = pictureFrame.AddComponent<PictureFrame>();
    fit.frameSize = {1024, kPictureHeight};
    fit.answerLayer = &answers;
    fit.placeholder = &waiting;

    // Found words: "found/total" beside a bar under the picture.
    Slider& found = BuildProgressBar(pictureOrigin, "FoundWords", {560, 24});
    found.transform().anchoredPosition = {60, -kPictureHeight - 24};
    found.direction = Slider::Direction::RightToLeft;
    Text& foundText = Label(found.GetObject(), "count", "0/0", UiType::kCaption, FontWeight::Medium, UiPalette::Ink());
    foundText.transform().anchoredPosition = {-280 - 70, 0};
    foundText.transform().sizeDelta = {120, 44};
    ThemeColor(foundText.GetObject(), ThemeCatalogue::kText);

    // The selected letters, shown while dragging, over the lower edge of the picture, so the
    // board below keeps the whole band. The handler moves the pill about its own rest position,
    // so the band holds it.
    Object& barBand = root.CreateChild("SelectedWordBand");
    PlaceBand(barBand.transform(), kPictureTop + kPictureHeight - 110, 100, 640);
    Object& bar = barBand.CreateChild("SelectedWord");
    bar.transform().sizeDelta = {640, 100};
    auto& barGroup = bar.AddComponent<CanvasGroup>();
    barGroup.alpha = 0;
    auto& pill = bar.AddComponent<Image>();
    pill.color = UiPalette::Button();
    pill.cornerRadius = 50;
    pill.raycastTarget = false;
    ThemeColor(bar, ThemeCatalogue::kButton);
    Text& letters = Label(bar, "letters", "", UiType::kTitle, FontWeight::Bold, UiPalette::AccentInk());
    letters.transform().sizeDelta = {600, 100};
    auto& selectedWord = bar.AddComponent<SelectedWordHandler>();
    selectedWord.container = &bar;
    selectedWord.selectedLettersText = &letters;
    selectedWord.background = &pill;
    selectedWord.refusedBkgColorThemeId = ThemeCatalogue::kTileRefusedBkg;
    selectedWord.refusedLetterColorThemeId = ThemeCatalogue::kTileRefusedLetter;

    // The board has the whole band from under the found-words bar to the hint bar, and stands
    // on its bottom edge.
    Object& board = root.CreateChild("Board");
    PlaceBand(board.transform(), kBoardTop, kBoardBottom - kBoardTop, kWidth - 2 * UiMetrics::kMargin);
    Object& gridObject = board.CreateChild("Grid");
    gridObject.transform().StretchToParent();
    auto& grid = gridObject.AddComponent<GridHandler>();
    grid.letterTileTemplate = ThemedTilePrefab(PuzzlePrefabs::LetterTilePrefab());

    HintBarParts hints = BuildHintBar(root, tr.persian);
    extraWordsMarker = &hints.extraWordsMarker;
    coins.manager.extraWordsMarker = &hints.extraWordsMarker;

    Object& controllerObject = root.CreateChild("GameController");
    auto& controller = controllerObject.AddComponent<GameController>();
    controller.boardContainer = &board;
    controller.selectedWordHandler = &selectedWord;
    controller.gridHandler = &grid;
    controller.levelNumberText = &title;
    controller.LevelPicture = &pictureOrigin;
    controller.labelLayer = &answers;
    controller.extraWordsMarker = &hints.extraWordsMarker;
    controller.extraWordsButton = &hints.extraWords;
    controller.AnswerWord = PuzzlePrefabs::AnswerWordPrefab();
    controller.AnswerParticle = PuzzlePrefabs::AnswerParticlePrefab();
    controller.HintParticle = PuzzlePrefabs::HintParticlePrefab();

    // Under the level-complete overlay: a box still out when the level ends stays behind it.
    BuildFlyingGiftBox(root, tr.persian);
    // The first levels' tutorial, over the board and under the level-complete card.
    BuildTutorial(managers, root, tr.persian,
                  {grid, hints.letter.GetObject(), hints.tile.GetObject(), hints.shuffle.GetObject(),
                   hints.extraWords.GetObject()});
    // Over a tutorial card, which stays up while the player tries.
    controller.reversedWordNote = &BuildReversedWordNote(root, tr.persian);

    LevelCompleteHandler& complete = BuildLevelCompleteOverlay(root, tr.persian, ThemeCatalogue::UnlockLevels());
    controller.levelCompleteHandler = &complete;
    BuildLastLevelToaster(root);

    controllerOut = &controller;
    return screen;
}

// The game screen's challenge: a button beside the back arrow opens the share chooser; the
// capture shows the picture and the board with an invitation where the hints stand, without
// the buttons.
void WireChallengeButton(Screen& game, NativeAndroidScreenshotSharing& sharing, const Captions& tr) {
    Object& root = game.GetObject();
    Object* topBar = root.Find("TopBar");
    if (!topBar) return;
    Button& challenge = BuildIconButton(*topBar, "ChallengeButton", "share", tr.Pick("چالش", "تحدٍّ"),
                                        {kWidth / 2 - 48 - 50 - 150, 15}, 100, CaptionPlace::Below, true);
    challenge.onClick.AddListener([] {
        if (auto* pm = PopupManager::Instance()) pm->Show("share_chooser");
    });
    Object& banner = root.CreateChild("ShareBanner");
    PlaceBand(banner.transform(), 1700, 170, kWidth - 2 * UiMetrics::kMargin);
    auto& back = banner.AddComponent<Image>();
    back.color = UiPalette::Button();
    back.cornerRadius = 48;
    back.raycastTarget = false;
    ThemeColor(banner, ThemeCatalogue::kButton);
    Text& line = Label(banner, "Text", tr.Pick("کلمه‌های این تصویر را پیدا می‌کنی؟ · باران حروف", "هل تجد كلمات هذه الصورة؟ · مطر الحروف"),
                       UiType::kBody, FontWeight::Bold, UiPalette::AccentInk());
    line.transform().sizeDelta = {kWidth - 2 * UiMetrics::kMargin - 60, 150};
    ThemeColor(line.GetObject(), ThemeCatalogue::kButtonText);
    FitText(line, TextFit::Mode::OneLine);
    banner.SetActive(false);

    for (const char* name : {"HintBar"})
        if (Object* o = root.Find(name)) sharing.ObjectsToDisableOnShare.emplace_back(o);
    if (Object* backButton = topBar->Find("backButton")) sharing.ObjectsToDisableOnShare.emplace_back(backButton);
    sharing.ObjectsToDisableOnShare.emplace_back(&challenge.GetObject());
    sharing.ObjectsToEnableOnShare.emplace_back(&banner);
}

// A spinner shown while a language switch reloads the scene or a level waits for content.
Animator& BuildBusyIndicator(Object& layer) {
    Object& busy = Layer(layer, "BusyIndicator");
    auto& dim = busy.AddComponent<Image>();
    dim.color = {0, 0, 0, 0.35f};
    auto& group = busy.AddComponent<CanvasGroup>();
    Object& dot = busy.CreateChild("dot");
    dot.transform().sizeDelta = {120, 120};
    auto& disc = dot.AddComponent<Image>();
    disc.cornerRadius = 60;
    disc.color = UiPalette::Accent();
    auto& animator = busy.AddComponent<Animator>();
    Ref<CanvasGroup> fader(&group);
    animator.AddClip("Show", 0.2f, [fader](Object&, float t) {
        if (fader) fader->alpha = t;
    });
    animator.AddClip("Hide", 0.2f, [fader](Object&, float t) {
        if (fader) fader->alpha = 1 - t;
    });
    busy.SetActive(false);
    return animator;
}

// Development builds: "dev.active_theme" opens and shows one theme from the start (reviews and
// screenshots of every theme).
class DevThemeOverride : public Component {
public:
    int themeIndex = -1;
    void Start() override {
        ThemeManager* themes = ThemeManager::Exists() ? ThemeManager::Instance() : nullptr;
        if (!themes || themeIndex < 0 || themeIndex >= static_cast<int>(themes->Themes().size())) return;
        themes->UnlockTheme(themeIndex);
        themes->SetActiveTheme(themeIndex);
    }
};

// What the steps of the build hand on to the later ones.
struct GameSceneParts {
    Object* managers = nullptr;
    LanguageManager* language = nullptr;
    Captions tr{true};
    Object *canvas = nullptr, *screens = nullptr, *popups = nullptr, *flyLayer = nullptr, *adLayer = nullptr;
    Animator* busy = nullptr;
    std::optional<CoinCounterParts> coins;
    std::optional<MainScreenParts> main;
    GameController* controller = nullptr;
    Object* extraWordsMarker = nullptr;
    LoadLevelPicture* gameLoader = nullptr;
    Screen* game = nullptr;
    ThemeScreen* themes = nullptr;
    LevelListScreen* levels = nullptr;
    Popup* internet = nullptr;
    Object* shopGate = nullptr;
    std::optional<OnlineParts> online;
    std::vector<PopupInfo> popupInfos;
    std::vector<Ref<TextFit>> fits;
};

// The game scene in steps of a few milliseconds each, so the loading screen can prepare it a
// step a frame; run one after another, they are the whole build.
SceneManager::Steps GameScenePlan() {
    auto p = std::make_shared<GameSceneParts>();
    SceneManager::Steps steps;
    // The language comes first: everything built below reads it.
    steps.push_back([p] {
        // The language manager sets this as it wakes; a scene prepared ahead wakes later.
        if (LanguageManager::CurrentLanguage == GameLanguage::None)
            LanguageManager::CurrentLanguage = LanguageManager::StartLanguage();
        Object& managers = Object::Create("Managers");
        p->managers = &managers;
        p->language = &managers.CreateChild("LanguageManager").AddComponent<LanguageManager>();
        p->language->showLangPop = Settings::Global().GetBool("show_language_popup", false);
        p->tr = Captions{LanguageManager::IsPersian()};

        managers.CreateChild("SaveManager").AddComponent<SaveManager>();
        managers.CreateChild("ComfortSettings").AddComponent<ComfortSettings>();
        Object& soundObject = managers.CreateChild("SoundManager");
        soundObject.SetActive(false);
        auto& sound = soundObject.AddComponent<SoundManager>();
        sound.soundInfos = GameSoundInfos(Application::assetsPath() / "sounds");
        soundObject.SetActive(true);
        BuildThemeManager(managers);
        if (Application::isDevelopmentBuild()) {
            const int theme = Settings::Global().GetInt("dev.active_theme", -1);
            if (theme >= 0) managers.CreateChild("DevTheme").AddComponent<DevThemeOverride>().themeIndex = theme;
        }

        Object& canvas = Object::Create("Canvas");
        p->canvas = &canvas;
        canvas.transform().sizeDelta = {kWidth, kHeight};
        Object& screens = Layer(canvas, "Screens");
        p->screens = &screens;
        // Under every screen, so a fade from one to the next passes through the theme's background,
        // never through the dark of the window.
        auto& under = screens.AddComponent<Image>();
        under.color = UiPalette::Background();
        under.raycastTarget = false;
        ThemeColor(screens, ThemeCatalogue::kBackground);
        // The coin counter stays at the top left of every screen, over the screens and under the popups.
        Object& hud = Layer(canvas, "Hud");
        Object& hudBar = hud.CreateChild("TopBar");
        PlaceBand(hudBar.transform(), 0, 150, kWidth);
        p->popups = &Layer(canvas, "Popups");
        p->flyLayer = &Layer(canvas, "FlyLayer");
        // The spinner stands over the popups, so a retry's probe shows over the no-connection popup.
        p->busy = &BuildBusyIndicator(Layer(canvas, "BusyLayer"));
        // A full-screen ad covers everything, the spinner too.
        p->adLayer = &Layer(canvas, "AdLayer");
        p->coins.emplace(BuildCoinCounter(hudBar, managers, *p->flyLayer));
        p->coins->counter.transform().anchoredPosition = {-kWidth / 2 + 48 + 130, 0};
    });
    steps.push_back([p] {
        const Captions& tr = p->tr;
        p->main.emplace(BuildMainScreen(*p->screens, tr.persian));
        MainScreenParts& main = *p->main;
        ThemeColor(main.screen.GetObject(), ThemeCatalogue::kBackground);
        main.screen.GetObject().AddComponent<LangButton>().button = &main.languageButton.GetObject();
        // The next level's picture, whole and as large as the card allows; a placeholder stands in
        // while a downloaded picture comes.
        Object& menuPicture = main.pictureCard.CreateChild("MenuPicture");
        auto& menuImage = menuPicture.AddComponent<Image>();
        menuImage.cornerRadius = 32;
        menuImage.preserveAspect = true;
        menuImage.raycastTarget = false;
        auto& menuLoader = menuPicture.AddComponent<LoadLevelPicture>();
        auto& menuFit = menuPicture.AddComponent<PictureFrame>();
        menuFit.frameSize = main.pictureCard.transform().sizeDelta;
        Object& menuWaiting = BuildPicturePlaceholder(menuPicture, tr.Pick("تصویر در راه است…", "الصورة في الطريق…"), 32);
        menuLoader.WaitingToLoadPicture = &menuWaiting;
        menuFit.placeholder = &menuWaiting;
        main.screen.MenuLevelPicture = &menuLoader;
    });
    steps.push_back([p] {
        Screen& game = BuildGameScreen(*p->screens, *p->coins, p->tr, p->controller, p->extraWordsMarker, p->gameLoader,
                                       *p->managers);
        p->game = &game;
        BuildHouseAdsView(*p->adLayer, game.GetObject(), *game.GetObject().Find("Board"),
                          *game.GetObject().Find("HintBar"), p->controller->gridHandler.get(), p->tr.persian);
    });
    steps.push_back([p] {
        p->themes = &BuildThemeScreen(*p->screens, p->tr.persian);
        p->levels = &BuildLevelListScreen(*p->screens, p->tr.persian);
        MainScreenParts& main = *p->main;
        main.themesButton.onClick.AddListener([] {
            if (auto* sm = ScreenManager::Instance()) sm->Show("themes");
        });
        main.settingsButton.onClick.AddListener([] {
            if (auto* pm = PopupManager::Instance()) pm->Show("settings");
        });
        main.languageButton.onClick.AddListener([] {
            if (auto* pm = PopupManager::Instance()) pm->ShowLanguage();
        });
    });
    // Popups.
    steps.push_back([p] {
        const Captions& tr = p->tr;
        Object& popups = *p->popups;
        Popup& languagePopup = BuildLanguagePopup(popups, tr.persian, *p->language);
        Popup& endGame = MessagePopup(popups, "EndGamePopup", tr.Pick("پایان مرحله‌ها", "نهاية المستويات"),
                                      tr.Pick("همهٔ مرحله‌ها را تمام کردی! مرحله‌های تازه به‌زودی می‌آیند.",
                                              "أنهيت كل المستويات! مستويات جديدة قريبًا."),
                                      tr.Pick("باشه", "حسنًا"), [](Popup& popup) { popup.onHideEndGame(false); });
        // A damaged level file: the player hears so and may go on.
        Popup& unplayable = MessagePopup(
            popups, "LevelUnreadablePopup", tr.Pick("مرحله خوانده نشد", "تعذرت قراءة المستوى"),
            tr.Pick("پروندهٔ این مرحله آسیب دیده است. می‌توانی به مرحلهٔ بعد بروی.",
                    "ملف هذا المستوى تالف. يمكنك الانتقال إلى المستوى التالي."),
            tr.Pick("مرحلهٔ بعد", "المستوى التالي"), [](Popup& popup) {
                popup.Hide(false);
                if (GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr) game->SkipUnplayableLevel();
            });
        Popup& noCoins = BuildNotEnoughCoinsPopup(popups, tr.persian);
        p->internet = &BuildNoConnectionPanel(popups, tr.persian, p->busy);
        ExtraWordsPopup& extraWords = BuildExtraWordsPopup(popups, tr.persian);
        SettingsPopup& settings = BuildSettingsPopup(popups, tr.persian);
        // The art and the font ask for credit where players can see it.
        Text& credits = Label(settings.animContainer->GetObject(), "Credits",
                              "Twemoji (CC-BY 4.0) · Vazirmatn (OFL 1.1)", UiType::kBadge - 6, FontWeight::Regular,
                              UiPalette::Ink());
        credits.transform().anchorMin = credits.transform().anchorMax = {0.5f, 0};
        credits.transform().anchoredPosition = {0, 70};
        static_cast<RtlText&>(credits).localDigits = false;  // licence names keep their own digits
        credits.transform().sizeDelta = {800, 50};
        // A tap opens the full notices of everything the game ships.
        credits.raycastTarget = true;
        credits.GetObject().AddComponent<Button>().onClick.AddListener([] {
            const auto notices = Application::ThirdPartyNoticesPath();
            if (notices.empty()) Log::Warning("[Settings] No third-party notices beside the assets");
            else Application::OpenURL(FileUrl(notices));
        });
        RewardAdGrantedPopup& reward = BuildRewardAdGrantedPopup(popups, tr.persian);
        p->shopGate = &BuildUnlockShopPanel(popups, tr.persian);
        // Progress that is not being kept, or a save set aside as damaged: the player hears of it.
        Popup& saveProblem = MessagePopup(popups, "SaveProblemPopup", tr.Pick("ذخیرهٔ بازی", "حفظ اللعبة"), "",
                                          tr.Pick("باشه", "حسنًا"));
        BuildSaveNotice(*p->managers, saveProblem, tr.persian);
        p->managers->CreateChild("NotificationHelper").AddComponent<NotificationHelper>().LoadSettings(Settings::Global());
        p->popupInfos = {{"language", &languagePopup},
                         {"end_game", &endGame},
                         {GameManager::kUnplayableLevelPopup, &unplayable},
                         {"not_enough_coins", &noCoins},
                         {"internet_checker", p->internet},
                         {"extra_words", &extraWords},
                         {"settings", &settings},
                         {"reward_ad_granted", &reward},
                         {"save_problem", &saveProblem}};
    });
    steps.push_back([p] {
        const Captions& tr = p->tr;
        p->online.emplace(BuildOnlineServices(*p->managers, *p->popups, p->main->screen.GetObject(), tr.persian));
        MoreAppsWall& wall = BuildMoreAppsWall(*p->popups, tr.persian);
        SharingParts sharing = BuildSharing(*p->managers, *p->popups, *p->flyLayer, tr.persian);
        WireChallengeButton(*p->game, sharing.screenshot, tr);
        RewardsParts rewards = BuildRewards(*p->managers, *p->popups, *p->main, p->controller, *p->busy, tr.persian);
        // The free-coins panel's share entry shares the invitation; its line says when it has paid.
        sharing.text.shareButton = &rewards.shareEntry;
        sharing.text.coinsEffect = &rewards.shareEntry.transform();
        sharing.text.SubtextInvite = rewards.freeCoins.SubtextInvite;
        sharing.text.PersianReceivedText = rewards.freeCoins.PersianReceivedText;
        sharing.text.ArabicReceivedText = rewards.freeCoins.ArabicReceivedText;
        // A tap on the coin counter opens the store (behind the shop gate).
        if (auto* pill = p->coins->counter.GetComponent<Image>()) pill->raycastTarget = true;
        AddButton(p->coins->counter).onClick.AddListener([] {
            if (auto* pm = PopupManager::Instance()) pm->Show("store");
        });
        p->popupInfos.insert(p->popupInfos.end(), {{"welcome_popup", &p->online->welcomePopup},
                                                  {"invite_friend", &p->online->invitePopup},
                                                  {"more_apps", &wall},
                                                  {"share_chooser", &sharing.chooser}});
        std::vector<PopupInfo> more = std::move(rewards.popups);
        p->popupInfos.insert(p->popupInfos.end(), more.begin(), more.end());
    });
    steps.push_back([p] {
        const Captions& tr = p->tr;
        Object& managers = *p->managers;
        Object& gameManagerObject = managers.CreateChild("GameManager");
        gameManagerObject.SetActive(false);
        auto& gameManager = gameManagerObject.AddComponent<GameManager>();
        gameManager.gameController = p->controller;
        gameManager.loadLevelPicture = p->gameLoader;
        gameManager.BusyIndicator = p->busy;
        gameManager.InternetPopUp = &p->internet->GetObject();
        gameManagerObject.SetActive(true);
        DailyGiftParts dailyGift = BuildDailyGift(managers, *p->popups, tr.persian);
        GiftCodeParts giftCode = BuildGiftCode(managers, *p->popups, tr.persian);
        // The rewards' popups come after the others in the list, as they always did.
        std::vector<PopupInfo> infos = std::move(p->popupInfos);
        const auto rewardsAt = std::find_if(infos.begin(), infos.end(), [](const PopupInfo& i) { return i.popupId == "free_coins"; });
        infos.insert(rewardsAt, {{DailyGiftManager::kPopupId, &dailyGift.popup}, {"gift_code", &giftCode.popup}});
        BuildPopupManager(managers, std::move(infos), p->shopGate);
        BuildScreenManager(managers, {&p->main->screen, p->game, p->themes, p->levels}, "main");
        BuildAdComponents(managers);
        BuildExitPanel(*p->canvas, tr.persian);
    });
    // Every label fitter, in slices a step each: not in the first frame's Start, nor in a
    // popup's first opening.
    constexpr size_t kFitSteps = 7;
    for (size_t slice = 0; slice < kFitSteps; ++slice)
        steps.push_back([p, slice] {
            if (slice == 0) CollectTextFits(*p->canvas, p->fits);
            const size_t from = p->fits.size() * slice / kFitSteps, to = p->fits.size() * (slice + 1) / kFitSteps;
            for (size_t i = from; i < to; ++i)
                if (TextFit* fit = p->fits[i].get()) fit->Fit();
        });
    return steps;
}

}  // namespace

void BuildGameScene(Scene&) {
    for (auto& step : GameScenePlan()) step();
}

void BuildLoadingScreenScene(Scene&) {
    // Painted while the bar runs, not in the game scene's first frame.
    PreloadRatePictures();
    PreloadTutorialPictures();
    Object& canvas = Object::Create("Canvas");
    canvas.transform().sizeDelta = {kWidth, kHeight};
    BuildLoadingScene(canvas, kMainSceneName);
}

void RegisterScenes() {
    SceneManager::Register(kLoadingSceneName, BuildLoadingScreenScene);
    SceneManager::RegisterInSteps(kMainSceneName, GameScenePlan);
}

}  // namespace Tessary::Glyphfall
