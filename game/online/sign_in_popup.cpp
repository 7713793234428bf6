#include "game/online/sign_in_popup.h"

#include "engine/engine.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "game/online/alert_dialog.h"
#include "game/ui/ui_kit.h"

namespace wb::online {

namespace {

constexpr Vec2 kPanel{960.f, 1000.f};
constexpr std::size_t kMaxField = 100;

// Removes the last UTF-8 character.
void popCharacter(std::string& s) {
    while (!s.empty()) {
        const auto c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

void DevSignInPopup::type(const std::string& text) {
    std::string& field = focus == 0 ? name_ : password_;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) continue;  // no control characters
        if (field.size() >= kMaxField) break;
        field += c;
    }
    refresh();
}

void DevSignInPopup::erase() {
    popCharacter(focus == 0 ? name_ : password_);
    refresh();
}

void DevSignInPopup::refresh() {
    if (nameText) nameText->setText(name_ + (focus == 0 ? "|" : ""));
    if (passwordText) {
        std::string dots;
        for (std::size_t i = 0; i < characters(password_); ++i) dots += "\xE2\x80\xA2";  // a bullet
        passwordText->setText(dots + (focus == 1 ? "|" : ""));
    }
}

void DevSignInPopup::submit() {
    if (name_.empty() || password_.empty()) {
        focus = name_.empty() ? 0 : 1;
        refresh();
        return;
    }
    finish(DevCredentials{name_, password_});
}

void DevSignInPopup::cancel() { finish(std::nullopt); }

void DevSignInPopup::finish(std::optional<DevCredentials> creds) {
    if (answered_) return;
    answered_ = true;
    name_.assign(name_.size(), '\0');
    password_.assign(password_.size(), '\0');
    name_.clear();
    password_.clear();
    auto done = std::move(answer);
    wb::destroy(object());
    if (done) done(std::move(creds));
}

void DevSignInPopup::update() {
    if (answered_) return;
    Input& in = object().engine().input();
    if (!in.textTyped().empty()) type(in.textTyped());
    if (in.keyPressed(Key::backspace)) erase();
    if (in.keyPressed(Key::tab)) {
        focus = 1 - focus;
        refresh();
    }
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
        Object& panel = ui::panel(popup, kPanel, "Sign in to " + who);
        auto& hint = ui::label(panel, "Hint", "Development account of the game server", {0.f, 250.f},
                               {kPanel.x - 120.f, 80.f}, 36.f, ui::kBody, ui::kCaptionOutline, 0.f);
        hint.setBold(false);
        auto& popupComponent = popup.addComponent<DevSignInPopup>();
        Ref<DevSignInPopup> self = &popupComponent;
        auto field = [&](const char* name, const char* caption, float y, int index) -> UiText& {
            ui::label(panel, std::string(name) + "Caption", caption, {-260.f, y}, {300.f, 70.f}, 40.f, ui::kBody,
                      ui::kCaptionOutline, 0.f);
            Object& box = ui::centred(panel, name, {110.f, y}, {520.f, 90.f});
            box.addComponent<UiImage>().setColor(Color::rgb(255, 255, 255, 230));
            auto& b = box.addComponent<UiButton>();
            b.onClick.add([self, index] {
                if (!self) return;
                self->focus = index;
                self->type("");
            });
            auto& t = ui::label(box, "Text", "", {0.f, 0.f}, {500.f, 80.f}, 40.f, ui::kBody, ui::kCaptionOutline, 0.f);
            t.setBold(false);
            t.setAlign(TextAlign::left);
            return t;
        };
        popupComponent.nameText = &field("Name", "Name", 120.f, 0);
        popupComponent.passwordText = &field("Password", "Password", -20.f, 1);
        popupComponent.answer = std::move(answer);
        const float y = ui::contentBottom(kPanel.y) + 90.f;
        ui::button(panel, "Cancel", "button_blue", "Cancel", {-220.f, y}, {400.f, 150.f},
                   [self] {
                       if (self) self->cancel();
                   },
                   44.f);
        ui::button(panel, "SignIn", "button", "Sign in", {220.f, y}, {400.f, 150.f},
                   [self] {
                       if (self) self->submit();
                   },
                   44.f);
        popupComponent.type("");
        popup.setActive(true);
    };
}

}  // namespace wb::online
