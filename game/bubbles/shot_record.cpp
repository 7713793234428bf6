#include "game/bubbles/shot_record.h"

namespace wb {

ShotRecord::ShotRecord(const ShotRecord& o)
    : Component(o),
      bottomBorder(o.bottomBorder),
      topBorder(o.topBorder),
      topBorderForTouchInput(o.topBorderForTouchInput),
      leftBorder(o.leftBorder),
      rightBorder(o.rightBorder),
      gameOverBorder(o.gameOverBorder),
      lowerLineAngle(o.lowerLineAngle),
      popupScore(o.popupScore),
      showPopupScores(o.showPopupScores),
      cubPrefab(o.cubPrefab),
      cubFlyTargetPrefab(o.cubFlyTargetPrefab) {}

bool ShotRecord::findInArray(const std::vector<Ref<Ball>>& list, const Ball* ball) {
    for (const Ref<Ball>& r : list) {
        if (r.get() == ball) return true;
    }
    return false;
}

}  // namespace wb
