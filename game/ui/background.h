#pragma once
// Background: the picture behind a level by its number. Levels 1-20 show `pictures` entry 0, 21-40 entry
// 1, and so on (⌊level ÷ 20 − 0.01⌋); past the last entry the picture stays as it is.
#include <string>
#include <vector>

#include "engine/component.h"

namespace wb {

class Background : public Component {
  public:
    Background() = default;
    Background(const Background& o) : Component(o), pictures(o.pictures) {}
    std::vector<std::string> pictures;

    // The entry a level shows, or -1 when it keeps its picture.
    int pictureIndex(int level) const;
    // Shows the picture of the stored "OpenLevel" on its object's sprite (only levels carry one).
    void onEnable() override;
};

}  // namespace wb
