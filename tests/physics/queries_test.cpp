// Queries: rays, segments, overlaps and casts against rows of boxes and a hexagonal patch of circles.
#include <cmath>

#include "physics_support.h"

namespace {

using namespace wb;
using wbtest::names;

// Five unit boxes in a row at x = 0, 2, 4, 6, 8 (y = 0), on layers alternating Ball / Mesh.
class BoxRow : public wbtest::PhysicsTest {
protected:
    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            box("b" + std::to_string(i), {2.f * i, 0.f}, {1.f, 1.f}, i % 2 ? Layers::kMesh : Layers::kBall);
        }
    }
};

TEST_F(BoxRow, RaycastFindsTheNearestFaceWithNormalAndDistance) {
    auto hit = world.raycast({-5.f, 0.f}, {1.f, 0.f}, 100.f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "b0");
    EXPECT_NEAR(hit->point.x, -0.5f, 1e-4f);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit->fraction, 0.045f, 1e-5f);
    EXPECT_NEAR(hit->normal.x, -1.f, 1e-5f);

    auto back = world.raycast({20.f, 0.f}, {-1.f, 0.f}, 100.f);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->object->name(), "b4");
    EXPECT_NEAR(back->point.x, 8.5f, 1e-4f);
}

TEST_F(BoxRow, RaycastAllIsNearestFirstAndRespectsDistanceAndMask) {
    struct Case {
        Vec2 origin, dir;
        float maxDist;
        uint32_t mask;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{-5.f, 0.f}, {1.f, 0.f}, 100.f, Layers::kAll, {"b0", "b1", "b2", "b3", "b4"}},
        {{20.f, 0.f}, {-1.f, 0.f}, 100.f, Layers::kAll, {"b4", "b3", "b2", "b1", "b0"}},
        {{-5.f, 0.f}, {1.f, 0.f}, 8.f, Layers::kAll, {"b0", "b1"}},  // b2's face (x 3.5) is 8.5 away
        {{-5.f, 0.f}, {1.f, 0.f}, 8.5f, Layers::kAll, {"b0", "b1", "b2"}},
        {{-5.f, 0.f}, {1.f, 0.f}, 100.f, Layers::mask({"Mesh"}), {"b1", "b3"}},
        {{-5.f, 0.f}, {1.f, 0.f}, 100.f, Layers::bit(Layers::kBall), {"b0", "b2", "b4"}},
        {{-5.f, 2.f}, {1.f, 0.f}, 100.f, Layers::kAll, {}},                 // passes above the row
        {{4.f, 0.f}, {1.f, 0.f}, 100.f, Layers::kAll, {"b2", "b3", "b4"}},   // starts inside b2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.origin.x << "," << c.origin.y << " mask " << c.mask);
        EXPECT_EQ(names(world.raycastAll(c.origin, c.dir, c.maxDist, c.mask)), c.expected);
    }
}

TEST_F(BoxRow, StartingInsideAShapeHitsItAtZeroUnlessTurnedOff) {
    auto hit = world.raycast({4.2f, 0.f}, {1.f, 0.f}, 10.f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "b2");
    EXPECT_EQ(hit->distance, 0.f);
    world.queriesStartInColliders = false;
    hit = world.raycast({4.2f, 0.f}, {1.f, 0.f}, 10.f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "b3");
}

TEST_F(BoxRow, LinecastRunsFromTheFirstPointToTheSecond) {
    EXPECT_EQ(names(world.linecastAll({9.f, 0.f}, {1.f, 0.f})), (std::vector<std::string>{"b4", "b3", "b2", "b1"}));
    auto first = world.linecast({9.f, 0.f}, {1.f, 0.f}, Layers::mask({"Mesh"}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->object->name(), "b3");
    EXPECT_NEAR(first->point.x, 6.5f, 1e-4f);
    EXPECT_FALSE(world.linecast({2.6f, 0.f}, {3.4f, 0.f}));  // the gap between b1 and b2
}

TEST_F(BoxRow, TriggersAreFoundUnlessQueriesSkipThem) {
    engine.find("b1")->getComponent<Collider>()->setTrigger(true);
    EXPECT_EQ(names(world.raycastAll({-5.f, 0.f}, {1.f, 0.f}, 8.f)), (std::vector<std::string>{"b0", "b1"}));
    world.queriesHitTriggers = false;
    EXPECT_EQ(names(world.raycastAll({-5.f, 0.f}, {1.f, 0.f}, 8.f)), (std::vector<std::string>{"b0"}));
    EXPECT_EQ(names(world.overlapCircle({2.f, 0.f}, 0.3f)), std::vector<std::string>{});
}

TEST_F(BoxRow, OverlapCircleIsExactAtTheCornersOfABox) {
    // The corner of b0 is at (0.5, 0.5): a circle just short of it misses, one just past it touches.
    Vec2 dir = Vec2{1.f, 1.f}.normalized();
    Vec2 corner{0.5f, 0.5f};
    EXPECT_TRUE(world.overlapCircle(corner + dir * 0.3f, 0.29f).empty());
    EXPECT_EQ(names(world.overlapCircle(corner + dir * 0.3f, 0.31f)), std::vector<std::string>{"b0"});
    // Its bounding box would reach the box; the shape does not.
    EXPECT_TRUE(world.overlapCircle({0.95f, 0.95f}, 0.6f).empty());
}

TEST_F(BoxRow, DisabledAndDestroyedCollidersVanishFromQueriesAtOnce) {
    Object* b1 = engine.find("b1");
    Object* b3 = engine.find("b3");
    b1->getComponent<Collider>()->setEnabled(false);
    engine.destroy(*b3);  // the object's memory stays until the frame ends; queries skip it already
    EXPECT_EQ(names(world.raycastAll({-5.f, 0.f}, {1.f, 0.f})), (std::vector<std::string>{"b0", "b2", "b4"}));
    EXPECT_TRUE(world.overlapCircle({6.f, 0.f}, 0.2f).empty());
    frames(2);
    EXPECT_EQ(names(world.raycastAll({-5.f, 0.f}, {1.f, 0.f})), (std::vector<std::string>{"b0", "b2", "b4"}));
    b1->getComponent<Collider>()->setEnabled(true);
    b1->setActive(false);
    EXPECT_EQ(names(world.overlapCircle({2.f, 0.f}, 0.2f)), std::vector<std::string>{});
    b1->setActive(true);
    EXPECT_EQ(names(world.overlapCircle({2.f, 0.f}, 0.2f)), std::vector<std::string>{"b1"});
}

// The colliders of a layer come in creation order, follow layer changes at once and leave out the
// disabled, the inactive and the destroyed.
TEST_F(BoxRow, CollidersOnLayersListsALayerInCreationOrder) {
    auto onLayers = [this](uint32_t mask) {
        std::vector<Collider*> out{nullptr};  // cleared first
        world.collidersOnLayers(mask, out);
        return names(out);
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(onLayers(Layers::bit(Layers::kBall)), (Names{"b0", "b2", "b4"}));
    const uint32_t both = Layers::bit(Layers::kBall) | Layers::bit(Layers::kMesh);
    EXPECT_EQ(onLayers(both), (Names{"b0", "b1", "b2", "b3", "b4"}));
    EXPECT_EQ(onLayers(Layers::bit(Layers::kDefault)), Names{});
    engine.find("b1")->setLayer(Layers::kBall);
    engine.find("b0")->getComponent<Collider>()->setEnabled(false);
    engine.find("b2")->setActive(false);
    engine.destroy(*engine.find("b4"));
    EXPECT_EQ(onLayers(Layers::bit(Layers::kBall)), (Names{"b1"}));
    frames(1);
    engine.find("b0")->getComponent<Collider>()->setEnabled(true);  // joins again, still the first made
    EXPECT_EQ(onLayers(Layers::bit(Layers::kBall)), (Names{"b0", "b1"}));
}

TEST_F(BoxRow, ChangesOfTransformLayerAndSizeCountForTheNextQuery) {
    Object* b0 = engine.find("b0");
    b0->transform().setPosition({0.f, 5.f});
    EXPECT_TRUE(world.overlapCircle({0.f, 0.f}, 0.2f).empty());
    EXPECT_EQ(names(world.overlapCircle({0.f, 5.f}, 0.2f)), std::vector<std::string>{"b0"});
    b0->setLayer(Layers::kMesh);
    EXPECT_EQ(names(world.overlapCircle({0.f, 5.f}, 0.2f, Layers::bit(Layers::kBall))), std::vector<std::string>{});
    EXPECT_EQ(names(world.overlapCircle({0.f, 5.f}, 0.2f, Layers::bit(Layers::kMesh))), std::vector<std::string>{"b0"});
    b0->transform().setLocalScale({3.f, 1.f});  // now 3 wide
    EXPECT_EQ(names(world.overlapCircle({1.4f, 5.f}, 0.05f)), std::vector<std::string>{"b0"});
    b0->getComponent<BoxCollider>()->setSize({0.2f, 1.f});  // 0.6 wide
    EXPECT_TRUE(world.overlapCircle({1.4f, 5.f}, 0.05f).empty());
    b0->getComponent<BoxCollider>()->setOffset({0.4f, 0.f});  // centred at x = 1.2
    EXPECT_EQ(names(world.overlapCircle({1.4f, 5.f}, 0.05f)), std::vector<std::string>{"b0"});
}

TEST_F(BoxRow, CircleCastStopsAtTheFirstShapeItTouches) {
    auto hit = world.circleCast({-5.f, 0.8f}, 0.5f, {1.f, 0.f}, 100.f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "b0");
    // The circle's centre runs 0.3 above the top edge (y 0.5), so it meets the corner (-0.5, 0.5).
    float dx = std::sqrt(0.5f * 0.5f - 0.3f * 0.3f);
    EXPECT_NEAR(hit->distance, 4.5f - dx, 1e-4f);
    EXPECT_NEAR(hit->point.x, -0.5f, 1e-4f);
    EXPECT_NEAR(hit->point.y, 0.5f, 1e-4f);

    // Straight down onto b2: the face, normal up.
    auto down = world.circleCast({4.f, 10.f}, 0.25f, {0.f, -1.f}, 100.f);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->object->name(), "b2");
    EXPECT_NEAR(down->distance, 10.f - 0.5f - 0.25f, 1e-4f);
    EXPECT_NEAR(down->normal.y, 1.f, 1e-4f);

    EXPECT_FALSE(world.circleCast({-5.f, 1.1f}, 0.5f, {1.f, 0.f}, 100.f));  // passes above
    EXPECT_FALSE(world.circleCast({4.f, 10.f}, 0.25f, {0.f, -1.f}, 9.f));   // too short
    EXPECT_EQ(names(world.circleCastAll({-5.f, 0.f}, 0.1f, {1.f, 0.f}, 100.f, Layers::mask({"Mesh"}))),
              (std::vector<std::string>{"b1", "b3"}));
}

TEST_F(BoxRow, ALongCircleCastFindsTheNearestShapeBeyondManyEmptyPieces) {
    box("far", {300.f, 0.f});
    box("farther", {301.5f, 0.f});
    auto hit = world.circleCast({10.f, 0.f}, 0.2f, {1.f, 0.f}, 1000.f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "far");
    EXPECT_NEAR(hit->distance, 300.f - 0.5f - 0.2f - 10.f, 1e-3f);
}

// A hexagonal patch of circles as the field lays them out: rows 0.58 apart, columns 0.67 apart, odd rows
// shifted right by 0.33; the bubbles are children of a container.
class HexPatch : public wbtest::PhysicsTest {
protected:
    static constexpr int kRows = 5, kCols = 6;
    Object* field = nullptr;
    void SetUp() override {
        field = &engine.createObject("field");
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                Vec2 p{0.67f * c + (r % 2 ? 0.33f : 0.f), -0.58f * r};
                circle(cell(r, c), p, 0.335f, Layers::kBall, field);
            }
        }
    }
    static std::string cell(int r, int c) { return "r" + std::to_string(r) + "c" + std::to_string(c); }
    static Vec2 at(int r, int c) { return {0.67f * c + (r % 2 ? 0.33f : 0.f), -0.58f * r}; }
};

TEST_F(HexPatch, OverlapAroundABubbleFindsItAndItsSixNeighboursInCreationOrder) {
    // Neighbours of (2, 2) in an even row: (1,1) (1,2) (2,1) (2,3) (3,1) (3,2); radius 0.5 reaches the
    // neighbours (centres 0.67 apart, radius 0.335) and not the next ring (1.16 and more away).
    std::vector<std::string> expected = {cell(1, 1), cell(1, 2), cell(2, 1), cell(2, 2),
                                         cell(2, 3), cell(3, 1), cell(3, 2)};
    EXPECT_EQ(names(world.overlapCircle(at(2, 2), 0.5f, Layers::mask({"Ball"}))), expected);
    EXPECT_TRUE(world.overlapCircle(at(2, 2), 0.5f, Layers::mask({"Mesh"})).empty());
    // Small radius at a point between three bubbles touches exactly those three.
    Vec2 between = (at(2, 2) + at(2, 3) + at(1, 2)) * (1.f / 3.f);
    EXPECT_EQ(names(world.overlapCircle(between, 0.1f)),
              (std::vector<std::string>{cell(1, 2), cell(2, 2), cell(2, 3)}));
}

TEST_F(HexPatch, TheSameQueryGivesTheSameOrderEveryTime) {
    auto first = world.overlapCircle(at(2, 3), 1.2f);
    ASSERT_GT(first.size(), 7u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(world.overlapCircle(at(2, 3), 1.2f), first);
}

TEST_F(HexPatch, ARayAlongARowHitsItsBubblesNearestFirst) {
    std::vector<std::string> expected;
    for (int c = 0; c < kCols; ++c) expected.push_back(cell(1, c));
    EXPECT_EQ(names(world.raycastAll({-3.f, at(1, 0).y}, {1.f, 0.f}, 50.f)), expected);
}

TEST_F(HexPatch, MovingAndTurningTheContainerCarriesTheBubbles) {
    field->transform().setPosition({10.f, 3.f});
    field->transform().setRotation(90.f);  // local (x, y) lands at (10 - y, 3 + x)
    Vec2 local = at(2, 2);
    Vec2 world2{10.f - local.y, 3.f + local.x};
    EXPECT_EQ(names(world.overlapCircle(world2, 0.05f)), std::vector<std::string>{cell(2, 2)});
    EXPECT_TRUE(world.overlapCircle(local, 0.05f).empty());
    // Also after a step, and after scaling the container: the radius grows with it.
    step();
    field->transform().setLocalScale({2.f, 2.f});
    Vec2 scaled{10.f - 2.f * local.y, 3.f + 2.f * local.x};
    EXPECT_EQ(names(world.overlapCircle(scaled + Vec2{0.6f, 0.f}, 0.05f)), std::vector<std::string>{cell(2, 2)});
    // A bubble moved within the container is found at its new place.
    Object* b = field->findChild(cell(0, 0));
    b->transform().setLocalPosition({0.f, 5.f});
    EXPECT_EQ(names(world.overlapCircle({10.f - 10.f, 3.f}, 0.05f)), std::vector<std::string>{cell(0, 0)});
}

TEST_F(HexPatch, ABubbleMovedToAnotherContainerFollowsTheNewOne) {
    Object& other = engine.createObject("other");
    other.transform().setPosition({-20.f, 0.f});
    Object* b = field->findChild(cell(0, 0));
    b->setParent(&other, false);
    EXPECT_EQ(names(world.overlapCircle({-20.f, 0.f}, 0.05f)), std::vector<std::string>{cell(0, 0)});
    field->transform().setPosition({5.f, 5.f});
    other.transform().setPosition({-30.f, 0.f});
    EXPECT_EQ(names(world.overlapCircle({-30.f, 0.f}, 0.05f)), std::vector<std::string>{cell(0, 0)});
    EXPECT_EQ(names(world.overlapCircle(Vec2{5.f, 5.f} + at(0, 1), 0.05f)), std::vector<std::string>{cell(0, 1)});
}

TEST(LayersTest, NamesAndMasks) {
    struct Case {
        std::string_view name;
        int layer;
    };
    const Case cases[] = {{"Default", 0}, {"Ball", 9},       {"Mesh", 10},        {"NewBall", 17},
                          {"FallingBall", 31}, {"SideBorder", 8}, {"TopBorder", 11}, {"Pot", 12},
                          {"UI", 5},      {"Nope", -1},      {"", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Layers::nameToLayer(c.name), c.layer) << c.name;
        if (c.layer >= 0) {
            EXPECT_EQ(Layers::layerToName(c.layer), c.name);
        }
    }
    EXPECT_EQ(Layers::layerToName(3), "");
    EXPECT_EQ(Layers::layerToName(32), "");
    EXPECT_EQ(Layers::mask({"Ball", "Mesh"}), (1u << 9) | (1u << 10));
    EXPECT_EQ(Layers::mask({"Ball", "Unknown"}), 1u << 9);
}

}  // namespace

namespace {

using Joining = wbtest::PhysicsTest;

// A collider's shape is built when the world next needs it: a query right after it joins finds it where
// its object is by then, also when it was moved into a container or left again before that.
TEST_F(Joining, CollidersAreFoundWhereTheirObjectsAreWhenFirstAskedFor) {
    Object& container = engine.createObject("container");
    container.transform().setPosition({10.f, 0.f});
    Object& a = box("a", {0.f, 0.f}, {1.f, 1.f});
    a.setParent(&container, false);  // now at (10, 0)
    EXPECT_EQ(world.overlapPoint({0.f, 0.f}), nullptr);
    Collider* hit = world.overlapPoint({10.f, 0.f});
    EXPECT_EQ(hit ? &hit->object() : nullptr, &a);

    Object& b = box("b", {3.f, 0.f}, {1.f, 1.f});
    engine.destroy(b);  // joined and left before anything looked
    Object& c = circle("c", {5.f, 0.f}, 0.5f);
    c.getComponent<Collider>()->setEnabled(false);
    c.getComponent<Collider>()->setEnabled(true);
    c.transform().setPosition({6.f, 0.f});
    EXPECT_EQ(world.overlapPoint({3.f, 0.f}), nullptr);
    EXPECT_EQ(names(world.overlapCircle({6.f, 0.f}, 0.1f)), std::vector<std::string>{"c"});
    const Rect r = c.getComponent<Collider>()->bounds();
    EXPECT_NEAR(r.x, 5.5f, 1e-5f);
    frames(2);
    EXPECT_EQ(names(world.overlapCircle({6.f, 0.f}, 0.1f)), std::vector<std::string>{"c"});
    EXPECT_EQ(world.colliderCount(), 2u);
}

}  // namespace

namespace {

// A container with more colliders than one Box2D body carries (they are spread over several): moving it,
// removing colliders from the middle and adding new ones keeps every one of them where its object is.
TEST_F(Joining, ALargeContainerKeepsEveryColliderInPlace) {
    Object& field = engine.createObject("field");
    std::vector<Object*> cells;
    for (int i = 0; i < 200; ++i)
        cells.push_back(&box("c" + std::to_string(i), {static_cast<float>(i % 20), static_cast<float>(i / 20)},
                             {0.5f, 0.5f}, Layers::kBall, &field));
    auto expectAll = [&](const char* when) {
        SCOPED_TRACE(when);
        for (Object* c : cells) {
            Collider* hit = world.overlapPoint(c->transform().position());
            ASSERT_NE(hit, nullptr) << c->name();
            EXPECT_EQ(&hit->object(), c);
        }
    };
    expectAll("built");
    field.transform().setPosition({-5.f, 3.f});
    field.transform().setRotation(30.f);
    frames(3);
    expectAll("moved and turned");
    std::vector<Vec2> gone;
    for (std::size_t i = 0; i < cells.size(); i += 3) {
        gone.push_back(cells[i]->transform().position());
        engine.destroy(*cells[i]);
    }
    std::erase_if(cells, [](Object* c) { return c->isDestroyed(); });
    for (int i = 0; i < 10; ++i)
        cells.push_back(&box("n" + std::to_string(i), {static_cast<float>(i), -2.f}, {0.5f, 0.5f}, Layers::kBall,
                             &field));
    frames(1);
    field.transform().translate({1.f, 1.f});
    frames(2);
    expectAll("thinned, grown and moved again");
    for (Vec2 p : gone) EXPECT_EQ(world.overlapPoint(p + Vec2{1.f, 1.f}), nullptr);
    EXPECT_EQ(world.colliderCount(), cells.size());
}

}  // namespace
