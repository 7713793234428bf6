#pragma once
// The keyboard on popups: Escape (the back key) closes the top open popup, Return presses its main button.
//
// Every popup carries a PopupKeys (ui::popupRoot adds it) with what the two keys do there; a popup open
// owns the keyboard and the gamepad as it owns the pointer: no key reaches the aim or the launcher
// (AimInput asks anyPopupOpen). A popup that opens is moved above its siblings, so one opened from another
// is drawn over it, and the top open popup is the one opened last. The scene's KeyRouter calls the top
// popup's action. With no popup open, Escape calls the router's
// `backWithoutPopup` (on the map: the question before quitting) and Return its `confirmWithoutPopup` (on
// the map: the open level's marker, so a keyboard or gamepad player can choose a level). A key used by a popup is marked taken for
// the frame, so the level's own Escape (pause while playing) does not act on the same press.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/component.h"

namespace wb {

class PopupKeys : public Component {
  public:
    PopupKeys() = default;
    PopupKeys(const PopupKeys& o) : Component(o), back(o.back), confirm(o.confirm) {}
    std::function<void()> back;     // Escape; empty: the key does nothing on this popup
    std::function<void()> confirm;  // Return; empty: nothing

    ~PopupKeys() override;
    // Raises the popup above its siblings and makes it the top one.
    void onEnable() override;
    void onDisable() override;
    uint64_t openedAt() const { return openedAt_; }

  private:
    friend class KeyRouter;
    uint64_t openedAt_ = 0;
    static inline uint64_t opened_ = 0;
    // The enabled ones on active objects, of every engine (the router asks every frame: no search through
    // all objects).
    static inline std::vector<PopupKeys*> open_;
};

class KeyRouter : public Component {
  public:
    KeyRouter() = default;
    KeyRouter(const KeyRouter& o)
        : Component(o), backWithoutPopup(o.backWithoutPopup), confirmWithoutPopup(o.confirmWithoutPopup) {}
    std::function<void()> backWithoutPopup;
    std::function<void()> confirmWithoutPopup;

    // The top open popup's keys (the one opened last), or null when none is open.
    static PopupKeys* topPopup();
    static bool anyPopupOpen() { return topPopup() != nullptr; }
    // Escape was used this frame by a popup (or by backWithoutPopup).
    static bool backTakenThisFrame();
    // A popup was open when the keys of this frame were handed out: none of them is the level's (Return
    // or the gamepad's A that closed a popup does not shoot in the same frame).
    static bool keysTakenThisFrame();

    void update() override;

  private:
    static inline uint64_t backTakenFrame_ = ~0ull;
    static inline uint64_t keysTakenFrame_ = ~0ull;
};

// Gives `popup` its keys (adding its PopupKeys when it has none).
PopupKeys& popupKeys(Object& popup, std::function<void()> back, std::function<void()> confirm);

}  // namespace wb
