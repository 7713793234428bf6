#include "game/online/alert_dialog.h"

#include <algorithm>
#include <memory>

#include "engine/engine.h"
#include "engine/ui.h"
#include "game/shared/popup_keys.h"
#include "game/ui/ui_kit.h"

namespace wb::online {

namespace {

constexpr Vec2 kPanel{960.f, 900.f};

UiText* textOf(const Object& alert, const char* path) {
    Object* o = alert.findChild(path);
    return o ? o->getComponent<UiText>() : nullptr;
}

}  // namespace

Object& alertCanvas(Engine& engine) {
    if (Object* c = engine.find("CanvasAlerts", true)) return *c;
    Object& root = engine.createObject("CanvasAlerts");
    // Above the busy overlay, as a phone's native alerts are: the conflict dialog opens while it shows.
    root.addComponent<Canvas>().sortingOrder = 1000;
    root.dontDestroyOnLoad();
    return root;
}

Object& showAlert(Engine& engine, const std::string& title, const std::string& message,
                  const std::vector<std::string>& buttons, std::function<void(int)> onButton) {
    Object& canvas = alertCanvas(engine);
    Object& popup = ui::popupRoot(canvas, "Alert");
    Object& panel = ui::panel(popup, kPanel, title);
    auto& text = ui::label(panel, "Message", message, {0.f, 60.f}, {kPanel.x - 120.f, 460.f}, 40.f, ui::kBody,
                           ui::kCaptionOutline, 0.f);
    text.setBold(false);
    auto callback = std::make_shared<std::function<void(int)>>(std::move(onButton));
    const int count = static_cast<int>(std::min<std::size_t>(buttons.size(), 2));
    for (int i = 0; i < count; ++i) {
        float x = count == 1 ? 0.f : (i == 0 ? -220.f : 220.f);
        Ref<Object> self = &popup;
        ui::button(panel, "Button" + std::to_string(i), i == 0 ? "button" : "button_blue", buttons[i],
                   {x, ui::contentBottom(kPanel.y) + 90.f}, {400.f, 150.f},
                   [self, callback, i] {
                       if (!self) return;
                       wb::destroy(*self);
                       if (*callback) (*callback)(i);
                   },
                   44.f);
    }
    // Return and Escape belong to the dialog while it is open, never to the menu under it (a "Shared" alert
    // over the win menu would otherwise send the player on to the map). A one-button dialog takes both
    // as its button; a two-button one leaves the choice to the player's press.
    Ref<Object> self = &popup;
    std::function<void()> only;
    if (count == 1) {
        only = [self] {
            if (self) pressAlertButton(*self, 0);
        };
    }
    popupKeys(popup, only, only);
    popup.setActive(true);
    return popup;
}

std::vector<Object*> openAlerts(Engine& engine) {
    std::vector<Object*> out;
    Object* canvas = engine.find("CanvasAlerts", true);
    if (!canvas) return out;
    for (Object* c : canvas->children()) {
        // A popup that is destroyed but still among the children does not count as open.
        if (!c->isDestroyed() && c->name() == "Alert") out.push_back(c);
    }
    return out;
}

// Raises the button's own click event, so the dialog closes and answers as it does for a real
// click. An index without a button does nothing.
void pressAlertButton(Object& alert, int index) {
    Object* b = alert.findChild("Panel/Button" + std::to_string(index));
    if (!b) return;
    if (auto* button = b->getComponent<UiButton>()) button->onClick.raise();
}

std::string alertTitle(const Object& alert) {
    UiText* t = textOf(alert, "Panel/Title");
    return t ? t->text() : std::string();
}

std::string alertMessage(const Object& alert) {
    UiText* t = textOf(alert, "Panel/Message");
    return t ? t->text() : std::string();
}

}  // namespace wb::online
