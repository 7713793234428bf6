#pragma once
// The game's outward actions: the invitation (put on the desktop's clipboard, with a short confirmation on
// screen), the store page and the privacy policy (opened in the desktop's browser), and the addresses they
// use. The addresses are configuration: the values here are the project's own placeholders until the game
// has its public pages.
#include <string>

namespace wb {

class Engine;

struct OutwardLinks {
    std::string inviteMessageText = "Please try my app! It's awesome.";
    std::string inviteCallToActionText = "Download it for FREE";
    std::string inviteDeepLinkUrl = "https://wumbleton.example/get";
    std::string storeUrl = "https://wumbleton.example/store";
    std::string privacyUrl = "https://wumbleton.example/privacy";
    std::string supportAddress = "support@wumbleton.example";

    static OutwardLinks& current();
};

// The message, one space, the call to action, one space, the link.
std::string invitationText(const OutwardLinks& links = OutwardLinks::current());

// Copies the invitation and shows "Invitation copied" (or why it could not be copied) for two seconds.
void SendInvite(Engine& engine);
void RateMe();
void PrivacyPolicy();

// Puts "Invite", "Rate us" and "Privacy" along the bottom of the scene's settings popup ("MenuSettings"),
// once; nothing when the scene has none.
void attachOutwardButtons(Engine& engine);

// A short line near the bottom of the screen for `seconds`, above every popup.
void showToast(Engine& engine, const std::string& text, float seconds = 2.f);

}  // namespace wb
