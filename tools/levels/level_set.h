#pragma once
// The checks over the whole level set that no single file can break: two levels with the same layout, and a
// thing a player meets (an item kind, a goal, the lamps, a rule) with no card to teach it where it first shows.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/level/level_cards.h"

namespace wb::levels {

// What a card teaches is named by one of these words.
//   items:  random, creature, fire, grow, water, triple, chain, stone, wheel, crate, light, cloud, black_hole, bug
//   rules:  lamps (a level that offers power-up lamps), and bounce, drop, boosts (taught by some card, anywhere)
const std::vector<std::string>& itemWords();
const std::vector<std::string>& ruleWords();

// The cards as the game reads them (content/cards.json, game/level/level_cards.h).
using Card = LevelCard;
std::optional<std::vector<Card>> parseCards(const std::string& json, std::string& error);
// The "bosses" list of content/curve.json: the levels meant to be harder than the one before by more than
// the curve otherwise allows. An error names the file and what is wrong with it.
std::optional<std::set<int>> parseBosses(const std::string& json, std::string& error);

// One level file as the check sees it.
struct LevelShape {
    int level = 0;
    std::set<std::pair<int, int>> cells;  // (row, column) of every non-empty layout cell
    std::set<std::string> things;         // the item and rule words it shows
};

// Reads a level text through the game's reader; nullopt (and `error`) when the reader refuses it. The item
// catalogue must be loaded.
std::optional<LevelShape> readShape(int level, const std::string& text, std::string& error);

// The layout and its mirror images, each as one string: the file's rows turned end to end (column c to
// 10 - c), and the picture on screen turned (odd rows sit half a cell to the right, so column c of an odd
// row goes to 9 - c; left out when a cell would fall off the table). Two levels share a layout when one's
// layout is any form of the other's.
std::vector<std::string> layoutForms(const std::set<std::pair<int, int>>& cells);

// Problems per level: a layout another level already has, a thing first shown there with no card teaching it,
// a card that teaches a word nobody knows or sits past the last level; plus a problem (level 0) for a rule no
// card teaches. `shapes` in level order.
std::map<int, std::vector<std::string>> checkLevelSet(const std::vector<LevelShape>& shapes,
                                                      const std::vector<Card>& cards);

// Where each word is first shown and where it is taught (level 0: nowhere), for the docs' list.
struct Lesson {
    std::string word;
    int firstShown = 0;
    int taught = 0;
};
std::vector<Lesson> lessons(const std::vector<LevelShape>& shapes, const std::vector<Card>& cards);

}  // namespace wb::levels
