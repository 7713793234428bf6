// Sharing a score, end to end against the real server: the win menu's share button puts the level's score
// on the development provider's feed under the player's account; logged out, the Facebook login comes
// first and the share follows that login only; offline the menu has no share button.
#include <gtest/gtest.h>

#include "engine/ui.h"
#include "game/online/alert_dialog.h"
#include "game/online/network_manager.h"
#include "game/online/sign_in_popup.h"
#include "game_server_support.h"
#include "server/server.h"
#include "support/temp_dir.h"

namespace {

using wbtest::Device;
using wbtest::ServerProcess;
using wbtest::TempDir;

class ShareEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        server_.addDevAccount("ana", "ana-secret");
        server_.addDevAccount("bob", "bob-secret");
        server_.start();
    }

    std::vector<wbserver::DevPost> posts() {
        wbserver::ServerConfig config;
        config.database = db_;
        std::string error;
        auto kept = wbserver::devPosts(config, &error);
        EXPECT_TRUE(kept) << error;
        return kept.value_or(std::vector<wbserver::DevPost>{});
    }

    static wb::Object* shareButton(Device& d) {
        wb::Object* menu = d.engine().find("MenuWin", true);
        return menu ? menu->findChild("Panel/Share") : nullptr;
    }

    // Presses the win menu's share button; false when it is not there to press.
    static bool pressShare(Device& d) {
        wb::Object* button = shareButton(d);
        if (!button || !button->activeInHierarchy()) return false;
        button->getComponent<wb::UiButton>()->activate();
        return true;
    }

    static bool alertShown(Device& d, const std::string& title) {
        for (wb::Object* a : d.alerts()) {
            if (wb::online::alertTitle(*a) == title) return true;
        }
        return false;
    }

    static std::string caption(int score) {
        return "I just scored " + std::to_string(score) + " points! Try to beat me!";
    }

    TempDir serverDir_{"wb_share_server_"};
    std::string db_ = (serverDir_.path() / "cloud.db").string();
    ServerProcess server_{db_};
};

TEST_F(ShareEndToEnd, TheWonScoreLandsOnTheFeedOfTheSignedInPlayer) {
    TempDir dir;
    Device d(dir.path(), server_.url(), 3);
    ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));
    d.account = wb::online::DevCredentials{"ana", "ana-secret"};
    d.facebookLogin();
    ASSERT_TRUE(d.framesUntil(
        [&] { return d.authType() == wb::online::Authtypes::Facebook && d.loggedIn() && !d.busy(); }));
    ASSERT_TRUE(d.win(4321));
    const int score = wb::mainscript::score;
    ASSERT_TRUE(d.framesUntil([&] { return pressShare(d); }));
    ASSERT_TRUE(d.framesUntil([&] { return alertShown(d, "Shared"); }));

    auto kept = posts();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].account, "ana");
    EXPECT_EQ(kept[0].ref, "level_3");
    EXPECT_EQ(kept[0].caption, caption(score));
    EXPECT_EQ(kept[0].name, "Wumbleton");
    EXPECT_EQ(kept[0].description, "Wumbleton");
    EXPECT_EQ(kept[0].link, "https://wumbleton.example/get");
}

TEST_F(ShareEndToEnd, LoggedOutTheShareFollowsTheNextFacebookLoginOnly) {
    TempDir dir;
    Device d(dir.path(), server_.url(), 3);
    ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));
    ASSERT_TRUE(d.win(2500));
    const int score = wb::mainscript::score;

    // The player cancels the login the share opened: nothing is posted, now or at a later login.
    d.account.reset();
    ASSERT_TRUE(d.framesUntil([&] { return pressShare(d); }));
    d.frames(30);
    EXPECT_TRUE(posts().empty());
    EXPECT_FALSE(alertShown(d, "Error")) << "closing the login is no error";
    wb::online::NetworkManager::OnLoginEvent.raise();
    d.frames(10);
    EXPECT_TRUE(posts().empty()) << "a cancelled login drops the share";

    // Shared again, this time signing in: the score goes out once the login is through.
    d.account = wb::online::DevCredentials{"bob", "bob-secret"};
    ASSERT_TRUE(pressShare(d));
    ASSERT_TRUE(d.framesUntil([&] { return alertShown(d, "Shared"); }));
    EXPECT_EQ(d.authType(), wb::online::Authtypes::Facebook);
    // The sign-in the share asked for leaves the player where the share was: on the win menu.
    d.frames(30);
    wb::Object* menu = d.engine().find("MenuWin", true);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->activeInHierarchy()) << "back on the win menu after the share's sign-in";
    EXPECT_EQ(d.engine().activeSceneName(), "game");
    auto kept = posts();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].account, "bob");
    EXPECT_EQ(kept[0].ref, "level_3");
    EXPECT_EQ(kept[0].caption, caption(score));

    // Later logins share nothing more.
    wb::online::NetworkManager::OnLoginEvent.raise();
    d.frames(30);
    EXPECT_EQ(posts().size(), 1u);
}

// The sign-in a share opens, answered in the game's own popup (its button pressed, or Return typed in the
// password field): the score is shared and the player is back on the win menu, not sent to the map.
TEST_F(ShareEndToEnd, TheSignInOfAShareReturnsToTheWinMenu) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Return in the password field" : "the Sign in button");
        TempDir dir;
        Device d(dir.path(), server_.url(), 3, "game", true);
        d.realPrompt = true;
        ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));
        ASSERT_TRUE(d.win(2500));
        ASSERT_TRUE(d.framesUntil([&] { return pressShare(d); }));
        wb::Object* popup = nullptr;
        ASSERT_TRUE(d.framesUntil([&] { return (popup = d.engine().find("SignInPopup")) != nullptr; }));
        auto* form = popup->getComponent<wb::online::DevSignInPopup>();
        ASSERT_NE(form, nullptr);
        // A Facebook identity of its own for each case (a claimed one would open the conflict dialog).
        form->nameField->setValue(byKey ? "ana" : "bob");
        form->passwordField->setValue(byKey ? "ana-secret" : "bob-secret");
        if (byKey) {
            form->passwordField->startTyping();
            d.engine().input().queue({wb::InputEvent::Type::keyDown, {}, wb::Key::enter});
            d.engine().input().queue({wb::InputEvent::Type::keyUp, {}, wb::Key::enter});
        } else {
            popup->findChild("Panel/SignIn")->getComponent<wb::UiButton>()->activate();
        }
        ASSERT_TRUE(d.framesUntil([&] { return alertShown(d, "Shared"); }))
            << "scene " << d.engine().activeSceneName() << ", state "
            << static_cast<int>(wb::GameEvent::currentStatus());
        d.frames(60);
        EXPECT_EQ(d.engine().activeSceneName(), "game");
        EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::WinMenu);
        wb::Object* menu = d.engine().find("MenuWin", true);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->activeInHierarchy()) << "back on the win menu after the share's sign-in";
        // Return closes the "Shared" alert, and only the alert.
        d.engine().input().queue({wb::InputEvent::Type::keyDown, {}, wb::Key::enter});
        d.engine().input().queue({wb::InputEvent::Type::keyUp, {}, wb::Key::enter});
        d.frames(30);
        EXPECT_FALSE(alertShown(d, "Shared"));
        EXPECT_EQ(d.engine().activeSceneName(), "game");
        EXPECT_EQ(wb::GameEvent::currentStatus(), wb::GameState::WinMenu);
    }
}

TEST(ShareOffline, TheWinMenuHasNoShareButton) {
    TempDir dir;
    Device d(dir.path(), "", 3);
    ASSERT_TRUE(d.win(1000));
    d.frames(5);
    wb::Object* menu = d.engine().find("MenuWin", true);
    ASSERT_NE(menu, nullptr);
    wb::Object* button = menu->findChild("Panel/Share");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->activeSelf());
}

}  // namespace
