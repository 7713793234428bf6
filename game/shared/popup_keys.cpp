#include "game/shared/popup_keys.h"

#include "engine/engine.h"
#include "engine/input.h"

namespace wb {

PopupKeys* KeyRouter::topPopup() {
    if (!Engine::hasCurrent()) return nullptr;
    std::vector<PopupKeys*> open = Engine::current().findObjectsOfType<PopupKeys>();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if ((*it)->object().activeInHierarchy()) return *it;
    }
    return nullptr;
}

bool KeyRouter::backTakenThisFrame() {
    return Engine::hasCurrent() && backTakenFrame_ == Engine::current().time().frameCount;
}

void KeyRouter::update() {
    Engine& e = object().engine();
    const Input& in = e.input();
    const bool back = in.backPressed();
    const bool confirm = in.keyPressed(Key::enter);
    if (!back && !confirm) return;
    PopupKeys* top = topPopup();
    if (back) {
        if (top) {
            backTakenFrame_ = e.time().frameCount;
            if (top->back) top->back();
        } else if (backWithoutPopup) {
            backTakenFrame_ = e.time().frameCount;
            backWithoutPopup();
        }
        return;  // one key a frame: Return in the same frame would act on what Escape opened
    }
    if (top) {
        if (top->confirm) top->confirm();
    } else if (confirmWithoutPopup) {
        confirmWithoutPopup();
    }
}

PopupKeys& popupKeys(Object& popup, std::function<void()> back, std::function<void()> confirm) {
    auto& k = popup.addComponent<PopupKeys>();
    k.back = std::move(back);
    k.confirm = std::move(confirm);
    return k;
}

}  // namespace wb
