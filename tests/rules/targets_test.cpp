// Goal counting in the running scene: a creature counts once whatever removes its bubble, freed creatures
// land apart on the ground, Top levels count their six top-row bubbles, Round levels their centre piece.
#include "game/rules/targets.h"

#include <cmath>

#include "game/shared/visuals.h"
#include "rules/level_support.h"

namespace wbtest {
namespace {

// Opens shipped levels of the three goal kinds, removes bubbles by falling and by destroying, and
// reads the progress from the goal display. The target bubbles are gathered once after opening,
// before any is removed, and the tests then work through that list. The landing tests follow the
// freed creatures further, down to the places they choose on the ground.
class TargetsTest : public LevelTest {
protected:
    std::vector<wb::Ball*> targets() {
        std::vector<wb::Ball*> out;
        for (wb::Ball* b : fieldBubbles()) {
            if (b->isTarget) out.push_back(b);
        }
        return out;
    }
};

TEST_F(TargetsTest, ACreatureCountsOnceWhetherItFallsPopsOrBoth) {
    open(1);
    std::vector<wb::Ball*> cubs = targets();
    ASSERT_EQ(cubs.size(), 2u);
    EXPECT_EQ(wb::goalDisplay().label(), "0/2");
    EXPECT_EQ(wb::goalDisplay().iconIndex(), 2);

    // Falls, then a pot (or a second destroy) reaches it in the same frame.
    cubs[0]->StartFall();
    // Both removals hit the same bubble with no frame between them, yet the goal rises by one and
    // one creature appears.
    cubs[0]->destroy(true);
    EXPECT_EQ(wb::goalDisplay().label(), "1/2");
    frames(2);
    EXPECT_EQ(engine.findObjectsOfType<wb::Cub>().size(), 1u) << "one creature for one bubble";

    cubs[1]->destroy(false);
    EXPECT_EQ(wb::goalDisplay().label(), "2/2");
    frames(2);
    EXPECT_EQ(engine.findObjectsOfType<wb::Cub>().size(), 2u);
}

TEST_F(TargetsTest, FreedCreaturesParachuteToSeparatePlacesInTheLandingStrip) {
    open(1);
    std::vector<wb::Ball*> cubs = targets();
    for (wb::Ball* b : cubs) b->destroy(false);
    runSeconds(3.5);  // 0.63 s hanging, 2 s descent
    std::vector<wb::Cub*> landed = engine.findObjectsOfType<wb::Cub>();
    ASSERT_EQ(landed.size(), 2u);
    const float gap = 2.f / 2.f;  // 2 / needed
    for (wb::Cub* c : landed) {
        EXPECT_TRUE(c->landed);
        const wb::Vec2 p = c->transform().position();
        EXPECT_EQ(p, c->targetPos);
        EXPECT_GE(p.x, -0.5f);
        EXPECT_LE(p.x, 3.5f);
        EXPECT_LE(p.y, -4.2f);
        EXPECT_GE(p.y, -4.8f);
        EXPECT_TRUE(c->shadow->activeSelf());
        EXPECT_FALSE(c->parachute->activeSelf());
    }
    EXPECT_GE(std::fabs(landed[0]->targetPos.x - landed[1]->targetPos.x), gap - 1e-5f);
    EXPECT_NEAR(std::fabs(landed[0]->targetZ - landed[1]->targetZ), 0.2f, 1e-5f);
    // The icons have reached the goal display and are gone.
    EXPECT_TRUE(engine.findObjectsOfType<wb::CubFlyTarget>().empty());
    // A creature landed by the swap button is drawn under it.
    wb::Object* swap = engine.find("Change");
    ASSERT_NE(swap, nullptr);
    for (wb::Cub* c : landed) {
        std::vector<wb::SpriteInfo*> pictures;
        c->object().getComponentsInChildren<wb::SpriteInfo>(pictures, true);
        for (wb::SpriteInfo* s : pictures) EXPECT_LT(wb::spriteOrder(s->object()), wb::spriteOrder(*swap));
    }
}

TEST_F(TargetsTest, LandingPlacesAlwaysFitTheCreaturesOfALevel) {
    wb::Random::global().seed(3);
    for (int needed : {1, 3, 7, 12}) {
        // The chosen places are shared by all creatures; without the reset those of the previous
        // count would take up room.
        wb::Cub::ReSet();
        wb::Object& o = engine.createObject("probe");
        auto& cub = o.addComponent<wb::Cub>();
        // The strip is 4 wide and a chosen place blocks at most twice the distance, 4 / needed.
        // For 12 creatures the distance is 1/6, so 11 earlier places block at most 3.67 and there
        // is still room for the last.
        cub.distance = 4.f / (2.f * static_cast<float>(needed));
        for (int i = 0; i < needed; ++i) cub.GetRandomX();
        for (std::size_t i = 0; i < wb::Cub::xRandomPos.size(); ++i) {
            for (std::size_t j = i + 1; j < wb::Cub::xRandomPos.size(); ++j) {
                EXPECT_GE(std::fabs(wb::Cub::xRandomPos[i] - wb::Cub::xRandomPos[j]), cub.distance) << needed;
            }
        }
        engine.destroy(o);
    }
}

TEST_F(TargetsTest, ATopLevelCountsItsSixTopRowBubblesOnce) {
    open(2);
    std::vector<wb::Ball*> row = targets();
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(wb::goalDisplay().label(), "0/6");
    row[0]->StartFall();
    row[0]->destroy(true);  // caught by a pot after it fell
    row[1]->destroy(false);
    EXPECT_EQ(wb::LevelData::GetTargetCount(), 2);
    // Goes over the two bubbles already counted as well; the label still ends at 6 and not 8.
    for (wb::Ball* b : row) b->destroy(false);
    EXPECT_EQ(wb::goalDisplay().label(), "6/6");
}

TEST_F(TargetsTest, ARoundLevelFreesItsCentrePieceOnceTheCellsAroundItAreEmpty) {
    open(4);
    wb::Object* centre = engine.findWithTagFirst("centerball");
    ASSERT_NE(centre, nullptr);
    std::vector<wb::Ball*> ring;
    for (wb::Ball* b : fieldBubbles()) {
        if (&b->object() == centre) continue;
        // The radius of 0.8 takes in just the cells touching the centre, which the check for six
        // confirms.
        if (wb::Vec2::distance(b->transform().position(), centre->transform().position()) < 0.8f)
            ring.push_back(b);
    }
    ASSERT_EQ(ring.size(), 6u);
    // Stops one short, so a single neighbour still holds the centre piece.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) ring[i]->destroy(false);
    frames(2);
    EXPECT_EQ(wb::goalDisplay().label(), "0/1") << "one neighbour is left";
    // The last neighbour falls instead of being destroyed, which empties its cell just as well.
    ring.back()->StartFall();
    frames(2);
    EXPECT_EQ(wb::goalDisplay().label(), "1/1");
    EXPECT_EQ(wb::goalDisplay().iconIndex(), 1);
}

}  // namespace
}  // namespace wbtest
