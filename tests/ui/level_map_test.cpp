// The level map scrolls by whole screen pixels at any window size, so a scrolled frame moves the map
// drawn so far instead of drawing it again, and no scroll is lost to the rounding.
#include "game/ui/level_map.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "support/game_statics.h"

using namespace wb;

namespace {

TEST(LevelMapTest, ArrowKeysScrollByWholeScreenPixelsWithoutLosingTheRest) {
    wbtest::clearGameStatics();
    Engine engine;
    GraphicsOptions o;
    o.width = 720;  // two thirds of a screen pixel to a reference pixel
    o.height = 1280;
    ASSERT_TRUE(makeHeadlessGraphics(engine, o).ok());
    Object& canvas = engine.createObject("Canvas");
    LevelMap& map = buildLevelMap(canvas, 40, 170.f);
    engine.frame(1.f / 60.f);
    const float scale = canvas.getComponent<Canvas>()->scale();
    ASSERT_NEAR(scale, 2.f / 3.f, 1e-4f);

    struct Case {
        const char* what;
        Key key;
        float direction;  // of the offset: up goes further along the path
        int frames;
    };
    // Along the path from the first level (the map's end would cut a scroll back short).
    for (const Case& c : {Case{"up", Key::up, 1.f, 30}}) {
        SCOPED_TRACE(c.what);
        const float start = map.scrollOffset();
        engine.input().queue({InputEvent::Type::keyDown, {}, c.key});
        float held = 0.f;
        for (int i = 0; i < c.frames; ++i) {
            const float dt = 1.f / (57.f + static_cast<float>(i % 7));  // uneven frames
            const float before = map.scrollOffset();
            engine.frame(dt);
            held += dt;
            const float movedPixels = (map.scrollOffset() - before) * scale;
            EXPECT_NEAR(movedPixels, std::round(movedPixels), 2e-3f) << "frame " << i;
        }
        engine.input().queue({InputEvent::Type::keyUp, {}, c.key});
        engine.frame(1.f / 60.f);
        // The frame the key went down in moves too; at most a pixel is still carried.
        const float travelled = (map.scrollOffset() - start) * c.direction;
        EXPECT_GT(travelled, 1800.f * held - 1.f / scale - 1800.f / 50.f);
        EXPECT_LT(travelled, 1800.f * held + 1800.f / 50.f + 1.f / scale);
    }
    wbtest::clearGameStatics();
}

}  // namespace
