#pragma once
// The polygon of a box collider, made without Box2D's general hull building.
#include <box2d/box2d.h>

namespace wb::physics_detail {

// Sets `poly` to the quadrilateral of the four corners `v` (in order around it, either way round), to the
// last bit what `poly.Set(v, 4)` makes: the same vertices in the same order, normals and centroid. A box
// of a bubble moving in its frame is rebuilt at every physics step, and Box2D's hull search, welding and
// checks cost several times the box itself. Corners that are not plainly a convex quadrilateral (close
// enough to be welded, three nearly in a line) go through `Set` itself.
void setQuad(b2PolygonShape& poly, const b2Vec2 (&v)[4]);

}  // namespace wb::physics_detail
