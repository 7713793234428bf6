#pragma once
// The sign-in kinds. Their numbers are stored in the player's settings store ("PlayFabAuthType") and must
// keep these values.
#include <string_view>

namespace wb::online {

enum class Authtypes {
    None = 0,                    // no sign-in: the sign-in screen is asked for
    Silent = 1,                  // the device's id (a guest account)
    UsernameAndPassword = 2,     // no action
    EmailAndPassword = 3,        // e-mail and password, or the remembered custom id
    RegisterPlayFabAccount = 4,  // silent sign-in, then e-mail, user name and password added
    Steam = 5,                   // no action
    Facebook = 6,                // the Facebook access token
    Google = 7,                  // the Google Play Games server auth code
};

enum class AuthLinktypes { None = 0, Facebook = 1, Google = 2 };

std::string_view authTypeName(Authtypes t);
std::string_view linkTypeName(AuthLinktypes t);
// A stored number outside the enumeration reads as None.
Authtypes authTypeFromInt(int v);

}  // namespace wb::online
