#include "game/shared/game_state.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using wb::GameState;

// The numbers are stored and compared by other parts; a renumbering would silently break them.
TEST(GameStateTable, NumbersAndNamesAreFixed) {
    const std::pair<int, const char*> expected[] = {
        {0, "Loading"},        {1, "Map"},
        {2, "PlayMenu"},       {3, "Playing"},
        {4, "Highscore"},      {5, "OutOfMoves"},
        {6, "GameOver"},       {7, "PreFailed"},
        {8, "Pause"},          {9, "WinProccess"},
        {10, "WinBanner"},     {11, "WinMenu"},
        {12, "WaitForPopup"},  {13, "WaitAfterClose"},
        {14, "BlockedGame"},   {15, "Tutorial"},
        {16, "PrePlayBanner"}, {17, "WaitForTarget2"},
    };
    ASSERT_EQ(std::size(expected), static_cast<std::size_t>(wb::kGameStateCount));
    for (const auto& [number, name] : expected) {
        const auto state = static_cast<GameState>(number);
        EXPECT_EQ(wb::gameStateName(state), name);
        EXPECT_EQ(wb::gameStateInfo(state).state, state) << name;
        EXPECT_EQ(wb::gameStateFromName(name), state) << name;
    }
    static_assert(sizeof(GameState) == 4, "a 32-bit enumeration");
}

TEST(GameStateTable, OutsideTheEnumeration) {
    EXPECT_FALSE(wb::isGameState(-1));
    EXPECT_FALSE(wb::isGameState(18));
    EXPECT_TRUE(wb::isGameState(17));
    EXPECT_EQ(wb::gameStateName(static_cast<GameState>(18)), "?");
    EXPECT_EQ(wb::gameStateFromName("playing"), std::nullopt) << "names match exactly";
    EXPECT_EQ(wb::gameStateFromName(""), std::nullopt);
}

// Highscore and WaitForTarget2 are defined but nothing enters them; every row says who enters it.
TEST(GameStateTable, OnlyTwoStatesAreNeverEntered) {
    std::set<std::string> neverEntered;
    for (const auto& row : wb::gameStateTable()) {
        EXPECT_FALSE(row.enteredBy.empty()) << row.name;
        EXPECT_FALSE(row.onEntry.empty()) << row.name;
        if (!row.entered) neverEntered.insert(std::string(row.name));
    }
    EXPECT_EQ(neverEntered, (std::set<std::string>{"Highscore", "WaitForTarget2"}));
}

}  // namespace
