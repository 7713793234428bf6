// The game played by touch: SDL finger events through the window's pointer translation into the engine's
// input queue, on the map and in a level.
#include <SDL2/SDL.h>

#include "engine/presentation/pointer_events.h"
#include "game/ui/level_map.h"
#include "scenes_support.h"

namespace wbtest {
namespace {

using wb::GameState;
using wb::Vec2;

class TouchPlayTest : public GameFlowTest {
protected:
    // A finger event at `at` (screen pixels): 'd' down, 'm' move, 'u' up.
    void finger(char kind, SDL_FingerID id, Vec2 at) {
        const Vec2 size = graphics->screenSize();
        SDL_Event e{};
        e.type = kind == 'd' ? SDL_FINGERDOWN : kind == 'm' ? SDL_FINGERMOTION : SDL_FINGERUP;
        e.tfinger.timestamp = clockMs;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = at.x / size.x;
        e.tfinger.y = at.y / size.y;
        pointer.handle(e, engine->input(), size, size);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            clockMs += 16;
        }
    }
    // A finger down and up between two frames, as a quick tap arrives.
    void fingerTap(const std::string& path) {
        ASSERT_TRUE(open(path)) << path << " is not on screen";
        const Vec2 p = centreOf(path);
        finger('d', 0, p);
        clockMs += 40;
        finger('u', 0, p);
        step(3);
    }
    // A finger dragged from `from` to `to` over `moves` frames, then lifted there.
    void drag(Vec2 from, Vec2 to, int moves) {
        finger('d', 0, from);
        step();
        for (int i = 1; i <= moves; ++i) {
            finger('m', 0, from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)));
            step();
        }
        finger('u', 0, to);
        step(2);
    }
    void twoFingerTap(Vec2 at) {
        finger('d', 0, at);
        step();
        finger('d', 1, at + Vec2{60.f, 0.f});
        step(4);
        finger('u', 1, at + Vec2{60.f, 0.f});
        finger('u', 0, at);
        step(2);
    }
    // The goal banner and the first level's tutorial tapped away with a finger.
    void startLevelOne() {
        store->setInt(wb::keys::OpenLevel, 1);
        engine->loadSceneNow("game");
        ASSERT_TRUE(runUntil([&] { return open("Canvas/PrePlayBanner"); }, 10.0)) << "no goal banner";
        fingerTap("Canvas/PrePlayBanner");
        if (runUntil([&] { return open("Canvas/Tutorial") || state() == GameState::Playing; }, 3.0) &&
            open("Canvas/Tutorial")) {
            runSeconds(0.5);
            fingerTap("Canvas/Tutorial/Panel/Play");
        }
        ASSERT_TRUE(runUntil([&] { return state() == GameState::Playing; }, 3.0))
            << wb::gameStateName(state());
        ASSERT_TRUE(runUntil([&] { return wb::mainscript::Instance()->readyToShoot(); }, 3.0));
    }

    wb::detail::PointerEvents pointer;
    Uint32 clockMs = 1000;
};

TEST_F(TouchPlayTest, DraggingTheMapScrollsItAndTappingAMarkerAndThePopupsButtonPlays) {
    engine->loadSceneNow("map");
    step(3);
    wb::LevelMap* map = wb::LevelMap::Instance.get();
    ASSERT_NE(map, nullptr);
    const std::string first = "Canvas/Levels/Content/Level1";
    const Vec2 marker = centreOf(first);
    const float offset = map->scrollOffset();

    // A drag that starts on a marker scrolls the map with the finger and opens nothing.
    drag(marker, marker + Vec2{0.f, 100.f}, 4);
    EXPECT_FALSE(open("Canvas/MenuPlay")) << "the drag opened the level";
    EXPECT_NEAR(centreOf(first).y - marker.y, 100.f, 1.5f) << "the map follows the finger";
    EXPECT_NE(map->scrollOffset(), offset);
    drag({270.f, 300.f}, {270.f, 600.f}, 6);
    EXPECT_NEAR(centreOf(first).y - marker.y, 400.f, 1.5f);
    drag({270.f, 700.f}, {270.f, 300.f}, 6);
    EXPECT_NEAR(centreOf(first).y, marker.y, 1.5f) << "and back";
    EXPECT_NEAR(map->scrollOffset(), offset, 1.f);
    EXPECT_FALSE(open("Canvas/MenuPlay"));

    fingerTap(first);
    ASSERT_TRUE(open("Canvas/MenuPlay"));
    runSeconds(0.4);
    fingerTap("Canvas/MenuPlay/Panel/Play");
    step(2);
    EXPECT_EQ(scene(), "game");
}

TEST_F(TouchPlayTest, ATwoFingerTapClosesThePopupOnTheMap) {
    engine->loadSceneNow("map");
    step(3);
    fingerTap("Canvas/Levels/Content/Level1");
    ASSERT_TRUE(open("Canvas/MenuPlay"));
    runSeconds(0.4);
    twoFingerTap({270.f, 480.f});
    runSeconds(0.5);
    EXPECT_FALSE(open("Canvas/MenuPlay"));
    EXPECT_EQ(scene(), "map");
    EXPECT_FALSE(engine->quitRequested()) << "one back closes the popup, no more";
}

TEST_F(TouchPlayTest, DragToAimThenLiftShootsOnceAndATwoFingerTapPausesWithoutAShot) {
    startLevelOne();
    const float moves = wb::LevelData::LimitAmount();
    const std::optional<Vec2> aim = wb::bot::aimPoint(3);
    ASSERT_TRUE(aim);
    // The finger goes down low on the field and is dragged to the aim over a dozen frames.
    drag(*aim + Vec2{0.f, 200.f}, *aim, 12);
    runSeconds(3.0);
    EXPECT_EQ(wb::LevelData::LimitAmount(), moves - 1.f) << "one lift, one shot";
    ASSERT_TRUE(runUntil([&] { return wb::mainscript::Instance()->readyToShoot(); }, 5.0));

    // Aiming, then a second finger: the back key, which pauses; nothing is shot.
    twoFingerTap(*aim);
    runSeconds(1.0);
    EXPECT_EQ(wb::LevelData::LimitAmount(), moves - 1.f) << "the two-finger tap shot";
    EXPECT_EQ(state(), GameState::Pause);
    EXPECT_TRUE(open("Canvas/MenuPause"));
}

}  // namespace
}  // namespace wbtest
