// The turning wheel of every shipped Round level stays under the score strip whichever way it turns, in
// windows of any size and shape: each level is opened and its field turned through a whole circle, and
// every bubble's top edge is compared with the strip's lower edge on the screen.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "engine/camera.h"
#include "engine/graphics.h"
#include "game/bubbles/ball.h"
#include "game/progress/profile_keys.h"
#include "game/shared/framing.h"
#include "game/shared/visuals.h"
#include "scenes_support.h"

namespace wbtest {
namespace {

struct Window {
    int width, height;
};
void PrintTo(const Window& w, std::ostream* os) { *os << w.width << " x " << w.height; }

class RoundFramingTest : public GameFlowTest, public ::testing::WithParamInterface<Window> {
  protected:
    wb::Vec2 surfaceSize() const override {
        return {static_cast<float>(GetParam().width), static_cast<float>(GetParam().height)};
    }

    std::vector<int> shippedRoundLevels() {
        std::vector<int> out;
        for (int n = 1;; ++n) {
            std::optional<std::string> text = engine->resources().loadText(wb::LevelData::levelPath(n));
            if (!text) break;
            if (text->rfind("MODE 1", 0) == 0) out.push_back(n);
        }
        return out;
    }

    // How far (screen pixels) the highest bubble edge of the field, turned by `degrees`, stays below the
    // strip's lower edge; negative when a bubble reaches behind the strip.
    float clearanceTurnedBy(wb::Object& field, float degrees) {
        field.transform().setRotation(degrees);
        const wb::Rect strip = at("CanvasScore/ScoreStrip")->getComponent<wb::RectTransform>()->screenRect();
        const wb::Camera* camera = wb::Camera::main();
        float clearance = 1e9f;
        for (wb::Ball* b : engine->findObjectsOfType<wb::Ball>()) {
            if (b->destroyed || !b->object().parent() || b->object().parent()->name() != "-Ball") continue;
            const wb::Vec2 c = b->object().transform().position();
            const float top = camera->worldToScreen({c.x, c.y + wb::framing::kBubbleDiameter * 0.5f}).y;
            clearance = std::min(clearance, top - (strip.y + strip.h));
        }
        return clearance;
    }
};

TEST_P(RoundFramingTest, EveryShippedWheelTurnsUnderTheScoreStrip) {
    store->setInt(wb::keys::Lauched, 1);
    store->setInt(wb::keys::Lifes, 5);
    const std::vector<int> levels = shippedRoundLevels();
    ASSERT_GE(levels.size(), 4u) << "the hand-made Round levels at least";
    for (int level : levels) {
        SCOPED_TRACE("level " + std::to_string(level));
        store->setInt(wb::keys::OpenLevel, level);
        store->save();
        engine->loadSceneNow("game");
        frames(2);  // the builder has started and placed the wheel
        wb::Object* field = engine->find("-Meshes");
        ASSERT_NE(field, nullptr);
        float worst = 1e9f, worstAngle = 0.f;
        for (int step = 0; step < 72; ++step) {
            const float degrees = 5.f * static_cast<float>(step);
            const float clearance = clearanceTurnedBy(*field, degrees);
            if (clearance < worst) worst = clearance, worstAngle = degrees;
        }
        EXPECT_GE(worst, -0.5f) << "a bubble reaches " << -worst << " px behind the strip turned by " << worstAngle
                                << " degrees";
    }
}

// Where a picture falls in the drawing: its sorting layer, then its order within the layer.
std::pair<int, int> drawKey(const wb::SpriteInfo& s) { return {wb::sortingLayerIndex(s.sortingLayer), s.sortingOrder}; }

// A wide or grown wheel swings its outer bubbles past the side walls: every picture of such a bubble (its
// decorations too) is drawn behind both walls, so the walls hide what passes beyond them.
TEST_F(GameFlowTest, TheSideWallsHideTheWheelTurningPastThem) {
    store->setInt(wb::keys::Lauched, 1);
    store->setInt(wb::keys::Lifes, 5);
    using namespace wb::framing;
    const float leftInner = kWallLeftPosition.x + kWallWidth * 0.5f;
    const float rightInner = kWallRightPosition.x - kWallWidth * 0.5f;
    int pastTheWalls = 0;
    // The shipped wheels turn inside the walls; a wheel as wide as the field (as a wheel grown by its shots
    // gets) swings past them. Level 8 of a content folder of its own is such a wheel.
    {
        const std::filesystem::path real = engine->resources().contentDir();
        const std::filesystem::path dir = folder / "wide";
        std::filesystem::create_directories(dir / "Levels");
        for (const char* entry : {"items.json", "settings.json", "sounds", "art", "cards.json"})
            std::filesystem::create_symlink(real / entry, dir / entry);
        std::ofstream(dir / "Levels" / "8.txt")
            << "MODE 1\nSIZE 11/17\nLIMIT 0/32\nCOLOR LIMIT 4\nSTARS 200/650/1800\nPOWERUPS 0/0/0/0\n"
               "0 0 4 4 4 4 4 4 4 0 0\n0 4 2 2 2 2 2 2 4 4 0\n4 2 5 5 5 5 5 5 2 4 0\n4 2 5 3 3 3 3 5 2 4 4\n"
               "4 2 5 3 2 25 5 3 5 2 4\n4 2 5 3 3 3 3 5 2 4 4\n4 2 5 5 5 5 5 5 2 4 0\n0 4 2 2 2 2 2 2 4 4 0\n"
               "0 0 4 4 4 4 4 4 4 0 0\n";
        engine->resources().setContentDir(dir);
    }
    for (int level : {8}) {
        SCOPED_TRACE("level " + std::to_string(level));
        store->setInt(wb::keys::OpenLevel, level);
        store->save();
        engine->loadSceneNow("game");
        frames(2);
        wb::Object* field = engine->find("-Meshes");
        ASSERT_NE(field, nullptr);
        std::pair<int, int> wallKey{1 << 30, 1 << 30};
        for (const char* name : {"WallLeft", "WallRight"}) {
            const wb::SpriteInfo* wall = wb::spriteOf(*engine->find(name));
            ASSERT_NE(wall, nullptr) << name;
            wallKey = std::min(wallKey, drawKey(*wall));
        }
        auto expectBehind = [&](const wb::Object& o, const char* what) {
            if (const wb::SpriteInfo* s = wb::spriteOf(o); s && s->visible) {
                EXPECT_LT(drawKey(*s), wallKey) << what << " " << o.name() << " drawn over a wall";
            }
        };
        for (int step = 0; step < 72; ++step) {
            field->transform().setRotation(5.f * static_cast<float>(step));
            for (wb::Ball* b : engine->findObjectsOfType<wb::Ball>()) {
                if (b->destroyed || !b->object().parent() || b->object().parent()->name() != "-Ball") continue;
                const float x = b->object().transform().position().x;
                if (x - kBubbleDiameter * 0.5f > leftInner && x + kBubbleDiameter * 0.5f < rightInner) continue;
                ++pastTheWalls;
                expectBehind(b->object(), "bubble");
                for (const wb::Ref<wb::Object>& d : b->prefabList) {
                    if (!d) continue;
                    expectBehind(*d, "decoration");
                    for (const wb::Object* child : d->children()) expectBehind(*child, "decoration");
                }
            }
        }
    }
    EXPECT_GT(pastTheWalls, 0) << "no wheel reached the walls";
    // What is drawn in front of the field stays in front of the walls.
    for (const char* name : {"Pot1", "Pot4"}) {
        const wb::SpriteInfo* pot = wb::spriteOf(*engine->find(name));
        ASSERT_NE(pot, nullptr);
        EXPECT_GT(drawKey(*pot), drawKey(*wb::spriteOf(*engine->find("WallLeft")))) << name;
    }
}

// Portrait at the game's own shape and twice that, a landscape window (bars at the sides) and a nearly
// square one (bars at its sides too, narrower).
INSTANTIATE_TEST_SUITE_P(WindowSizes, RoundFramingTest,
                         ::testing::Values(Window{540, 960}, Window{1080, 1920}, Window{1280, 720}, Window{900, 1000}),
                         [](const ::testing::TestParamInfo<Window>& size) {
                             return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

}  // namespace
}  // namespace wbtest
