// Until the level map exists, the menus' "Map" leads to the next level not yet won.
#include "engine/settings_store.h"
#include "game/progress/profile_keys.h"
#include "game/ui/menu_manager.h"
#include "rules/level_support.h"

namespace wbtest {
namespace {

TEST_F(LevelTest, WithoutAMapTheMapButtonOpensTheNextLevelNotYetWon) {
    open(1);
    store_->setInt(wb::keys::starsCount(1), 2);
    store_->setInt(wb::keys::starsCount(2), 1);
    ASSERT_TRUE(wb::MenuManager::Hooks.loadScene);
    wb::MenuManager::Hooks.loadScene("map");
    frames(2);
    EXPECT_EQ(engine.activeSceneName(), "game");
    EXPECT_EQ(store_->getInt("OpenLevel", 0), 3) << "levels 1 and 2 are won";
}

}  // namespace
}  // namespace wbtest
