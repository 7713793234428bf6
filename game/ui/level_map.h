#pragma once
// The level map: a winding path with one marker for every level, drawn in the interface inside a scroll
// view that the player drags, turns with the mouse wheel or moves with the arrow keys.
//
// Each marker (`Level`) shows its number, a lock when the level is locked and as many star marks
// ("Star1" .. "Star3") as the level's stored best stars. Level 1 is always open; level n > 1 is open when
// level n - 1 has at least one stored star. Choosing an open marker raises OnLevelSelected with its
// number (the profile listens: InitScript::OnLevelClicked); a locked marker only clicks.
//
// The scenery behind the path changes every kLevelsPerZone levels (the same zones as the level
// backgrounds, game/ui/map_zones.h), and each zone's name stands by its first marker. The player's own marker stands over the open level (the highest open one), and the map
// opens scrolled so that this level is in the middle of the view.
//
// Main thread only.
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/ui.h"
#include "game/progress/profile_services.h"
#include "game/ui/map_zones.h"

namespace wb {

// A level button of the map.
class Level : public Component {
  public:
    Level() = default;
    Level(const Level& o) : Component(o), number(o.number), label(o.label), lockimage(o.lockimage) {}

    int number = 0;
    Ref<UiText> label;
    Ref<Object> lockimage;

    bool locked() const { return locked_; }
    // Reads the stored stars: the lock and the star marks.
    void refresh();
    // The marker was pressed: an open level is chosen (LevelMap::OnLevelSelected).
    void StartLevel();

    void start() override;

  private:
    bool locked_ = true;
};

class LevelMap : public Component {
  public:
    static inline Ref<LevelMap> Instance;
    // The level-selected event of the map: the number of the level chosen.
    static inline Event<int> OnLevelSelected;

    static constexpr int kLevelsPerZone = kLevelsPerMapZone;
    static constexpr int kMarkersPerPiece = 10;       // markers along one piece of scenery (2500 px high)
    static constexpr float kFirstMarkerAlong = 330.f;  // reference pixels along the path to the first marker
    static constexpr float kArrowStep = 250.f;      // reference pixels an arrow key scrolls
    static constexpr float kWheelStep = 160.f;      // reference pixels a notch of the wheel scrolls

    Ref<UiScrollView> view;
    Ref<RectTransform> content;
    Ref<RectTransform> player;  // the player's own marker
    std::vector<Ref<Level>> levels;  // in level order

    // Where marker `level` (1-based) sits in the content, reference pixels from its lower-left corner.
    static Vec2 markerPosition(int level);
    // The height of the map's content for `count` levels.
    static float contentHeight(int count);

    // The markers as the profile reads them.
    std::vector<MapLevelMarker> markers() const;
    int levelCount() const { return static_cast<int>(levels.size()); }
    // The highest open level (1 when nothing is stored).
    int openLevel() const;
    // Reads the stored stars again: locks, star marks and the player's marker.
    void refresh();
    // Scrolls so that marker `level` is in the middle of the view (kept inside the map).
    void centreOn(int level);
    // Scrolls by `dy` reference pixels (positive: further along the path, upwards).
    void scrollBy(float dy);
    // The content's scroll offset (reference pixels; 0 at the start of the path).
    float scrollOffset() const;

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    float carry_ = 0.f;  // reference pixels of the arrow keys' scroll not yet a whole screen pixel
};

// Builds the map under `canvas` (which gets a Canvas): the scroll view "Levels" over the whole screen below
// a strip `topInset` reference pixels high, with `count` markers.
LevelMap& buildLevelMap(Object& canvas, int count, float topInset);

}  // namespace wb
