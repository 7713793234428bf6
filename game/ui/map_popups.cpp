#include "game/ui/map_popups.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/progress/init_script.h"
#include "game/progress/lifes_add_counter.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/ui/animation_manager.h"
#include "game/shared/popup_keys.h"
#include "game/ui/shop_popups.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {


// The number of the level to be played, as last written under keys::OpenLevel. It is 0 when there
// is no engine, no store or no stored value; levels count from 1, so 0 stands for no level.
int storedOpenLevel() {
    SettingsStore* s = Engine::hasCurrent() ? Engine::current().settingsStore() : nullptr;
    return s ? s->getInt(keys::OpenLevel, 0) : 0;
}

// Lays out the popup with empty texts; MenuPlay::onEnable writes them, finding the labels by the
// names given here. Two components share the work: the AnimationManager carries the button
// actions, MenuPlay the contents.
Object& buildMenuPlay(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuPlay");
    auto& m = popup.addComponent<AnimationManager>();
    auto& menu = popup.addComponent<MenuPlay>();
    const Vec2 size{860.f, 1000.f};
    Object& p = ui::panel(popup, size, "Level");
    ui::closeButton(p, size, popupAction(m, &AnimationManager::CloseMenu));
    for (int i = 0; i < 3; ++i) {
        const float x = (static_cast<float>(i) - 1.f) * 210.f;
        const float y = 250.f + (i == 1 ? 35.f : 0.f);
        UiImage& slot = ui::image(p, str("Slot", i + 1), "star_empty", {x, y}, {190.f, 190.f});
        // Lies exactly over its empty slot, so showStars only has to switch this object on or off
        // to show a star won or missing.
        UiImage& star = ui::image(slot.object(), str("Star", i + 1), "star_full", {0.f, 0.f}, {190.f, 190.f});
        menu.stars[static_cast<std::size_t>(i)] = &star.object();
    }
    ui::label(p, "Goal", "", {0.f, 80.f}, {720.f, 90.f}, 60.f, ui::kBody, Color::white(), 0.f);
    ui::label(p, "Best", "", {0.f, -20.f}, {720.f, 60.f}, 42.f, Color::rgb(150, 120, 200), Color::white(), 0.f);
    ui::button(p, "Play", "button", "Play", {0.f, -200.f}, {560.f, 170.f}, popupAction(m, &AnimationManager::Play), 72.f);
    ui::label(p, "Lives", "", {0.f, -340.f}, {720.f, 56.f}, 38.f, Color::rgb(150, 120, 200), Color::white(), 0.f);
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::Play));
    return popup;
}

// The three stars are plain decoration, always full, and no component keeps pointers to them. The
// button and both keys all just close the popup.
Object& buildCongratulations(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuCongratulations");
    auto& m = popup.addComponent<AnimationManager>();
    const Vec2 size{880.f, 900.f};
    Object& p = ui::panel(popup, size, "Congratulations!");
    for (int i = 0; i < 3; ++i) {
        const float x = (static_cast<float>(i) - 1.f) * 200.f;
        ui::image(p, str("Star", i + 1), "star_full", {x, 200.f + (i == 1 ? 35.f : 0.f)}, {180.f, 180.f});
    }
    ui::label(p, "Text", "You have finished every level on the map!", {0.f, -10.f}, {720.f, 180.f}, 54.f, ui::kBody,
              Color::white(), 0.f);
    ui::button(p, "Ok", "button", "Hooray!", {0.f, -240.f}, {520.f, 150.f}, popupAction(m, &AnimationManager::CloseMenu));
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::CloseMenu));
    return popup;
}

Object& buildQuit(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "MenuQuit");
    auto& m = popup.addComponent<AnimationManager>();
    const Vec2 size{820.f, 700.f};
    Object& p = ui::panel(popup, size, "Leave the game?");
    ui::label(p, "Text", "Your progress is saved.", {0.f, 90.f}, {700.f, 80.f}, 50.f, ui::kBody, Color::white(), 0.f);
    // "Keep playing" is built first: the keyboard's focus starts on the first of the largest buttons, and
    // Return on the question keeps playing (leaving takes an arrow press first).
    ui::button(p, "Stay", "button", "Keep playing", {0.f, -230.f}, {520.f, 140.f}, popupAction(m, &AnimationManager::CloseMenu),
               54.f);
    ui::button(p, "Quit", "button_red", "Leave", {0.f, -70.f}, {520.f, 140.f}, popupAction(m, &AnimationManager::Quit));
    popupKeys(popup, popupAction(m, &AnimationManager::CloseMenu), popupAction(m, &AnimationManager::CloseMenu));
    return popup;
}

}  // namespace

// Returns string literals, so the pointer stays valid and must not be freed. An unknown goal reads
// like Top.
const char* goalTypeText(TargetType goal) {
    switch (goal) {
        case TargetType::RescuePets: return "Free the creatures";
        case TargetType::Round: return "Free the wheel";
        case TargetType::Top:
        default: return "Clear the top row";
    }
}

// Runs at every opening, because the popup is reused for whichever level was chosen last and would
// otherwise show the texts of the one before.
void MenuPlay::onEnable() {
    const int level = storedOpenLevel();
    if (Object* panel = object().findChild("Panel")) {
        panel->findChild("Title")->getComponent<UiText>()->setText(str("Level ", level));
        panel->findChild("Goal")->getComponent<UiText>()->setText(goalTypeText(chosenGoal));
        // Without an InitScript the best score counts as 0, and a score of 0 leaves the line empty
        // instead of reading "Best score 0".
        const int best = InitScript::Instance ? InitScript::Instance->GetBestScore(level) : 0;
        panel->findChild("Best")->getComponent<UiText>()->setText(best > 0 ? str("Best score ", best) : "");
        panel->findChild("Lives")->getComponent<UiText>()->setText(
            InitScript::Lifes > 0 ? "" : "No lives left: get more to play");
    }
    // Clears the stars of the previous opening before the routine starts; otherwise they would
    // stay visible during its half second of waiting.
    for (const Ref<Object>& s : stars) {
        if (s) s->setActive(false);
    }
    startRoutine(showStars());
}

// After the wait, star i is shown when i is below the stored count: with 2, the first two are on
// and the third is off. Without an InitScript the count is 0 and all slots stay empty.
Routine MenuPlay::showStars() {
    co_await seconds(0.5);
    const int count = InitScript::Instance ? InitScript::Instance->GetBestStars(storedOpenLevel()) : 0;
    for (int i = 0; i < 3; ++i) {
        if (const Ref<Object>& s = stars[static_cast<std::size_t>(i)]) s->setActive(i < count);
    }
}

void MenuPlay::onDisable() {
    // Disabling can also come from the object being destroyed. The state is left alone then, so
    // that tearing down the map does not overwrite it.
    if (object().isDestroyed()) return;
    GameEvent::changeStatus(GameState::Map);
}

// As in the level, later popups lie above earlier ones: the shared popups come after MenuPlay so
// that they can open over it, and the question about leaving comes last, on top.
void buildMapPopups(MenuManager& menus, Object& canvas) {
    menus.MenuPlay = &buildMenuPlay(canvas);
    buildSharedPopups(menus, canvas, true);
    menus.CongratulationsMenu = &buildCongratulations(canvas);
    menus.otherPopups.emplace_back(&buildQuit(canvas));
}

Object& buildMapStrip(Object& canvas) {
    const float h = kMapStripHeight;
    Object& strip = ui::element(canvas, "TopStrip", {0.5f, 1.f}, {0.5f, 1.f}, {0.f, 0.f}, {1080.f, h});
    auto& bg = strip.addComponent<UiImage>();
    bg.setColor(Color::rgb(46, 22, 92, 225));
    Object& edge = ui::element(strip, "Edge", {0.5f, 0.f}, {0.5f, 0.f}, {0.f, 0.f}, {1080.f, 5.f});
    auto& edgeImage = edge.addComponent<UiImage>();
    edgeImage.setColor(Color::rgb(255, 210, 90, 230));
    edgeImage.raycastTarget = false;
    // The strip uses the AnimationManager only for the actions of its plus and settings buttons.
    // It is not a popup that opens, so both opening effects are switched off below.
    auto& m = strip.addComponent<AnimationManager>();
    m.PlayOnEnable = false;
    m.growIn = false;
    strip.addComponent<LIFESAddCounter>();
    const Color outline = Color::rgb(20, 8, 40, 230);

    auto live = [&](Object& parent, const char* name, Vec2 pos, Vec2 size, float font, TextAlign align,
                    std::function<std::string()> source) -> UiText& {
        // source() is called here for the first text, before the function is moved into the
        // LiveLabel two lines down; the label is right from the start, and a moved-from function
        // is never called.
        UiText& t = ui::label(parent, name, source(), pos, size, font, Color::white(), outline, 3.f);
        t.setAlign(align);
        t.object().addComponent<LiveLabel>().source = std::move(source);
        return t;
    };
    // Lives: the heart with the count, the countdown beside it, and the button for more.
    Object& lives = ui::element(strip, "LivesGroup", {0.f, 0.5f}, {0.f, 0.5f}, {20.f, 0.f}, {440.f, h});
    // Across the 1080 pixels of the strip, the lives group takes 20 to 460, the gems group 520 to
    // 860 and the settings button 940 to 1060. Widening one of them has to respect the gaps of 60
    // and 80.
    Object& heart = ui::element(lives, "Heart", {0.f, 0.5f}, {0.f, 0.5f}, {0.f, 0.f}, {130.f, 130.f});
    heart.addComponent<UiImage>("icon_heart").preserveAspect = true;
    live(heart, "Lifes", {0.f, 4.f}, {110.f, 80.f}, 62.f, TextAlign::center,
         [] { return std::to_string(InitScript::Lifes); });
    live(lives, "LifeTimer", {30.f, 0.f}, {200.f, 70.f}, 48.f, TextAlign::left, [] { return livesCountdownText(); });
    ui::iconButton(lives, "AddLives", "icon_plus", {170.f, 0.f}, 90.f, popupAction(m, &AnimationManager::BuyLifeShop));

    // Gems with the button for the gems popup.
    Object& gems = ui::element(strip, "GemsGroup", {0.5f, 0.5f}, {0.5f, 0.5f}, {150.f, 0.f}, {340.f, h});
    ui::image(gems, "Gem", "icon_gem", {-120.f, 0.f}, {110.f, 110.f});
    live(gems, "Gems", {20.f, 0.f}, {170.f, 80.f}, 58.f, TextAlign::center, [] { return std::to_string(InitScript::Gems); });
    ui::iconButton(gems, "AddGems", "icon_plus", {140.f, 0.f}, 90.f, popupAction(m, &AnimationManager::BuyGems));

    // Settings at the right end.
    Ref<AnimationManager> ref(m);
    ui::iconButton(strip, "Settings", "icon_settings", {1080.f * 0.5f - 80.f, 0.f}, 120.f, [ref] {
        MenuManager* menus = MenuManager::Instance.get();
        // Looks up the router and its settings popup at the press, so the strip may be built
        // before the popups; if anything is absent, the press does nothing.
        if (ref && menus && menus->MenuSettings) ref->ShowSettings(*menus->MenuSettings);
    });
    return strip;
}

}  // namespace wb
