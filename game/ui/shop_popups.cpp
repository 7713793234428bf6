#include "game/ui/shop_popups.h"

#include "engine/graphics.h"
#include "engine/language.h"
#include "engine/settings_store.h"

#include "game/progress/counter_labels.h"
#include "game/progress/init_script.h"
#include "game/progress/lifes_add_counter.h"
#include "game/shared/languages.h"

#include "game/ui/popup_behaviours.h"
#include "game/shared/popup_keys.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {


// Calls `source` once while building, so the label already holds a value when its popup first
// opens, before any update has run. The call has to come before the move into the LiveLabel, which
// leaves the local function unusable. An empty `source` gives an empty text that update() then
// leaves alone.
UiText& liveLabel(Object& parent, std::string name, Vec2 position, Vec2 size, float font, Color color,
                  std::function<std::string()> source) {
    UiText& t = ui::label(parent, std::move(name), source ? source() : "", position, size, font, color,
                          Color::rgb(255, 255, 255, 200), 3.f);
    t.object().addComponent<LiveLabel>().source = std::move(source);
    return t;
}

// The line starts hidden and without text. The caller stores its address in
// AnimationManager::message, so the label has to live as long as that manager; here both belong to
// the same popup.
UiText& messageLine(Object& panel, Vec2 position) {
    UiText& t = ui::label(panel, "Message", "", position, {760.f, 70.f}, 44.f, ui::kWarning,
                          Color::rgb(255, 255, 255, 230), 4.f);
    t.object().setActive(false);
    return t;
}

Object& buildLifeShop(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuLifeShop");
    auto& m = popup.addComponent<AnimationManager>();
    // Tall enough for the video offer the ads add under the gems line (game/ads/video_offers.cpp).
    const Vec2 size{860.f, 1100.f};
    Object& p = ui::panel(popup, size, tr("Lives"));
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    Object& heart = ui::centred(p, "Heart", {0.f, 230.f}, {240.f, 240.f});
    heart.addComponent<UiImage>("icon_heart").preserveAspect = true;
    liveLabel(heart, "Lifes", {0.f, 6.f}, {200.f, 120.f}, 96.f, Color::white(),
              [] { return std::to_string(InitScript::Lifes); });
    liveLabel(p, "NextLife", {0.f, 50.f}, {760.f, 70.f}, 48.f, ui::kBody, [] {
        if (InitScript::Lifes >= InitScript::CapOfLife) return std::string(tr("Your lives are full"));
        return tr("Next life in {}", livesCountdownText());
    });
    UiButton& buy = ui::button(p, "Refill", "button", tr("Refill"), {0.f, -100.f}, {640.f, 160.f},
                               popupAction(m, &AnimationManager::BuyLife));
    auto* caption = buy.object().findChild("Text")->getComponent<RectTransform>();
    caption->setPosition({-110.f, 6.f});
    caption->setSize({360.f, 120.f});
    ui::image(buy.object(), "Gem", "icon_gem", {110.f, 8.f}, {90.f, 90.f});
    liveLabel(buy.object(), "PriceRefill", {210.f, 8.f}, {130.f, 110.f}, 64.f, Color::white(),
              [] { return std::to_string(MenuManager::gameSettings().CostIfRefill); });
    liveLabel(p, "Gems", {0.f, -235.f}, {600.f, 70.f}, 46.f, ui::kBody,
              [] { return trn("You have {} gem", "You have {} gems", InitScript::Gems); });
    m.message = &messageLine(p, {0.f, -305.f});
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::BuyLife));
    return popup;
}

Object& buildCurrencyShop(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuCurrencyShop");
    auto& m = popup.addComponent<AnimationManager>();
    const Vec2 size{860.f, 900.f};
    Object& p = ui::panel(popup, size, tr("Gems"));
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    ui::image(p, "Gem", "icon_gem", {0.f, 170.f}, {200.f, 200.f});
    liveLabel(p, "Gems", {0.f, 20.f}, {600.f, 100.f}, 80.f, ui::kBody,
              [] { return std::to_string(InitScript::Gems); });
    // The place of the video offer for gems: greyed out until videos can be watched.
    UiButton& video = ui::button(p, "VideoOffer", "button_blue", tr("Watch a video"), {0.f, -130.f}, {620.f, 140.f},
                                 nullptr, 54.f);
    video.setInteractable(false);
    ui::label(p, "Soon", tr("Videos for gems are coming soon"), {0.f, -240.f}, {700.f, 60.f}, 36.f,
              Color::rgb(150, 120, 200), Color::white(), 0.f);
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::CloseMenu));
    return popup;
}

Object& buildStartAfresh(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuStartAfresh");
    auto& m = popup.addComponent<AnimationManager>();
    const Vec2 size{840.f, 760.f};
    Object& p = ui::panel(popup, size, tr("Start afresh?"));
    ui::label(p, "Text", tr("Every level, star and gem you have will be lost."), {0.f, 110.f}, {700.f, 200.f}, 48.f,
              ui::kBody, Color::white(), 0.f);
    ui::button(p, "Yes", "button_red", tr("Start afresh"), {0.f, -80.f}, {560.f, 140.f},
               popupAction(m, &AnimationManager::StartAfresh), 54.f);
    ui::button(p, "No", "button", tr("Keep playing"), {0.f, -240.f}, {560.f, 140.f},
               popupAction(m, &AnimationManager::CloseMenu), 54.f);
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::CloseMenu));
    return popup;
}

// The name the language button shows: the chosen language in its own words, or that the desktop decides.
std::string languageButtonText() {
    SettingsStore* store = Engine::hasCurrent() ? Engine::current().settingsStore() : nullptr;
    const std::string stored = store ? store->getString(kLanguageKey) : "";
    for (const GameLanguage& l : gameLanguages()) {
        // TRANSLATORS: the settings' language button; {} is a language's own name or "as the desktop".
        if (stored == l.code) return tr("Language: {}", l.name);
    }
    // TRANSLATORS: the language follows the desktop's (the system's) locale; kept short, it shares a button.
    return tr("Language: {}", tr("as the desktop"));

}

// The language list (on the map): the desktop's choice, then every language in its own words. A choice is
// stored and the map is built again in it.
Object& buildLanguageMenu(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuLanguage");
    auto& m = popup.addComponent<AnimationManager>();
    const Vec2 size{860.f, 1180.f};
    Object& p = ui::panel(popup, size, tr("Language"));
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    const float top = ui::contentTop(size.y);
    auto choose = [](std::string code) {
        return [code] {
            MenuManager::playSound(clips::click);
            chooseGameLanguage(Engine::hasCurrent() ? Engine::current().settingsStore() : nullptr, code);
            MenuManager::loadScene("map");
        };
    };
    ui::button(p, "Desktop", "button", tr("As the desktop"), {0.f, top - 80.f}, {700.f, 120.f}, choose(""), 46.f);
    const auto& all = gameLanguages();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const float x = i % 2 == 0 ? -180.f : 180.f;
        const float y = top - 230.f - 135.f * static_cast<float>(i / 2);
        ui::button(p, std::string("Language_") + all[i].code, "button_blue", all[i].name, {x, y}, {340.f, 115.f},
                   choose(all[i].code), 40.f);
    }
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::CloseMenu));
    return popup;
}

Object& buildSettings(Object& canvas, bool startAfresh) {
    Object& popup = ui::popupRoot(canvas, "MenuSettings");
    auto& m = popup.addComponent<AnimationManager>();
    // On the map the lower part holds the language and the account: the online layer adds the account
    // under the Facebook button.
    const Vec2 size{840.f, startAfresh ? 1784.f : 840.f};
    Object& p = ui::panel(popup, size, tr("Settings"));
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    const float top = ui::contentTop(size.y);
    audioSwitch(p, "SoundOn", "icon_sound_on", "icon_sound_off", {-130.f, top - 120.f}, m, &AnimationManager::SoundOff);
    audioSwitch(p, "MusicOn", "icon_music_on", "icon_music_off", {130.f, top - 120.f}, m, &AnimationManager::MusicOff);
    ui::label(p, "SoundCaption", tr("Sound"), {-130.f, top - 225.f}, {240.f, 50.f}, 36.f, ui::kBody, Color::white(), 0.f);
    ui::label(p, "MusicCaption", tr("Music"), {130.f, top - 225.f}, {240.f, 50.f}, 36.f, ui::kBody, Color::white(), 0.f);
    UiButton& full = ui::button(p, "FullScreen", "button_blue", tr("Full screen"), {0.f, top - 340.f}, {560.f, 130.f},
                                popupAction(m, &AnimationManager::ToggleFullScreen), 52.f);
    // The button's own caption follows the window's state, in the captions' style (with its outline).
    if (Object* caption = full.object().findChild("Text")) {
        caption->addComponent<LiveLabel>().source = [] {
            Graphics* g = Engine::hasCurrent() ? Engine::current().module<Graphics>() : nullptr;
            return std::string(g && g->fullscreen() ? tr("Window") : tr("Full screen"));
        };
    }
    if (startAfresh) {
        Ref<Object> root(canvas);
        UiButton& language = ui::button(p, "Language", "button_blue", "", {0.f, top - 500.f}, {560.f, 130.f},
                   [root] {
                       MenuManager::playSound(clips::click);
                       if (Object* list = root ? root->findChild("MenuLanguage") : nullptr) list->setActive(true);
                   },
                   46.f);
        liveLabel(language.object(), "Text", {0.f, 5.f}, {500.f, 100.f}, 46.f, Color::white(), languageButtonText);
        if (Object* old = language.object().findChild("Text")) old->setActive(false);
        ui::button(p, "StartAfresh", "button_red", tr("Start afresh"), {0.f, top - 660.f}, {560.f, 130.f},
                   [root] {
                       MenuManager::playSound(clips::click);
                       if (Object* ask = root ? root->findChild("MenuStartAfresh") : nullptr) ask->setActive(true);
                   },
                   52.f);
        // The Facebook login (MenuHooks::facebookLogin; the online layer fills it).
        ui::button(p, "Facebook", "button_blue", tr("Facebook login"), {0.f, top - 820.f}, {560.f, 130.f},
                   [] {
                       MenuManager::playSound(clips::click);
                       if (MenuManager::Hooks.facebookLogin) MenuManager::Hooks.facebookLogin();
                   },
                   52.f);
    }
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::CloseMenu));
    return popup;
}

}  // namespace

void LiveLabel::update() {
    if (!source) return;
    if (auto* t = object().getComponent<UiText>()) t->setText(source());
}

std::string livesCountdownText() {
    if (Engine::hasCurrent()) {
        // The map's strip asks every frame: the scene's refill clock is looked for again only once the one
        // found last is gone, in another engine or out of the scene.
        static Ref<LIFESAddCounter> last;
        Engine& engine = Engine::current();
        LIFESAddCounter* counter = last.get();
        if (!counter || &counter->object().engine() != &engine || !counter->object().activeInHierarchy() ||
            counter->isDestroyed()) {
            counter = engine.findObjectOfType<LIFESAddCounter>();
            last = counter;
        }
        if (counter && !counter->text.empty()) return counter->text;
    }
    return refillCountdownText(InitScript::Lifes, InitScript::CapOfLife, InitScript::RestLifeTimer,
                               InitScript::Instance ? InitScript::Instance->TotalTimeForRestLifeHours : 0.f);
}

// The button is made without a handler because the handler needs the "Off" indicator, which can
// only be created under the finished button. iconButton adds no child of its own, and that is what
// leaves "Off" as the first child.
void audioSwitch(Object& panel, const char* name, const char* onArt, const char* offArt, Vec2 position,
                 AnimationManager& manager, void (AnimationManager::*toggle)(Object&)) {
    UiButton& b = ui::iconButton(panel, name, onArt, position, 150.f, nullptr);
    Object& off = ui::centred(b.object(), "Off", {0.f, 0.f}, {150.f, 150.f});
    auto& offImage = off.addComponent<UiImage>(offArt);
    offImage.preserveAspect = true;
    off.setActive(false);
    b.object().addComponent<AudioSettingsUI>();
    Ref<AnimationManager> ref(manager);
    Ref<Object> mark(off);
    // The handler holds Refs and tests both at the press, so it does nothing once the manager or
    // the indicator is gone. `toggle` is a member pointer, which lets one function serve both
    // sound and music.
    b.onClick.add([ref, mark, toggle] {
        if (ref && mark) (ref.get()->*toggle)(*mark);
    });
}

void buildSharedPopups(MenuManager& menus, Object& canvas, bool onMap) {
    menus.MenuSettings = &buildSettings(canvas, onMap);
    // The question opens over the settings: it comes after them in drawing order.
    if (onMap) menus.otherPopups.emplace_back(&buildStartAfresh(canvas));
    if (onMap) menus.otherPopups.emplace_back(&buildLanguageMenu(canvas));

    menus.MenuLifeShop = &buildLifeShop(canvas);
    menus.MenuCurrencyShop = &buildCurrencyShop(canvas);
}

Object& buildLoadingOverlay(Engine& engine) {
    Object& root = engine.createObject("CanvasLoading");
    root.addComponent<Canvas>().sortingOrder = 100;
    Object& loading = ui::popupRoot(root, "Loading", Color::rgb(20, 10, 50, 235));
    ui::label(loading, "Text", tr("Loading..."),
 {0.f, 0.f}, {800.f, 140.f}, 90.f);
    MenuManager::Hooks.showLoading = [] {
        if (!Engine::hasCurrent()) return;
        if (Object* r = Engine::current().find("CanvasLoading")) {
            if (Object* l = r->findChild("Loading")) l->setActive(true);
        }
    };
    return root;
}

}  // namespace wb
