#pragma once
// The one seam between the game's objects and their drawing. Game code states what an object looks like
// (art name, size, sorting) through these functions; for now they record the values in a SpriteInfo
// component, which tests and the state dump read. The presentation layer draws from the same calls.
#include <string>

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

}  // namespace wb
