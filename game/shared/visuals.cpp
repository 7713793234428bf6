#include "game/shared/visuals.h"

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/particles.h"
#include "engine/sprite.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "game/shared/framing.h"

namespace wb {

namespace {
// The child that carries the picture when it is drawn off the object's centre.
constexpr const char* kArtChild = "Art";

// The renderer that draws an object's picture: on the object itself, or on its "Art" child when the
// picture has an offset.
SpriteRenderer* rendererOf(Object& o) {
    if (auto* r = o.getComponent<SpriteRenderer>()) return r;
    if (Object* art = o.findChild(kArtChild)) return art->getComponent<SpriteRenderer>();
    return nullptr;
}

SpriteRenderer& makeRenderer(Object& o, Vec2 offset) {
    if (SpriteRenderer* r = rendererOf(o)) {
        if (r->object().name() == kArtChild) r->object().transform().setLocalPosition(offset);
        return *r;
    }
    if (offset == Vec2{}) return o.addComponent<SpriteRenderer>();
    Object& child = o.isTemplate() ? o.engine().createTemplate(kArtChild) : o.engine().createObject(kArtChild);
    child.setParent(&o, false);
    child.transform().setLocalPosition(offset);
    return child.addComponent<SpriteRenderer>();
}
}  // namespace

void useGameSortingLayers() {
    setSortingLayers({SortingLayers::kBackground, SortingLayers::kDefault, SortingLayers::kField,
                      SortingLayers::kFront, "Effects", "Foreground"});
}

void attachCamera(Object& o) {
    auto* cam = o.getComponent<Camera>();
    if (!cam) cam = &o.addComponent<Camera>();
    cam->orthographicSize = framing::kViewHeight * 0.5f;
}

void attachSprite(Object& o, const std::string& artName, Vec2 sizeWorld, int sortingOrder,
                  const char* sortingLayer, Vec2 offset) {
    auto* s = o.getComponent<SpriteInfo>();
    if (!s) s = &o.addComponent<SpriteInfo>();
    s->art = artName;
    s->size = sizeWorld;
    s->offset = offset;
    s->sortingOrder = sortingOrder;
    s->sortingLayer = sortingLayer ? sortingLayer : SortingLayers::kDefault;
    s->visible = true;
    SpriteRenderer& r = makeRenderer(o, offset);
    r.setSprite(artName);
    r.setSize(sizeWorld);
    r.setOrderInLayer(sortingOrder);
    r.setSortingLayer(s->sortingLayer);
    r.setVisible(true);
}

void setSpriteArt(Object& o, const std::string& artName) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->art = artName;
    if (auto* r = rendererOf(o)) r->setSprite(artName);
}

void setSpriteVisible(Object& o, bool visible) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->visible = visible;
    if (auto* r = rendererOf(o)) r->setVisible(visible);
}

void setSpriteOrder(Object& o, int sortingOrder) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->sortingOrder = sortingOrder;
    if (auto* r = rendererOf(o)) r->setOrderInLayer(sortingOrder);
}

void setSpriteLayer(Object& o, const std::string& sortingLayer) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->sortingLayer = sortingLayer;
    if (auto* r = rendererOf(o)) r->setSortingLayer(sortingLayer);
}

const SpriteInfo* spriteOf(const Object& o) {
    return o.getComponent<SpriteInfo>();
}

bool spriteVisible(const Object& o) {
    const auto* s = spriteOf(o);
    return s && s->visible;
}

int spriteOrder(const Object& o) {
    const auto* s = spriteOf(o);
    return s ? s->sortingOrder : 0;
}

std::string spriteArt(const Object& o) {
    const auto* s = spriteOf(o);
    return s ? s->art : std::string();
}

Color spriteColor(const Object& o) {
    const auto* s = spriteOf(o);
    return s ? s->color : Color::white();
}

void setSpriteColor(Object& o, Color color) {
    if (auto* s = o.getComponent<SpriteInfo>()) s->color = color;
    if (auto* r = rendererOf(o)) r->setColor(color);
}

Color artColor(const std::string& art) {
    // The colour of the art itself, sampled low in the picture where a glossy bubble shows its own hue.
    if (hasArt(art)) return sampleSprite(art, {0.5f, 0.15f});
    struct Entry {
        const char* word;
        Color color;
    };
    static const Entry kColors[] = {
        {"blue", Color::rgb(41, 178, 255)},   {"green", Color::rgb(25, 201, 27)},
        {"red", Color::rgb(255, 61, 130)},    {"violet", Color::rgb(193, 58, 196)},
        {"yellow", Color::rgb(254, 205, 36)}, {"orange", Color::rgb(255, 90, 4)},
    };
    for (const Entry& e : kColors) {
        if (art.find(e.word) != std::string::npos) return e.color;
    }
    return Color::white();
}

namespace {
constexpr float kScreenW = 540.f, kScreenH = 960.f;
}

Vec2 screenToWorld(Vec2 px) {
    if (Engine::hasCurrent()) {
        if (const Camera* cam = Camera::main()) return cam->screenToWorld(px);
    }
    using namespace framing;
    return {kCameraPosition.x + (px.x / kScreenW - 0.5f) * kViewWidth,
            kCameraPosition.y + (0.5f - px.y / kScreenH) * kViewHeight};
}

Vec2 worldToScreen(Vec2 w) {
    if (Engine::hasCurrent()) {
        if (const Camera* cam = Camera::main()) return cam->worldToScreen(w);
    }
    using namespace framing;
    return {((w.x - kCameraPosition.x) / kViewWidth + 0.5f) * kScreenW,
            (0.5f - (w.y - kCameraPosition.y) / kViewHeight) * kScreenH};
}

namespace {
constexpr std::size_t kMaxRecords = 4096;
std::vector<ScorePopupRecord>& popupRecords() {
    static std::vector<ScorePopupRecord> r;
    return r;
}
std::vector<EffectRecord>& effectRecords() {
    static std::vector<EffectRecord> r;
    return r;
}
template <class T>
void keep(std::vector<T>& v, T item) {
    if (v.size() >= kMaxRecords) v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 2));
    v.push_back(std::move(item));
}
}  // namespace

namespace {
// Score labels and effects are only made where something draws them; the bot and tests record them only.
Engine* drawingEngine() {
    if (!Engine::hasCurrent()) return nullptr;
    Engine& e = Engine::current();
    return e.module<Graphics>() ? &e : nullptr;
}

// A world point in the reference pixels of a canvas (lower-left origin, y up).
Vec2 worldToReference(Vec2 world) {
    const Rect vp = currentViewport();
    const Vec2 px = worldToScreen(world);
    if (vp.w <= 0.f || vp.h <= 0.f) return {};
    return {(px.x - vp.x) / vp.w * kReferenceResolution.x, (1.f - (px.y - vp.y) / vp.h) * kReferenceResolution.y};
}

constexpr float kPopupRise = 90.f;     // reference pixels over the label's life
constexpr float kPopupSeconds = kScoreLabelSeconds;
constexpr uint32_t kEffectSeedStep = 2654435761u;
}  // namespace

void showScorePopup(Vec2 world, int score, Color color, bool bonus) {
    keep(popupRecords(), ScorePopupRecord{world, score, color, bonus});
    Engine* e = drawingEngine();
    Object* strip = e ? e->find("CanvasScore") : nullptr;
    if (!strip) return;
    Object& label = e->createObject(bonus ? "BonusLabel" : "ScoreLabel", strip);
    auto& rt = label.addComponent<RectTransform>();
    rt.setAnchor({0.f, 0.f});
    rt.setSize({bonus ? 520.f : 260.f, bonus ? 110.f : 80.f});
    const Vec2 base = worldToReference(world);
    rt.setPosition(base);
    auto& text = label.addComponent<UiText>(bonus ? "Bonus " + std::to_string(score) : std::to_string(score));
    text.wrap = false;
    text.setBold(true);
    text.setFontSize(bonus ? 72.f : 46.f);
    text.setColor(color);
    text.setOutline(5.f, Color::rgb(40, 30, 70));
    RectTransform* rtp = &rt;
    UiText* tp = &text;
    Object* lp = &label;
    e->tweens()
        .value(0.f, 1.f, kPopupSeconds,
               [rtp, tp, base, color](float t) {
                   rtp->setPosition({base.x, base.y + kPopupRise * t});
                   Color c = color;
                   c.a = t < 0.6f ? 1.f : 1.f - (t - 0.6f) / 0.4f;
                   tp->setColor(c);
               },
               lp)
        .setEase(Ease::outQuad)
        .onComplete([lp] { wb::destroy(*lp); });
}

void fadeWithScoreLabel(Object& picture) {
    const Color start = spriteColor(picture);
    Object* p = &picture;
    picture.engine()
        .tweens()
        .value(0.f, 1.f, kPopupSeconds,
               [p, start](float t) {
                   Color c = start;
                   c.a = start.a * (t < 0.6f ? 1.f : 1.f - (t - 0.6f) / 0.4f);
                   setSpriteColor(*p, c);
               },
               p)
        .onComplete([p] { wb::destroy(*p); });
}

void playEffect(const std::string& name, Vec2 world, Color color) {
    keep(effectRecords(), EffectRecord{name, world, color});
    Engine* e = drawingEngine();
    if (!e) return;
    static uint32_t seed = 1;
    seed += kEffectSeedStep;
    Object& fx = e->createObject(name);
    fx.transform().setPosition(world);
    auto& ps = fx.addComponent<ParticleSystem>(name == "sparkle" ? ParticlePreset::sparkle : ParticlePreset::burst);
    ps.seed = seed;
    ps.count = 14;
    ps.startColor = color;
    ps.endColor = {color.r, color.g, color.b, 0.f};
    ps.autoDestroy = true;
    ps.play();
}

const std::vector<ScorePopupRecord>& recordedScorePopups() {
    return popupRecords();
}
const std::vector<EffectRecord>& recordedEffects() {
    return effectRecords();
}
void clearPresentationRecords() {
    popupRecords().clear();
    effectRecords().clear();
}

}  // namespace wb
