#pragma once
// The one seam between the game's objects and their drawing. Game code states what an object looks like
// (art name, size, sorting) through these functions; for now they record the values in a SpriteInfo
// component, which tests and the state dump read. The presentation layer draws from the same calls.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace wb {

class Object;

// What an object shows: one picture from content/art, drawn centred on the object (plus `offset`).
// The values are kept here for tests and the state dump; a SpriteRenderer (on the object, or on its
// "Art" child when the picture is off-centre) draws them.
struct SpriteInfo : Component {
    std::string art;       // file name in content/art without ".svg" ("ball_blue"); empty: nothing
    Vec2 size{};           // drawn size in world units
    Vec2 offset{};         // picture centre relative to the object, in world units
    int sortingOrder = 0;  // higher draws in front within a sorting layer
    std::string sortingLayer = "Default";
    bool visible = true;
    Color color = Color::white();  // tint multiplied into the picture
};

// Sorting layers the game uses, back to front.
namespace SortingLayers {
inline constexpr const char* kBackground = "Background";
inline constexpr const char* kDefault = "Default";
inline constexpr const char* kField = "Field";
inline constexpr const char* kFront = "Front";
}  // namespace SortingLayers

// Installs the game's sorting layers (back to front) in the renderer.
void useGameSortingLayers();
// Makes the object the game's camera, framed as framing.h says.
void attachCamera(Object& o);

// Gives the object its picture; an object that already has one is changed in place.
void attachSprite(Object& o, const std::string& artName, Vec2 sizeWorld, int sortingOrder,
                  const char* sortingLayer, Vec2 offset = {});
// Changing a picture that was never attached does nothing.
void setSpriteArt(Object& o, const std::string& artName);
void setSpriteVisible(Object& o, bool visible);
void setSpriteOrder(Object& o, int sortingOrder);
void setSpriteLayer(Object& o, const std::string& sortingLayer);

// Readers; an object without a picture is invisible, order 0, art "".
const SpriteInfo* spriteOf(const Object& o);
bool spriteVisible(const Object& o);
int spriteOrder(const Object& o);
std::string spriteArt(const Object& o);
Color spriteColor(const Object& o);  // white without a picture

// Tints the object's picture (recorded; the renderer multiplies it in). Nothing without a picture.
void setSpriteColor(Object& o, Color color);

// The colour a picture shows near its lower middle, where the aim line samples a loaded bubble
// ("ball_red" is red). Fallback until the renderer samples the picture: a fixed colour per bubble art of
// the six plain colours (by the colour word in the name), white for anything else.
Color artColor(const std::string& art);

// Screen pixels (origin top left, y down) to world units and back. Fallback until the renderer's camera
// answers: the camera of game/scenes/framing.h over a 540 x 960 screen.
Vec2 screenToWorld(Vec2 screenPx);
Vec2 worldToScreen(Vec2 world);

// ---- transient presentation: score labels and particle bursts
// A floating score label at a world point. The renderer draws it; the fallback records it (tests read
// recordedScorePopups()). `bonus` labels read "Bonus <score>".
struct ScorePopupRecord {
    Vec2 world{};
    int score = 0;
    Color color = Color::white();
    bool bonus = false;
};
void showScorePopup(Vec2 world, int score, Color color = Color::white(), bool bonus = false);
// How long a score label shows: it fades over the last 40 % of it, and a picture behind it ("Bonus" on its
// pill) fades the same way (fadeWithScoreLabel) and goes with it.
inline constexpr float kScoreLabelSeconds = 0.9f;
void fadeWithScoreLabel(Object& picture);
// A particle burst by name ("burst") at a world point, tinted.
struct EffectRecord {
    std::string name;
    Vec2 world{};
    Color color = Color::white();
};
void playEffect(const std::string& name, Vec2 world, Color color = Color::white());
// What the fallbacks recorded since the last clear (the newest last; at most 4096 entries are kept).
const std::vector<ScorePopupRecord>& recordedScorePopups();
const std::vector<EffectRecord>& recordedEffects();
void clearPresentationRecords();

}  // namespace wb
