#include "game/ui/map_zones.h"

#include <algorithm>

namespace wb {

const std::vector<MapZone>& mapZones() {
    static const std::vector<MapZone> zones = {
        {"Clover Meadow", "zone_1", Color::rgb(255, 255, 255), ""},
        {"Bluebell Wood", "zone_2", Color::rgb(210, 222, 255), "map_pine"},
        {"Pebble Brook", "zone_3", Color::rgb(225, 245, 235), "map_rock"},
        {"Sunflower Hills", "zone_4", Color::rgb(255, 232, 160), "map_tree"},
        {"Misty Marsh", "zone_5", Color::rgb(200, 228, 215), "map_tree"},
        {"Amber Canyon", "zone_6", Color::rgb(255, 200, 150), "map_rock"},
        {"Coral Cove", "zone_7", Color::rgb(190, 238, 240), "map_rock"},
        {"Frost Peaks", "zone_8", Color::rgb(215, 232, 255), "map_pine"},
        {"Lantern Town", "zone_9", Color::rgb(225, 200, 240), "map_tree"},
        {"Moonlit Dunes", "zone_10", Color::rgb(190, 190, 230), "map_rock"},
        {"Cloud Harbour", "zone_11", Color::rgb(235, 225, 255), "map_tree"},
        {"Starfall Ridge", "zone_12", Color::rgb(175, 160, 215), "map_pine"},
    };
    return zones;
}

int zoneOfLevel(int level) {
    const int zone = std::max(0, level - 1) / kLevelsPerMapZone;
    return std::min(zone, static_cast<int>(mapZones().size()) - 1);
}

std::vector<std::string> zonePictures() {
    std::vector<std::string> out;
    for (const MapZone& z : mapZones()) out.push_back(z.picture);
    return out;
}

}  // namespace wb
