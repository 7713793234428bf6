#pragma once
// The class-wide state of the game's states, menus, profile, remote settings and level, cleared before and
// after a test that builds scenes.
#include "game/level/level_data.h"
#include "game/progress/init_script.h"
#include "game/shared/game_event.h"
#include "game/shared/remote_settings.h"
#include "game/ui/menu_manager.h"

namespace wbtest {

inline void clearGameStatics() {
    wb::GameEvent::resetStatics();
    wb::MenuManager::Hooks = {};
    wb::MenuManager::OnMenuLeadboard.clear();
    wb::InitScript::services = {};
    wb::InitScript::resetClassState();
    wb::RemoteSettings::Instance().reset();
    wb::LevelData::resetToInitialValues();
}

}  // namespace wbtest
