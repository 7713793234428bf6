#pragma once
// The zones of the level map, ten levels each: a name shown on the map where the zone begins, the sky and
// ground behind its levels (content/art/zone_N.svg, drawn by tools/levels/make_scenery.py), and the tint
// of the map's meadow with the trees or rocks beside its stretch of path. Past the last zone the last one
// goes on.
#include <string>
#include <vector>

#include "engine/math.h"

namespace wb {

struct MapZone {
    const char* name;
    const char* picture;  // the level background
    Color tint;           // of the map's scenery
    const char* decor;    // beside the path ("" for none)
};

inline constexpr int kLevelsPerMapZone = 10;

const std::vector<MapZone>& mapZones();
// The zone (0-based) of a level (1-based); levels below 1 are in the first zone.
int zoneOfLevel(int level);
// The level backgrounds in zone order, for Background::pictures.
std::vector<std::string> zonePictures();

}  // namespace wb
