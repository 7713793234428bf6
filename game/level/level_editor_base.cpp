/*
 * Keeps one settings component for the run and answers current() from it. Without a live one,
 * ensure() makes it on the current engine; with no engine either, built-in values serve.
 */
#include "game/level/level_editor_base.h"

#include "engine/engine.h"
#include "engine/log.h"

namespace wb {

LevelEditorBase* LevelEditorBase::Instance = nullptr;

const GameSettings& LevelEditorBase::current() {
    static const GameSettings builtIn{};
    if (Instance) return Instance->settings;
    if (Engine::hasCurrent()) return ensure(Engine::current()).settings;
    return builtIn;
}

LevelEditorBase& LevelEditorBase::ensure(Engine& engine) {
    if (Instance) return *Instance;
    Object& o = engine.createObject("LevelEditorBase");
    o.dontDestroyOnLoad();
    return o.addComponent<LevelEditorBase>();
}

void LevelEditorBase::awake() {
    // A duplicate leaves before the file is read, so the first object's settings stay in force.
    if (Instance && Instance != this) {
        Engine::current().destroy(object());
        return;
    }
    Instance = this;
    const std::string path = (Engine::current().resources().contentDir() / "settings.json").string();
    GameSettingsRead read = readGameSettingsFile(path);
    for (const std::string& problem : read.problems) logWarning(problem);
    settings = read.settings;
}

void LevelEditorBase::onDestroy() {
    // A turned-away duplicate is not Instance, so its end must not clear the pointer.
    if (Instance == this) Instance = nullptr;
}

}  // namespace wb
