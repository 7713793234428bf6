#pragma once
// The level leaderboard strip of the pre-level, win and fail menus: the players around the signed-in
// player on the open level's board, best score first, each entry with its place, name (the player's own:
// "YOU" in yellow), score and picture, scrolled so that the player's own entry is in view. Signed out, a
// single label shows the local best score of the level instead. After a win the board is asked for once
// the new best has been sent, so the player's entry shows it.
//
//   LeadboardManager   the strip: on OnLevelLeadboardLoaded it lays out NetworkManager::leadboardList
//   LeadboardObject    one entry; its picture is the player's (NetworkFriendsManager's picture records),
//                      the player's default avatar until that is known. An entry whose player has a
//                      verified run stored for the level shows a small play button (child "Play"): it
//                      fetches that run and plays it as a ghost game (run_watch.h). The strip asks the
//                      server which of its players have one (GetLevelRunOwners) once it is laid out.
//   Offlineleadboard   the label "Slot"/"Score" shown while signed out
//
// Main thread only.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/language.h"
#include "engine/ref.h"
#include "engine/ui.h"
#include "game/online/friends_manager.h"

namespace wb {
class Engine;
}

namespace wb::online {

class LeadboardObject : public Component {
public:
    Ref<UiImage> icon;
    Ref<UiText> place, playerName, score;
    LeadboardPlayerData playerData;

    void setPlayerData(const LeadboardPlayerData& row);
    void SetupUI();
    void SetUpPlayerData();
    // Shows the row's picture once its record has one (the row's default avatar until then).
    void WaitForPicture();
    // Adds the play button that watches this player's stored run of `level`.
    void showPlayButton(int level);

private:
    void showPicture(const std::string& art);
    Subscription pictureLoaded_;
};

class LeadboardManager : public Component {
public:
    Ref<Object> scorllView;        // the content the entries are placed in
    Ref<UiScrollView> scrollRect;  // the strip's scroll view
    std::vector<Ref<LeadboardObject>> playerIconsList;
    // The horizontal scroll position set by the last ShowLeadboard, 0 (left end) to 1 (right end).
    float scrollPosition = 0.f;

    // -1 when x scores more, 1 when y does, 0 on equal scores.
    static int CompareByScore(const LeadboardPlayerData& x, const LeadboardPlayerData& y);
    void ShowLeadboard();
    // The players of the strip with a run to watch: their entries get a play button.
    void showRunOwners(const std::vector<std::string>& playFabIds);

    void onEnable() override;
    void onDisable() override;

private:
    void clearEntries();
    void showBand(bool shown);  // the strip's background
    Subscription loaded_;
};

class Offlineleadboard : public Component {
public:
    Ref<UiText> label;
    void onEnable() override;
    void onDisable() override;
};

// Builds the strip (object "Leadboard") and the offline label under `popup`, below its panel.
// What a signed-in player's strip says when nobody has a score on the level yet.
inline constexpr const char* kNoScoresYet = N_("No scores yet: be the first!");

Object& buildLeadboardStrip(Object& popup);
// Adds the strip to the scene's pre-level, win and fail menus ("MenuPlay", "MenuWin", "MenuFailed") that
// have none yet.
void attachLeadboardStrips(Engine& engine);

}  // namespace wb::online
