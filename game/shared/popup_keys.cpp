#include "game/shared/popup_keys.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/input.h"

namespace wb {

PopupKeys::~PopupKeys() {
    std::erase(open_, this);
}

void PopupKeys::onEnable() {
    openedAt_ = ++opened_;
    object().setAsLastSibling();
    if (std::find(open_.begin(), open_.end(), this) == open_.end()) open_.push_back(this);
}

void PopupKeys::onDisable() {
    std::erase(open_, this);
}

PopupKeys* KeyRouter::topPopup() {
    if (!Engine::hasCurrent()) return nullptr;
    const Engine& engine = Engine::current();
    PopupKeys* top = nullptr;
    for (PopupKeys* k : PopupKeys::open_) {
        // A popup destroyed this frame goes at once (its onDisable comes at the frame's end).
        if (&k->object().engine() != &engine || k->isDestroyed() || k->object().isDestroyed() ||
            k->object().isTemplate() || !k->object().activeInHierarchy())
            continue;
        if (!top || k->openedAt() > top->openedAt()) top = k;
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
