#include "game/scenes/power_panel.h"

#include <array>
#include <vector>

#include "engine/engine.h"
#include "engine/ui.h"
#include "game/progress/boost.h"
#include "game/shooting/lamp.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {
constexpr float kLampSize = 132.f;     // reference pixels
constexpr float kBoostSize = 118.f;
constexpr Vec2 kLampOrigin{100.f, 560.f};  // from the lower left corner: the first lamp's centre
constexpr Vec2 kLampStep{150.f, -150.f};
constexpr float kBoostX = 985.f;
constexpr std::array<float, 3> kBoostY{590.f, 450.f, 310.f};

struct LampLook {
    Powerups power;
    ItemColor color;
    const char* art;
};
constexpr std::array<LampLook, 4> kLamps{{{Powerups::FIRE, ItemColor::RED, "powerup_fire"},
                                         {Powerups::GROW, ItemColor::GREEN, "powerup_grow"},
                                         {Powerups::WATER, ItemColor::BLUE, "powerup_water"},
                                         {Powerups::TRIPLE, ItemColor::YELLOW, "powerup_triple"}}};

// Places the lamps the level offers in the first slots, in their order (a lamp the level does not offer
// switches itself off when it first updates).
class LampLayout : public Component {
public:
    std::vector<Ref<Object>> lamps;
    void lateUpdate() override {
        std::size_t slot = 0;
        for (const Ref<Object>& r : lamps) {
            Object* o = r.get();
            if (!o || !o->activeSelf()) continue;
            const Vec2 at{kLampOrigin.x + kLampStep.x * static_cast<float>(slot % 2),
                          kLampOrigin.y + kLampStep.y * static_cast<float>(slot / 2)};
            RectTransform* rt = o->getComponent<RectTransform>();
            if (rt && !(rt->position() == at)) rt->setPosition(at);
            ++slot;
        }
    }
};

UiImage& picture(Object& parent, const char* name, const std::string& art, Vec2 size, Color tint) {
    Object& o = ui::centred(parent, name, {0.f, 0.f}, size);
    auto& img = o.addComponent<UiImage>(art);
    img.preserveAspect = true;
    img.raycastTarget = false;
    img.setColor(tint);
    return img;
}

Object& buildLamp(Object& panel, const LampLook& look, Vec2 at) {
    Object& o = ui::element(panel, std::string("Lamp_") + powerupName(look.power), {0.f, 0.f}, {0.5f, 0.5f},
                            at, {kLampSize, kLampSize});
    auto& frame = o.addComponent<UiImage>("lamp");
    frame.preserveAspect = true;
    Object& light = picture(o, "Light", "lamp_glow", {kLampSize * 1.5f, kLampSize * 1.5f}, Color::white()).object();
    picture(o, "Empty", look.art, {kLampSize * 0.62f, kLampSize * 0.62f}, Color::rgb(90, 90, 110, 150));
    UiImage& fill = picture(o, "Fill", look.art, {kLampSize * 0.62f, kLampSize * 0.62f}, Color::white());
    fill.setFillMethod(FillMethod::vertical);
    fill.setFillAmount(0.f);
    Object& lightning = picture(o, "Lightning", "sparkle", {kLampSize * 1.3f, kLampSize * 1.3f}, Color::white()).object();
    auto& lamp = o.addComponent<Lamp>();
    lamp.powerup = look.power;
    lamp.colorLamp = look.color;
    lamp.fillRect = &fill;
    lamp.light = &light;
    lamp.lightningEffect = &lightning;
    Ref<Lamp> ref = &lamp;
    o.addComponent<UiButton>().onClick.add([ref] {
        if (ref) ref->OnClick();
    });
    return o;
}

void buildBoostButton(Object& panel, BoostType type, const char* art, float y) {
    UiButton& b = ui::iconButton(panel, std::string("Boost") + std::to_string(static_cast<int>(type)), art,
                                 {0.f, 0.f}, kBoostSize, {});
    Object& o = b.object();
    auto* rt = o.getComponent<RectTransform>();
    rt->setAnchor({0.f, 0.f});
    rt->setPosition({kBoostX, y});
    Object& check = ui::element(o, "Check", {1.f, 0.f}, {0.5f, 0.5f}, {-10.f, 14.f}, {54.f, 54.f});
    auto& mark = check.addComponent<UiImage>("icon_check");
    mark.raycastTarget = false;
    check.setActive(false);
    auto& boost = o.addComponent<Boost>();
    boost.boostType = type;
    boost.check = &check;
    Ref<Boost> ref = &boost;
    b.onClick.add([ref] {
        if (ref) ref->OnClickBoost();
    });
}
}  // namespace

void buildPowerPanel(Engine& e, Object& canvasScore) {
    (void)e;
    Object& panel = ui::element(canvasScore, "PowerPanel", {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {1080.f, 1920.f});
    auto& layout = panel.addComponent<LampLayout>();
    for (const LampLook& look : kLamps) layout.lamps.emplace_back(&buildLamp(panel, look, kLampOrigin));
    buildBoostButton(panel, BoostType::ExtraSwitchBallsBoost, "boost_third_slot", kBoostY[0]);
    buildBoostButton(panel, BoostType::ColorBallBoost, "ball_rainbow", kBoostY[1]);
    buildBoostButton(panel, BoostType::AimBoost, "boost_aim", kBoostY[2]);
    wireBoosts();
}

}  // namespace wb
