#include "game/ui/level_map.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/log.h"
#include "game/progress/init_script.h"
#include "game/ui/menu_manager.h"
#include "game/ui/map_zones.h"
#include "game/ui/menu_hooks.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {

constexpr float kMarkerSize = 170.f;
constexpr float kArrowSpeed = 1800.f;  // reference pixels a second while an arrow key is held
constexpr float kSceneryHeight = 2500.f;

const MapZone& zoneOf(int level) {
    return mapZones()[static_cast<std::size_t>(zoneOfLevel(level))];
}

}  // namespace

// ---- Level -----------------------------------------------------------------------------------------------

void Level::start() {
    refresh();
}

// Caches the lock in locked_, which StartLevel and the map's openLevel rely on, so call it again
// after progress changes. Without a profile only level 1 is open and no stars show.
void Level::refresh() {
    InitScript* profile = InitScript::Instance;
    const bool open = profile ? profile->IsLevelOpen(number) : number == 1;
    const int stars = profile && open ? profile->GetBestStars(number) : 0;
    locked_ = !open;
    if (lockimage) lockimage->setActive(locked_);
    if (label) label->object().setActive(!locked_);
    for (int i = 1; i <= 3; ++i) {
        // The stars are found by the names buildLevelMap gives them, "Star1" to "Star3". With two
        // stars earned, the first two are active and the third is not.
        if (Object* star = object().findChild(str("Star", i))) star->setActive(i <= stars);
    }
    if (auto* img = object().getComponent<UiImage>()) {
        img->setColor(locked_ ? Color::rgb(170, 170, 190) : Color::white());
    }
}

void Level::StartLevel() {
    // Played before the lock test, so a locked marker still clicks but raises no event.
    MenuManager::playSound(clips::click);
    if (locked_) return;
    LevelMap::OnLevelSelected.raise(number);
}

// ---- LevelMap --------------------------------------------------------------------------------------------

namespace {

// The path drawn on the map_background art (one piece, 540 x 1920 in the art's own units, y down): seven
// cubic curves from the bottom edge to the top edge, both ends in the middle, so the pieces join.
constexpr std::array<Vec2, 22> kArtPath{{
    {270, 1900}, {120, 1820}, {110, 1720}, {250, 1650}, {400, 1580}, {430, 1480}, {290, 1400}, {150, 1320},
    {110, 1220}, {240, 1140}, {380, 1060}, {440, 960},  {300, 880},  {160, 800},  {100, 700},  {230, 620},
    {370, 540},  {440, 440},  {300, 360},  {160, 280},  {120, 180},  {270, 20},
}};
constexpr float kArtWidth = 540.f, kArtHeight = 1920.f;

// The path through one scenery piece in reference pixels (y up from the piece's bottom), with the length
// along it at every point.
struct PiecePath {
    // Parallel arrays: along[i] is the distance travelled from the first point to points[i], so it
    // never decreases, as the binary search in at() requires.
    std::vector<Vec2> points;
    std::vector<float> along;
    float length() const { return along.back(); }
    // Finds the first stored distance not below s and blends from the point before it: between
    // distances 10 and 20, an s of 15 gives the halfway point. Values outside the path give its
    // first or last point.
    Vec2 at(float s) const {
        const auto it = std::lower_bound(along.begin(), along.end(), s);
        if (it == along.begin()) return points.front();
        if (it == along.end()) return points.back();
        const auto i = static_cast<std::size_t>(it - along.begin());
        // The lower limit keeps two points at the same distance from causing a division by zero.
        const float t = (s - along[i - 1]) / std::max(along[i] - along[i - 1], 1e-4f);
        return points[i - 1] + (points[i] - points[i - 1]) * t;
    }
};

// Flattens the curves once, on the first call, and returns the same table afterwards: 7 curves of
// 40 steps plus the starting point make 281 points.
const PiecePath& piecePath() {
    static const PiecePath path = [] {
        PiecePath p;
        const Vec2 scale{kReferenceResolution.x / kArtWidth, kSceneryHeight / kArtHeight};
        // Art y runs down and map y runs up, so y is flipped before scaling: art y 1900 becomes 20
        // * 2500 / 1920, about 26 above the piece's bottom.
        auto place = [&](Vec2 art) { return Vec2{art.x * scale.x, (kArtHeight - art.y) * scale.y}; };
        p.points.push_back(place(kArtPath[0]));
        p.along.push_back(0.f);
        constexpr int kSteps = 40;
        // Each curve takes four points and shares its last with the next curve's first, hence
        // steps of 3. The table must therefore hold a multiple of three points plus one.
        for (std::size_t c = 0; c + 3 < kArtPath.size(); c += 3) {
            for (int k = 1; k <= kSteps; ++k) {
                const float t = static_cast<float>(k) / kSteps, u = 1.f - t;
                const Vec2 a = kArtPath[c] * (u * u * u) + kArtPath[c + 1] * (3.f * u * u * t) +
                               kArtPath[c + 2] * (3.f * u * t * t) + kArtPath[c + 3] * (t * t * t);
                const Vec2 q = place(a);
                // Measured between scaled points, since x and y may scale differently and lengths
                // in art units would then space the markers unevenly.
                p.along.push_back(p.along.back() + (q - p.points.back()).length());
                p.points.push_back(q);
            }
        }
        return p;
    }();
    return path;
}

}  // namespace

// Levels count from 1. The distance along the endless path is split into whole pieces and a
// remainder, so level n + kMarkersPerPiece has the same x as level n and lies 2500 higher, up to
// rounding.
Vec2 LevelMap::markerPosition(int level) {
    // Markers are spread evenly along the path, kMarkersPerPiece to a piece of scenery.
    const PiecePath& path = piecePath();
    const float spacing = path.length() / static_cast<float>(kMarkersPerPiece);
    const float s = kFirstMarkerAlong + static_cast<float>(level - 1) * spacing;
    const float piece = std::floor(s / path.length());
    const Vec2 p = path.at(s - piece * path.length());
    return {p.x, p.y + piece * kSceneryHeight};
}

// Leaves 45 percent of the reference height above the last marker and is never less than one
// reference screen. A count of 0 is sized as if there were one level.
float LevelMap::contentHeight(int count) {
    const float top = markerPosition(std::max(count, 1)).y + kReferenceResolution.y * 0.45f;
    return std::max(kReferenceResolution.y, top);
}

std::vector<MapLevelMarker> LevelMap::markers() const {
    std::vector<MapLevelMarker> out;
    out.reserve(levels.size());
    for (const Ref<Level>& l : levels) {
        if (l) out.push_back({l->number, l->locked()});
    }
    return out;
}

// Gives the highest unlocked number, whatever the order of the list, and 1 if none is unlocked. It
// reads cached locks, so the levels must be refreshed first.
int LevelMap::openLevel() const {
    int open = 1;
    for (const Ref<Level>& l : levels) {
        if (l && !l->locked()) open = std::max(open, l->number);
    }
    return open;
}

float LevelMap::scrollOffset() const {
    return content ? -content->position().y : 0.f;
}

// A positive dy moves the content down and so brings higher levels into view. clamp must follow
// the change of position to apply the view's limits.
void LevelMap::scrollBy(float dy) {
    if (!content) return;
    content->setPosition({content->position().x, content->position().y - dy});
    if (view) view->clamp();
}

void LevelMap::centreOn(int level) {
    if (!content || !view) return;
    const auto* viewRect = view->object().getComponent<RectTransform>();
    const float viewHeight = viewRect ? viewRect->rect().h : kReferenceResolution.y;
    // For a marker at y 2000 in a view 1600 high the target is 1200, so the content goes to -1200.
    // The lowest levels can give a negative target, which is why clamp follows.
    const float target = markerPosition(level).y - viewHeight * 0.5f;
    content->setPosition({content->position().x, -target});
    view->clamp();
}

void LevelMap::awake() {
    Instance = this;
}

// The levels go first because openLevel reads the locks they have just updated. The player's
// picture stands 170 * 0.78, about 133 pixels, above the marker.
void LevelMap::refresh() {
    for (const Ref<Level>& l : levels) {
        if (l) l->refresh();
    }
    if (player) {
        const Vec2 p = markerPosition(openLevel());
        player->setPosition({p.x, p.y + kMarkerSize * 0.78f});
    }
}

void LevelMap::start() {
    refresh();
    centreOn(openLevel());
}

void LevelMap::update() {
    const Input& in = object().engine().input();
    // Not while a popup covers the map.
    if (MenuManager* m = MenuManager::Instance.get(); m && m->anyPopupOpen()) return;
    float dy = in.wheel().y * kWheelStep;
    const float dt = object().engine().time().deltaTime;
    if (in.keyHeld(Key::up)) dy += kArrowSpeed * dt;
    if (in.keyHeld(Key::down)) dy -= kArrowSpeed * dt;
    // Once neither arrow is held the leftover fraction is dropped, so it cannot shift a later
    // scroll.
    if (!in.keyHeld(Key::up) && !in.keyHeld(Key::down)) carry_ = 0.f;
    if (dy == 0.f) return;
    // By whole screen pixels (the rest is carried to the next frame): the map drawn so far then moves
    // as it is, and only the band it uncovers is drawn.
    const Canvas* canvas = object().getComponentInParent<Canvas>();
    const float s = canvas ? canvas->scale() : 0.f;
    if (s > 0.f) {
        carry_ += dy;
        // At scale 0.51 a step of 30 is 15.3 screen pixels: 15 are moved, which is 29.41, and 0.59
        // is carried. The next 30 makes 30.59, or 15.6 pixels, so 16 are moved and the carry turns
        // negative.
        dy = std::round(carry_ * s) / s;
        carry_ -= dy;
    }
    if (dy != 0.f) scrollBy(dy);
}

void LevelMap::onDestroy() {
    // Another map may already have registered itself in awake, so only the map that is still
    // registered clears Instance.
    if (Instance.get() == this) Instance.reset();
}

LevelMap& buildLevelMap(Object& canvas, int count, float topInset) {
    Engine& e = canvas.engine();
    if (!canvas.getComponent<Canvas>()) canvas.addComponent<Canvas>();
    count = std::max(count, 0);

    Object& viewObj = e.createObject("Levels", &canvas);
    auto& viewRect = viewObj.addComponent<RectTransform>();
    viewRect.stretch();
    viewRect.setAnchors({0.f, 0.f}, {1.f, 1.f});
    viewRect.setPosition({0.f, -topInset * 0.5f});
    viewRect.setSize({0.f, -topInset});
    viewRect.clipChildren = true;
    auto& view = viewObj.addComponent<UiScrollView>();
    auto& map = viewObj.addComponent<LevelMap>();
    map.view = &view;

    const float height = LevelMap::contentHeight(count);
    Object& contentObj = ui::element(viewObj, "Content", {0.5f, 0.f}, {0.5f, 0.f}, {0.f, 0.f},
                                     {kReferenceResolution.x, height});
    // The ground itself takes the drag; it is not drawn (the scenery covers it).
    auto& ground = contentObj.addComponent<UiImage>();
    ground.setColor(Color::clear());
    auto* contentRect = contentObj.getComponent<RectTransform>();
    view.content = contentRect;
    map.content = contentRect;

    // Scenery: meadow pieces tinted by zone, and trees on either side of the path.
    for (float y = 0.f; y < height; y += kSceneryHeight) {
        const int level = 1 + static_cast<int>(y / kSceneryHeight) * LevelMap::kMarkersPerPiece;
        const MapZone& z = zoneOf(level);
        Object& piece = ui::element(contentObj, "Scenery", {0.5f, 0.f}, {0.5f, 0.f}, {0.f, y},
                                    {kReferenceResolution.x, kSceneryHeight});
        auto& img = piece.addComponent<UiImage>("map_background");
        img.setColor(z.tint);
        img.raycastTarget = false;
    }
    for (int level = 1; level <= count; ++level) {
        const MapZone& z = zoneOf(level);
        const Vec2 p = LevelMap::markerPosition(level);
        // Where a zone begins, its name on a ribbon beside the first marker.
        if ((level - 1) % LevelMap::kLevelsPerZone == 0 && (level - 1) / LevelMap::kLevelsPerZone <
                                                                static_cast<int>(mapZones().size())) {
            const float side = p.x < kReferenceResolution.x * 0.5f ? 1.f : -1.f;
            const float x = kReferenceResolution.x * 0.5f + side * 230.f;
            Object& sign = ui::element(contentObj, str("Zone", zoneOfLevel(level) + 1), {0.f, 0.f}, {0.5f, 0.5f},
                                       {x, p.y + 150.f}, {440.f, 96.f});
            sign.getComponent<RectTransform>()->drawnWithin = 0.f;  // its name is inside the ribbon
            auto& ribbon = sign.addComponent<UiImage>("button_blue");
            ribbon.raycastTarget = false;
            ui::label(sign, "Name", z.name, {0.f, 4.f}, {420.f, 80.f}, 44.f, Color::white(), Color::rgb(40, 30, 90),
                      4.f);
        }
        // The zone's own trees or rocks beside the path, every other level (the meadow has its own).
        if (level % 2 == 0 && z.decor[0] != '\0') {
            const float side = p.x < kReferenceResolution.x * 0.5f ? 1.f : -1.f;
            const float x = kReferenceResolution.x * 0.5f + side * 390.f;
            Object& d = ui::element(contentObj, "Decor", {0.f, 0.f}, {0.5f, 0.5f}, {x, p.y + 60.f}, {210.f, 230.f});
            auto& img = d.addComponent<UiImage>(z.decor);
            img.preserveAspect = true;
            img.raycastTarget = false;
        }
    }
    for (int level = 1; level <= count; ++level) {
        const Vec2 p = LevelMap::markerPosition(level);
        Object& m = ui::element(contentObj, str("Level", level), {0.f, 0.f}, {0.5f, 0.5f}, p,
                                {kMarkerSize, kMarkerSize});
        // Its number, lock and stars (the stars stand out above it by some 51 pixels) stay near it.
        m.getComponent<RectTransform>()->drawnWithin = 64.f;
        auto& art = m.addComponent<UiImage>("map_marker");
        art.preserveAspect = true;
        auto& lvl = m.addComponent<Level>();
        lvl.number = level;
        lvl.label = &ui::label(m, "Number", std::to_string(level), {0.f, 8.f}, {150.f, 90.f}, 64.f, Color::white(),
                               Color::rgb(60, 30, 120), 5.f);
        UiImage& lock = ui::image(m, "Lock", "lock", {0.f, 4.f}, {100.f, 100.f});
        lvl.lockimage = &lock.object();
        for (int s = 1; s <= 3; ++s) {
            const float x = (static_cast<float>(s) - 2.f) * 52.f;
            const float y = -kMarkerSize * 0.5f - (s == 2 ? 22.f : 10.f);
            ui::image(m, str("Star", s), "star_full", {x, y}, {58.f, 58.f}).object().setActive(false);
        }
        Ref<Level> ref(lvl);
        m.addComponent<UiButton>().onClick.add([ref] {
            if (ref) ref->StartLevel();
        });
        map.levels.emplace_back(&lvl);
    }
    UiImage& player = ui::image(contentObj, "Player", "cub_free", {0.f, 0.f}, {130.f, 130.f});
    auto* playerRect = player.object().getComponent<RectTransform>();
    playerRect->setAnchor({0.f, 0.f});
    map.player = playerRect;
    return map;
}

}  // namespace wb
