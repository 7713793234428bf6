#include "game/telemetry/rating_dialog.h"

#include <memory>

#include "engine/engine.h"
#include "engine/language.h"
#include "engine/ui.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {
constexpr Vec2 kPanel{900.f, 1160.f};
}  // namespace

Object& showRatingDialog(Engine& engine, std::function<void(RatingAction)> answer) {
    Object* canvas = engine.find("CanvasRating", true);
    if (!canvas) {
        canvas = &engine.createObject("CanvasRating");
        canvas->addComponent<Canvas>().sortingOrder = 790;
        canvas->dontDestroyOnLoad();
    }
    Object& popup = ui::popupRoot(*canvas, "RatingDialog");
    Object& panel = ui::panel(popup, kPanel, tr("Enjoying Wumbleton?"));
    UiText& text =
        ui::label(panel, "Message", tr("A rating helps other players find the game. It takes a moment."),
                  {0.f, 300.f}, {kPanel.x - 120.f, 200.f}, 42.f, ui::kBody, ui::kCaptionOutline, 0.f);
    text.setBold(false);
    auto callback = std::make_shared<std::function<void(RatingAction)>>(std::move(answer));
    Ref<Object> self = &popup;
    struct Choice {
        const char* name;
        const char* art;
        const char* caption;
        RatingAction action;
    };
    const Choice choices[] = {
        {"Rate", "button", N_("Rate now"), RatingAction::Rate},
        {"Feedback", "button_blue", N_("Send feedback"), RatingAction::Feedback},
        {"Later", "button_blue", N_("Later"), RatingAction::Postpone},
        {"Never", "button_red", N_("No, thanks"), RatingAction::Refuse},
    };
    float y = 110.f;
    for (const Choice& c : choices) {
        ui::button(
            panel, c.name, c.art, tr(c.caption), {0.f, y}, {560.f, 130.f},

            [self, callback, action = c.action] {
                if (!self) return;  // pressed twice in one frame: the first press answered
                wb::destroy(*self);
                if (*callback) (*callback)(action);
            },
            46.f);
        y -= 150.f;
    }
    popup.setActive(true);
    return popup;
}

}  // namespace wb
