#include "app/demo_scene.h"

#include <array>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/language.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/sprite.h"
#include "engine/ui.h"

namespace wb::app {

namespace {

struct BubbleColor {
    const char* art;
    Color tint;
};

constexpr std::array<BubbleColor, 4> kColors{{
    {"ball_blue", Color::rgb(64, 140, 255)},
    {"ball_red", Color::rgb(240, 70, 80)},
    {"ball_green", Color::rgb(80, 200, 100)},
    {"ball_yellow", Color::rgb(255, 210, 60)},
}};

// The row step is about 0.67 * 0.866, the height of a triangle with sides of one column step, so
// shifted rows nest in the gaps. A bubble of 0.66 leaves a gap of 0.01 to its neighbour in the
// row.
constexpr float kColumnStep = 0.67f, kRowStep = 0.58f, kBubbleSize = 0.66f;

// The sprite of a bubble colour: the art when it is there, otherwise a shaded circle in the colour.
void dressBubble(SpriteRenderer& s, const BubbleColor& c) {
    if (hasArt(c.art)) {
        s.setSprite(c.art);
    } else {
        s.setSprite("@circle");
        s.setColor(c.tint);
    }
}

// Pops the field's bubbles one per click, each with a burst in its colour.
class DemoController : public Component {
public:
    // bubbles and colors run in parallel: colors[i] is the index into kColors of bubbles[i], so
    // both must grow together.
    std::vector<Ref<Object>> bubbles;
    std::vector<int> colors;
    Ref<UiText> score;
    int popped = 0;

    void popNext() {
        while (next_ < bubbles.size() && !bubbles[next_]) ++next_;
        if (next_ >= bubbles.size()) return;
        Object& b = *bubbles[next_];
        Object& fx = createObject("PopEffect");
        fx.transform().setPosition(b.transform().position());
        auto& ps = fx.addComponent<ParticleSystem>(ParticlePreset::burst);
        ps.startColor = kColors[colors[next_]].tint;
        ps.endColor = {ps.startColor.r, ps.startColor.g, ps.startColor.b, 0.f};
        ps.seed = static_cast<uint32_t>(next_ + 1);
        ps.autoDestroy = true;
        b.setActive(false);
        ++next_;
        ++popped;
        if (score) score->setText(tr("Score {}", popped * 10));

    }

private:
    std::size_t next_ = 0;
};

// The anchor also serves as the pivot, so pos is the offset between matching points of element and
// parent. With anchor {1, 0.5} and x = -40, the element's right edge sits 40 inside the parent's
// right edge.
Object& uiElement(const char* name, Object& parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    Object& o = createObject(name, &parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.setAnchor(anchor);
    rt.setPivot(anchor);
    rt.setPosition(pos);
    rt.setSize(size);
    return o;
}

void buildDemo(Engine& engine) {
    if (!hasArt(kColors[0].art)) logInfo("bubble art (content/art/ball_*.svg) not found; drawing tinted circles");
    Object& camObj = engine.createObject("Main Camera");
    auto& cam = camObj.addComponent<Camera>();
    cam.orthographicSize = 6.4f;
    cam.backgroundColor = Color::rgb(22, 30, 66);

    // Background: a lighter sky band and a few soft light spots.
    Object& sky = engine.createObject("Background");
    sky.transform().setPosition({0.f, 3.f});
    auto& skyS = sky.addComponent<SpriteRenderer>("@rect");
    skyS.setSize({7.2f, 8.f});
    skyS.setColor(Color::rgb(36, 52, 110));
    skyS.setSortingLayer("Background");
    const std::array<Vec2, 5> spots{{{-2.6f, 4.6f}, {2.4f, 2.2f}, {-1.8f, -1.5f}, {2.9f, -3.8f}, {0.4f, 5.8f}}};
    for (std::size_t i = 0; i < spots.size(); ++i) {
        Object& s = engine.createObject("Glow");
        s.transform().setPosition(spots[i]);
        auto& sr = s.addComponent<SpriteRenderer>("@disc");
        float d = 1.6f + 0.7f * static_cast<float>(i % 3);
        sr.setSize({d, d});
        sr.setColor({1.f, 1.f, 1.f, 0.05f});
        sr.setSortingLayer("Background");
        sr.setOrderInLayer(1);
    }
    Object& ground = engine.createObject("Ground");
    ground.transform().setPosition({0.f, -5.6f});
    auto& groundS = ground.addComponent<SpriteRenderer>("@rect");
    groundS.setSize({7.2f, 1.6f});
    groundS.setColor(Color::rgb(16, 20, 44));
    groundS.setSortingLayer("Background");
    groundS.setOrderInLayer(2);

    auto& controller = engine.createObject("Demo").addComponent<DemoController>();

    // The field: nine rows of ten, odd rows shifted right by half a step, colours in small runs.
    Object& field = engine.createObject("-Ball");
    uint32_t rng = 12345u;
    int color = 0;
    for (int row = 0; row < 9; ++row) {
        int columns = row % 2 ? 9 : 10;
        for (int col = 0; col < columns; ++col) {
            rng = rng * 1664525u + 1013904223u;
            if ((rng >> 24) % 3 == 0) color = static_cast<int>((rng >> 16) % kColors.size());
            Object& b = engine.createObject("Ball", &field);
            float x = -3.015f + col * kColumnStep + (row % 2 ? kColumnStep * 0.5f : 0.f);
            b.transform().setPosition({x, 5.1f - row * kRowStep});
            auto& s = b.addComponent<SpriteRenderer>();
            s.setSize({kBubbleSize, kBubbleSize});
            s.setSortingLayer("Balls");
            dressBubble(s, kColors[color]);
            controller.bubbles.emplace_back(b);
            controller.colors.push_back(color);
        }
    }

    // The launcher: the loaded bubble, the next one, and the aim dots towards the field.
    Object& launcher = engine.createObject("boxCatapult");
    launcher.transform().setPosition({0.f, -4.7f});
    auto& ls = launcher.addComponent<SpriteRenderer>();
    ls.setSize({kBubbleSize, kBubbleSize});
    ls.setSortingLayer("Balls");
    dressBubble(ls, kColors[0]);
    Object& next = engine.createObject("boxSecond");
    next.transform().setPosition({-1.3f, -5.1f});
    auto& ns = next.addComponent<SpriteRenderer>();
    ns.setSize({kBubbleSize * 0.75f, kBubbleSize * 0.75f});
    ns.setSortingLayer("Balls");
    dressBubble(ns, kColors[3]);
    Vec2 from = launcher.transform().position(), dir = Vec2{0.9f, 6.f}.normalized();
    for (int i = 1; i < 14; ++i) {
        Object& dot = engine.createObject("pointer");
        dot.transform().setPosition(from + dir * (i / 1.5f));
        auto& d = dot.addComponent<SpriteRenderer>("@disc");
        d.setSize({0.14f, 0.14f});
        Color tint = kColors[0].tint;
        tint.a = 0.9f - i * 0.04f;
        d.setColor(tint);
        d.setSortingLayer("Effects");
    }
    Object& sparkle = engine.createObject("Sparkle");
    sparkle.transform().setPosition(from);
    auto& sp = sparkle.addComponent<ParticleSystem>(ParticlePreset::sparkle);
    sp.startColor = {1.f, 1.f, 0.8f, 0.9f};
    sp.endColor = {1.f, 1.f, 1.f, 0.f};
    sp.seed = 7;
    sp.autoDestroy = true;

    // The interface: a top bar with the level, score and moves, a star meter and the pop button.
    Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    Object& bar = uiElement("TopBar", canvas, {0.5f, 1.f}, {0.f, 0.f}, {1080.f, 190.f});
    bar.addComponent<UiImage>().setColor(Color::rgb(10, 14, 36, 220));
    auto text = [&](const char* name, Object& parent, Vec2 anchor, Vec2 pos, Vec2 size, std::string s, float px,
                    TextAlign align) -> UiText& {
        Object& o = uiElement(name, parent, anchor, pos, size);
        auto& t = o.addComponent<UiText>(std::move(s));
        t.setFontSize(px);
        t.setBold(true);
        t.setOutline(4.f, Color::rgb(0, 0, 0, 200));
        t.setAlign(align);
        return t;
    };
    text("Level", bar, {0.f, 0.5f}, {40.f, 20.f}, {360.f, 90.f}, "Level 1", 64.f, TextAlign::left);
    controller.score = &text("Score", bar, {0.5f, 0.5f}, {0.f, 20.f}, {360.f, 90.f}, "Score 0", 56.f, TextAlign::center);
    auto& moves = text("Moves", bar, {1.f, 0.5f}, {-40.f, 20.f}, {360.f, 90.f}, "Moves 24", 56.f, TextAlign::right);
    moves.setColor(Color::rgb(255, 220, 120));
    Object& meterBack = uiElement("StarMeter", bar, {0.5f, 0.f}, {0.f, 30.f}, {900.f, 26.f});
    meterBack.addComponent<UiImage>().setColor(Color::rgb(255, 255, 255, 50));
    Object& meter = uiElement("Fill", meterBack, {0.f, 0.f}, {}, {0.f, 0.f});
    meter.getComponent<RectTransform>()->stretch();
    auto& fill = meter.addComponent<UiImage>();
    fill.setColor(Color::rgb(255, 200, 40));
    fill.setFillMethod(FillMethod::horizontal);
    fill.setFillAmount(0.45f);

    Object& button = uiElement("PopButton", canvas, {0.5f, 0.f}, {250.f, 70.f}, {420.f, 150.f});
    auto& bg = button.addComponent<UiImage>();
    bg.setColor(Color::rgb(255, 120, 40));
    auto& click = button.addComponent<UiButton>();
    Object& label = uiElement("Label", button, {0.5f, 0.5f}, {}, {420.f, 150.f});
    auto& lt = label.addComponent<UiText>(tr("POP!"));
    lt.setFontSize(72.f);
    lt.setBold(true);
    lt.setOutline(5.f, Color::rgb(120, 40, 0));
    Ref<DemoController> ctl(controller);
    click.onClick.add([ctl] {
        if (ctl) ctl->popNext();
    });
}

}  // namespace

// Only registers the builder under its name. This has to happen before main asks hasScene, or
// "--scene demo" would be refused.
void registerDemoScene(Engine& engine) { engine.registerScene("demo", buildDemo); }

}  // namespace wb::app
