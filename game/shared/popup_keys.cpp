#include "game/shared/popup_keys.h"

#include "engine/engine.h"
#include "engine/input.h"

namespace wb {

void PopupKeys::onEnable() {
    openedAt_ = ++opened_;
    object().setAsLastSibling();
}

PopupKeys* KeyRouter::topPopup() {
    if (!Engine::hasCurrent()) return nullptr;
    PopupKeys* top = nullptr;
    for (PopupKeys* k : Engine::current().findObjectsOfType<PopupKeys>()) {
        if (k->object().activeInHierarchy() && (!top || k->openedAt() > top->openedAt())) top = k;
    }
    return top;
}

bool KeyRouter::backTakenThisFrame() {
    return Engine::hasCurrent() && backTakenFrame_ == Engine::current().time().frameCount;
}

bool KeyRouter::keysTakenThisFrame() {
    return Engine::hasCurrent() && keysTakenFrame_ == Engine::current().time().frameCount;
}

void KeyRouter::update() {
    Engine& e = object().engine();
    const Input& in = e.input();
    const bool back = in.backPressed();
    const bool confirm = in.keyPressed(Key::enter);
    PopupKeys* top = topPopup();
    if (top) keysTakenFrame_ = e.time().frameCount;
    if (!back && !confirm) return;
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
    PopupKeys* existing = popup.getComponent<PopupKeys>();
    PopupKeys& k = existing ? *existing : popup.addComponent<PopupKeys>();
    k.back = std::move(back);
    k.confirm = std::move(confirm);
    return k;
}

}  // namespace wb
