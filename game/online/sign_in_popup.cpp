#include "game/online/sign_in_popup.h"

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/language.h"
#include "engine/ui.h"
#include "game/online/alert_dialog.h"
#include "game/shared/popup_keys.h"
#include "game/ui/ui_kit.h"

namespace wb::online {

namespace {

constexpr Vec2 kPanel{960.f, 1000.f};
constexpr std::size_t kMaxField = 100;

}  // namespace

void DevSignInPopup::submit() {
    if (!nameField || !passwordField) return;
    // The name is checked first, so with both fields empty the typing goes to the name.
    if (nameField->value().empty()) {
        nameField->startTyping();
        return;
    }
    if (passwordField->value().empty()) {
        passwordField->startTyping();
        return;
    }
    // The credentials are built before finish clears the fields they come from.
    finish(DevCredentials{nameField->value(), passwordField->value()});
}

void DevSignInPopup::cancel() {
    finish(std::nullopt);
}

void DevSignInPopup::finish(std::optional<DevCredentials> creds) {
    if (answered_) return;
    answered_ = true;
    // The Return or Escape that answered is this popup's: the menu under it (the win menu of a share)
    // must not take it as a press of its own focused button.
    Input& in = object().engine().input();
    in.consumeKey(Key::enter);
    in.consumeKey(Key::escape);
    if (nameField) nameField->clear();
    if (passwordField) passwordField->clear();
    auto done = std::move(answer);
    wb::destroy(object());
    if (done) done(std::move(creds));
}

void DevSignInPopup::update() {
    if (answered_) return;
    // Return answers, or sends the typing to the field still empty; Escape cancels.
    Input& in = object().engine().input();
    if (in.keyPressed(Key::enter)) {
        in.consumeKey(Key::enter);
        submit();
    } else if (in.keyPressed(Key::escape)) {
        in.consumeKey(Key::escape);
        cancel();
    }
}

CredentialsPrompt desktopCredentialsPrompt(Engine& engine) {
    Engine* e = &engine;
    return [e](const std::string& provider, std::function<void(std::optional<DevCredentials>)> answer) {
        Object& popup = ui::popupRoot(alertCanvas(*e), "SignInPopup");
        const std::string who = provider == "google" ? "Google" : "Facebook";
        Object& panel = ui::panel(popup, kPanel, tr("Sign in to {}", who));
        auto& hint = ui::label(panel, "Hint", tr("Development account of the game server"), {0.f, 250.f},
                               {kPanel.x - 120.f, 80.f}, 36.f, ui::kBody, ui::kCaptionOutline, 0.f);
        hint.setBold(false);
        auto& popupComponent = popup.addComponent<DevSignInPopup>();
        Ref<DevSignInPopup> self = &popupComponent;
        // The fields are the popup's largest widgets, so the focus ring starts on the name.
        auto field = [&](const char* name, const char* caption, float y, bool password) -> UiTextField& {
            ui::label(panel, std::string(name) + "Caption", tr(caption), {-290.f, y}, {280.f, 70.f}, 40.f,
                      ui::kBody, ui::kCaptionOutline, 0.f);
            UiTextField& f = ui::textField(panel, name, "", {120.f, y}, {560.f, 110.f}, password, 40.f);
            f.maxLength = kMaxField;
            return f;
        };
        popupComponent.nameField = &field("Name", N_("Name"), 120.f, false);
        popupComponent.passwordField = &field("Password", N_("Password"), -30.f, true);
        popupComponent.nameField->onSubmit.add([self] {
            if (self && self->passwordField) self->passwordField->startTyping();
        });
        popupComponent.passwordField->onSubmit.add([self] {
            if (self) self->submit();
        });
        popupComponent.answer = std::move(answer);
        const float y = ui::contentBottom(kPanel.y) + 90.f;
        ui::button(
            panel, "Cancel", "button_blue", tr("Cancel"), {-220.f, y}, {380.f, 130.f},
            [self] {
                if (self) self->cancel();
            },
            44.f);
        ui::button(
            panel, "SignIn", "button", tr("Sign in"),
 {220.f, y}, {380.f, 130.f},
            [self] {
                if (self) self->submit();
            },
            44.f);
        // The popup is the top one for Return and Escape, so the menu under it does not act on them.
        popupKeys(
            popup,
            [self] {
                if (self) self->cancel();
            },
            [self] {
                if (self) self->submit();
            });
        popup.setActive(true);
        popupComponent.nameField->startTyping();
    };
}

}  // namespace wb::online
