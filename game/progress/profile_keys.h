#pragma once
// The keys of everything the game keeps in the player's settings store, with the defaults their readers
// pass. Every part of the game that reads or writes the store uses these names.
//
//   key                      type    default  meaning
//   "Lauched"                int     0        1 once the profile has been created (first run done)
//   "Lifes"                  int     0        lives held
//   "Gems"                   int     0        gem balance
//   "RestLifeTimer"          float   0        seconds left until the next life comes back
//   "DateOfExit"             string  ""       when the player last left the game or the map (exit_time.h)
//   "Music"                  float   0        music volume, 0 or 1 (the main menu reads it with default 1)
//   "Sound"                  int     0        sound effects on (1) or off (0)
//   "NextLevelClicked"       int     0        1: open the next level's pre-level menu when the map starts
//   "OpenLevel"              int     0        the level chosen to play (the game controller reads 0 as 1)
//   "Won"                    int     0        the last level played was won
//   "OutOfMovesShownCount"   int     0        extra-moves offers shown in the current level attempt
//   "Level.007.StarsCount"   int     0        best stars of level 7, 0 to 3 (number in at least 3 digits)
//   "Score7"                 int     0        best score of level 7
//   "noSound"                int     0        1 silences the game controller's own sound source
//   "Facebook_Logged"        int     -        marker of a successful Facebook login
//   "UserID"                 string  ""       backend id of the last account signed in on this device
//   "DisplayNameSaved"       int     -        the player has entered a display name
//   "PlayFabLoginRemember"   int     0        remember the e-mail sign-in
//   "PlayFabIdPassGuid"      string  ""       custom id of remembered e-mail sign-ins
//   "PlayFabAuthType"        int     0        remembered sign-in kind
//   "ServerAddress"          string  ""       the game server to sign in to (empty: the game's own)
//   "WindowWidth"            int     -        the desktop window's width in points when the game last closed
//   "WindowHeight"           int     -        ... its height (both outside full screen)
//   "FullScreen"             int     0        1: the desktop window was full screen
//   "WindowDisplay"          int     0        the display the desktop window was on (0 is the first)
#include <string>
#include <string_view>

namespace wb::keys {

inline constexpr std::string_view Lauched = "Lauched";
inline constexpr std::string_view Lifes = "Lifes";
inline constexpr std::string_view Gems = "Gems";
inline constexpr std::string_view RestLifeTimer = "RestLifeTimer";
inline constexpr std::string_view DateOfExit = "DateOfExit";
inline constexpr std::string_view Music = "Music";
inline constexpr std::string_view Sound = "Sound";
inline constexpr std::string_view NextLevelClicked = "NextLevelClicked";
inline constexpr std::string_view OpenLevel = "OpenLevel";
inline constexpr std::string_view Won = "Won";
inline constexpr std::string_view OutOfMovesShownCount = "OutOfMovesShownCount";
inline constexpr std::string_view noSound = "noSound";
inline constexpr std::string_view Facebook_Logged = "Facebook_Logged";
inline constexpr std::string_view UserID = "UserID";
inline constexpr std::string_view DisplayNameSaved = "DisplayNameSaved";
inline constexpr std::string_view PlayFabLoginRemember = "PlayFabLoginRemember";
inline constexpr std::string_view PlayFabIdPassGuid = "PlayFabIdPassGuid";
inline constexpr std::string_view PlayFabAuthType = "PlayFabAuthType";
inline constexpr std::string_view ServerAddress = "ServerAddress";
inline constexpr std::string_view WindowWidth = "WindowWidth";
inline constexpr std::string_view WindowHeight = "WindowHeight";
inline constexpr std::string_view FullScreen = "FullScreen";
inline constexpr std::string_view WindowDisplay = "WindowDisplay";

// "Level.{0:000}.StarsCount": level 7 is "Level.007.StarsCount", level 1234 "Level.1234.StarsCount",
// level -3 "Level.-003.StarsCount".
std::string starsCount(int level);
// "Score" followed by the level number in decimal: "Score7".
std::string score(int level);

}  // namespace wb::keys
