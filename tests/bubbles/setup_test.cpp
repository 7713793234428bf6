// Preparing new bubbles: field and launcher set-up, edge colliders, colours and kinds of created bubbles.
#include "field/field_support.h"
#include "game/shared/visuals.h"

namespace wbtest {
namespace {

using wb::ItemColor;
using wb::TargetType;

// Every test here starts with a field made for the RescuePets goal and a palette of just two
// colours, green and red, so a colour check has two possible palette results and a third colour
// must come from somewhere else.
class SetupTest : public FieldTest {
  protected:
    // The palette is assigned last and replaces the whole map, so nothing that the earlier steps
    // may have put into it can leak into the colour checks.
    void SetUp() override {
        FieldTest::SetUp();
        makeField(TargetType::RescuePets);
        creator->createMesh();
        wb::LevelData::colorsDict = {{0, ItemColor::GREEN}, {1, ItemColor::RED}};
    }
    wb::ItemKind kind(int code) { return wb::ItemCatalogue::items()[static_cast<std::size_t>(code)]; }
};

// Whether a bubble counts towards the goal depends on the goal, its row and its code together, so
// each case changes one or two of them. The checks that don't depend on the case (layer, collider,
// parent, tag) are repeated for each to show that they hold for plain and special codes alike.
TEST_F(SetupTest, GoalBubblesAreTopRowBubblesOfTopLevelsAndCreatures) {
    struct Case {
        TargetType goal;
        int row, code;
        bool isTarget;
    };
    // Under Top, code 1 is a target in row 0 but not in row 1, while code 12 is one even in row 3.
    // Under RescuePets, the top row gives code 1 nothing, and code 9 counts down in row 5.
    const std::vector<Case> cases = {
        {TargetType::Top, 0, 1, true},         {TargetType::Top, 1, 1, false},
        {TargetType::RescuePets, 0, 1, false}, {TargetType::RescuePets, 5, 9, true},
        {TargetType::Top, 3, 12, true},        {TargetType::Round, 0, 3, false},
    };
    for (const Case& c : cases) {
        // The goal has to be set before the bubble is made: isTarget is read straight after
        // bubbleAt, with no step between them that could work it out again.
        wb::LevelData::SetTarget(c.goal);
        wb::Ball* b = bubbleAt(c.row, 4, c.code);
        SCOPED_TRACE(testing::Message()
                     << wb::targetTypeName(c.goal) << " row " << c.row << " code " << c.code);
        EXPECT_EQ(b->isTarget, c.isTarget);
        EXPECT_FALSE(b->enabled()) << "field bubbles have their behaviour off";
        EXPECT_EQ(b->object().layer(), wb::Layers::kBall);
        // This centred 0.65 square is the plain collider, the starting point from which edge
        // bubbles are widened once they have a cell.
        EXPECT_EQ(b->boxCollider()->size(), (wb::Vec2{0.65f, 0.65f}));
        EXPECT_EQ(b->boxCollider()->offset(), (wb::Vec2{0.f, 0.f}));
        EXPECT_FALSE(b->circleCollider()->enabled());
        EXPECT_EQ(b->object().parent(), balls);
        EXPECT_EQ(b->object().tag(), "Ball");
        EXPECT_NE(b->object().name().find("ball"), std::string::npos);
    }
}

TEST_F(SetupTest, ALauncherBubbleIsLiveWeightlessAndHeldByTheCamera) {
    // No parent is passed, yet the bubble must end up under the camera. The same call with a named
    // colour is used further down to test the launcher's colour choice.
    wb::Ball* b = creator->createBall(wb::framing::kLauncherPosition, ItemColor::random, true, 1, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->enabled());
    EXPECT_EQ(b->object().layer(), wb::Layers::kNewBall);
    EXPECT_EQ(b->object().parent(), camera);
    auto* body = b->object().getComponent<wb::RigidBody>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->gravityScale(), 0.f);
    EXPECT_EQ(b->rb.get(), body);
    EXPECT_FALSE(b->circleCollider()->enabled());
    EXPECT_FALSE(b->isTarget);
    wb::Vec2 p = b->object().transform().position();
    EXPECT_NEAR(p.x, wb::framing::kLauncherPosition.x, 1e-4f);
    EXPECT_NEAR(p.y, wb::framing::kLauncherPosition.y, 1e-4f);
    // Ten frames give any pull time to show: the height may differ from the launcher's by no more
    // than 1e-4 afterwards.
    frames(10);
    EXPECT_NEAR(b->object().transform().position().y, wb::framing::kLauncherPosition.y, 1e-4f)
        << "no gravity";
}

TEST_F(SetupTest, EdgeBubblesWidenTheirCollidersTowardsTheWall) {
    struct Case {
        int row, col;
        float width, shift;
    };
    // Growing the width from 0.65 to 1 and shifting the centre by 0.2 moves mostly the outer side.
    // Around the bubble's centre the box ran from -0.325 to 0.325; in the last column it runs from
    // -0.3 to 0.7, so the side facing the neighbours hardly changes. The first column of a shifted
    // row mirrors this.
    const std::vector<Case> cases = {
        {0, 10, 1.f, 0.2f},   // last column of an unshifted row
        {1, 0, 1.f, -0.2f},   // first column of a shifted row
        {0, 0, 0.65f, 0.f},   // first column of an unshifted row keeps its collider
        {1, 10, 0.65f, 0.f},  // last column of a shifted row too
        {4, 5, 0.65f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.col);
        wb::Ball* b = bubbleAt(c.row, c.col);
        // The bubble must be put into its cell before the collider is checked, because the
        // widening depends on the cell's row and column and bubbleAt alone assigns none.
        creator->GetSquare(c.row, c.col)->Busy(b);
        EXPECT_FLOAT_EQ(b->boxCollider()->size().x, c.width);
        EXPECT_FLOAT_EQ(b->boxCollider()->size().y, 0.65f);
        EXPECT_FLOAT_EQ(b->boxCollider()->offset().x, c.shift);
    }
    // Same place as the first case above, which was widened, so the missing cell is the one thing
    // that can explain the plain width here.
    wb::Ball* loose = bubbleAt(0, 10);
    loose->SetupCollider();  // no cell: nothing to widen for
    EXPECT_FLOAT_EQ(loose->boxCollider()->size().x, 0.65f);
}

TEST_F(SetupTest, RandomBubblesTakePaletteColours) {
    std::map<ItemColor, int> seen;
    // With two equally likely colours, 60 bubbles give about 30 of each, with a spread of about 4.
    // Asking for more than 10 therefore leaves room for chance and still catches a draw that
    // hardly ever picks one of them.
    for (int i = 0; i < 60; ++i) {
        wb::Ball* b = bubbleAt(2, 2, 7);
        EXPECT_EQ(b->itemKind(), *wb::GetItemKindByColor(b->itemKind().color))
            << "the plain kind of its colour";
        ++seen[b->itemKind().color];
        engine.destroy(b->object());
    }
    // The size has to be checked before the counts below, since indexing the map with a colour
    // that never came up would add it and hide the gap.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[ItemColor::GREEN], 10);
    EXPECT_GT(seen[ItemColor::RED], 10);
}

TEST_F(SetupTest, LauncherBubblesTakeTheLaunchersColourWhileTheFieldHasColours) {
    // Violet is neither in the palette nor the colour asked for below, so a violet bubble can only
    // have got its colour from this hook.
    wb::FieldHooks::launcherColor = [] { return std::optional<ItemColor>(ItemColor::VIOLET); };
    wb::Ball* b = creator->createBall({0.f, -4.f}, ItemColor::BLUE, true, 1, nullptr);
    EXPECT_EQ(b->itemKind().color, ItemColor::VIOLET);
    EXPECT_EQ(wb::spriteArt(b->object()), "ball_violet");
    // No coloured bubble left on the field: a palette colour.
    wb::FieldHooks::launcherColor = [] { return std::optional<ItemColor>(); };
    // Blue is still asked for but is not in the palette, so keeping the requested colour would
    // fail. Ten tries make a lucky pass by a wrong random choice unlikely.
    for (int i = 0; i < 10; ++i) {
        ItemColor c = creator->createBall({0.f, -4.f}, ItemColor::BLUE, true, 1, nullptr)->itemKind().color;
        EXPECT_TRUE(c == ItemColor::GREEN || c == ItemColor::RED) << wb::itemColorName(c);
    }
}

TEST_F(SetupTest, KindsBringTheirPowerUpsTagsAndDecorations) {
    wb::Ball* fire = bubbleAt(1, 1, 14);
    EXPECT_EQ(fire->PowerUp(), wb::Powerups::FIRE);
    EXPECT_EQ(wb::spriteArt(fire->object()), "powerup_fire");

    wb::Ball* centre = bubbleAt(1, 2, 25);
    EXPECT_EQ(centre->object().tag(), "centerball");
    EXPECT_EQ(wb::spriteArt(centre->object()), "center_piece");
    EXPECT_EQ(wb::spriteArt(bubbleAt(1, 3, 24)->object()), "block_unbreakable");

    wb::Ball* chained = bubbleAt(1, 4, 20);
    // This must stop the test on failure, as the lines below index the first decoration.
    ASSERT_EQ(chained->prefabList.size(), 1u) << "the decoration is attached once";
    EXPECT_EQ(wb::spriteArt(*chained->prefabList[0]), "block_chain");
    EXPECT_EQ(chained->prefabList[0]->parent(), &chained->object());
    EXPECT_TRUE(wb::spriteVisible(chained->object())) << "an applied decoration shows the bubble too";

    // Applying the same kind again adds no second decoration; a Replace decoration hides the bubble.
    chained->itemKind(chained->itemKind());
    EXPECT_EQ(chained->prefabList.size(), 1u);
    // Here the kind is edited as a copy; the bubble changes when the copy is applied. A different
    // prefab is added beside the chain rather than in its place, which is why the list then holds
    // two.
    wb::ItemKind replaced = chained->itemKind();
    replaced.prefab = "Prefabs/CubInBubble";
    replaced.applyingPrefab = wb::ApplyingPrefabTypes::Replace;
    chained->itemKind(replaced);
    EXPECT_EQ(chained->prefabList.size(), 2u);
    EXPECT_FALSE(wb::spriteVisible(chained->object()));
}

TEST_F(SetupTest, NamesCountTheBubbles) {
    wb::Ball* first = bubbleAt(0, 0);
    wb::Ball* second = bubbleAt(0, 1);
    // The numbers start at 1 although earlier tests in the same process also made bubbles, so the
    // count has to begin again for each test.
    EXPECT_EQ(first->object().name(), "ball(Clone)1");
    EXPECT_EQ(second->object().name(), "ball(Clone)2");
}

TEST_F(SetupTest, TheRecordStartsWithItsInitialValues) {
    wb::Ball* b = bubbleAt(0, 0);
    EXPECT_EQ(b->meshPos, (wb::Vec2{-1000.f, -1000.f}));
    EXPECT_EQ(b->fireBallLimit, 10);
    EXPECT_EQ(b->scoreCombo, 1);
    EXPECT_FALSE(b->destroyed || b->falling || b->launched || b->setTarget || b->destroyStarted);
    EXPECT_TRUE(b->nearBalls.empty());
    EXPECT_EQ(b->square.get(), nullptr);
}

}  // namespace
}  // namespace wbtest
