#pragma once
// FBButton: an element shown or hidden by the Facebook login state. `button` is active exactly when a
// Facebook user is logged in (`showIfLogged` true) or when none is (false). The state is read when the
// component is enabled and again at every login and logout event while it is enabled.
//
// Put it on an object that stays active (the panel holding the element): on the element itself, hiding
// it would disable the component, and nothing would show it again.
//
// Main thread only.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"

namespace wb::online {

class FBButton : public Component {
public:
    FBButton() = default;
    FBButton(const FBButton& o) : Component(o), showIfLogged(o.showIfLogged), button(o.button) {}

    bool showIfLogged = false;
    Ref<Object> button;  // empty: this component's own object

    // Whether the Facebook client has a logged-in user.
    static bool facebookLoggedIn();
    void refresh();

    void onEnable() override;
    void onDisable() override;

private:
    Subscription login_, logout_;
};

}  // namespace wb::online
