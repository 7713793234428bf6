/*
 * Turns sign-in and link kinds into fixed names, and stored numbers back into sign-in kinds, with
 * None standing in for values outside the enumerations.
 */
#include "game/online/auth_types.h"

namespace wb::online {

std::string_view authTypeName(Authtypes t) {
    switch (t) {
        case Authtypes::None: return "None";
        case Authtypes::Silent: return "Silent";
        case Authtypes::UsernameAndPassword: return "UsernameAndPassword";
        case Authtypes::EmailAndPassword: return "EmailAndPassword";
        case Authtypes::RegisterPlayFabAccount: return "RegisterPlayFabAccount";
        case Authtypes::Steam: return "Steam";
        case Authtypes::Facebook: return "Facebook";
        case Authtypes::Google: return "Google";
    }
    return "None";
}

std::string_view linkTypeName(AuthLinktypes t) {
    switch (t) {
        case AuthLinktypes::None: return "None";
        case AuthLinktypes::Facebook: return "Facebook";
        case AuthLinktypes::Google: return "Google";
    }
    return "None";
}

Authtypes authTypeFromInt(int v) {
    // The bounds are the first and last enumerators: 7 becomes Google, 8 and -1 become None. A
    // kind added after Google needs the upper bound raised.
    if (v < 0 || v > 7) return Authtypes::None;
    return static_cast<Authtypes>(v);
}

}  // namespace wb::online
