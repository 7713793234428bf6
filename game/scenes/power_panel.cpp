#include "game/scenes/power_panel.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/engine.h"
#include "engine/particles.h"
#include "engine/ui.h"
#include "game/ui/boost.h"
#include "game/shared/visuals.h"
#include "game/shooting/lamp.h"
#include "game/shooting/lamp_lightning.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {
constexpr float kLampSize = 132.f;  // reference pixels
constexpr float kBoostSize = 118.f;
constexpr float kBoltWidth = 0.5f;  // world units
constexpr Vec2 kPanelSize{1080.f, 1920.f};
// World points between the aiming band (y above -2.5) and the pots (y below -6): the lamps in two rows
// left of the launcher, the boost buttons in a column at the right wall.
constexpr std::array<Vec2, 4> kLampPlaces{
    {{-3.05f, -3.4f}, {-1.95f, -3.4f}, {-3.05f, -4.5f}, {-1.95f, -4.5f}}};
constexpr std::array<Vec2, 3> kBoostPlaces{{{3.5f, -3.2f}, {3.5f, -4.25f}, {3.5f, -5.3f}}};

struct LampLook {
    Powerups power;
    ItemColor color;
    const char* art;
};
constexpr std::array<LampLook, 4> kLamps{{{Powerups::FIRE, ItemColor::RED, "powerup_fire"},
                                          {Powerups::GROW, ItemColor::GREEN, "powerup_grow"},
                                          {Powerups::WATER, ItemColor::BLUE, "powerup_water"},
                                          {Powerups::TRIPLE, ItemColor::YELLOW, "powerup_triple"}}};

// Keeps the lamps and the boost buttons at their places beside the launcher, wherever the world is drawn
// on screen: each element sits on a world point, converted through the camera into the panel's reference
// pixels. The lamps the level offers take the first lamp places, in their order (a lamp the level does
// not offer switches itself off when it first updates).
class PanelPlacement : public Component {
public:
    std::vector<Ref<Object>> lamps;
    std::vector<std::pair<Ref<Object>, Vec2>> fixed;  // element, world point

    void lateUpdate() override {
        const RectTransform* own = object().getComponent<RectTransform>();
        if (!own) return;
        const Rect screen = own->screenRect();
        if (screen.w <= 0.f || screen.h <= 0.f) return;
        auto place = [&](Object& o, Vec2 world) {
            const Vec2 px = worldToScreen(world);
            const Vec2 at{(px.x - screen.x) / screen.w * kPanelSize.x,
                          (screen.y + screen.h - px.y) / screen.h * kPanelSize.y};
            RectTransform* rt = o.getComponent<RectTransform>();
            if (rt && Vec2::distance(rt->position(), at) > 0.5f) rt->setPosition(at);
        };
        std::size_t slot = 0;
        for (const Ref<Object>& r : lamps) {
            Object* o = r.get();
            if (!o || !o->activeSelf()) continue;
            place(*o, kLampPlaces[std::min(slot++, kLampPlaces.size() - 1)]);
        }
        for (const auto& [r, world] : fixed) {
            if (Object* o = r.get()) place(*o, world);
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

// The lamp's lightning: a world object (drawn among the effects, under the interface) that strikes from
// the lamp to the launcher; hidden until the lamp is used.
Object& buildLightning(Engine& e, Object& lamp, const LampLook& look) {
    Object& o = e.createObject(std::string("Lightning_") + powerupName(look.power));
    Object& bolt = e.createObject("Bolt", &o);
    attachSprite(bolt, "lamp_lightning", {1.f, kBoltWidth}, 0, "Effects");
    Object& sparks = e.createObject("Sparks", &o);
    auto& ps = sparks.addComponent<ParticleSystem>(ParticlePreset::sparkle);
    ps.count = 20;
    ps.lifetime = 0.45f;
    ps.speed = 1.6f;
    ps.startSize = 0.26f;
    ps.startColor = {0.45f, 0.7f, 1.f, 1.f};
    ps.endColor = {0.55f, 0.35f, 1.f, 0.f};
    ps.sortingLayer = "Effects";
    ps.orderInLayer = 1;
    ps.playOnEnable = false;
    auto& strike = o.addComponent<LightContainerLamp>();
    strike.lamp = &lamp;
    strike.bolt = &bolt;
    strike.ps = &ps;
    o.setActive(false);
    return o;
}

Object& buildLamp(Object& panel, const LampLook& look) {
    Object& o = ui::element(panel, std::string("Lamp_") + powerupName(look.power), {0.f, 0.f}, {0.5f, 0.5f},
                            {0.f, 0.f}, {kLampSize, kLampSize});
    auto& frame = o.addComponent<UiImage>("lamp");
    frame.preserveAspect = true;
    Object& light =
        picture(o, "Light", "lamp_glow", {kLampSize * 1.5f, kLampSize * 1.5f}, Color::white()).object();
    picture(o, "Empty", look.art, {kLampSize * 0.62f, kLampSize * 0.62f}, Color::rgb(90, 90, 110, 150));
    UiImage& fill = picture(o, "Fill", look.art, {kLampSize * 0.62f, kLampSize * 0.62f}, Color::white());
    fill.setFillMethod(FillMethod::vertical);
    fill.setFillAmount(0.f);
    Object& lightning = buildLightning(o.engine(), o, look);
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

Object& buildBoostButton(Object& panel, BoostType type, const char* art) {
    UiButton& b = ui::iconButton(panel, std::string("Boost") + std::to_string(static_cast<int>(type)), art,
                                 {0.f, 0.f}, kBoostSize, {});
    Object& o = b.object();
    o.getComponent<RectTransform>()->setAnchor({0.f, 0.f});
    Object& check = ui::element(o, "Check", {1.f, 0.f}, {0.5f, 0.5f}, {-10.f, 14.f}, {54.f, 54.f});
    auto& mark = check.addComponent<UiImage>("icon_check");
    mark.raycastTarget = false;
    check.setActive(false);
    // Its onEnable ran in addComponent, before it knew its kind and mark.
    auto& boost = o.addComponent<Boost>();
    boost.setUp(type, check);
    Ref<Boost> ref = &boost;
    b.onClick.add([ref] {
        if (ref) ref->OnClickBoost();
    });
    return o;
}
}  // namespace

void buildPowerPanel(Engine& e, Object& canvasScore) {
    (void)e;
    Object& panel =
        ui::element(canvasScore, "PowerPanel", {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {1080.f, 1920.f});
    auto& placement = panel.addComponent<PanelPlacement>();
    for (const LampLook& look : kLamps) placement.lamps.emplace_back(&buildLamp(panel, look));
    const std::array<std::pair<BoostType, const char*>, 3> boosts{
        {{BoostType::ExtraSwitchBallsBoost, "boost_third_slot"},
         {BoostType::ColorBallBoost, "ball_rainbow"},
         {BoostType::AimBoost, "boost_aim"}}};
    for (std::size_t i = 0; i < boosts.size(); ++i)
        placement.fixed.emplace_back(&buildBoostButton(panel, boosts[i].first, boosts[i].second),
                                     kBoostPlaces[i]);
    wireBoosts();
}

}  // namespace wb
