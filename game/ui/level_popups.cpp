#include "game/ui/level_popups.h"

#include <string>
#include <vector>

#include "engine/language.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "game/level/level_data.h"
#include "game/progress/init_script.h"
#include "game/rules/state_banners.h"
#include "game/ui/animation_manager.h"
#include "game/ui/menu_complete.h"
#include "game/ui/popup_behaviours.h"
#include "game/shared/popup_keys.h"
#include "game/ui/shop_popups.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {

// Gives a popup the AnimationManager that its menu buttons and keys act through. popupAction ties
// a member function to this one instance, so a builder calls this before it makes any button and
// passes the same reference on each time.
AnimationManager& manage(Object& popup) {
    return popup.addComponent<AnimationManager>();
}

// A warning line that starts empty and inactive, so nothing shows until there is something to say.
// The extra-moves offer and the fail menu each store its address in their AnimationManager's
// `message`, which makes it the line for that popup's own actions.
UiText& messageLine(Object& panel, Vec2 position, float width) {
    UiText& t = ui::label(panel, "Message", "", position, {width, 70.f}, 46.f, ui::kWarning,
                          Color::rgb(255, 255, 255, 230), 4.f);
    t.object().setActive(false);
    return t;
}

// A number with an icon before it ("[gem] 20").
UiText& iconCount(Object& parent, std::string name, std::string art, Vec2 position, float height, Color color) {
    // Everything is derived from `height`, so one number scales the whole row. With 60, the row is
    // 300 by 60, the icon 60 square around x = -54 and the count 156 wide around x = 54 with a 42
    // font; the two boxes meet at x = -24. The count is a direct child of the row, and the offer's
    // refresh relies on that to reach the row through the label's parent.
    Object& row = ui::centred(parent, std::move(name), position, {height * 5.f, height});
    ui::image(row, "Icon", std::move(art), {-height * 0.9f, 0.f}, {height, height});
    return ui::label(row, "Count", "", {height * 0.9f, 0.f}, {height * 2.6f, height}, height * 0.7f, color,
                     Color::rgb(255, 255, 255, 200), 3.f);
}

// ---- "PrePlayBanner" -------------------------------------------------------------------------------------

Object& buildPrePlayBanner(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "PrePlayBanner", Color::rgb(10, 6, 30, 90));
    const Vec2 size{780.f, 760.f};
    Object& p = ui::panel(popup, size, tr("Level"));
    // "Tap to start" means anywhere, the panel too: taps pass through it to the backdrop's button.
    p.getComponent<UiImage>()->raycastTarget = false;
    ui::image(p, "Goal", "cub_free", {0.f, 110.f}, {220.f, 220.f});
    ui::label(p, "GoalText", "", {0.f, -60.f}, {700.f, 110.f}, 66.f, ui::kBody, Color::white(), 3.f);
    ui::label(p, "MovesText", "", {0.f, -170.f}, {700.f, 70.f}, 46.f, ui::kBody, Color::white(), 0.f);
    ui::label(p, "Hint", tr("Tap to start"), {0.f, -262.f}, {600.f, 50.f}, 34.f, Color::rgb(150, 120, 200), Color::white(),
              0.f);

    popup.addComponent<PreTutorial>();
    auto& banner = popup.addComponent<TimedBanner>();
    banner.seconds = 2.2f;
    banner.onOpen = [](Object& b) {
        Object* panel = b.findChild("Panel");
        if (!panel) return;
        const HudValues v = HudValues::fromLevel();
        panel->findChild("Title")->getComponent<UiText>()->setText(tr("Level {}", v.level));
        panel->findChild("GoalText")->getComponent<UiText>()->setText(goalText());
        const int moves = static_cast<int>(v.movesLeft);
        panel->findChild("MovesText")->getComponent<UiText>()->setText(trn("in {} move", "in {} moves", moves));
        const char* art = LevelData::GetTarget() == TargetType::RescuePets ? "cub_free"
                          : LevelData::GetTarget() == TargetType::Round ? "center_piece"
                                                                         : "target_star";
        panel->findChild("Goal")->getComponent<UiImage>()->setSprite(art);
    };
    banner.onEnd = [](Object& b) {
        if (auto* pre = b.getComponent<PreTutorial>()) pre->Stop();
    };
    // A tap anywhere on the banner starts the level at once.
    Ref<TimedBanner> ref(banner);
    auto start = [ref] {
        if (ref) ref->finish();
    };
    popup.findChild("Backdrop")->addComponent<UiButton>().onClick.add(start);
    popupKeys(popup, start, start);
    return popup;
}

// ---- "MenuPause" -----------------------------------------------------------------------------------------

Object& buildMenuPause(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuPause");
    auto& m = manage(popup);
    popup.addComponent<MenuPause>();
    const Vec2 size{840.f, 1000.f};
    Object& p = ui::panel(popup, size, tr("Paused"));
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    ui::button(p, "Continue", "button", tr("Continue"), {0.f, 220.f}, {560.f, 150.f}, popupAction(m, &AnimationManager::CloseMenu));
    ui::button(p, "Retry", "button_blue", tr("Retry"), {0.f, 55.f}, {560.f, 140.f}, popupAction(m, &AnimationManager::RestartLevel));
    ui::button(p, "Map", "button_red", tr("Quit level"), {0.f, -105.f}, {560.f, 140.f},
               popupAction(m, &AnimationManager::LoseLifeAndGoMap));
    ui::label(p, "QuitCost", tr("Quitting costs a life"), {0.f, -200.f}, {600.f, 50.f}, 32.f, Color::rgb(150, 120, 200),
              Color::white(), 0.f);
    audioSwitch(p, "SoundOn", "icon_sound_on", "icon_sound_off", {-110.f, -315.f}, m, &AnimationManager::SoundOff);
    audioSwitch(p, "MusicOn", "icon_music_on", "icon_music_off", {110.f, -315.f}, m, &AnimationManager::MusicOff);
    // The settings open over the pause menu.
    ui::iconButton(p, "Settings", "icon_settings", {-size.x * 0.5f + 80.f, size.y * 0.5f - 80.f}, 110.f, [] {
        MenuManager::playSound(clips::click);
        if (MenuManager* menus = MenuManager::Instance.get(); menus && menus->MenuSettings)
            menus->MenuSettings->setActive(true);
    });
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::CloseMenu));
    return popup;
}

// ---- banners: "OutOfMoves", "LevelCleared", "PreWinBanner" ----------------------------------------------

Object& ribbonBanner(Object& canvas, const char* name, const char* art, const char* text) {
    // The common frame of the three ribbon banners: a lightly dimmed root and a panel that carries
    // the art and one line of text. The child must be called "Panel", because buildPreWinBanner
    // looks it up by that name to hang its stars on. Timing is left to the caller, which adds its
    // own TimedBanner.
    Object& popup = ui::popupRoot(canvas, name, Color::rgb(10, 6, 30, 70));
    Object& p = ui::centred(popup, "Panel", {0.f, 80.f}, {940.f, 300.f});
    p.addComponent<UiImage>(art);
    ui::label(p, "Text", text, {0.f, 14.f}, {860.f, 200.f}, 104.f, ui::kTitle, ui::kCaptionOutline, 7.f);
    return popup;
}

Object& buildOutOfMoves(Object& canvas) {
    Object& popup = ribbonBanner(canvas, "OutOfMoves", "button_red", tr("Out of moves!"));
    // Grows in each time; the lose sequence hides it.
    popup.addComponent<TimedBanner>().seconds = 1e9f;
    return popup;
}

Object& buildLevelCleared(Object& canvas) {
    Object& popup = ribbonBanner(canvas, "LevelCleared", "button", tr("Level cleared!"));
    auto& banner = popup.addComponent<TimedBanner>();
    banner.seconds = 2.5f;
    banner.onEnd = [](Object& b) { b.setActive(false); };
    return popup;
}

Object& buildPreWinBanner(Object& canvas) {
    Object& popup = ribbonBanner(canvas, "PreWinBanner", "button_blue", tr("Well done!"));
    Object* p = popup.findChild("Panel");
    for (int i = 0; i < 3; ++i) {
        const float x = (static_cast<float>(i) - 1.f) * 190.f;
        ui::image(*p, str("Star", i + 1), "star_full", {x, 230.f + (i == 1 ? 40.f : 0.f)}, {180.f, 180.f});
    }
    popup.addComponent<PreWinBanner>();
    auto& banner = popup.addComponent<TimedBanner>();
    banner.seconds = 1.5f;
    banner.onEnd = [](Object& b) {
        if (auto* w = b.getComponent<PreWinBanner>()) w->Stop();
        b.setActive(false);
    };
    return popup;
}

// ---- "PreFailedBanner" -----------------------------------------------------------------------------------

Object& buildPreFailedBanner(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "PreFailedBanner");
    auto& m = manage(popup);
    const Vec2 size{900.f, 1120.f};
    Object& p = ui::panel(popup, size, tr("Out of moves"));
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    ui::label(p, "FailedExtraMoves", "+5", {-150.f, 250.f}, {280.f, 150.f}, 130.f, Color::rgb(255, 200, 40),
              ui::kTitleOutline, 7.f)
        .setAlign(TextAlign::right);
    ui::label(p, "MovesWord", tr("moves"), {130.f, 232.f}, {260.f, 90.f}, 70.f, ui::kBody, Color::white(), 0.f)
        .setAlign(TextAlign::left);
    ui::label(p, "Question", tr("Keep playing?"), {0.f, 130.f}, {700.f, 70.f}, 50.f, ui::kBody, Color::white(), 0.f);

    UiButton& buy = ui::button(p, "BuyMoves", "button", tr("Play on"), {0.f, 15.f}, {640.f, 160.f},
                               popupAction(m, &AnimationManager::Play));
    // Caption on the left, the price with its gem on the right.
    auto* caption = buy.object().findChild("Text")->getComponent<RectTransform>();
    caption->setPosition({-110.f, 6.f});
    caption->setSize({360.f, 120.f});
    ui::image(buy.object(), "Gem", "icon_gem", {110.f, 8.f}, {90.f, 90.f});
    ui::label(buy.object(), "Price", "12", {210.f, 8.f}, {130.f, 110.f}, 64.f);

    UiText& balance = iconCount(p, "Gems", "icon_gem", {0.f, -110.f}, 60.f, ui::kBody);
    m.message = &messageLine(p, {0.f, -175.f}, 760.f);

    UiButton& video = ui::button(p, "WatchVideo", "button_blue", tr("Watch a video"), {0.f, -290.f}, {640.f, 130.f},
                                 [] {
                                     MenuManager::playSound(clips::click);
                                     if (MenuManager::Hooks.watchVideoForMoves) MenuManager::Hooks.watchVideoForMoves();
                                 },
                                 54.f);
    ui::button(p, "NoThanks", "button_red", tr("No thanks"), {0.f, -415.f}, {440.f, 104.f},
               popupAction(m, &AnimationManager::CloseMenu), 50.f);

    Ref<UiText> balanceRef(balance);
    Ref<UiButton> videoRef(video);
    popup.addComponent<OnOpen>().refresh = [balanceRef, videoRef](Object& o) {
        const GameSettings& s = MenuManager::gameSettings();
        Object* panel = o.findChild("Panel");
        panel->findChild("FailedExtraMoves")->getComponent<UiText>()->setText(str("+", s.ExtraFailedMoves));
        // TRANSLATORS: after a big "+5", the moves the player can buy.
        panel->findChild("MovesWord")->getComponent<UiText>()->setText(trn("move", "moves", s.ExtraFailedMoves));
        panel->findChild("BuyMoves/Price")->getComponent<UiText>()->setText(std::to_string(s.FailedCost));
        if (balanceRef) {
            balanceRef->setText(std::to_string(InitScript::Gems));
            balanceRef->object().parent()->setActive(true);
        }
        if (videoRef) videoRef->setInteractable(static_cast<bool>(MenuManager::Hooks.watchVideoForMoves));
    };
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::Play));
    return popup;
}

// ---- "MenuFailed", "MenuGameOver" -------------------------------------------------------------------------

Object& buildMenuFailed(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuFailed");
    auto& m = manage(popup);
    const Vec2 size{860.f, 1000.f};
    Object& p = ui::panel(popup, size, tr("Level failed"));
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    ui::label(p, "Text", tr("You ran out of moves"), {0.f, 230.f}, {720.f, 80.f}, 54.f, ui::kBody, Color::white(), 0.f);
    Object& cost = ui::centred(p, "LifeLost", {0.f, 75.f}, {400.f, 170.f});
    ui::image(cost, "Heart", "icon_heart", {-70.f, 0.f}, {170.f, 170.f});
    ui::label(cost, "Count", "-1", {90.f, 0.f}, {160.f, 120.f}, 90.f, ui::kWarning, Color::white(), 5.f);
    m.message = &messageLine(p, {0.f, -45.f}, 720.f);
    ui::button(p, "Retry", "button", tr("Retry"), {0.f, -155.f}, {560.f, 150.f}, popupAction(m, &AnimationManager::RestartLevel));
    ui::button(p, "Map", "button_blue", tr("Map"), {0.f, -320.f}, {560.f, 140.f}, popupAction(m, &AnimationManager::GoToMap));
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::RestartLevel));
    return popup;
}

Object& buildMenuGameOver(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuGameOver");
    auto& m = manage(popup);
    const Vec2 size{820.f, 860.f};
    Object& p = ui::panel(popup, size, tr("Game over"));
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    ui::image(p, "Heart", "icon_heart", {0.f, 150.f}, {190.f, 190.f});
    ui::label(p, "Text", tr("Better luck next time!"), {0.f, -10.f}, {720.f, 80.f}, 54.f, ui::kBody, Color::white(), 0.f);
    ui::button(p, "Map", "button_blue", tr("Map"), {0.f, -220.f}, {560.f, 150.f}, popupAction(m, &AnimationManager::Play));
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::Play));
    return popup;
}

// ---- "MenuWin" -------------------------------------------------------------------------------------------

Object& buildMenuWin(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuWin");
    auto& m = manage(popup);
    auto& complete = popup.addComponent<MenuComplete>();
    const Vec2 size{900.f, 1080.f};
    Object& p = ui::panel(popup, size, tr("Level complete!"));
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    for (int i = 0; i < 3; ++i) {
        const float x = (static_cast<float>(i) - 1.f) * 230.f;
        const float y = 230.f + (i == 1 ? 40.f : 0.f);
        UiImage& slot = ui::image(p, str("Slot", i + 1), "star_empty", {x, y}, {210.f, 210.f});
        UiImage& star = ui::image(slot.object(), str("Star", i + 1), "star_full", {0.f, 0.f}, {210.f, 210.f});
        complete.stars[static_cast<std::size_t>(i)] = &star.object();
    }
    ui::label(p, "ScoreCaption", tr("Score"), {0.f, 90.f}, {400.f, 60.f}, 44.f, ui::kBody, Color::white(), 0.f);
    complete.score = &ui::label(p, "Score", "0", {0.f, 10.f}, {600.f, 110.f}, 96.f, Color::rgb(255, 200, 40),
                                ui::kTitleOutline, 6.f);
    complete.best = &ui::label(p, "Best", "", {0.f, -75.f}, {600.f, 60.f}, 42.f, ui::kBody, Color::white(), 0.f);
    ui::button(p, "NextLevel", "button", tr("Next level"), {0.f, -200.f}, {600.f, 150.f}, popupAction(m, &AnimationManager::NextLevel));
    ui::button(p, "Retry", "button_blue", tr("Retry"), {-165.f, -360.f}, {300.f, 125.f}, popupAction(m, &AnimationManager::RestartLevel),
               52.f);
    ui::button(p, "Map", "button_blue", tr("Map"), {165.f, -360.f}, {300.f, 125.f}, popupAction(m, &AnimationManager::GoToMap), 52.f);
    // Beside the score it shares.
    complete.share = &ui::button(p, "Share", "button_blue", tr("Share"), {320.f, 10.f}, {190.f, 100.f},
                                 popupAction(m, &AnimationManager::Share), 40.f)
                          .object();
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::NextLevel));
    return popup;
}

// ---- "Tutorial" ------------------------------------------------------------------------------------------

// The cards of content/cards.json; when they cannot be read, the first card alone (and the error in the log),
// so that the first level still teaches aiming.
std::vector<LevelCard> levelCards(Engine& engine) {
    const std::vector<LevelCard> fallback = {
        {1, {"creature"}, "Drag to aim and let go to shoot. Touch two or more bubbles of the same colour to pop them.",
         "ball_red"}};
    Result<std::string> text = engine.resources().readText("cards.json");
    if (!text) {
        logError(str("cards.json: ", text.error()));
        return fallback;
    }
    Result<std::vector<LevelCard>> cards = parseLevelCards(*text, "cards.json");
    if (!cards) {
        logError(cards.error());
        return fallback;
    }
    return std::move(*cards);
}

Object& buildTutorial(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "Tutorial");
    auto& m = manage(popup);
    const Vec2 size{860.f, 1000.f};
    Object& p = ui::panel(popup, size, tr("How to play"));
    auto& t = popup.addComponent<Tutorial>();
    t.picture = &ui::image(p, "Picture", "ball_red", {0.f, 175.f}, {260.f, 260.f});
    t.label = &ui::label(p, "Text", "", {0.f, -90.f}, {700.f, 260.f}, 48.f, ui::kBody, Color::white(), 0.f);
    Tutorial::useCards(t, levelCards(canvas.engine()));
    ui::button(p, "Play", "button", tr("Got it"), {0.f, -330.f}, {520.f, 150.f}, popupAction(m, &AnimationManager::CloseMenu));
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::CloseMenu));
    return popup;
}

// ---- "MenuLevelError" ------------------------------------------------------------------------------------

Object& buildLevelError(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuLevelError");
    auto& m = manage(popup);
    const Vec2 size{900.f, 900.f};
    Object& p = ui::panel(popup, size, tr("This level cannot be played"));
    UiText& text = ui::label(p, "Text", "", {0.f, 60.f}, {780.f, 420.f}, 40.f, ui::kBody, Color::white(), 0.f);
    ui::label(p, "Kept", tr("Nothing was spent."), {0.f, -190.f}, {700.f, 60.f}, 40.f, Color::rgb(150, 120, 200),
              Color::white(), 0.f);
    ui::button(p, "Map", "button", tr("Back to the map"),
 {0.f, -310.f}, {600.f, 150.f}, popupAction(m, &AnimationManager::GoToMap),
               54.f);
    popupKeys(popup, popupAction(m, &AnimationManager::GoToMap), popupAction(m, &AnimationManager::GoToMap));
    auto& watch = canvas.addComponent<LevelErrorWatch>();
    watch.popup = &popup;
    watch.text = &text;
    return popup;
}

}  // namespace

// Builds everything in one pass and should run once for a canvas, as each call adds another router
// and another set of popups. The order of the builders is part of the result: a popup built later
// lies above the earlier ones, so one that opens over another must come after it.
MenuManager& buildLevelPopups(Engine& engine, Object& canvas) {
    (void)engine;
    // A canvas that already has the component keeps its own sorting order; only one added here
    // gets 10.
    if (!canvas.getComponent<Canvas>()) canvas.addComponent<Canvas>().sortingOrder = 10;
    auto& menus = canvas.addComponent<MenuManager>();
    canvas.addComponent<KeyRouter>();  // in a level, Escape without a popup is the controller's pause
    // Popups are built closed (ui::popupRoot); this names what each one is for.
    const auto hidden = [](Object& o) -> Object& { return o; };
    // `hidden` returns its argument unchanged, so each field ends up with the address of the popup
    // just built, which lives on under the canvas.
    menus.PrePlayBanner = &hidden(buildPrePlayBanner(canvas));
    menus.MenuPause = &hidden(buildMenuPause(canvas));
    // The returned object is dropped here, and likewise for LevelCleared and MenuGameOver: no
    // field of the router is set for these three.
    hidden(buildOutOfMoves(canvas));
    menus.PreFailedBanner = &hidden(buildPreFailedBanner(canvas));
    menus.MenuFailed = &hidden(buildMenuFailed(canvas));
    hidden(buildLevelCleared(canvas));
    menus.PreWinBanner = &hidden(buildPreWinBanner(canvas));
    menus.MenuWin = &hidden(buildMenuWin(canvas));
    menus.MenuTutorial = &hidden(buildTutorial(canvas));
    // Settings over the pause menu, lives over the fail menu, gems over the extra-moves offer.
    buildSharedPopups(menus, canvas, false);
    // Above the others: it can open over the fail menu.
    hidden(buildMenuGameOver(canvas));
    // Built last, so it lies above all the others. It goes into the router's general list instead
    // of a field of its own.
    menus.otherPopups.emplace_back(&buildLevelError(canvas));
    return menus;
}

}  // namespace wb
