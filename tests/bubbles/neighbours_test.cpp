// The field-wide connect pass gives every bubble the list its own connect pass (one physics query) gives.
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

TEST_F(ShotTest, TheFieldWideConnectPassMatchesEachBubblesOwnQuery) {
    for (int level : {11, 12}) {  // a turned Round field with its centre piece, and a dense field (no cards on them)
        SCOPED_TRACE(level);
        store_->setInt("OpenLevel", level);
        engine.resources().setContentDir(WB_CONTENT_DIR);
        engine.loadSceneNow("game");
        ASSERT_TRUE(settle());
        if (level == 11) {
            // Turn the field a little, as a few shots would.
            engine.find("-Meshes")->transform().setRotation(17.f);
        }
        std::vector<wb::Ball*> field;
        for (wb::Object* o : engine.findWithTag("Ball")) {
            if (o->layer() == wb::Layers::kBall) field.push_back(o->getComponent<wb::Ball>());
        }
        ASSERT_GT(field.size(), 30u);
        wb::mainscript::connectNeighbours(field);
        std::vector<std::vector<wb::Ball*>> together;
        for (wb::Ball* b : field) {
            together.emplace_back();
            for (const auto& r : b->nearBalls) together.back().push_back(r.get());
        }
        int full = 0;
        for (std::size_t i = 0; i < field.size(); ++i) {
            field[i]->connectNearBalls();
            std::vector<wb::Ball*> own;
            for (const auto& r : field[i]->nearBalls) own.push_back(r.get());
            EXPECT_EQ(own, together[i]) << field[i]->object().name();
            full += own.size() == 6;
        }
        EXPECT_GT(full, 0) << "some bubbles are surrounded";
    }
}

}  // namespace
}  // namespace wbtest
