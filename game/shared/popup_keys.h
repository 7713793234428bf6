#pragma once
// The keyboard on popups: Escape (the back key) closes the top open popup, Return presses its main button.
//
// Each popup that answers the keys carries a PopupKeys with what the two keys do there. The scene's
// KeyRouter finds the top open popup (the last one created among those open: popups are built in drawing
// order, later ones over earlier ones) and calls its action. With no popup open, Escape calls the router's
// `backWithoutPopup` (on the map: the question before quitting) and Return its `confirmWithoutPopup` (on
// the map: the open level's marker, so a keyboard or gamepad player can choose a level). A key used by a popup is marked taken for
// the frame, so the level's own Escape (pause while playing) does not act on the same press.
//
// Main thread only.
#include <cstdint>
#include <functional>

#include "engine/component.h"

namespace wb {

class PopupKeys : public Component {
  public:
    PopupKeys() = default;
    PopupKeys(const PopupKeys& o) : Component(o), back(o.back), confirm(o.confirm) {}
    std::function<void()> back;     // Escape; empty: the key does nothing on this popup
    std::function<void()> confirm;  // Return; empty: nothing
};

class KeyRouter : public Component {
  public:
    KeyRouter() = default;
    KeyRouter(const KeyRouter& o)
        : Component(o), backWithoutPopup(o.backWithoutPopup), confirmWithoutPopup(o.confirmWithoutPopup) {}
    std::function<void()> backWithoutPopup;
    std::function<void()> confirmWithoutPopup;

    // The top open popup's keys, or null when none is open.
    static PopupKeys* topPopup();
    // Escape was used this frame by a popup (or by backWithoutPopup).
    static bool backTakenThisFrame();

    void update() override;

  private:
    static inline uint64_t backTakenFrame_ = ~0ull;
};

// Adds PopupKeys to `popup`.
PopupKeys& popupKeys(Object& popup, std::function<void()> back, std::function<void()> confirm);

}  // namespace wb
