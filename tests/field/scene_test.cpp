// The scene "game" built headless for the shipped levels, a Round level's start, Top level stars and a
// level file that cannot be read.
#include <fstream>
#include <set>

#include <algorithm>

#include "field/field_support.h"
#include "game/field/lock_level_rounded.h"
#include "game/bubbles/art_names.h"
#include "game/scenes/field_state.h"

namespace wbtest {
namespace {

// Loads the "game" scene for one level at a time and checks the resulting field through
// dumpFieldState, object lookups by name or tag, and the creatorBall instance. SetUp runs the base
// fixture first, then registers the scenes and installs two hooks over shared members: one answers
// with waiting, the other clears it and counts up ready. The open helper stores the level number,
// loads the scene and steps frames until that count leaves zero. A test that opens several levels
// therefore has to set both members back before each one.
class GameSceneTest : public FieldTest {
  protected:
    void SetUp() override {
        FieldTest::SetUp();
        wb::registerGameScenes(engine);
        wb::FieldHooks::isWaitingForPopup = [this] { return waiting; };
        wb::FieldHooks::onFieldReady = [this] {
            waiting = false;
            ++ready;
        };
    }
    // Opens the scene on `level`; returns the frames until the field was ready (or the limit).
    int open(int level, int limit = 240) {
        // The number has to be in the store before the load, because loadSceneNow is given only
        // the scene's name.
        store_->setInt("OpenLevel", level);
        engine.loadSceneNow("game");
        int n = 0;
        // The count is not reset here: if it is still above zero from an earlier level, no frame
        // runs and 0 comes back. A field that becomes ready in the last permitted frame returns
        // the limit, just like one that never does, so the tests check ready as well.
        while (ready == 0 && n < limit) {
            engine.frame(kFrame);
            ++n;
        }
        return n;
    }

    bool waiting = true;
    int ready = 0;
};

TEST_F(GameSceneTest, EveryShippedLevelBuildsAndComesIntoView) {
    for (int level = 1; level <= 12; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        waiting = true;
        ready = 0;
        // Created inside the loop so that the check for "error" is made on a capture of this
        // level's own.
        wb::LogCapture levelLog;
        int n = open(level);
        EXPECT_EQ(ready, 1);
        EXPECT_LT(n, 240);
        EXPECT_FALSE(levelLog.contains("error")) << levelLog.text();
        nlohmann::json state = wb::dumpFieldState();
        EXPECT_EQ(state["level"], level);
        EXPECT_TRUE(state["built"].get<bool>());
        EXPECT_GE(state["palette"].size(), 2u);
        EXPECT_GT(state["cells"].size(), 10u);
        std::set<std::string> palette;
        for (const auto& p : state["palette"]) palette.insert(p.get<std::string>());
        for (const auto& cell : state["cells"]) {
            EXPECT_NE(cell["code"], -1) << cell.dump();
            EXPECT_NE(cell["color"], "random") << "a random bubble takes a palette colour";
            // Unbreakable bubbles can have the type Simple too, but their colour need not be in
            // the palette, so they are exempt.
            if (cell["type"] == "Simple" && cell["color"] != "Unbreakable") {
                EXPECT_TRUE(palette.count(cell["color"].get<std::string>())) << cell.dump();
            }
        }
        // Every bubble of the layout sits in its cell.
        EXPECT_EQ(state["cells"].size(), engine.find("-Ball")->children().size());
        // The fit leaves the field at rest with its top border in view.
        if (state["target"] != "Round") {
            // Round levels are left out because they are never fitted and their border is not
            // attached to the field.
            EXPECT_GE(state["fieldY"].get<float>(), 0.27f - 1e-4f);
            EXPECT_LE(engine.find("TopBorder")->transform().position().y, 6.9f);
        }
    }
}

TEST_F(GameSceneTest, ARoundLevelStartsReadyWithoutAFitSixRowsLower) {
    open(4, 1);
    EXPECT_EQ(ready, 1) << "ready in the first frame, before any fit";
    wb::Object* field = engine.find("-Meshes");
    ASSERT_NE(field, nullptr);
    EXPECT_NEAR(field->transform().position().y, wb::framing::kFieldPosition.y + 3.f, 1e-4f);
    EXPECT_NE(field->getComponent<wb::LockLevelRounded>(), nullptr);
    wb::Object* border = engine.find("TopBorder");
    EXPECT_EQ(border->parent(), nullptr);
    EXPECT_FALSE(wb::spriteVisible(*border));
    frames(200);
    EXPECT_NEAR(field->transform().position().y, wb::framing::kFieldPosition.y + 3.f, 1e-4f)
        << "never fitted";
    EXPECT_EQ(ready, 1);
    nlohmann::json state = wb::dumpFieldState();
    int firstRow = 100;
    for (const auto& cell : state["cells"]) firstRow = std::min(firstRow, cell["row"].get<int>());
    // Level 4's small wheel leaves its layout row 0 empty: its first bubbles are on layout row 1.
    int firstLayoutRow = 0;
    while (firstLayoutRow < wb::LevelData::kTableRows &&
           std::all_of(wb::LevelData::map.begin() + firstLayoutRow * 11, wb::LevelData::map.begin() + firstLayoutRow * 11 + 11,
                       [](int code) { return code == 0; }))
        ++firstLayoutRow;
    EXPECT_EQ(firstRow, 6 + firstLayoutRow) << "layout row 0 sits in grid row 6";
    // The centre piece (layout row 4, column 5) sits at the turning point, within 0.1.
    wb::Object* centre = engine.findWithTagFirst("centerball");
    ASSERT_NE(centre, nullptr);
    EXPECT_LT(wb::Vec2::distance(centre->transform().position(), field->transform().position()), 0.11f);
    EXPECT_EQ(wb::spriteOrder(*centre), 100);
    EXPECT_EQ(wb::spriteArt(*centre), "center_piece");
}

TEST_F(GameSceneTest, ATopLevelShowsAStarInEveryEmptyTopCell) {
    open(2);
    nlohmann::json state = wb::dumpFieldState();
    // A set of columns, so its size is the number of filled cells in the top row's 11 columns.
    std::set<int> occupied;
    for (const auto& cell : state["cells"]) {
        if (cell["row"] == 0) occupied.insert(cell["col"].get<int>());
    }
    std::vector<wb::Object*> stars;
    for (wb::Object* child : engine.find("-Meshes")->children()) {
        if (child->name().find("TargetStar") == 0) stars.push_back(child);
    }
    // With 4 filled columns, for example, 11 - 4 = 7 stars are expected. A wrong count ends the
    // test before the positions are compared.
    ASSERT_EQ(stars.size(), 11u - occupied.size());
    auto* builder = wb::creatorBall::Instance.get();
    for (wb::Object* star : stars) {
        EXPECT_EQ(wb::spriteArt(*star), "target_star");
        bool onEmptyCell = false;
        for (int c = 0; c < 11; ++c) {
            // Star positions are matched against the builder's own cell positions, and filled
            // columns are skipped, so a star lying on a bubble finds no match.
            if (!occupied.count(c) &&
                wb::Vec2::distance(star->transform().position(), builder->cellPosition(0, c)) < 1e-3f) {
                onEmptyCell = true;
            }
        }
        EXPECT_TRUE(onEmptyCell);
    }
    // Top row bubbles of a Top level are goal bubbles; the others are not.
    for (int c = 0; c < 11; ++c) {
        // Busy gives null for an empty cell, which is skipped: only bubbles carry the goal mark.
        if (wb::Ball* b = builder->GetSquare(0, c)->Busy()) {
            EXPECT_TRUE(b->isTarget);
        }
        if (wb::Ball* b = builder->GetSquare(1, c)->Busy()) {
            EXPECT_FALSE(b->isTarget);
        }
    }
}

TEST_F(GameSceneTest, TheSceneHoldsTheObjectsTheRulesLookFor) {
    open(1);
    // These objects are found by name, so renaming one in the scene breaks the lookup without any
    // compile error.
    for (const char* name :
         {"Main Camera", "Creator", "-Meshes", "-Ball", "TopBorder", "Canvas", "CanvasScore", "WallLeft",
          "WallRight", "Pot1", "Pot4", "Launcher", "Background"}) {
        EXPECT_NE(engine.find(name), nullptr) << name;
    }
    EXPECT_EQ(engine.find("-Ball")->parent(), engine.find("-Meshes"));
    EXPECT_EQ(engine.find("TopBorder")->parent(), engine.find("-Meshes"));
    EXPECT_EQ(wb::spriteArt(*engine.find("TopBorder")), "top_border");
    EXPECT_EQ(wb::spriteArt(*engine.find("WallLeft")), "wall_left");
    EXPECT_EQ(wb::spriteArt(*engine.find("Pot1")), "pot");
    EXPECT_NE(engine.find("Creator")->getComponent<wb::creatorBall>(), nullptr);
    // Creature bubbles show their creature over the bubble.
    int cubs = 0;
    for (wb::Object* b : engine.findWithTag("Ball")) {
        auto* ball = b->getComponent<wb::Ball>();
        if (ball->itemKind().itemType != wb::ItemTypes::Cub) continue;
        ++cubs;
        EXPECT_TRUE(ball->isTarget);
        // Has to stop the test on failure, since element 0 is read right after.
        ASSERT_EQ(ball->prefabList.size(), 1u);
        EXPECT_EQ(wb::spriteArt(*ball->prefabList[0]), "cub_" + wb::colorArtWord(ball->itemKind().color));
        EXPECT_EQ(wb::spriteOrder(*ball->prefabList[0]), wb::spriteOrder(*b) + 20);
    }
    // Proves that the loop met creature bubbles at all; with none, its checks would pass unseen.
    // The number belongs to level 1's layout and changes with it.
    EXPECT_EQ(cubs, 2);
}

TEST_F(GameSceneTest, ASecondBuilderRemovesItself) {
    open(1);
    wb::Object& second = engine.createObject("Creator");
    second.addComponent<wb::creatorBall>();
    // The plain reference dangles once the object is destroyed, so the outcome is read through a
    // Ref, which then tests false.
    wb::Ref<wb::Object> secondRef(second);
    frames(2);
    EXPECT_FALSE(secondRef);
    // The cell count must be that of one grid; a second builder that had built its own would add
    // to it.
    EXPECT_EQ(engine.findWithTag("Mesh").size(), 781u);
}

TEST_F(GameSceneTest, AnUnreadableLevelIsNotBuiltAndKeepsItsMessage) {
    // A copy of the content with level 3 broken on its seventh line.
    TempDir content;
    // An ofstream does not create missing folders, so Levels has to exist before the file is
    // opened.
    std::filesystem::create_directories(content.path() / "Levels");
    {
        // The inner scope closes the stream, so the text is flushed to disk before the engine
        // reads it.
        std::ofstream out(content.path() / "Levels" / "3.txt");
        out << "MODE 2\nSIZE 11/5\nLIMIT 0/30\nCOLOR LIMIT 3\nSTARS 1/2/3\nPOWERUPS 0/0/0/0\n"
               "0 0 1 x 0 0 0 0 0 0 0\n";
    }
    engine.resources().setContentDir(content.path());
    // Level 3 exists but cannot be parsed; level 99 has no file in this folder. Both must end in
    // the same unbuilt state.
    for (int level : {3, 99}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        ready = 0;
        waiting = true;
        // The field never becomes ready here, so all 120 frames run and a late build would still
        // be noticed.
        open(level, 120);
        EXPECT_EQ(ready, 0);
        auto* builder = wb::creatorBall::Instance.get();
        ASSERT_NE(builder, nullptr);
        EXPECT_FALSE(builder->built());
        EXPECT_NE(builder->loadError().find("Levels/" + std::to_string(level)), std::string::npos)
            << builder->loadError();
        if (level == 3) {
            EXPECT_NE(builder->loadError().find("line 7"), std::string::npos) << builder->loadError();
        }
        nlohmann::json state = wb::dumpFieldState();
        EXPECT_FALSE(state["built"].get<bool>());
        EXPECT_TRUE(state["cells"].empty());
        EXPECT_EQ(state["error"], builder->loadError());
        // Not even the empty grid may be left behind, nor a bubble from the rows before the bad
        // one.
        EXPECT_TRUE(engine.findWithTag("Mesh").empty());
        EXPECT_TRUE(engine.find("-Ball")->children().empty());
    }
}

}  // namespace
}  // namespace wbtest
