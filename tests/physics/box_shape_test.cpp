// A box collider's polygon is made without Box2D's hull building; it must be Box2D's own polygon to the
// last bit, or contacts and queries would drift from what they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/physics/box_shape.h"
#include "engine/random.h"

namespace {

using wb::physics_detail::setQuad;

// Corners of a box of half extents (hx, hy) turned by `deg` around `mid`, mirrored in x when `mirror`,
// made as the game makes them: mid -/+ ex -/+ ey, in the order (-,-) (+,-) (+,+) (-,+).
struct Corners {
    b2Vec2 v[4];
};
Corners box(b2Vec2 mid, float hx, float hy, float deg, bool mirror = false) {
    const float a = deg * 3.14159265f / 180.f;
    b2Vec2 ex(hx * std::cos(a), hx * std::sin(a));
    b2Vec2 ey(-hy * std::sin(a), hy * std::cos(a));
    if (mirror) ex = -ex;
    Corners c;
    c.v[0] = mid - ex - ey;
    c.v[1] = mid + ex - ey;
    c.v[2] = mid + ex + ey;
    c.v[3] = mid - ex + ey;
    return c;
}

// Empty when both polygons are the same bits, else what differs.
std::string difference(const b2PolygonShape& ours, const b2PolygonShape& box2d) {
    if (ours.m_count != box2d.m_count) return "vertex count";
    const auto n = static_cast<std::size_t>(box2d.m_count) * sizeof(b2Vec2);
    if (std::memcmp(ours.m_vertices, box2d.m_vertices, n) != 0) return "vertices";
    if (std::memcmp(ours.m_normals, box2d.m_normals, n) != 0) return "normals";
    if (std::memcmp(&ours.m_centroid, &box2d.m_centroid, sizeof(b2Vec2)) != 0) return "centroid";
    return {};
}

std::string compare(const Corners& c) {
    b2PolygonShape ours, box2d;
    setQuad(ours, c.v);
    box2d.Set(c.v, 4);
    return difference(ours, box2d);
}

TEST(BoxShape, EqualsBox2dsPolygonForBoxesOfEveryKind) {
    struct Case {
        const char* what;
        Corners corners;
    };
    const Case cases[] = {
        {"upright bubble box", box({1.25f, -3.5f}, 0.24f, 0.24f, 0.f)},
        {"quarter turn (two corners share the rightmost x)", box({0.f, 0.f}, 0.5f, 0.25f, 90.f)},
        {"eighth turn", box({3.f, 7.f}, 0.3f, 0.3f, 45.f)},
        {"half turn", box({-2.f, 1.f}, 1.f, 0.5f, 180.f)},
        {"mirrored (corners go clockwise)", box({0.5f, 0.5f}, 0.4f, 0.2f, 30.f, true)},
        {"thinnest box a collider makes", box({4.f, -6.f}, 0.0025f, 0.0025f, 17.f)},
        {"long thin wall", box({-5.4f, 0.f}, 0.1f, 12.f, 0.f)},
        {"far from the origin", box({812.375f, -977.125f}, 0.24f, 0.24f, 123.f)},
        {"turned a little past a whole turn", box({0.1f, 0.2f}, 0.24f, 0.26f, 361.5f)},
    };
    for (const Case& c : cases) EXPECT_EQ(compare(c.corners), "") << c.what;
}

TEST(BoxShape, EqualsBox2dsPolygonOverManyRandomBoxes) {
    wb::Random rng(7);
    auto uniform = [&](float lo, float hi) { return rng.rangeFloat(lo, hi); };
    for (int i = 0; i < 20000; ++i) {
        const Corners c = box({uniform(-20.f, 20.f), uniform(-20.f, 20.f)}, uniform(0.0025f, 2.f),
                              uniform(0.0025f, 2.f), uniform(-720.f, 720.f), i % 5 == 0);
        const std::string d = compare(c);
        ASSERT_EQ(d, "") << "box " << i;
    }
}

TEST(BoxShape, CornersBox2dWouldWeldOrFlattenGoThroughBox2d) {
    // Two corners within welding distance, and three corners in a line: both are Box2D's to sort out.
    Corners welded = box({0.f, 0.f}, 0.5f, 0.5f, 0.f);
    welded.v[1] = welded.v[0] + b2Vec2(0.001f, 0.f);
    Corners flat;
    flat.v[0] = {0.f, 0.f};
    flat.v[1] = {1.f, 0.f};
    flat.v[2] = {2.f, 0.f};
    flat.v[3] = {1.f, 1.f};
    for (const Corners* c : {&welded, &flat}) {
        b2PolygonShape ours, box2d;
        setQuad(ours, c->v);
        box2d.Set(c->v, 4);
        EXPECT_EQ(ours.m_count, box2d.m_count);
        EXPECT_EQ(difference(ours, box2d), "");
    }
}

}  // namespace
