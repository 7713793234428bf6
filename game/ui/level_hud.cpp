#include "game/ui/level_hud.h"

#include "game/level/level_data.h"

#include <algorithm>

#include "engine/language.h"
#include "engine/log.h"
#include "game/progress/counter_labels.h"
#include "game/ui/animation_manager.h"
#include "game/ui/menu_manager.h"
#include "game/ui/ui_kit.h"

namespace wb {

namespace {

// Length of one whole pulse of the moves number: 0.4 s growing, then 0.4 s shrinking.
constexpr float kPulseSeconds = 0.8f;
constexpr Color kMovesNormal = Color::rgb(255, 230, 120);
constexpr Color kMovesWarning = Color::rgb(255, 70, 80);

// The whole-number percentage of `threshold` within `top`, as the bar places its markers.
int percentOf(int threshold, int top) {
    // Without a positive top there is no scale to measure on, so the marker goes to the right end
    // and the division below never sees a zero.
    if (top <= 0) return 100;
    // The product is taken in 64 bits because a large threshold times 100 can overflow an int. The
    // division drops the fraction: 1000 of 3000 gives 33.
    return std::clamp(static_cast<int>(static_cast<int64_t>(threshold) * 100 / top), 0, 100);
}

void setText(const Ref<UiText>& t, const std::string& s) {
    // This runs every frame, so a label that already shows the string is left alone, and an unset
    // reference is skipped.
    if (t && t->text() != s) t->setText(s);
}

}  // namespace

void LevelHud::update() {
    refresh();
}

void LevelHud::refresh() {
    HudValues v = HudValues::fromLevel();
    if (MenuManager::Hooks.hudValues) MenuManager::Hooks.hudValues(v);
    values_ = v;

    CounterValues c;
    c.movesLeft = v.movesLeft;
    c.score = v.score;
    c.openLevel = v.level;
    c.rescueGoal = v.rescueGoal;
    c.freed = v.freed;
    c.needed = v.needed;
    setText(moves, counterText("Moves", c).value_or(""));
    setText(score, counterText("Score", c).value_or(""));
    setText(level, tr("Level {}", v.level));
    std::optional<std::string> goal = counterText("Target", c);
    // Top and Round levels show their own goal's progress (top-row targets, the wheel) the same way.
    if (!goal && v.needed > 0) goal = str(v.freed, "/", v.needed);
    if (targetGroup && targetGroup->activeSelf() != goal.has_value()) targetGroup->setActive(goal.has_value());
    if (goal) setText(target, *goal);
    if (targetIcon) {
        const char* art = v.rescueGoal ? "cub_free" : LevelData::GetTarget() == TargetType::Round ? "center_piece" : "target_star";
        if (targetIcon->sprite() != art) targetIcon->setSprite(art);
    }

    // The bar: score over the third threshold, the markers where the first two thresholds lie.
    const float fraction = v.star3 > 0 ? std::clamp(static_cast<float>(v.score) / static_cast<float>(v.star3), 0.f, 1.f) : 0.f;
    if (barFill && barFill->fillAmount() != fraction) barFill->setFillAmount(fraction);
    if (placedFor1_ != v.star1 || placedFor2_ != v.star2 || placedFor3_ != v.star3) placeMarkers();
    const std::array<int, 3> thresholds{v.star1, v.star2, v.star3};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (!markers[i]) continue;
        const bool reached = v.star3 > 0 && v.score >= thresholds[i];
        const char* art = reached ? "star_full" : "star_empty";
        if (markers[i]->sprite() != art) markers[i]->setSprite(art);
    }

    // The moves warning: red from the first time it applies, pulsing with the alert while it applies.
    if (moves && movesLabelWarns(v.movesLeft, v.playing)) {
        if (!warned_) {
            warned_ = true;
            moves->setColor(kMovesWarning);
            moves->setOutline(4.f, Color::white());
        }
        const double now = object().engine().time().time;
        if (now >= pulseEnds_) {
            pulseEnds_ = now + kPulseSeconds;
            Object& o = moves->object();
            Tweens& tw = object().engine().tweens();
            tw.killAll(o);
            o.transform().setLocalScale({1.f, 1.f});
            tw.scale(o, {1.3f, 1.3f}, kPulseSeconds * 0.5f).setEase(Ease::outQuad).onComplete([ref = Ref<Object>(o)] {
                if (ref) ref->engine().tweens().scale(*ref, {1.f, 1.f}, kPulseSeconds * 0.5f).setEase(Ease::inQuad);
            });
            MenuManager::playSound(clips::alert);
        }
    }
}

// Changes x only; each marker keeps its y. Positions count from the middle of the bar, hence the
// half width taken off: on a bar 330 wide, 33 percent gives 108.9 - 165 = -56.1, and the third
// marker, fixed at 100 percent, gives 165.
void LevelHud::placeMarkers() {
    placedFor1_ = values_.star1;
    placedFor2_ = values_.star2;
    placedFor3_ = values_.star3;
    if (!bar) return;
    const float w = bar->size().x;
    const std::array<int, 3> percents{percentOf(values_.star1, values_.star3), percentOf(values_.star2, values_.star3),
                                      100};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (!markers[i]) continue;
        if (auto* rt = markers[i]->object().getComponent<RectTransform>()) {
            const Vec2 p = rt->position();
            rt->setPosition({w * static_cast<float>(percents[i]) / 100.f - w * 0.5f, p.y});
        }
    }
}

LevelHud& buildLevelHud(Engine& engine, Object& canvasScore, float bandHeightWorld) {
    (void)engine;
    if (!canvasScore.getComponent<Canvas>()) canvasScore.addComponent<Canvas>().sortingOrder = 0;
    const float h = std::max(40.f, bandHeightWorld * kReferencePixelsPerWorldUnit);  // reference pixels

    Object& strip = ui::element(canvasScore, "ScoreStrip", {0.5f, 1.f}, {0.5f, 1.f}, {0.f, 0.f}, {1080.f, h});
    auto& bg = strip.addComponent<UiImage>();
    bg.setColor(Color::rgb(46, 22, 92, 215));
    bg.raycastTarget = false;
    Object& edge = ui::element(strip, "Edge", {0.5f, 0.f}, {0.5f, 0.f}, {0.f, 0.f}, {1080.f, 4.f});
    auto& edgeImage = edge.addComponent<UiImage>();
    edgeImage.setColor(Color::rgb(255, 210, 90, 230));
    edgeImage.raycastTarget = false;

    auto& hud = strip.addComponent<LevelHud>();
    const Color outline = Color::rgb(20, 8, 40, 230);
    // Elements are placed by their left edge along the strip's middle line.
    auto text = [&](Object& parent, const char* name, float x, float w, float y, float size, Color color,
                    TextAlign align) -> UiText& {
        Object& o = ui::element(parent, name, {0.f, 0.5f}, {0.f, 0.5f}, {x, y}, {w, h * 0.9f});
        auto& t = o.addComponent<UiText>();
        t.setFontSize(size);
        t.setBold(true);
        t.setColor(color);
        t.setOutline(3.f, outline);
        t.setAlign(align);
        return t;
    };
    hud.level = &text(strip, "Level", 18.f, 180.f, 0.f, h * 0.42f, Color::white(), TextAlign::left);
    hud.moves = &text(strip, "Moves", 210.f, 100.f, 0.f, h * 0.62f, kMovesNormal, TextAlign::right);
    // The number pulses about its right edge, so it grows away from the word "moves".
    if (auto* rt = hud.moves->object().getComponent<RectTransform>()) {
        rt->setPivot({1.f, 0.5f});
        rt->setPosition({210.f + 100.f, 0.f});
    }
    hud.moves->setOutline(0.f, outline);
    text(strip, "MovesCaption", 318.f, 110.f, -h * 0.04f, h * 0.34f, Color::rgb(220, 200, 255), TextAlign::left);
    strip.findChild("MovesCaption")->getComponent<UiText>()->setText(tr("moves"));


    // Score over the bar.
    Object& scoreBox = ui::element(strip, "ScoreBox", {0.f, 0.5f}, {0.f, 0.5f}, {440.f, 0.f}, {380.f, h});
    Object& scoreText = ui::element(scoreBox, "Score", {0.5f, 1.f}, {0.5f, 1.f}, {0.f, -h * 0.02f}, {380.f, h * 0.55f});
    auto& st = scoreText.addComponent<UiText>();
    st.setFontSize(h * 0.40f);
    st.setBold(true);
    st.setOutline(3.f, outline);
    hud.score = &st;
    Object& barObj = ui::element(scoreBox, "ProgressBar", {0.5f, 0.f}, {0.5f, 0.f}, {0.f, h * 0.1f}, {330.f, h * 0.3f});
    barObj.addComponent<UiImage>("progress_bar_bg").raycastTarget = false;
    hud.bar = barObj.getComponent<RectTransform>();
    Object& fillObj = ui::element(barObj, "Fill", {0.5f, 0.5f}, {0.f, 0.f}, {0.f, 0.f});
    fillObj.getComponent<RectTransform>()->stretch(2.f);
    auto& fill = fillObj.addComponent<UiImage>("progress_bar_fill");
    fill.setColor(Color::rgb(255, 196, 40));
    fill.setFillMethod(FillMethod::horizontal);
    fill.setFillAmount(0.f);
    fill.raycastTarget = false;
    hud.barFill = &fill;
    for (int i = 0; i < 3; ++i) {
        Object& m = ui::element(barObj, str("Star", i + 1), {0.5f, 0.5f}, {0.f, 0.f}, {h * 0.62f, h * 0.62f});
        auto& img = m.addComponent<UiImage>("star_empty");
        img.preserveAspect = true;
        img.raycastTarget = false;
        hud.markers[static_cast<std::size_t>(i)] = &img;
    }

    // Freed / needed creatures.
    Object& targetGroup = ui::element(strip, "TargetGroup", {0.f, 0.5f}, {0.f, 0.5f}, {846.f, 0.f}, {150.f, h});
    Object& icon = ui::element(targetGroup, "Icon", {0.f, 0.5f}, {0.f, 0.5f}, {0.f, 0.f}, {h * 0.8f, h * 0.8f});
    auto& iconImage = icon.addComponent<UiImage>("cub_free");
    iconImage.preserveAspect = true;
    iconImage.raycastTarget = false;
    hud.target = &text(targetGroup, "Target", h * 0.8f + 4.f, 150.f - h * 0.8f, 0.f, h * 0.40f, Color::white(),
                       TextAlign::left);
    hud.targetGroup = &targetGroup;
    hud.targetIcon = &iconImage;

    // The pause button at the right end.
    auto& pauser = strip.addComponent<AnimationManager>();
    pauser.PlayOnEnable = false;
    pauser.growIn = false;
    Object& pause = ui::element(strip, "Pause", {1.f, 0.5f}, {1.f, 0.5f}, {-10.f, 0.f}, {h * 0.86f, h * 0.86f});
    auto& pauseImage = pause.addComponent<UiImage>("icon_pause");
    pauseImage.preserveAspect = true;
    Ref<AnimationManager> ref(pauser);
    pause.addComponent<UiButton>().onClick.add([ref] {
        if (ref) {
            ref->PlaySoundButton();
            ref->Pause();
        }
    });
    hud.refresh();
    return hud;
}

}  // namespace wb
