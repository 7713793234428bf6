// The invitation text.
#include "game/telemetry/outward_actions.h"

#include <gtest/gtest.h>

namespace {

// Builds the invitation from three distinct texts and checks that they are joined in order with
// single spaces between them.
TEST(OutwardActions, TheInvitationIsMessageCallToActionAndLink) {
    wb::OutwardLinks links;
    links.inviteMessageText = "Try it.";
    links.inviteCallToActionText = "Free!";
    links.inviteDeepLinkUrl = "https://example.invalid/x";
    EXPECT_EQ(wb::invitationText(links), "Try it. Free! https://example.invalid/x");
}

}  // namespace
