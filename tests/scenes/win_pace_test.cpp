// After the winning shot the win sequence fires the moves left and drops the field, and the win menu
// follows the last of it within the sequence's own pauses: no still screen waits on bubbles nobody sees.
#include "game/bubbles/ball.h"
#include "scenes_support.h"

namespace wbtest {
namespace {

using wb::GameState;

// A bubble on its way (falling, thrown out, flying) that can still be seen in the level's view.
bool bubbleMovingInView(wb::Engine& e) {
    for (const char* tag : {"Ball", "Destroy"}) {
        for (wb::Object* o : e.findWithTag(tag)) {
            const wb::Ball* b = o->getComponent<wb::Ball>();
            if (!b || b->destroyStarted) continue;
            const wb::Vec2 p = o->transform().position();
            if (p.y > -7.6f && p.y < 7.0f && p.x > -4.3f && p.x < 4.6f && (b->falling || o->tag() == "Destroy"))
                return true;
        }
    }
    return false;
}

TEST_F(GameFlowTest, TheWinMenuFollowsTheLastVisibleBonusWithinTheSequencesPauses) {
    for (int level : {1, 2, 3}) {
        SCOPED_TRACE(level);
        store->setInt(wb::keys::Lauched, 1);
        store->setInt(wb::keys::Lifes, 5);
        store->setInt(wb::keys::OpenLevel, level);
        store->save();
        engine->loadSceneNow("game");
        uint64_t seed = 3;
        int frame = 0, winFrame = -1, lastMoving = -1, menuFrame = -1;
        for (; frame < 60 * 240 && menuFrame < 0; ++frame) {
            const GameState st = state();
            if (st == GameState::PrePlayBanner || st == GameState::Tutorial) {
                engine->input().queue({wb::InputEvent::Type::keyDown, {}, wb::Key::enter});
                frames(1);
                engine->input().queue({wb::InputEvent::Type::keyUp, {}, wb::Key::enter});
            }
            if (winFrame < 0) shootWhenReady(seed);
            frames(1);
            if (winFrame < 0 && state() == GameState::WinProccess) winFrame = frame;
            if (winFrame >= 0 && bubbleMovingInView(*engine)) lastMoving = frame;
            if (state() == GameState::WinMenu) menuFrame = frame;
        }
        ASSERT_GE(winFrame, 0) << "not won";
        ASSERT_GE(menuFrame, 0) << "no win menu";
        const double still = (menuFrame - std::max(lastMoving, winFrame)) / 60.0;
        // 1.23 s after the last bonus, then 0.5 s of the win banner, and a few frames of slack.
        EXPECT_LE(still, 1.23 + 0.5 + 0.3) << "seconds of a still screen before the win menu";
        EXPECT_GT(stored(wb::keys::starsCount(level)), 0);
    }
}

}  // namespace
}  // namespace wbtest
