// The level editor: a level painted through the editor's own screen, refused while it breaks a rule,
// saved, read back with the game's reader and played by the bot; and the level sketch's refusals.
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_sketch.h"
#include "game/scenes/editor_scene.h"
#include "game/shared/test_play.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "scenes_support.h"
#include "tools/bot/bot.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEdited = 900;

class EditorTest : public wbtest::GameFlowTest {
  protected:
    void SetUp() override {
        GameFlowTest::SetUp();
        // A content folder of the test's own: the shipped files linked in, the level files written here.
        content = folder / "content";
        const fs::path real = engine->resources().contentDir();
        fs::create_directories(content / "Levels");
        for (const char* entry : {"items.json", "settings.json", "sounds", "art"}) {
            std::error_code ec;
            fs::create_symlink(real / entry, content / entry, ec);
        }
        engine->resources().setContentDir(content);
        wb::TestPlay::reset();
        wb::registerEditorScene(*engine, kEdited);
        engine->loadSceneNow("editor");
        frames(2);
    }
    void TearDown() override {
        wb::TestPlay::reset();
        GameFlowTest::TearDown();
    }
    void pick(int code) { tap(wb::str("Canvas/Pick", code)); }
    void paint(int row, int col) { tap(wb::str("Canvas/Cell", row, "_", col)); }
    std::string message() { return at("Canvas/Message")->getComponent<wb::UiText>()->text(); }
    fs::path content;
};

TEST_F(EditorTest, PaintedLevelIsRefusedUntilItKeepsTheRulesThenSavedReadBackAndWon) {
    ASSERT_EQ(scene(), "editor");
    EXPECT_NE(message().find("New level 900"), std::string::npos) << message();
    // A Top level of three rows in two colours; the top row first gets five items only.
    tap("Canvas/Rows-");
    for (int i = 0; i < 4; ++i) tap("Canvas/Rows-");  // 8 -> 3 rows
    for (int i = 0; i < 2; ++i) tap("Canvas/Col-");   // 4 -> 2 colours
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 11; ++col) {
            if (row == 0 && col % 2 == 1) continue;  // top row: columns 0, 2, 4 ... 10 (six items)
            pick(col < 6 ? 1 : 2);
            paint(row, col);
        }
    }
    pick(0);
    paint(0, 10);  // back to five items in the top row
    tap("Canvas/Save");
    const fs::path file = content / "Levels" / "900.txt";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_NE(message().find("six items in its top row, not 5"), std::string::npos) << message();

    pick(2);
    paint(0, 10);
    tap("Canvas/Save");
    ASSERT_TRUE(fs::exists(file)) << message();
    std::stringstream text;
    text << std::ifstream(file).rdbuf();

    // The game's reader takes the saved file as it stands.
    wb::LevelData::resetToInitialValues();
    ASSERT_TRUE(wb::LevelData::ProcessGameDataFromString(text.str(), "Levels/900").ok());
    EXPECT_EQ(wb::LevelData::targetManager->targetType, wb::TargetType::Top);
    EXPECT_EQ(wb::LevelData::maxRows, 3);
    EXPECT_EQ(wb::LevelData::colors, 2);
    EXPECT_EQ(wb::LevelData::map[0], 1);
    EXPECT_EQ(wb::LevelData::map[10], 2);
    EXPECT_EQ(wb::LevelData::map[1], 0);
    EXPECT_EQ(wb::LevelData::map[11 * 2 + 7], 2);

    // And the bot plays it to a win.
    engine.reset();
    wb::bot::RunOptions run;
    run.levelText = text.str();
    run.seed = 3;
    const wb::bot::BotResult played = wb::bot::runGame(run);
    EXPECT_TRUE(played.error.empty()) << played.error;
    EXPECT_EQ(played.result, "won") << played.toJson();
}

TEST_F(EditorTest, ReopensTheSavedLevelAndPlayTestsIt) {
    wb::LevelSketch s;
    s.rows = 2;
    for (int c = 0; c < 11; ++c) s.paint(1, c, 1 + c % 3);
    for (int c = 0; c < 11; c += 2) s.paint(0, c, 3);
    ASSERT_TRUE(wb::saveLevelSketch(s, content / "Levels" / "900.txt").ok());
    engine->loadSceneNow("editor");
    frames(2);
    EXPECT_NE(message().find("Opened Levels/900"), std::string::npos) << message();
    std::stringstream saved;
    saved << std::ifstream(content / "Levels" / "900.txt").rdbuf();
    // An edit, then a test play: the sketch as it stands is played, the file is left as it was.
    pick(2);
    paint(1, 0);
    key(wb::Key::enter);
    frames(5);
    ASSERT_EQ(scene(), "game");
    EXPECT_EQ(store->getInt("OpenLevel", 0), kEdited);
    std::stringstream after;
    after << std::ifstream(content / "Levels" / "900.txt").rdbuf();
    EXPECT_EQ(after.str(), saved.str()) << "a test play writes no file";
    ASSERT_TRUE(runUntil([&] { return wb::LevelData::map[11] != 0; }, 3.0));
    EXPECT_EQ(wb::LevelData::map[11], 2) << "the edited cell is played";

    // Lost, and its menu's Map: back in the editor with the edit, and no life spent.
    const int lives = stored(wb::keys::Lifes);
    wb::GameEvent::changeStatus(wb::GameState::GameOver);
    ASSERT_TRUE(runUntil([&] { return open("Canvas/MenuFailed") || open("Canvas/MenuGameOver"); }, 1.0));
    runSeconds(0.4);
    tap(open("Canvas/MenuFailed") ? "Canvas/MenuFailed/Panel/Map" : "Canvas/MenuGameOver/Panel/Map");
    frames(3);
    ASSERT_EQ(scene(), "editor");
    EXPECT_EQ(stored(wb::keys::Lifes), lives) << "a test play costs no life";
    EXPECT_NE(message().find("Back from the test play"), std::string::npos) << message();

    // The edit is not saved: Escape asks first, a second Escape leaves.
    key(wb::Key::escape);
    EXPECT_FALSE(engine->quitRequested());
    EXPECT_NE(message().find("Changes not saved"), std::string::npos) << message();
    key(wb::Key::escape);
    EXPECT_TRUE(engine->quitRequested());
}

// A refused sketch: Check (which saves first) and Play say why, and Escape asks before leaving.
TEST_F(EditorTest, ARefusedSketchIsNotPlayedAndEscapeAsksBeforeLeaving) {
    tap("Canvas/Rows-");
    pick(1);
    paint(0, 0);  // one item in the top row: refused
    tap("Canvas/Check");
    EXPECT_FALSE(fs::exists(content / "Levels" / "900.txt"));
    key(wb::Key::enter);
    frames(3);
    EXPECT_EQ(scene(), "editor") << "a refused sketch is not played";
    key(wb::Key::escape);
    EXPECT_FALSE(engine->quitRequested()) << "the refused edits would be lost";
    key(wb::Key::escape);
    EXPECT_TRUE(engine->quitRequested());
}

// Sketches the reader or the level rules refuse: saving writes nothing and names the problem.
TEST(LevelSketchTest, RefusedSketchesSayWhyAndWriteNothing) {
    auto items = wb::loadItemCatalogueFile(std::string(WB_CONTENT_DIR) + "/items.json");
    ASSERT_TRUE(items) << items.error();
    wb::ItemCatalogue::setItems(std::move(*items));
    auto top = [] {
        wb::LevelSketch s;
        s.rows = 2;
        for (int c = 0; c < 11; c += 2) s.paint(0, c, 1);
        for (int c = 0; c < 11; ++c) s.paint(1, c, 2);
        return s;
    };
    struct Case {
        const char* what;
        std::function<void(wb::LevelSketch&)> change;
        const char* problem;  // nullptr: saved
    };
    const Case cases[] = {
        {"a good Top level", [](wb::LevelSketch&) {}, nullptr},
        {"seven items in the top row", [](wb::LevelSketch& s) { s.paint(0, 1, 3); }, "not 7"},
        {"stars that do not rise", [](wb::LevelSketch& s) { s.stars = {500, 400, 900}; }, "star thresholds must rise"},
        {"a Round level without its centre piece", [](wb::LevelSketch& s) { s.goal = wb::TargetType::Round; },
         "one centre piece, not 0"},
        {"a stone beside the centre piece",
         [](wb::LevelSketch& s) {
             s.goal = wb::TargetType::Round;
             s.setRows(5);
             s.paint(2, 5, 25);
             s.paint(2, 6, 24);
         },
         "cannot pop"},
        {"a RescuePets level without creatures", [](wb::LevelSketch& s) { s.goal = wb::TargetType::RescuePets; },
         "at least one creature"},
        {"a RescuePets level with a creature",
         [](wb::LevelSketch& s) {
             s.goal = wb::TargetType::RescuePets;
             s.paint(1, 4, 9);
         },
         nullptr},
    };
    const fs::path dir = fs::temp_directory_path() / ("wb-sketch-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wb::LevelSketch s = top();
        c.change(s);
        const fs::path file = dir / "1.txt";
        fs::remove(file);
        wb::Result<void> saved = wb::saveLevelSketch(s, file);
        if (!c.problem) {
            ASSERT_TRUE(saved.ok()) << saved.error();
            std::stringstream text;
            text << std::ifstream(file).rdbuf();
            // Read back into a sketch, the level is the one painted.
            wb::Result<wb::LevelSketch> back = wb::LevelSketch::fromText(text.str(), "1");
            ASSERT_TRUE(back.ok()) << back.error();
            EXPECT_EQ(back->toText(), s.toText());
        } else {
            ASSERT_FALSE(saved.ok());
            EXPECT_NE(saved.error().find(c.problem), std::string::npos) << saved.error();
            EXPECT_FALSE(fs::exists(file));
        }
    }
    fs::remove_all(dir);
    wb::LevelData::resetToInitialValues();
}

}  // namespace
