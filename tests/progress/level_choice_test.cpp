// Choosing levels on the map, the next-level flow and the reached level.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/log.h"
#include "profile_support.h"

namespace {

using wb::InitScript;
using wb::TargetType;
using wbtest::ProfileTest;

// A map of three levels (markers handed over out of order) and a recorder of opened pre-level menus.
class LevelChoiceTest : public ProfileTest {
  protected:
    // The hooks must be in place before a test calls makeProfile(), because the profile can
    // already open a menu while it is being created.
    void SetUp() override {
        ProfileTest::SetUp();
        auto& s = InitScript::services;
        // The flag means locked: levels 1 and 2 are open and 3 is not, which is why the reached
        // level on the map is 2.
        s.mapLevelMarkers = [] { return std::vector<wb::MapLevelMarker>{{3, true}, {1, false}, {2, false}}; };
        // Level 2 has a goal of its own, so a recorded menu shows that the goal was looked up for
        // the chosen level. Level 13 is the one that fails.
        s.goalOfLevel = [](int level) -> wb::Result<TargetType> {
            if (level == 13) return wb::Error{"Levels/13: no such level"};
            return level == 2 ? TargetType::Top : TargetType::RescuePets;
        };
        s.openPlayMenu = [this](int level, TargetType goal) { opened.emplace_back(level, goal); };
        s.pointerOverUi = [this] { return overUi; };
        s.subscribeLevelSelected = [this](std::function<void(int)> h) { return levelSelected.subscribe(h); };
    }

    std::vector<std::pair<int, TargetType>> opened;
    // The hook reads this through the fixture on each call, so a test can flip it after the
    // profile exists.
    bool overUi = false;
    wb::Event<int> levelSelected;  // stands in for the map's event
};

TEST_F(LevelChoiceTest, ChoosingALevelStoresItAndOpensItsPreLevelMenu) {
    makeProfile();
    levelSelected.raise(2);
    EXPECT_EQ(store_->getInt("OpenLevel"), 2);
    EXPECT_EQ(opened, (std::vector<std::pair<int, TargetType>>{{2, TargetType::Top}}));
}

TEST_F(LevelChoiceTest, ChoiceIsIgnoredOverTheInterfaceOrWithAConflictingMenuOpen) {
    auto& p = makeProfile();
    overUi = true;
    levelSelected.raise(2);
    overUi = false;
    auto& menu = engine_->createObject("MenuPlay");
    // The pointer is off the interface again, so only the active MenuPlay object can block this
    // choice.
    levelSelected.raise(2);
    // MenuPlay is switched off before MenuLifeShop appears, which shows that each of them blocks
    // on its own and that an inactive menu does not.
    menu.setActive(false);
    auto& shop = engine_->createObject("MenuLifeShop");
    p.OnLevelClicked(1);
    EXPECT_TRUE(opened.empty());
    // An ignored choice is dropped before it is stored, so the key still reads 0.
    EXPECT_EQ(store_->getInt("OpenLevel"), 0);
    shop.setActive(false);
    p.OnLevelClicked(1);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(LevelChoiceTest, TheProfileListensToTheMapOnlyWhileEnabled) {
    auto& p = makeProfile();
    p.setEnabled(false);
    levelSelected.raise(2);
    EXPECT_TRUE(opened.empty());
    p.setEnabled(true);
    levelSelected.raise(2);
    EXPECT_EQ(opened.size(), 1u);
    // Switching off and on must leave one handler; a leftover second one would open the menu twice
    // for one click.
    EXPECT_EQ(levelSelected.count(), 1u);
}

TEST_F(LevelChoiceTest, ALevelThatCannotBeReadOpensNoMenu) {
    auto& p = makeProfile();
    wb::LogCapture log;
    p.OnLevelClicked(13);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(log.contains("Levels/13")) << log.text();
}

TEST_F(LevelChoiceTest, NextLevelOpensTheFollowingLevelUntilTheMapEnds) {
    auto& p = makeProfile();
    p.SetOpenLevel(2);
    p.OnNextLevelClicked();
    EXPECT_EQ(store_->getInt("OpenLevel"), 3);
    EXPECT_EQ(opened, (std::vector<std::pair<int, TargetType>>{{3, TargetType::RescuePets}}));

    // Level 4 has no marker, so the number is stored but no further menu opens.
    p.OnNextLevelClicked();  // after the last map level
    EXPECT_EQ(store_->getInt("OpenLevel"), 4) << "one above the map's levels: the congratulations case";
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(LevelChoiceTest, TheWinMenusNextLevelButtonIsFollowedWhenTheMapStarts) {
    // The first key marks this as a later run. All three must be stored before makeProfile(),
    // which follows the request at once: level 1 leads to level 2.
    store_->setInt("Lauched", 1);
    store_->setInt("OpenLevel", 1);
    store_->setInt("NextLevelClicked", 1);
    makeProfile();
    EXPECT_EQ(opened, (std::vector<std::pair<int, TargetType>>{{2, TargetType::Top}}));
    EXPECT_EQ(store_->getInt("NextLevelClicked"), 0);
    restart();
    makeProfile();
    EXPECT_EQ(opened.size(), 1u) << "the request is used once";
}

TEST_F(LevelChoiceTest, LatestReachedLevel) {
    engine_->registerScene("map", [this](wb::Engine&) { makeProfile(); });
    engine_->registerScene("game", [this](wb::Engine&) { makeProfile(); });
    engine_->loadSceneNow("map");
    EXPECT_EQ(InitScript::Instance->GetLatestReachedLevel(), 2) << "the highest open marker";
    const auto& markers = InitScript::Instance->GetMapLevels();
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].number, 1);
    EXPECT_EQ(markers[2].number, 3);

    engine_->loadSceneNow("game");
    // The hook is set after the scene has loaded and still counts, so the current level is asked
    // for at the time of the call.
    InitScript::services.currentLevel = [] { return 9; };
    EXPECT_EQ(InitScript::Instance->GetLatestReachedLevel(), 9) << "in a level: the level being played";
}

}  // namespace
