#pragma once
// Drawing keeps what it made (textures, copies, rendered texts) while it is drawn: each entry notes the
// frame it was last used in, and what no frame has used for a while goes.
#include <cstdint>

namespace wb::detail {

// Drops the entries of `map` (values with a `lastUsed` frame) not used in the `keep` frames before
// `frame`, handing each to `release` first.
template <class Map, class Release>
void dropUnused(Map& map, uint64_t frame, uint64_t keep, Release&& release) {
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.lastUsed + keep < frame) {
            release(it->second);
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace wb::detail
