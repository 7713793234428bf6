// The support search on a Round field: the wheel hangs from its centre piece, whatever its turn.
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

int liveBubbles(wb::Engine& engine) {
    int n = 0;
    for (wb::Object* o : engine.findWithTag("Ball")) {
        const wb::Ball* b = o->getComponent<wb::Ball>();
        // The launcher's bubbles keep their behaviour enabled; field bubbles do not.
        if (o->layer() == wb::Layers::kBall && b && !b->enabled() && !b->falling && !b->destroyed) ++n;
    }
    return n;
}

TEST_F(ShotTest, ARoundWheelHangsFromItsCentrePieceAndDropsWhatIsCutOff) {
    // A ring around the centre piece and, apart from it, a small cluster touching nothing.
    const std::string rows =
        "0 0 0 0 0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0 0 0 0\n"
        "0 0 0 1 1 1 0 0 0 0 0\n"
        "0 0 0 2 25 2 0 0 0 3 3\n"
        "0 0 0 1 1 1 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0 0 0 0 0\n";
    ASSERT_TRUE(openLevel(level(rows, 20, 1)));
    const int before = liveBubbles(engine);
    ASSERT_EQ(before, 10);
    // Turned far enough that no bubble is anywhere near the top border left behind above the wheel.
    engine.find("-Meshes")->transform().setRotation(90.f);
    main().SeekAndDestroyAloneBall();
    for (int i = 0; i < 120; ++i) engine.frame(kFrame);
    EXPECT_EQ(liveBubbles(engine), before - 2) << "the ring stays, the loose pair drops";
    wb::Object* centre = engine.findWithTagFirst("centerball");
    ASSERT_NE(centre, nullptr);
    EXPECT_FALSE(centre->isDestroyed());
    EXPECT_EQ(centre->layer(), wb::Layers::kBall) << "the centre piece never falls";
}

}  // namespace
}  // namespace wbtest
