#pragma once
// The rewarded-video offers of a scene's popups and the reward popup, put in by the advertising layer over
// the menus the interface builds (which know nothing of ads):
//   "MenuCurrencyShop"  its "VideoOffer" button: a video for gems
//   "MenuLifeShop"      a "VideoOffer" button: a video for lives
//   "RewardPopup"       what a finished video paid, with its icon; the menu router knows it as such
// Run after every scene load; a scene without these popups gets nothing.
namespace wb {

class Engine;

void attachVideoOffers(Engine& engine);

// The reward popup of the scene: icon `index` (0 gems, 1 lives, 2 moves) and "+amount ...".
void showRewardPopup(Engine& engine, int index, int amount);
// Closes a popup of the scene by name as its close button would.
void closeScenePopup(Engine& engine, const char* name);

}  // namespace wb
