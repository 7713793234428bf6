#pragma once
// Background: the picture behind a level by its number. With `levelsPerPicture` 20, levels 1-20 show
// `pictures` entry 0, 21-40 entry 1, and so on (⌊level ÷ 20 − 0.01⌋); past the last entry the picture stays
// as it is. The game gives every zone of the map its own (ten levels each, game/ui/map_zones.h).
#include <string>
#include <vector>

#include "engine/component.h"

namespace wb {

class Background : public Component {
  public:
    Background() = default;
    Background(const Background& o) : Component(o), pictures(o.pictures), levelsPerPicture(o.levelsPerPicture) {}
    std::vector<std::string> pictures;
    int levelsPerPicture = 20;

    // The entry a level shows, or -1 when it keeps its picture.
    int pictureIndex(int level) const;
    // Shows the picture of the stored "OpenLevel" on its object's sprite (only levels carry one): when the
    // object is enabled, and again on its first frame, since the scene sets `pictures` after adding it.
    void onEnable() override;
    void start() override;

  private:
    void show();
};

}  // namespace wb
