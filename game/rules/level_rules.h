#pragma once
// The level rules wired into the game: goal counting and creatures (targets.h), score and stars
// (score.h), the level end (level_end.h).
//
// installLevelRules() fills the slots those rules answer:
//   ShotHooks        flyToTarget, topTargetRemoved, levelEndRule, updateProgress, showPerfect, comboChanged
//   GameStateHooks   loseAction, winAction, resetCubLandings
//   LevelData        services.stars (the running level's stars)
// Calling it again replaces the same slots; nothing else is touched.
//
// The level's menu router (game/ui/menu_manager) decides the offer of extra moves on PreFailed and spends
// the life on GameOver through decideOutOfMovesOffer / enterGameOver (level_end.h); its buttons call
// playOnForGems, addVideoMoves and declineOffer.
//
// LevelRulesHooks are the calls the rules make into the menus; empty slots do nothing.
#include <functional>

namespace wb {

struct LevelRulesHooks {
    // The win menu shows the result: stars reached, the level score and the best score stored for the
    // level (MenuComplete::showResult). Called right after the state became WinMenu.
    std::function<void(int stars, int score, int best)> showWinResult;
    // The offer of extra moves opens (the popup "PreFailedBanner").
    std::function<void()> showOfferBanner;
    // The fail menu opens ("MenuFailed").
    std::function<void()> showFailedMenu;
    // The gems shop opens (too few gems for extra moves).
    std::function<void()> showCurrencyShop;
    // The level was won: analytics (level, score, stars) and the cloud progress (score of the level,
    // level + 1 reached, stars).
    std::function<void(int level, int score, int stars)> reportLevelWon;
    std::function<void(int level, int score, int stars)> sendResultToCloud;
    // The offer was shown (analytics).
    std::function<void()> reportOfferShown;
};

// The one set of hooks of the game; reset with `= {}` in tests.
LevelRulesHooks& levelRulesHooks();

void installLevelRules();

}  // namespace wb
