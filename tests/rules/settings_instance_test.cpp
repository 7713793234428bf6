// One game settings object for the whole run: the offer of extra moves charges the price the menus show,
// and both are the values of content/settings.json.
#include "game/level/level_editor_base.h"
#include "game/progress/init_script.h"
#include "game/rules/level_end.h"
#include "game/ui/menu_manager.h"
#include "rules/level_support.h"

namespace wbtest {
namespace {

class OneSettingsObject : public LevelTest {};

TEST_F(OneSettingsObject, TheOfferChargesThePriceTheMenusShow) {
    wb::InitScript::services.gameSettings = nullptr;
    const auto savedMenuHooks = wb::MenuManager::Hooks;
    wb::MenuManager::Hooks.gameSettings = nullptr;
    const wb::GameSettingsRead file = wb::readGameSettingsFile(std::string(WB_CONTENT_DIR) + "/settings.json");
    ASSERT_TRUE(file.problems.empty());
    ASSERT_NE(file.settings.FailedCost, wb::GameSettings{}.FailedCost) << "the file must differ from built-ins";

    open(1);
    const wb::GameSettings& shown = wb::MenuManager::gameSettings();
    EXPECT_EQ(&shown, &wb::LevelEditorBase::current());
    EXPECT_EQ(shown.FailedCost, file.settings.FailedCost);
    EXPECT_EQ(wb::InitScript::CapOfLife, file.settings.CapOfLife);

    ASSERT_NE(wb::InitScript::Instance, nullptr);
    wb::InitScript::Instance->SetGems(shown.FailedCost + 3);
    ASSERT_TRUE(wb::playOnForGems());
    EXPECT_EQ(wb::InitScript::Gems, 3) << "charged what the banner shows";

    // A second settings object gives way to the first.
    wb::LevelEditorBase* first = wb::LevelEditorBase::Instance;
    engine.createObject("LevelEditorBase").addComponent<wb::LevelEditorBase>();
    frames(1);
    EXPECT_EQ(wb::LevelEditorBase::Instance, first);
    EXPECT_EQ(engine.findObjectsOfType<wb::LevelEditorBase>().size(), 1u);
    wb::MenuManager::Hooks = savedMenuHooks;
}

}  // namespace
}  // namespace wbtest
