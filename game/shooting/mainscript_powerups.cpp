// mainscript: the power-up effects. Each one is a timed routine on the controller; several can run at
// once (a fire ring reaching another power-up bubble). While one runs, a marker holds the end of the shot,
// and when it is over the alone-bubble pass runs again, so what it cut off falls before play goes on.
#include <algorithm>

#include "engine/engine.h"
#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/object_pool.h"
#include "game/bubbles/powerup_effects.h"
#include "game/field/creator_ball.h"
#include "game/field/square.h"
#include "game/shared/visuals.h"
#include "game/shooting/mainscript.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr float kTouching = 0.9f;  // cells this near the burning bubble burn in the second pass
constexpr int kFireOrderAbove = 50;
constexpr int kLeafOrderAbove = 20;
constexpr int kLeafRows = 6;
constexpr int kWaveReach = 10;  // columns each way of a wave's centre
constexpr float kLineReach = 10.f;

Object& copyOf(Engine& e, const std::string& path, Vec2 at, Object* parent) {
    Object* templ = e.resources().loadTemplate(path);
    Object& o = templ ? e.instantiate(*templ, at, 0.f) : e.createObject(path);
    if (templ) o.setName(templ->name());  // found by name ("FireEffect", "Leaf", "WaterEffect")
    if (parent) o.setParent(parent, true);
    o.transform().setPosition(at);
    return o;
}

void mark(Object& o) {
    if (!o.getComponent<WaitForDestroyComponent>()) o.addComponent<WaitForDestroyComponent>();
}

// A marker object that holds the end of the shot while an effect runs.
Ref<Object> holdShot(Engine& e) {
    Object& hold = e.createObject("PowerupRunning");
    hold.addComponent<WaitForDestroyComponent>();
    return Ref<Object>(&hold);
}

void setOrderTree(Object& o, int order) {
    if (spriteOf(o)) setSpriteOrder(o, order);
    for (Object* c : o.children()) setOrderTree(*c, order);
}

void removeAll(Engine& e, std::vector<Ref<Object>>& objects) {
    for (Ref<Object>& r : objects) {
        if (Object* o = r.get()) e.destroy(*o);
    }
    objects.clear();
}
}  // namespace

void mainscript::SetPower(Powerups p) {
    Square* slot = boxCatapult.get();
    if (Ball* b = slot ? slot->Busy() : nullptr) b->SetPower(p);
}

// Hands `batch` to a batch destroy and waits until it has reported back; an empty batch ends at once.
Routine mainscript::destroyAndWait(std::vector<Ref<Ball>> batch) {
    if (batch.empty()) co_return;
    bool done = false;
    destroyBallsArray(std::move(batch), 0.f, false, [&done] { done = true; });
    co_await until([&done] { return done; });
}

// ---- the fire ring -------------------------------------------------------------------------------------

void mainscript::DestroyAround(Ball& thisBall, int radius, std::function<void()> callback) {
    startRoutine(fireRing(Ref<Ball>(&thisBall), radius, std::move(callback)));
}

Routine mainscript::fireRing(Ref<Ball> thisBall, int radius, std::function<void()> callback) {
    Engine& e = object().engine();
    Ref<Object> hold = holdShot(e);
    std::vector<Ref<Object>> copies;
    std::vector<Ref<Ball>> collected;
    wb::creatorBall* c = creatorBall.get();
    Ball* tb = thisBall.get();
    if (c && tb && tb->square) {
        const Ref<Square> own = tb->square;
        const Vec2 p = tb->transform().position();
        std::vector<Ref<Square>> cells;
        for (Square* s : c->GetSquaresAround(*own, radius)) cells.emplace_back(s);
        for (int pass = 0; pass < 3; ++pass) {
            for (const Ref<Square>& r : cells) {
                Square* sq = r.get();
                if (!sq) continue;
                const float d = Vec2::distance(sq->transform().position(), p);
                const bool inPass = pass == 0   ? sq == own.get()
                                    : pass == 1 ? sq != own.get() && d > 0.f && d <= kTouching
                                                : sq != own.get() && d > kTouching;
                if (!inPass) continue;
                Object& flame = copyOf(e, fireEffect, sq->transform().position(), nullptr);
                copies.emplace_back(&flame);
                if (Ball* occ = sq->Busy()) {
                    occ->HideBallAndPrefabs();
                    if (pass == 0) mark(occ->object());
                    setOrderTree(flame, spriteOrder(occ->object()) + kFireOrderAbove);
                    collected.emplace_back(occ);
                }
                if (pass == 0) {
                    co_await endOfFrame();
                } else {
                    co_await seconds(0.0001);
                }
            }
        }
        for (int i = 0; i < 3; ++i) {
            co_await seconds(0.1);
            playSound(&SoundBase::pops);
        }
    }
    // Bubbles handed to a batch earlier in the shot are that batch's to destroy: a ring left with none
    // of its own ends here instead of waiting for a batch that never reports back.
    // The burning bubble's own marker goes with it: such a batch holds the shot by itself.
    std::erase_if(collected, [this, &e](const Ref<Ball>& r) {
        if (!r) return true;
        if (!findInArray(destroryColorList, r.get())) return false;
        if (auto* marker = r->object().getComponent<WaitForDestroyComponent>()) e.destroy(*marker);
        return true;
    });
    co_await destroyAndWait(std::move(collected));
    removeAll(e, copies);
    if (callback) callback();
    SeekAndDestroyAloneBall();
    if (Object* h = hold.get()) e.destroy(*h);
}

// ---- the leaves ----------------------------------------------------------------------------------------

void mainscript::GrowEffectPub(Ball& thisBall, std::function<void()> callback) {
    startRoutine(growEffect(Ref<Ball>(&thisBall), std::move(callback)));
}

Routine mainscript::growEffect(Ref<Ball> thisBall, std::function<void()> callback) {
    Engine& e = object().engine();
    Ref<Object> hold = holdShot(e);
    playSound(&SoundBase::leaf);
    wb::creatorBall* c = creatorBall.get();
    Ball* tb = thisBall.get();
    std::vector<Ref<Object>> leaves;
    std::vector<Ref<Square>> leafCells;
    if (c && tb && tb->square) {
        int x = tb->square->col, y = tb->square->row - 1;
        if (Ball* aimed = BallOnLine[0].get(); aimed && aimed->square) {
            x = aimed->square->col;
            y = aimed->square->row;
        }
        std::vector<Ref<Square>> cells;
        for (Square* s : c->GetSquares({static_cast<float>(x), static_cast<float>(y - kLeafRows)},
                                       {static_cast<float>(x), static_cast<float>(y)}, true))
            cells.emplace_back(s);
        const std::string leafPath = tb->LeafEffect;
        tb->HideBallAndPrefabs();
        tb->destroy(false, nullptr, {});
        for (const Ref<Square>& r : cells) {
            Square* sq = r.get();
            if (!sq) continue;
            Object& leaf = copyOf(e, leafPath, sq->transform().position(), &sq->object());
            leaves.emplace_back(&leaf);
            leafCells.push_back(r);
            if (Ball* occ = sq->Busy()) {
                mark(occ->object());
                setOrderTree(leaf, spriteOrder(occ->object()) + kLeafOrderAbove);
            }
            // The condition captures by reference only: g++ 12 can destroy a co_await operand's captured
            // handles twice.
            Ref<Object> leafRef = &leaf;
            co_await until([&leafRef] {
                const BeginLeafAnimation* a = leafRef ? leafRef->getComponent<BeginLeafAnimation>() : nullptr;
                return !a || a->finished;
            });
            if (Square* still = r.get(); still && still->Busy()) still->Busy()->HideBallAndPrefabs();
            co_await nextFixedStep();
        }
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            if (Square* sq = leafCells[i].get(); sq && sq->Busy()) sq->Busy()->destroy(false, nullptr, {});
            if (Object* leaf = leaves[i].get()) e.destroy(*leaf);
            co_await seconds(0.05);
        }
    }
    if (callback) callback();
    SeekAndDestroyAloneBall();
    if (Object* h = hold.get()) e.destroy(*h);
}

// ---- the water wave and the line -----------------------------------------------------------------------

void mainscript::DestroyLine(Ball* ball, bool waterEffect_, std::function<void()> callback) {
    if (waterEffect_) {
        startRoutine(waterEffect(Ref<Ball>(ball), std::move(callback)));
        return;
    }
    std::vector<Ref<Ball>> list;
    for (Ball* b : GetLine(ball)) list.emplace_back(b);
    ComboCount(ComboCount() + 1);
    startRoutine(lineEffect(std::move(list), std::move(callback)));
}

// A line holds the end of the shot like the other effects, so what it cuts off falls before play goes on.
Routine mainscript::lineEffect(std::vector<Ref<Ball>> line, std::function<void()> callback) {
    Engine& e = object().engine();
    Ref<Object> hold = holdShot(e);
    // Bubbles another batch of this shot has taken are that batch's: a line left with none ends at once.
    std::erase_if(line, [this](const Ref<Ball>& r) { return !r || findInArray(destroryColorList, r.get()); });
    std::vector<Ref<Object>> sparks;
    for (const Ref<Ball>& r : line)
        sparks.emplace_back(&copyOf(e, "Prefabs/LightSpark", r->transform().position(), nullptr));
    co_await destroyAndWait(std::move(line));
    removeAll(e, sparks);
    if (callback) callback();
    SeekAndDestroyAloneBall();
    if (Object* h = hold.get()) e.destroy(*h);
}

std::vector<Ball*> mainscript::GetLine(Ball* ball) {
    std::vector<Ball*> out;
    if (!ball) return out;
    out.push_back(ball);
    const Vec2 p = ball->transform().position();
    for (const RaycastHit& h :
         PhysicsWorld::of(object().engine())
             .linecastAll(p - Vec2{kLineReach, 0.f}, p + Vec2{kLineReach, 0.f}, Layers::bit(Layers::kBall))) {
        Ball* b = h.object ? h.object->getComponent<Ball>() : nullptr;
        if (b && std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
    }
    return out;
}

Routine mainscript::waterEffect(Ref<Ball> centre, std::function<void()> callback) {
    Engine& e = object().engine();
    Ref<Object> hold = holdShot(e);
    wb::creatorBall* c = creatorBall.get();
    Ball* cb = centre.get();
    std::vector<Ref<Object>> copies;
    if (c && cb && cb->square) {
        const int row = cb->square->row, col = cb->square->col;
        const Vec2 p = cb->transform().position();
        std::vector<Square*> found =
            c->GetSquares({static_cast<float>(col - kWaveReach), static_cast<float>(row)},
                          {static_cast<float>(col + kWaveReach), static_cast<float>(row)}, true);
        for (Square* s : found) {
            if (Ball* occ = s->Busy()) occ->disableBasicExplosion = true;
        }
        std::stable_sort(found.begin(), found.end(), [p](Square* a, Square* b) {
            return Vec2::distance(a->transform().position(), p) <
                   Vec2::distance(b->transform().position(), p);
        });
        std::vector<Ref<Square>> cells(found.begin(), found.end());
        std::string templ = "Prefabs/WaterEffect";
        if (Ball* last = latestLaunchedBall.get()) {
            if (!last->waterEffect.empty()) templ = last->waterEffect;
            last->destroy(false, nullptr, {});
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            Square* sq = cells[i].get();
            if (!sq) continue;
            Object& wave = copyOf(e, templ, sq->transform().position(), &sq->object());
            mark(wave);
            copies.emplace_back(&wave);
            if (Ball* occ = sq->Busy()) {
                setOrderTree(wave, spriteOrder(occ->object()) + kLeafOrderAbove);
                occ->HideBallAndPrefabs();
            }
            if (i % 2 == 0) co_await seconds(0.02);
        }
        playSound(&SoundBase::wave);
        static const std::vector<Powerups> kNoSecondWave{Powerups::WATER};
        for (const Ref<Square>& r : cells) {
            if (Square* sq = r.get(); sq && sq->Busy()) {
                Ball* occ = sq->Busy();
                mark(occ->object());
                occ->destroy(true, &kNoSecondWave, {});
            }
            co_await seconds(0.01);
        }
    }
    removeAll(e, copies);
    if (callback) callback();
    SeekAndDestroyAloneBall();
    if (Object* h = hold.get()) e.destroy(*h);
}

}  // namespace wb
