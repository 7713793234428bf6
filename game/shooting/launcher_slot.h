#pragma once
// The launcher: three slots below the field, each a Square ("boxCatapult" the bubble to shoot, "boxSecond"
// the next one, "boxFirst" a third one used only with the extra-switch boost), plus LauncherSlot, which
// refills and releases the slot every frame. Grid cells carry no LauncherSlot, so the field's cells cost
// nothing per frame.
//
// Also here: the "Change" tap target that swaps the launch and next bubbles, and the launcher's colour
// picker with its memory of recent colours.
#include <deque>
#include <map>
#include <optional>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "game/level/item_types.h"

namespace wb {

class Square;

class LauncherSlot : public Component {
public:
    enum class Kind { catapult, second, first };
    static constexpr float kSecondReleaseDistance = 0.9f;  // "boxSecond" lets go beyond this
    static constexpr float kFirstReleaseDistance = 2.0f;   // "boxFirst" lets go beyond this

    LauncherSlot() = default;
    LauncherSlot(const LauncherSlot&) = default;

    void start() override;
    void update() override;

private:
    Square* square() const;
    Kind kind_ = Kind::catapult;
};

// "boxCatapult" shows its aim-boost effect while the aim boost is on.
void CheckAimBoost(Square& slot);
// Hides the aim-boost effect of "boxCatapult" (when there is one).
void hideAimBoostEffect();

// The "Change" target: a press of the pointer over it (within `radius` world units of its
// centre) swaps the launcher's bubbles, in the Playing state with more than one move left.
class ChangeButton : public Component {
public:
    ChangeButton() = default;
    ChangeButton(const ChangeButton&) = default;
    float radius = 0.55f;
    void update() override;
};

// The launcher colour picker. D: the colours on the field (keys 0..n-1), Q: the recent launcher colours,
// oldest first. Draws a colour of D avoiding the last one (two colours on the field) or two (three or more)
// launcher colours; with one colour on the field it always gives it. At most 20 draws are tested; then one
// more draw is returned untested and not remembered. Draws come from wb::Random::global().
ItemColor pickLauncherColor(const std::map<int, ItemColor>& D, std::deque<ItemColor>& Q);

}  // namespace wb
