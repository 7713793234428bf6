// Keyboard and gamepad focus over the interface's widgets (UiFocus in engine/ui.h).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/presentation/registry.h"
#include "engine/presentation/ui_tree.h"
#include "engine/ui.h"

namespace wb {

namespace {

struct FocusState {
    Ref<UiSelectable> focused;
    bool ringShown = false;
    bool byKeys = false;  // keys have moved or used the focus since the last pointer press
    bool screenNavigation = false;
    bool stickOut[4] = {false, false, false, false};  // left, right, up, down past half way
};

FocusState& state() {
    static FocusState s;
    return s;
}

enum class Dir { left, right, up, down };

struct Candidate {
    UiSelectable* widget;
    Rect rect;
};

bool coversViewport(const Rect& r, const Rect& vp) {
    return r.x <= vp.x + 1.f && r.y <= vp.y + 1.f && r.x + r.w >= vp.x + vp.w - 1.f && r.y + r.h >= vp.y + vp.h - 1.f;
}

UiSelectable* selectableOf(UiGraphic& g) {
    for (Object* o = &g.object(); o; o = o->parent()) {
        for (UiSelectable* w : o->getComponents<UiSelectable>()) {
            if (w->isActiveAndEnabled()) return w;
        }
        if (o->getComponent<Canvas>()) break;
    }
    return nullptr;
}

// The interactive widgets of the topmost layer, in drawing order.
std::vector<Candidate> candidates(bool screenNavigation) {
    std::vector<detail::UiVisit> visits;
    detail::forEachUiGraphic([&](const detail::UiVisit& v) { visits.push_back(v); });
    const Rect vp = currentViewport();
    std::size_t from = 0;
    bool modal = false;
    for (std::size_t i = visits.size(); i-- > 0;) {
        if (visits[i].graphic->raycastTarget && coversViewport(visits[i].screen, vp)) {
            from = i + 1;
            modal = true;
            break;
        }
    }
    std::vector<Candidate> out;
    if (!modal && !screenNavigation) return out;
    for (std::size_t i = from; i < visits.size(); ++i) {
        UiSelectable* w = selectableOf(*visits[i].graphic);
        if (!w || !w->interactable()) continue;
        if (std::any_of(out.begin(), out.end(), [w](const Candidate& c) { return c.widget == w; })) continue;
        auto* rt = w->object().getComponent<RectTransform>();
        const Rect r = rt ? rt->screenRect() : visits[i].screen;
        if (r.w <= 0.f || r.h <= 0.f) continue;
        // Clipped out of sight: a place to go only inside a scroll view, which then brings it into view.
        const Rect seen = detail::intersect(r, visits[i].clip);
        if ((seen.w <= 0.f || seen.h <= 0.f) && !w->object().getComponentInParent<UiScrollView>()) continue;
        out.push_back({w, r});
    }
    return out;
}

Vec2 centre(const Rect& r) { return {r.x + r.w * 0.5f, r.y + r.h * 0.5f}; }

const Candidate* find(const std::vector<Candidate>& list, const UiSelectable* w) {
    for (const Candidate& c : list) {
        if (c.widget == w) return &c;
    }
    return nullptr;
}

// Where the focus starts: the largest widget (a popup's main buttons are its largest), the first drawn
// among those of about that size.
const Candidate* first(const std::vector<Candidate>& list) {
    const Candidate* best = nullptr;
    for (const Candidate& c : list) {
        if (!best || c.rect.w * c.rect.h > 1.05f * best->rect.w * best->rect.h) best = &c;
    }
    return best;
}

// The nearest widget whose centre lies beyond `from`'s that way; sideways distance counts double.
const Candidate* next(const std::vector<Candidate>& list, const Candidate& from, Dir dir) {
    const Vec2 o = centre(from.rect);
    const Candidate* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (const Candidate& c : list) {
        if (c.widget == from.widget) continue;
        const Vec2 d = centre(c.rect) - o;  // screen pixels, y down
        float along = 0.f, side = 0.f;
        switch (dir) {
            case Dir::left: along = -d.x, side = d.y; break;
            case Dir::right: along = d.x, side = d.y; break;
            case Dir::up: along = -d.y, side = d.x; break;
            case Dir::down: along = d.y, side = d.x; break;
        }
        if (along <= 1.f) continue;
        const float score = along + 2.f * std::fabs(side);
        if (score < bestScore) {
            bestScore = score;
            best = &c;
        }
    }
    return best;
}

// A widget moved to inside a scroll view is scrolled into the view's rectangle.
void scrollIntoView(UiSelectable& w) {
    auto* rt = w.object().getComponent<RectTransform>();
    if (!rt) return;
    for (Object* o = w.object().parent(); o; o = o->parent()) {
        auto* view = o->getComponent<UiScrollView>();
        if (!view || !view->isActiveAndEnabled() || !view->content) continue;
        auto* viewRt = o->getComponent<RectTransform>();
        auto* canvas = o->getComponentInParent<Canvas>();
        if (!viewRt || !canvas) return;
        const Rect v = viewRt->screenRect(), r = rt->screenRect();
        Vec2 shift{};  // screen pixels the widget must move
        if (view->horizontal) {
            if (r.x < v.x) shift.x = v.x - r.x;
            else if (r.x + r.w > v.x + v.w) shift.x = (v.x + v.w) - (r.x + r.w);
        }
        if (view->vertical) {
            if (r.y < v.y) shift.y = v.y - r.y;
            else if (r.y + r.h > v.y + v.h) shift.y = (v.y + v.h) - (r.y + r.h);
        }
        if (shift.x == 0.f && shift.y == 0.f) return;
        const float px = std::max(canvas->scale(), 1e-6f);
        const Vec2 pos = view->content->position();
        view->content->setPosition({pos.x + shift.x / px, pos.y - shift.y / px});  // reference y is up
        view->clamp();
        return;
    }
}

void setFocus(FocusState& s, UiSelectable* w, bool ring) {
    if (s.focused.get() != w || s.ringShown != ring) detail::markChanged();
    s.focused = w ? Ref<UiSelectable>(*w) : Ref<UiSelectable>();
    s.ringShown = ring && w;
}

}  // namespace

void UiFocus::update(Input& in) {
    FocusState& s = state();
    if (in.pointerPressed()) {
        s.byKeys = false;
        if (s.ringShown) setFocus(s, s.focused.get(), false);
    }
    // Arrow presses of this frame, with the stick pushed past half way counting as one.
    bool moved[4] = {in.keyPressed(Key::left), in.keyPressed(Key::right), in.keyPressed(Key::up),
                     in.keyPressed(Key::down)};
    const float sx = in.axis(Axis::leftX), sy = in.axis(Axis::leftY);
    const bool out[4] = {sx < -0.5f, sx > 0.5f, sy < -0.5f, sy > 0.5f};
    for (int i = 0; i < 4; ++i) {
        if (out[i] && !s.stickOut[i]) moved[i] = true;
        s.stickOut[i] = out[i];
    }
    const bool anyMove = moved[0] || moved[1] || moved[2] || moved[3];
    const bool press = in.keyPressed(Key::enter);
    if (!anyMove && !press && !s.byKeys && !s.ringShown) return;

    const std::vector<Candidate> list = candidates(s.screenNavigation);
    const Candidate* current = find(list, s.focused.get());
    if (!current) {
        // The focused widget went away (its popup closed) or there is none yet.
        const Candidate* start = (anyMove || s.byKeys) ? first(list) : nullptr;
        setFocus(s, start ? start->widget : nullptr, start != nullptr);
        if (!start) return;
        if (anyMove) {
            s.byKeys = true;
            for (Key k : {Key::left, Key::right, Key::up, Key::down}) in.consumeKey(k);
            return;  // the first press shows where the focus is
        }
        current = start;
    }
    if (anyMove) {
        s.byKeys = true;
        const Dir dirs[4] = {Dir::left, Dir::right, Dir::up, Dir::down};
        for (int i = 0; i < 4; ++i) {
            if (!moved[i]) continue;
            if (const Candidate* n = next(list, *current, dirs[i])) current = n;
        }
        setFocus(s, current->widget, true);
        scrollIntoView(*current->widget);
        for (Key k : {Key::left, Key::right, Key::up, Key::down}) in.consumeKey(k);
    }
    if (press && s.ringShown) {
        s.byKeys = true;
        in.consumeKey(Key::enter);
        in.consumeKey(Key::padA);
        Ref<UiSelectable> target(*current->widget);
        target->activate();
    }
}

UiSelectable* UiFocus::focused() { return state().ringShown ? state().focused.get() : nullptr; }
bool UiFocus::ringShown() { return state().ringShown && state().focused; }
void UiFocus::setScreenNavigation(bool on) { state().screenNavigation = on; }
bool UiFocus::screenNavigation() { return state().screenNavigation; }
void UiFocus::moveTo(UiSelectable& w) {
    FocusState& s = state();
    if (s.ringShown) setFocus(s, &w, true);
}
void UiFocus::reset() {
    state() = FocusState{};
    detail::markChanged();
}

}  // namespace wb
