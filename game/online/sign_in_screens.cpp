#include "game/online/sign_in_screens.h"

#include "engine/engine.h"
#include "engine/ui.h"
#include "game/online/facebook_manager.h"
#include "game/online/fb_button.h"
#include "game/online/name_entry.h"
#include "game/online/playfab_login.h"
#include "game/online/user_id_label.h"
#include "game/ui/menu_manager.h"
#include "game/shared/popup_keys.h"
#include "game/ui/ui_kit.h"

namespace wb::online {

namespace {

// Rows are placed by offsets from contentTop and contentBottom, which take these heights, so a
// change of height also moves the rows and can open or close the gap above the bottom button.
constexpr Vec2 kSignInPanel{960.f, 1640.f};
constexpr Vec2 kNamePanel{900.f, 860.f};
constexpr Vec2 kField{760.f, 110.f};

// A line for what the server refused, hidden while empty.
UiText& messageLine(Object& panel, Vec2 position) {
    UiText& t = ui::label(panel, "Message", "", position, {820.f, 100.f}, 38.f, ui::kWarning,
                          Color::rgb(255, 255, 255, 230), 3.f);
    // showMessageLine switches the line on once there is a text to show.
    t.object().setActive(false);
    return t;
}

template <class F>
std::function<void()> clicked(F action) {
    // The action is copied into the returned function, so it may outlive the caller's local.
    return [action] {
        MenuManager::playSound(clips::click);
        action();
    };
}

Object& buildSignIn(Object& canvas, PlayFabLogin& login) {
    Ref<PlayFabLogin> self(login);
    // Turns a member function into a button callback: act(&PlayFabLogin::OnRegisterClicked) gives
    // a function that plays the click, tests self and then calls OnRegisterClicked on it.
    auto act = [self](void (PlayFabLogin::*fn)()) {
        return clicked([self, fn] {
            if (self) (self.get()->*fn)();
        });
    };
    Object& popup = ui::popupRoot(canvas, "PlayFabLogin");
    Object& p = ui::panel(popup, kSignInPanel, "Sign in");
    const float top = ui::contentTop(kSignInPanel.y);
    UiText& hint = ui::label(p, "Hint", "Keep your levels, stars and gems on every device.",
                             {0.f, top - 60.f}, {820.f, 100.f}, 40.f, ui::kBody, ui::kCaptionOutline, 0.f);
    hint.setBold(false);
    ui::button(p, "Facebook", "button_blue", "Log in with Facebook", {0.f, top - 200.f}, {680.f, 130.f},
               act(&PlayFabLogin::OnLoginWithFacebookClicked), 48.f);
    ui::label(p, "Or", "or with your e-mail address", {0.f, top - 320.f}, {820.f, 60.f}, 38.f, ui::kBody,
              ui::kCaptionOutline, 0.f);
    // The two fields are 130 apart (420 and 550 below the top) and 110 high, which leaves a gap of
    // 20 between them.
    login.email = &ui::textField(p, "Email", "E-mail address", {0.f, top - 420.f}, kField);
    login.email->maxLength = 254;
    login.password = &ui::textField(p, "Password", "Password", {0.f, top - 550.f}, kField, true);
    login.password->maxLength = 100;
    login.rememberMe =
        &ui::checkBox(p, "RememberMe", "Remember me", {0.f, top - 660.f}, {760.f, 80.f});
    ui::button(p, "SignIn", "button", "Sign in", {-200.f, top - 790.f}, {360.f, 130.f},
               act(&PlayFabLogin::OnSignInWithEmailClicked), 48.f);
    ui::button(p, "Register", "button_blue", "Register", {200.f, top - 790.f}, {360.f, 130.f},
               act(&PlayFabLogin::OnRegisterClicked), 48.f);
    // Both refusals and hints about an incomplete form appear here; PlayFabLogin reaches the line
    // through this member.
    login.message = &messageLine(p, {0.f, top - 910.f});
    ui::button(p, "Guest", "button", "Play as guest", {0.f, ui::contentBottom(kSignInPanel.y) + 90.f},
               {680.f, 140.f}, act(&PlayFabLogin::OnPlayAsGuestClicked), 52.f);
    // Return in the e-mail form signs in (the fields' own Return); Escape plays on as a guest.
    login.email->onSubmit.add([self] {
        if (self && self->password) self->password->startTyping();
    });
    // Return calls the handler directly, not through act, so it plays no click.
    login.password->onSubmit.add([self] {
        if (self) self->OnSignInWithEmailClicked();
    });
    // Escape takes the same path as the guest button, click sound included, so it can also bring
    // up the name entry.
    popupKeys(popup, act(&PlayFabLogin::OnPlayAsGuestClicked), nullptr);
    return popup;
}

Object& buildNameEntry(Object& canvas) {
    Object& popup = ui::popupRoot(canvas, "NameEntry");
    Object& p = ui::panel(popup, kNamePanel, "Your name");
    const float top = ui::contentTop(kNamePanel.y);
    auto& entry = popup.addComponent<PlayFabUpdateUserName>();
    entry.displayInputNamePanel = &popup;
    UiText& hint = ui::label(p, "Hint", "The name your friends see on the boards.", {0.f, top - 50.f},
                             {780.f, 80.f}, 38.f, ui::kBody, ui::kCaptionOutline, 0.f);
    hint.setBold(false);
    entry.userDisplayName = &ui::textField(p, "Name", "3 to 25 letters", {0.f, top - 170.f}, kField);
    // Matches the upper end of the range in the placeholder; the lower end is not enforced by the
    // field.
    entry.userDisplayName->maxLength = 25;
    entry.message = &messageLine(p, {0.f, top - 280.f});
    Ref<PlayFabUpdateUserName> self(entry);
    // Shared by the OK button and the field's Return; only the button wraps it in the click sound.
    auto send = [self] {
        if (self) self->UpdateDisplayName();
    };
    ui::button(p, "OK", "button", "OK", {0.f, ui::contentBottom(kNamePanel.y) + 80.f}, {440.f, 130.f},
               clicked(send), 52.f);
    entry.userDisplayName->onSubmit.add(send);
    Ref<Object> root(popup);
    // Closing only hides the popup. It is built once, and OnPlayAsGuestClicked shows the same
    // object again.
    ui::closeButton(p, kNamePanel, clicked([root] {
                        if (root) root->setActive(false);
                    }));
    popupKeys(
        popup,
        [root] {
            if (root) root->setActive(false);
        },
        nullptr);
    return popup;
}

// The settings' account part: the Facebook button's two states, the account screen and the id.
void extendSettings(Object& canvas, PlayFabLogin& login) {
    // Each lookup needs the one before it. If any object is missing, the settings stay as they
    // are, while the caller still builds the other two screens.
    Object* settings = canvas.findChild("MenuSettings");
    Object* panel = settings ? settings->findChild("Panel") : nullptr;
    Object* facebook = panel ? panel->findChild("Facebook") : nullptr;
    if (!facebook) return;
    // The login button's position anchors the additions: the linked group takes the same place,
    // the account button sits 205 below it and the id 298 below.
    const Vec2 at = facebook->getComponent<RectTransform>()->position();

    Object& linked = ui::centred(*panel, "FacebookLinked", at, {560.f, 130.f});
    ui::button(linked, "Logout", "button_red", "Log out", {0.f, 0.f}, {560.f, 130.f}, clicked([] {
                   // The hook is looked up at the click, so it may be set after the screens are
                   // built.
                   if (MenuManager::Hooks.facebookLogout) MenuManager::Hooks.facebookLogout();
               }),
               52.f);
    ui::label(linked, "Note", "Linked to Facebook", {0.f, -100.f}, {560.f, 50.f}, 36.f, ui::kBody,
              ui::kCaptionOutline, 0.f);
    // Two FBButtons with opposite showIfLogged values share the one place between the login button
    // and the linked group. Both sit on the panel, not on the objects they control, so hiding one
    // of those does not disable the component that governs it.
    auto& loginState = panel->addComponent<FBButton>();
    loginState.showIfLogged = false;
    loginState.button = facebook;
    auto& linkedState = panel->addComponent<FBButton>();
    linkedState.showIfLogged = true;
    linkedState.button = &linked;
    if (FacebookManager::THIS) FacebookManager::THIS->facebookButton = facebook;

    Ref<PlayFabLogin> self(login);
    Ref<Object> popup(*settings);
    ui::button(*panel, "Account", "button_blue", "E-mail sign-in", {0.f, at.y - 205.f}, {560.f, 120.f},
               clicked([self, popup] {
                   // The settings close first, so the sign-in screen does not open on top of them.
                   if (popup) popup->setActive(false);
                   if (self) self->Show();
               }),
               52.f);
    UiText& id = ui::label(*panel, "UserID", "", {0.f, at.y - 298.f}, {760.f, 40.f}, 30.f, ui::kBody,
                           ui::kCaptionOutline, 0.f);
    id.setBold(false);
    // UserID looks for the UiText on its own object, so it has to be added to the label itself,
    // which stays empty until the id is known.
    id.object().addComponent<UserID>();
}

}  // namespace

void attachSignInScreens(Engine& engine) {
    Object* canvas = engine.find("Canvas");
    // The "SignIn" child marks a canvas that is already furnished; without this test a second call
    // would add every screen and button again.
    if (!canvas || canvas->findChild("SignIn")) return;
    Object& holder = engine.createObject("SignIn", canvas);
    auto& login = holder.addComponent<PlayFabLogin>();
    extendSettings(*canvas, login);
    // Until these assignments both members are empty, a state that PlayFabLogin tests for wherever
    // it uses them.
    login.Panel = &buildSignIn(*canvas, login);
    login.displayInputNamePanel = &buildNameEntry(*canvas);
}

}  // namespace wb::online
