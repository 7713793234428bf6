#pragma once
// The cards that teach the game: one card opens on a level when it starts (after the goal banner) and tells
// what the level brings first. The list is game content (content/cards.json):
//
//   {"cards": [{"level": 6, "teaches": ["fire"], "text": "Hit the fire bubble ...", "picture": "powerup_fire"}]}
//
// "teaches" names the items and rules the card is about (the level check holds every item kind, goal and
// rule to a card on the level where it first shows); "picture" is an art name, optional.
#include <string>
#include <vector>

#include "engine/result.h"

namespace wb {

struct LevelCard {
    int level = 0;
    std::vector<std::string> teaches;
    std::string text;
    std::string picture;
};

// The cards of `jsonText`, or an error naming `source`, the card and what is wrong. Two cards on one level
// are an error: a level opens one card.
Result<std::vector<LevelCard>> parseLevelCards(const std::string& jsonText, const std::string& source);

}  // namespace wb
