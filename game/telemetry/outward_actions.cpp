#include "game/telemetry/outward_actions.h"

#include "engine/desktop.h"
#include "engine/engine.h"
#include "engine/language.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {

// Hides its object once its time is up.
class ToastTimer : public Component {
public:
    float remaining = 2.f;
    void update() override {
        // Unscaled time keeps the toast running out at its normal pace when game time is slowed or
        // stopped.
        remaining -= object().engine().time().unscaledDeltaTime;
        if (remaining <= 0.f) object().engine().destroy(object());
    }
};

}  // namespace

OutwardLinks& OutwardLinks::current() {
    static OutwardLinks links;
    return links;
}

std::string invitationText(const OutwardLinks& links) {
    return links.inviteMessageText + " " + links.inviteCallToActionText + " " + links.inviteDeepLinkUrl;
}

void SendInvite(Engine& engine) {
    logInfo("Sending an invitation...");
    const bool copied = copyToClipboard(invitationText());
    showToast(engine, copied ? tr("Invitation copied") : tr("The invitation could not be copied"));
}

void RateMe() {
    openExternalUrl(OutwardLinks::current().storeUrl);
}

void PrivacyPolicy() {
    openExternalUrl(OutwardLinks::current().privacyUrl);
}

void attachOutwardButtons(Engine& engine) {
    Object* canvas = engine.find("Canvas");
    Object* panel = canvas ? canvas->findChild("MenuSettings/Panel") : nullptr;
    if (!panel || panel->findChild("Invite")) return;
    auto* rect = panel->getComponent<RectTransform>();
    const float y = ui::contentBottom(rect ? rect->size().y : 840.f) + 75.f;
    Engine* e = &engine;
    ui::button(*panel, "Invite", "button_blue", tr("Invite"), {-245.f, y}, {230.f, 100.f}, [e] { SendInvite(*e); }, 38.f);
    ui::button(*panel, "Rate", "button_blue", tr("Rate us"), {0.f, y}, {230.f, 100.f}, [] { RateMe(); }, 38.f);
    ui::button(*panel, "Privacy", "button_blue", tr("Privacy"),
 {245.f, y}, {230.f, 100.f}, [] { PrivacyPolicy(); }, 38.f);
}

void showToast(Engine& engine, const std::string& text, float seconds) {
    // The canvas is created on first use and then reused. Its order of 1100 puts it above the
    // rating dialog's 790.
    Object* canvas = engine.find("CanvasToast", true);
    if (!canvas) {
        canvas = &engine.createObject("CanvasToast");
        canvas->addComponent<Canvas>().sortingOrder = 1100;
        canvas->dontDestroyOnLoad();
    }
    // The new toast brings its own timer, so its full time starts afresh.
    if (Object* old = canvas->findChild("Toast")) engine.destroy(*old);  // one line at a time
    Object& toast = ui::element(*canvas, "Toast", {0.5f, 0.f}, {0.5f, 0.f}, {0.f, 260.f}, {820.f, 110.f});
    UiImage& back = toast.addComponent<UiImage>();
    back.setColor(Color::rgb(30, 18, 70, 230));
    // The background must not catch presses meant for what lies beneath it.
    back.raycastTarget = false;
    ui::label(toast, "Text", text, {0.f, 0.f}, {780.f, 90.f}, 44.f);
    toast.addComponent<ToastTimer>().remaining = seconds;
}

}  // namespace wb
