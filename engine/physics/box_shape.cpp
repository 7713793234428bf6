// Box polygons for colliders. Box2D's b2PolygonShape::Set welds near points, wraps a hull around them
// from the rightmost one, then derives normals and the centroid. For four corners of a box the welding
// and the wrap have a known outcome once the corners are checked with Box2D's own arithmetic: no two
// within welding distance, and for each corner every other one strictly on the left of the edge to its
// successor (so the gift wrap, whatever point it tries first, settles on that successor). Then the hull
// is the corners in counter-clockwise order from the rightmost (the lowest of equals), and the normals
// and centroid are worked out with the same operations in the same order as Box2D does.
#include "engine/physics/box_shape.h"

namespace wb::physics_detail {

namespace {

constexpr float kWeldSq = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);

// The area-weighted centroid of a convex polygon, as Box2D computes it: triangles fanned from the first
// vertex, taken as the reference point.
b2Vec2 centroidOf(const b2Vec2* vs, int count) {
    b2Vec2 c(0.f, 0.f);
    float area = 0.f;
    const b2Vec2 s = vs[0];
    const float inv3 = 1.f / 3.f;
    for (int i = 0; i < count; ++i) {
        const b2Vec2 p1 = vs[0] - s;
        const b2Vec2 p2 = vs[i] - s;
        const b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
        const b2Vec2 e1 = p2 - p1;
        const b2Vec2 e2 = p3 - p1;
        const float d = b2Cross(e1, e2);
        const float triangleArea = 0.5f * d;
        area += triangleArea;
        c += triangleArea * inv3 * (p1 + p2 + p3);
    }
    return (1.f / area) * c + s;
}

}  // namespace

void setQuad(b2PolygonShape& poly, const b2Vec2 (&v)[4]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < i; ++j) {
            if (b2DistanceSquared(v[i], v[j]) < kWeldSq) {
                poly.Set(v, 4);
                return;
            }
        }
    }
    // Which way round the corners go: the successor of corner i is i + step.
    const int step = b2Cross(v[1] - v[0], v[2] - v[0]) > 0.f ? 1 : 3;
    for (int h = 0; h < 4; ++h) {
        const int s = (h + step) & 3;
        const b2Vec2 r = v[s] - v[h];
        // The gift wrap's own test: the two other corners strictly left of h -> s. Box2D also computes it
        // the other way round, (j - h) x r, which is the exact negative of this in floating point.
        if (!(b2Cross(r, v[(s + step) & 3] - v[h]) > 0.f) || !(b2Cross(r, v[(h + 4 - step) & 3] - v[h]) > 0.f)) {
            poly.Set(v, 4);
            return;
        }
    }
    int first = 0;
    float x0 = v[0].x;
    for (int i = 1; i < 4; ++i) {
        const float x = v[i].x;
        if (x > x0 || (x == x0 && v[i].y < v[first].y)) {
            first = i;
            x0 = x;
        }
    }
    poly.m_count = 4;
    for (int i = 0, at = first; i < 4; ++i, at = (at + step) & 3) poly.m_vertices[i] = v[at];
    for (int i = 0; i < 4; ++i) {
        const b2Vec2 edge = poly.m_vertices[i + 1 < 4 ? i + 1 : 0] - poly.m_vertices[i];
        poly.m_normals[i] = b2Cross(edge, 1.f);
        poly.m_normals[i].Normalize();
    }
    poly.m_centroid = centroidOf(poly.m_vertices, 4);
}

}  // namespace wb::physics_detail
