// The map's sign-in screens against the real server process: registering an e-mail address and signing
// in with it on another install brings the progress along, and a remembered sign-in comes back at the next
// start; refused sign-ins, registrations and names show the server's message and change nothing; the
// settings' Facebook button follows the login; a Facebook login after a sign-out links in the same run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/ui.h"
#include "game/online/fb_button.h"
#include "game/online/name_entry.h"
#include "game/online/playfab_login.h"
#include "game/online/user_id_label.h"
#include "game/scenes/map_scene.h"
#include "game_server_support.h"
#include "online_e2e_support.h"
#include "support/temp_dir.h"

namespace {

using wb::online::Authtypes;
using wbtest::Device;
using wbtest::TempDir;

// Drives the map's sign-in, name and settings screens by object path and compares what they show
// with the device's account, stored progress and sign-in kind. The fixture's at() resolves a path;
// open, press, field and message build on it, and emailForm joins them into one complete form
// submission. Requests make progress while frames run, so the helpers that send something run
// frames until the answer is in. A TempDir stands for one install: starting a device on the same
// directory again is a restart, while a second directory is another install with its own guest
// account.
class SignInScreens : public wbtest::OnlineServerTest {
protected:
    // An install started on the level map, signed in silently.
    std::unique_ptr<Device> onMap(const TempDir& dir) {
        auto d = std::make_unique<Device>(dir.path(), server_->url(), 3, "map");
        EXPECT_TRUE(d->framesUntil([&] { return d->loggedIn() && !d->busy(); })) << "no silent sign-in";
        // The screens react to the login a little later than loggedIn() turns true; tests read
        // right after this call whether the sign-in screen has opened.
        d->frames(2);
        return d;
    }
    static void toMap(Device& d) {
        // A device that did not start on the map may lack the scene, and one that did already has
        // it, so it is registered only when missing.
        if (!d.engine().hasScene("map")) wb::registerMapScene(d.engine(), 12);
        d.engine().loadScene("map");
        d.frames(3);
    }
    // Splits at the first slash: "Canvas/SignIn" finds the root Canvas, then SignIn below it, and
    // a path without a slash is the root itself. Closed screens are found too, which lets
    // emailForm switch on Canvas/MenuSettings. The result is null when nothing matches, and
    // callers that dereference it directly rely on the path existing.
    static wb::Object* at(Device& d, const std::string& path) {
        const auto slash = path.find('/');
        wb::Object* root = d.engine().find(path.substr(0, slash), true);
        if (!root || slash == std::string::npos) return root;
        return root->findChild(path.substr(slash + 1));
    }
    // A missing object, an inactive one and one under an inactive parent all count as not open, so
    // a mistyped path reads as closed.
    static bool open(Device& d, const std::string& path) {
        wb::Object* o = at(d, path);
        return o && o->activeInHierarchy();
    }
    // Presses a button as Return on the focus ring would.
    static void press(Device& d, const std::string& path) {
        wb::Object* o = at(d, path);
        // A failed ASSERT returns from press alone; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(o && o->activeInHierarchy()) << path << " is not on screen";
        o->getComponent<wb::UiButton>()->activate();
        d.frames(1);
    }
    static wb::UiTextField& field(Device& d, const std::string& path) {
        wb::Object* o = at(d, path);
        if (!o || !o->getComponent<wb::UiTextField>()) {
            ADD_FAILURE() << "no text field " << path;
            // ASSERT macros need a void function and there is no field to return a reference to,
            // so the process ends here once the failure is recorded.
            std::abort();
        }
        return *o->getComponent<wb::UiTextField>();
    }
    // The component sits on Canvas/SignIn, not on the Canvas/PlayFabLogin screen, so waiting() can
    // still be asked after that screen has closed.
    static wb::online::PlayFabLogin& login(Device& d) {
        return *at(d, "Canvas/SignIn")->getComponent<wb::online::PlayFabLogin>();
    }
    // An empty result means no message is on show, which is also what a closed popup gives; tests
    // that expect "" therefore check separately whether the screen is open.
    static std::string message(Device& d, const std::string& popup) {
        wb::Object* o = at(d, popup + "/Panel/Message");
        return o && o->activeInHierarchy() ? o->getComponent<wb::UiText>()->text() : "";
    }
    // Fills the sign-in screen's form (opened from the settings) and presses `button`; runs until the
    // answer is in.
    static void emailForm(Device& d, const std::string& email, const std::string& password,
                          const char* button, bool remember = false) {
        // A guest on the map may already have the screen open after the login, and it is then used
        // as it stands; otherwise the way in is the settings' Account button.
        if (!open(d, "Canvas/PlayFabLogin")) {
            at(d, "Canvas/MenuSettings")->setActive(true);
            d.frames(1);
            press(d, "Canvas/MenuSettings/Panel/Account");
        }
        ASSERT_TRUE(open(d, "Canvas/PlayFabLogin"));
        field(d, "Canvas/PlayFabLogin/Panel/Email").setValue(email);
        field(d, "Canvas/PlayFabLogin/Panel/Password").setValue(password);
        at(d, "Canvas/PlayFabLogin/Panel/RememberMe")->getComponent<wb::UiToggle>()->setIsOn(remember);
        press(d, std::string("Canvas/PlayFabLogin/Panel/") + button);
        EXPECT_TRUE(d.framesUntil([&] { return !login(d).waiting() && !d.busy(); }));
        // An accepted sign-in can switch accounts and restore progress after the answer, and
        // callers read the store and screens straight away.
        d.frames(30);
    }
};

// Three starts over two directories: a wins a level and registers, b begins as another guest and
// signs in to that account, and b then starts again without touching the form. The stars and score
// read from a's store before registering are what b's store must hold afterwards.
TEST_P(SignInScreens, ARegisteredEmailBringsTheProgressToAnotherInstall) {
    TempDir a, b;
    std::string owner;
    int stars = 0, score = 0;
    {
        auto d = freshDevice(a);
        ASSERT_TRUE(d->win(6000));
        d->frames(30);
        stars = d->store().getInt(wb::keys::starsCount(3), 0);
        score = d->store().getInt(wb::keys::score(3), 0);
        // Later reads fall back to 0, so with no stars here the comparison on b would pass even if
        // nothing had been restored.
        ASSERT_GT(stars, 0);
        toMap(*d);
        owner = d->userId();
        emailForm(*d, "ana@example.org", "ana-password", "Register");
        EXPECT_EQ(message(*d, "Canvas/PlayFabLogin"), "");
        EXPECT_FALSE(open(*d, "Canvas/PlayFabLogin")) << "the screen closes once registered";
        EXPECT_EQ(d->userId(), owner) << "registering keeps this install's account";
        EXPECT_EQ(d->authType(), Authtypes::EmailAndPassword);
        EXPECT_EQ(field(*d, "Canvas/PlayFabLogin/Panel/Password").value(), "") << "the password is not kept";
        EXPECT_TRUE(wb::online::PlayFabAuthService::Instance().Password.empty());
    }
    // Starts after the registration, so what is searched below comes from b's sign-in alone.
    wb::LogCapture log;
    {
        auto d = onMap(b);
        // Were both installs on one account from the start, the later match with owner would prove
        // nothing.
        ASSERT_NE(d->userId(), owner);
        EXPECT_TRUE(open(*d, "Canvas/PlayFabLogin")) << "a guest is offered the sign-in after the login";
        // The last argument ticks RememberMe, on which the final start of this test depends.
        emailForm(*d, "ana@example.org", "ana-password", "SignIn", true);
        EXPECT_EQ(message(*d, "Canvas/PlayFabLogin"), "");
        EXPECT_EQ(d->userId(), owner);
        EXPECT_TRUE(d->loggedIn());
        EXPECT_EQ(d->authType(), Authtypes::EmailAndPassword);
        EXPECT_EQ(d->store().getInt(wb::keys::starsCount(3), 0), stars);
        EXPECT_EQ(d->store().getInt(wb::keys::score(3), 0), score);
        EXPECT_FALSE(open(*d, "Canvas/PlayFabLogin"));
    }
    // Searched once the device is gone, so lines written while it shuts down are covered too.
    EXPECT_FALSE(log.contains("ana-password")) << "the password never reaches the log";
    EXPECT_TRUE(log.contains("Logged In as: " + owner)) << "the log was captured";
    // Remembered: the next start signs in to the same account, not the install's own guest account.
    auto d = freshDevice(b);
    EXPECT_EQ(d->userId(), owner);
    EXPECT_EQ(d->authType(), Authtypes::EmailAndPassword);
    EXPECT_EQ(d->store().getInt(wb::keys::starsCount(3), 0), stars);
}

// One device on b goes through all the refusals without a restart, so a refusal that changed the
// account or the sign-in kind would also show in the cases after it.
TEST_P(SignInScreens, RefusedSignInsAndRegistrationsShowTheServersMessage) {
    TempDir a, b;
    {
        auto d = onMap(a);
        emailForm(*d, "ana@example.org", "ana-password", "Register");
        ASSERT_EQ(d->authType(), Authtypes::EmailAndPassword);
    }
    auto d = onMap(b);
    const std::string guest = d->userId();
    struct Case {
        const char* what;
        const char* email;
        const char* password;
        const char* button;
        const char* shown;
    };
    // The "abc" row uses a registered address and is also a wrong password, yet its message
    // differs from the first row's: the length, 3 against a minimum of 6, is judged before the
    // password is compared.
    const Case cases[] = {
        {"a wrong password", "ana@example.org", "not-her-password", "SignIn",
         "Invalid email address or password"},
        {"an unknown address", "nobody@example.org", "whatever1", "SignIn", "User not found"},
        {"a password too short for the server", "ana@example.org", "abc", "SignIn",
         "The field Password must be between 6 and 100 characters long."},
        {"an address another account has", "ana@example.org", "bob-password", "Register",
         "Email address not available"},
        {"an address that is not one", "bob.example.org", "bob-password", "Register",
         "Invalid email address"},
        {"an empty password, sent nowhere", "bob@example.org", "", "SignIn",
         "Please enter your e-mail address and a password."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emailForm(*d, c.email, c.password, c.button);
        EXPECT_EQ(message(*d, "Canvas/PlayFabLogin"), c.shown);
        EXPECT_TRUE(open(*d, "Canvas/PlayFabLogin")) << "the screen stays for another try";
        EXPECT_EQ(field(*d, "Canvas/PlayFabLogin/Panel/Email").value(), c.email) << "the address stays";
        EXPECT_EQ(field(*d, "Canvas/PlayFabLogin/Panel/Password").value(), "");
        EXPECT_EQ(d->userId(), guest);
        EXPECT_TRUE(d->loggedIn());
        EXPECT_EQ(d->authType(), Authtypes::Silent) << "the sign-in is what it was";
        EXPECT_TRUE(d->alerts().empty());
    }
    // The form still works after its refusals.
    emailForm(*d, "bob@example.org", "bob-password", "Register");
    EXPECT_EQ(message(*d, "Canvas/PlayFabLogin"), "");
    EXPECT_EQ(d->authType(), Authtypes::EmailAndPassword);
    EXPECT_EQ(d->userId(), guest);
}

// A display name is one player's: the second to ask for it is refused with the server's message, and
// only a name the server took counts as entered.
TEST_P(SignInScreens, ADisplayNameTakenByAnotherPlayerIsRefused) {
    TempDir a, b;
    // Runs until the name request is answered and the device is idle, so the checks after each
    // call see the outcome and not a request in flight.
    auto name = [](Device& d, const std::string& text) {
        field(d, "Canvas/NameEntry/Panel/Name").setValue(text);
        press(d, "Canvas/NameEntry/Panel/OK");
        EXPECT_TRUE(d.framesUntil([&] {
            return !at(d, "Canvas/NameEntry")->getComponent<wb::online::PlayFabUpdateUserName>()->waiting() &&
                   !d.busy();
        }));
    };
    {
        auto d = onMap(a);
        ASSERT_TRUE(open(*d, "Canvas/PlayFabLogin"));
        press(*d, "Canvas/PlayFabLogin/Panel/Guest");
        ASSERT_TRUE(open(*d, "Canvas/NameEntry")) << "a guest without a name is asked for one";
        // Only spaces, which count as empty. The check below uses hasKey because nothing may be
        // written at all, not even a 0.
        name(*d, "   ");
        EXPECT_TRUE(open(*d, "Canvas/NameEntry")) << "an empty name is ignored";
        EXPECT_FALSE(d->store().hasKey(wb::keys::DisplayNameSaved));
        name(*d, " Ana ");
        EXPECT_FALSE(open(*d, "Canvas/NameEntry"));
        EXPECT_EQ(d->store().getInt(wb::keys::DisplayNameSaved, 0), 1);
        // " Ana " loses its outer spaces before it is kept, and the name lands in FacebookManager
        // although no Facebook login took place.
        EXPECT_EQ(wb::online::FacebookManager::THIS->UserName, "Ana");
    }
    {
        // The next start knows the name: "Play as guest" asks for none.
        auto d = onMap(a);
        // DisplayNameSaved was stored in a's directory by the previous start, which is why this
        // device must use the same one.
        press(*d, "Canvas/PlayFabLogin/Panel/Guest");
        EXPECT_FALSE(open(*d, "Canvas/NameEntry"));
    }
    auto d = onMap(b);
    press(*d, "Canvas/PlayFabLogin/Panel/Guest");
    ASSERT_TRUE(open(*d, "Canvas/NameEntry"));
    // Equal to the trimmed name the first install was given, so the server sees a duplicate.
    name(*d, "Ana");
    EXPECT_EQ(message(*d, "Canvas/NameEntry"), "Name not available");
    EXPECT_TRUE(open(*d, "Canvas/NameEntry"));
    EXPECT_FALSE(d->store().hasKey(wb::keys::DisplayNameSaved)) << "a refused name is not saved";
    // Two characters are one short of the minimum of 3; "Anna" below has four, is not taken, and
    // closes the screen.
    name(*d, "An");
    EXPECT_EQ(message(*d, "Canvas/NameEntry"),
              "The field DisplayName must be between 3 and 25 characters long.");
    name(*d, "Anna");
    EXPECT_FALSE(open(*d, "Canvas/NameEntry"));
    EXPECT_EQ(d->store().getInt(wb::keys::DisplayNameSaved, 0), 1);
}

// The settings follow the Facebook login: its button while logged out, the linked note and "Log out"
// while logged in. After the sign-out the game signs in again by itself, and a new Facebook login links
// to that account in the same run.
TEST_P(SignInScreens, TheFacebookButtonFollowsTheLoginAndALoginAfterASignOutLinks) {
    TempDir a;
    auto d = onMap(a);
    const std::string guest = d->userId();
    // Run before each look at the settings, since a sign-out reloads the scene and a login changes
    // what they show; the frame lets them update.
    auto settings = [&] {
        at(*d, "Canvas/MenuSettings")->setActive(true);
        d->frames(1);
    };
    // The login button first, the linked note second: a logged-out player should give (true,
    // false) and a logged-in one (false, true).
    auto facebookShown = [&] {
        return std::pair{open(*d, "Canvas/MenuSettings/Panel/Facebook"),
                         open(*d, "Canvas/MenuSettings/Panel/FacebookLinked")};
    };
    // When the service asks for the player's choice, the screen opens unless Facebook has a user.
    auto askForChoice = [&] {
        // Closed first, so that finding it open afterwards can only be the work of the event
        // raised next.
        at(*d, "Canvas/PlayFabLogin")->setActive(false);
        wb::online::PlayFabAuthService::Instance().OnDisplayAuthentication.raise();
        d->frames(1);
        return open(*d, "Canvas/PlayFabLogin");
    };
    EXPECT_TRUE(askForChoice());
    // askForChoice leaves the screen open when it succeeds, so it is closed again before the
    // settings are used.
    at(*d, "Canvas/PlayFabLogin")->setActive(false);
    settings();
    EXPECT_EQ(facebookShown(), std::pair(true, false));
    EXPECT_EQ(at(*d, "Canvas/MenuSettings/Panel/UserID")->getComponent<wb::UiText>()->text(),
              wb::online::userIdText(guest));

    // The first round links the identity to the guest's account. The second logs in with the same
    // identity after a sign-out, when the device has signed in to that account again, so it must
    // find its own account and raise no conflict.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first login" : "the login after the sign-out");
        d->account = wb::online::DevCredentials{"ana", "ana-secret"};
        press(*d, "Canvas/MenuSettings/Panel/Facebook");
        ASSERT_TRUE(d->framesUntil([&] {
            // In the second round the stored kind is still Facebook and the device is already
            // signed in before the button is pressed, so facebookLoggedIn() is the condition that
            // ties this wait to the new login.
            return wb::online::FBButton::facebookLoggedIn() && d->authType() == Authtypes::Facebook &&
                   d->loggedIn() && !d->busy();
        }));
        EXPECT_TRUE(d->alerts().empty()) << "the identity is this account's: no conflict";
        EXPECT_EQ(d->userId(), guest);
        settings();
        EXPECT_EQ(facebookShown(), std::pair(false, true));
        EXPECT_FALSE(open(*d, "Canvas/PlayFabLogin")) << "a Facebook player is not offered the screen again";
        EXPECT_FALSE(askForChoice());

        press(*d, "Canvas/MenuSettings/Panel/FacebookLinked/Logout");
        // Lets the sign-out and the scene reload run before the wait for the device's own sign-in
        // begins.
        d->frames(3);
        ASSERT_TRUE(d->framesUntil([&] { return d->loggedIn() && !d->busy(); }))
            << "signed in again, no restart";
        EXPECT_EQ(d->userId(), guest);
        settings();
        EXPECT_EQ(facebookShown(), std::pair(true, false));
    }
}

// Each test runs once per store, and the generator puts the store's name at the end of the test's
// name, as in ".../sqlite". GoogleTest accepts only letters, digits and underscores there, and the
// names must differ.
INSTANTIATE_TEST_SUITE_P(Stores, SignInScreens, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
