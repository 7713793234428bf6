#pragma once
// The sign-in screens of the level map, added by the online layer when the map loads:
//
//   "Canvas/SignIn"        the PlayFabLogin component (an object of its own, always active)
//   "Canvas/PlayFabLogin"  the sign-in screen: "Facebook", "Email", "Password", "RememberMe", "SignIn",
//                          "Register", "Message", "Guest" under its "Panel"
//   "Canvas/NameEntry"     the display-name entry: "Name", "Message", "OK" under its "Panel"
//   "Canvas/MenuSettings/Panel"
//                          the Facebook login button shown while no Facebook user is logged in,
//                          "FacebookLinked" (the linked note and "Logout") while one is, "Account" opening
//                          the sign-in screen, and the "UserID" label
//
// Main thread only.
namespace wb {
class Engine;
class Object;
}  // namespace wb

namespace wb::online {

// Adds the screens to the active scene's "Canvas" once; nothing when it has no canvas or has them already.
void attachSignInScreens(Engine& engine);

}  // namespace wb::online
