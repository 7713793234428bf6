/*
 * Builds a column of test buttons on a canvas of its own: a level gets the gems button and one
 * that cuts the moves, the map gets the gems button and two that change stored progress and then
 * reload the map.
 */
#include "game/ui/dev_panel.h"

#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/level/level_data.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/ui/menu_manager.h"
#include "game/ui/ui_kit.h"

namespace wb {

void buildDevPanel(Engine& engine, bool onMap, int levelCount) {
    if (!DevPanel::enabled) return;
    Object& root = engine.createObject("GUIAdmin");
    root.addComponent<Canvas>().sortingOrder = 50;
    float y = 1920.f - 260.f;
    auto add = [&](const char* name, const char* caption, std::function<void()> action) {
        ui::button(root, name, "button_blue", caption, {-540.f + 150.f, y - 960.f}, {260.f, 90.f}, std::move(action), 30.f);
        // The lambda shares y by reference, so the order of the add calls is the order on screen:
        // y offsets 700, 560, 420.
        y -= 90.f + 50.f;  // 50 pixels between buttons
    };
    add("AddGems", "Add 100 coins", [] {
        if (InitScript* p = InitScript::Instance) p->AddGems(100, GEMS_SOURCE_TYPE::UNKOWN);
    });
    if (!onMap) {
        add("Lose", "Lose", [] { LevelData::LimitAmount(3.f); });
        return;
    }
    // levelCount is captured by value because the button outlives this call.
    add("AllLevels", "All levels", [levelCount] {
        SettingsStore* s = Engine::current().settingsStore();
        if (!s) return;
        // With a levelCount of 10 this writes levels 1 to 9.
        for (int i = 1; i < levelCount; ++i) {
            s->setInt(keys::starsCount(i), 3);
            logInfo(str("Stars count 3 of level ", i, " saved."));
        }
        s->save();
        MenuManager::loadScene("map");
    });
    add("ClearAll", "Clear all", [] {
        if (InitScript* p = InitScript::Instance) p->StartAfresh();
        MenuManager::loadScene("map");
    });
}

}  // namespace wb
