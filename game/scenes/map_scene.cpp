#include "game/scenes/map_scene.h"

#include "engine/ui.h"
#include "game/level/level_data.h"
#include "game/online/online_hooks.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/scenes/game_scene.h"
#include "game/ui/dev_panel.h"
#include "game/ui/level_map.h"
#include "game/ui/map_popups.h"
#include "game/ui/menu_manager.h"
#include "game/shared/popup_keys.h"
#include "game/ui/shop_popups.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {

// Carries a request across the scene change, since the menu that shows the popup does not exist
// yet. The next map build clears it, so the popup opens once.
bool gLivesPopupOnOpen = false;
constexpr int kMaxLevelFiles = 10000;

// A pointer over the map's own ground or markers is not "over the interface": markers are the map.
bool pointerOverInterfaceNotMap() {
    // Climbs from the hit graphic through its parents. Both names are tested, so a "Content" under
    // some other parent still counts as interface.
    if (!Engine::hasCurrent()) return false;
    UiGraphic* hit = raycastUi(Engine::current().input().pointerPosition());
    if (!hit) return false;
    for (const Object* o = &hit->object(); o; o = o->parent()) {
        if (o->name() == "Content" && o->parent() && o->parent()->name() == "Levels") return false;
    }
    return true;
}

void wireMapServices() {
    ProfileServices& s = InitScript::services;
    s.subscribeLevelSelected = [](std::function<void(int)> fn) { return LevelMap::OnLevelSelected.subscribe(std::move(fn)); };
    s.mapLevelMarkers = []() -> std::vector<MapLevelMarker> {
        return LevelMap::Instance ? LevelMap::Instance->markers() : std::vector<MapLevelMarker>{};
    };
    s.pointerOverUi = pointerOverInterfaceNotMap;
    // The goal is stored before the state changes, so it is already in place for whatever reacts
    // to PlayMenu.
    s.openPlayMenu = [](int /*level*/, TargetType goal) {
        MenuPlay::chosenGoal = goal;
        GameEvent::changeStatus(GameState::PlayMenu);
    };
    s.showCurrencyShop = [] {
        if (MenuManager* m = MenuManager::Instance.get()) m->ShowCurrencyShop();
    };
    // Stars pulled from the cloud show on the markers at once.
    online::onlineHooks().refreshMap = [] {
        if (LevelMap* map = LevelMap::Instance.get()) map->refresh();
    };
    GameEvent::Hooks.levelsOnMap = [] { return LevelMap::Instance ? LevelMap::Instance->levelCount() : 0; };
    GameEvent::Hooks.showCongratulationsMenu = [] {
        if (MenuManager* m = MenuManager::Instance.get(); m && m->CongratulationsMenu)
            m->CongratulationsMenu->setActive(true);
    };
}

// The menu manager comes before the popups that are built into it, and InitScript is added after
// the map, menus and services it works with.
void buildMapScene(Engine& e, int levelCount) {
    (void)wireLevelServices(e);
    wireMapServices();
    if (!SoundBase::Instance) e.createObject("SoundBase").addComponent<SoundBase>();
    e.createObject("GameEvent").addComponent<GameEvent>();

    Object& canvas = e.createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto& menus = canvas.addComponent<MenuManager>();
    // A count of zero or less means the level files are counted at each build.
    const int count = levelCount > 0 ? levelCount : countLevelFiles(e);
    buildLevelMap(canvas, count, kMapStripHeight);
    buildMapStrip(canvas);  // over the map, under the popups
    buildMapPopups(menus, canvas);
    auto& keys = canvas.addComponent<KeyRouter>();
    // Escape with nothing open asks before leaving the game.
    keys.backWithoutPopup = [] {
        MenuManager* m = MenuManager::Instance.get();
        if (!m) return;
        for (const Ref<Object>& p : m->otherPopups) {
            if (p && p->name() == "MenuQuit") p->setActive(true);
        }
    };
    // Return (the gamepad's A) with nothing open chooses the open level's marker, as a click on it does.
    keys.confirmWithoutPopup = [] {
        LevelMap* map = LevelMap::Instance.get();
        InitScript* profile = InitScript::Instance;
        if (!map || !profile) return;
        const int level = map->openLevel();
        // Levels count from 1 and the list from 0, so level 5 is levels[4]; the range check must
        // come before the index.
        if (level < 1 || level > map->levelCount()) return;
        const Level* marker = map->levels[static_cast<size_t>(level - 1)].get();
        if (!marker || marker->locked()) return;
        MenuManager::playSound(clips::click);
        profile->OnLevelClicked(level, false);
    };
    buildDevPanel(e, true, count);
    buildLoadingOverlay(e);

    e.createObject("InitScript").addComponent<InitScript>();
    if (gLivesPopupOnOpen) {
        gLivesPopupOnOpen = false;
        menus.ShowLifeShop();
    }
}

}  // namespace

// Counts upward from level 1 and stops at the first one that cannot be loaded: with files 1, 2 and
// 4 the result is 2. Level numbers must therefore have no gaps.
int countLevelFiles(Engine& engine) {
    int n = 0;
    while (n < kMaxLevelFiles && engine.resources().loadText(LevelData::levelPath(n + 1)).has_value()) ++n;
    return n;
}

// Not a pure query: choosing "map" also sets the popup flag. A missing life count reads as 0, so
// the Lauched test comes first and keeps a profile without that mark from being sent to the map.
std::string sceneForRequestedLevel(const SettingsStore& store) {
    const bool played = store.getInt(keys::Lauched, 0) == 1;
    if (!played || store.getInt(keys::Lifes, 0) > 0) return "game";
    openMapWithLivesPopup();
    return "map";
}

void openMapWithLivesPopup() {
    gLivesPopupOnOpen = true;
}

void registerMapScene(Engine& engine, int levelCount) {
    engine.registerScene("map", [levelCount](Engine& e) { buildMapScene(e, levelCount); });
}

}  // namespace wb
