// mainscript: start-up, the per-frame loop, the resolution watcher, launcher colours and the swap.
// The batch destroy and popups are in mainscript_destroy.cpp, the alone-bubble pass in
// mainscript_falling.cpp.
#include "game/shooting/mainscript.h"

#include <algorithm>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/bouncer.h"
#include "game/field/creator_ball.h"
#include "game/field/field_hooks.h"
#include "game/field/square.h"
#include "game/level/game_settings.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"
#include "game/level/level_editor_base.h"
#include "game/progress/init_script.h"
#include "game/shared/game_event.h"
#include "game/shared/visuals.h"
#include "game/shooting/aim_input.h"
#include "game/shooting/launcher_slot.h"
#include "game/bubbles/shot_hooks.h"
#include "game/shared/popup_keys.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr float kFallenCleanupY = -16.f;  // a dropped bubble this low without a parent is removed

// Without a settings store the default is returned, so the controller also runs where nothing is
// stored.
int storedInt(Engine& e, std::string_view key, int def) {
    return e.settingsStore() ? e.settingsStore()->getInt(key, def) : def;
}
}  // namespace


// ---- start-up ------------------------------------------------------------------------------------------

void mainscript::awake() {
    Engine& e = object().engine();
    if (inst && inst.get() != this) {
        e.destroy(object());
        return;
    }
    inst = this;
    current_ = this;
    BallOnLine = {};
    touchTheBorder = {};
    if (!InitScript::Instance && e.settingsStore()) object().addComponent<InitScript>();
    currentLevel = storedInt(e, "OpenLevel", 1);
    StopControl = false;
    animTable.clear();

    // The shared sound player follows the stored "Sound" switch.
    const int sound = storedInt(e, "Sound", 0);
    if (SoundBase* sb = SoundBase::Instance.get()) {
        if (AudioSource* src = sb->audioSource()) src->setVolume(static_cast<float>(sound));
    }
    Audio::of(e).setMixerParameter("soundVolume", sound != 0 ? 1.f : kSilentDecibels);

    if (Object* c = e.find("Creator")) creatorBall = c->getComponent<wb::creatorBall>();
    TopBorder = e.find("TopBorder");
    Balls = e.find("-Ball");
    sound_ = object().getComponent<AudioSource>();
    if (!sound_) sound_ = &object().addComponent<AudioSource>();

    showPopupScores = LevelEditorBase::current().showPopupScores;

    // The field reaches the controller and the launcher through its hooks. Hooks already set (a test, a
    // later part) are left as they are; only the ones set here are cleared when the controller goes.
    auto wire = [this](auto& hook, auto fn, int bit) {
        if (hook) return;
        hook = fn;
        wiredHooks_ |= 1u << bit;
    };
    wire(
        FieldHooks::isWaitingForPopup, [] { return GameEvent::currentStatus() == GameState::WaitForPopup; },
        0);
    wire(
        FieldHooks::onFieldReady, [] { GameEvent::changeStatus(GameState::PrePlayBanner); }, 1);
    wire(
        FieldHooks::blockGame,
        [] {
            if (mainscript* m = Instance()) m->BlockGame(ItemColor::BLUE);
        },
        2);
    wire(
        FieldHooks::connectNearBallsGlobal,
        [] {
            if (mainscript* m = Instance()) m->connectNearBallsGlobal();
        },
        3);
    wire(
        FieldHooks::setLaunchingBall,
        [](Ball* b) {
            if (mainscript* m = Instance()) m->lauchingBall = b;
        },
        4);
    wire(
        FieldHooks::launcherColor,
        []() -> std::optional<ItemColor> {
            wb::creatorBall* c = wb::creatorBall::Instance.get();
            if (colorsDict.empty() || !c) return std::nullopt;
            return pickLauncherColor(colorsDict, c->busyBallColorQueue);
        },
        5);
    wire(
        FieldHooks::playSound,
        [](const std::string& name) {
            if (name == "kreakWheel") playSound(&SoundBase::kreakWheel);
        },
        6);
    wire(
        FieldHooks::setCurrentLevel,
        [](int level) {
            if (mainscript* m = Instance()) m->currentLevel = level;
        },
        7);
}

void mainscript::start() {
    Engine& e = object().engine();
    if (!creatorBall) {
        if (Object* c = e.find("Creator")) creatorBall = c->getComponent<wb::creatorBall>();
    }
    if (!TopBorder) TopBorder = e.find("TopBorder");
    if (!Balls) Balls = e.find("-Ball");
    // The score is static and outlives the controller, so each start has to reset it.
    score = 0;
    noSound = storedInt(e, "noSound", 0) == 1;
    GameEvent::changeStatus(GameState::WaitForPopup);
    // The callback captures this controller, so the subscription must be removed in onDestroy;
    // otherwise a later pop would call into a destroyed object.
    poppedSubscription_ = Ball::OnBallDestroyed.add([this](ItemColor c) { BlockGame(c); });
    if (SettingsStore* s = e.settingsStore()) {
        s->setInt("Won", 0);
        s->save();
    }
    if (Object* sq = e.find("boxCatapult")) boxCatapult = sq->getComponent<Square>();
    if (Object* sq = e.find("boxSecond")) boxSecond = sq->getComponent<Square>();
    if (Object* sq = e.find("boxFirst")) boxFirst = sq->getComponent<Square>();
}

void mainscript::onDestroy() {
    if (poppedSubscription_) Ball::OnBallDestroyed.remove(poppedSubscription_);
    poppedSubscription_ = 0;
    if (inst.get() == this) {
        inst.reset();
        current_.reset();
        auto unwire = [this](auto& hook, int bit) {
            if (wiredHooks_ & (1u << bit)) hook = {};
        };
        unwire(FieldHooks::isWaitingForPopup, 0);
        unwire(FieldHooks::onFieldReady, 1);
        unwire(FieldHooks::blockGame, 2);
        unwire(FieldHooks::connectNearBallsGlobal, 3);
        unwire(FieldHooks::setLaunchingBall, 4);
        unwire(FieldHooks::launcherColor, 5);
        unwire(FieldHooks::playSound, 6);
        unwire(FieldHooks::setCurrentLevel, 7);
        wiredHooks_ = 0;
    }
}

// ---- every frame ---------------------------------------------------------------------------------------

void mainscript::update() {
    Engine& e = object().engine();
    // Moves a tenth of the way toward the newest frame time: from 0.020 s, a frame of 0.030 s
    // gives 0.021 s. One slow frame thus shifts the value only a little.
    deltaTime += (e.time().deltaTime - deltaTime) * 0.1f;
    if (AudioSource* s = sound_.get()) s->setVolume(noSound ? 0.f : 1.f);

    // Escape that closed a popup this frame is not a second press.
    if (e.input().backPressed() && !KeyRouter::backTakenThisFrame()) {
        // Outside the scene "game" the press quits. Inside it, the press leads to a pause from
        // Playing alone; in other states it has no effect.
        if (e.activeSceneName() != "game") {
            e.quit();
        } else if (GameEvent::currentStatus() == GameState::Playing) {
            startRoutine(WaitForPause());
        }
    }
    if (gameOver && !gameOverShown) gameOverShown = true;
    // The deadline is cleared before the routine starts, so one deadline triggers one registration
    // pass and not one per frame.
    if (dropDownTime != 0.0 && e.time().time > dropDownTime) {
        dropDownTime = 0.0;
        startRoutine(getBallsForMesh());
    }
    // Both rules are optional hooks, hence the test before each call.
    if (ShotHooks::levelEndRule) ShotHooks::levelEndRule();
    if (ShotHooks::updateProgress) ShotHooks::updateProgress();

    // Clean-up of fallen bubbles that missed every pot.
    std::erase_if(fallingTracked_, [&e](const Ref<Ball>& r) {
        Ball* b = r.get();
        // A bubble destroyed elsewhere leaves an empty reference, which is dropped here so that
        // the list does not keep growing.
        if (!b) return true;
        Object& o = b->object();
        // A bubble that has a parent stays tracked however low it is. Without one it is kept at y
        // -15.9 and removed at -16.
        if (o.parent() || o.transform().position().y > kFallenCleanupY) return false;
        e.destroy(o);
        return true;
    });
}

void mainscript::trackFalling(Ball& b) {
    fallingTracked_.emplace_back(&b);
}

Routine mainscript::WaitForPause() {
    co_await seconds(0.5);
    GameEvent::changeStatus(GameState::Pause);
}

// During a swap the bubble moving into the launcher gets its `newBall` flag when its path ends, so
// the last test also holds fire until it has arrived. An empty slot is not ready either.
bool mainscript::readyToShoot() const {
    const GameState st = GameEvent::currentStatus();
    if (st != GameState::Playing && st != GameState::WaitForTarget2) return false;
    if (newBall2 || gameOver || StopControl) return false;
    const Square* slot = boxCatapult.get();
    const Ball* b = slot ? slot->Busy() : nullptr;
    return b && b->newBall && !b->launched && !b->setTarget;
}

bool mainscript::shotArmed() {
    Engine& e = object().engine();
    const Input& in = e.input();
    // Several callers may ask within one frame; the frame number makes the first one decide and
    // the others reuse the answer. The starting value, all bits set, matches no ordinary frame
    // count.
    if (in.pointerPressed() && armFrame_ != e.time().frameCount) {
        armFrame_ = e.time().frameCount;
        const GameState st = GameEvent::currentStatus();
        const Vec2 p = in.pointerPosition();
        bool onSwap = false;
        // This is the same distance test as in ChangeButton::update. The two must agree, or a tap
        // near the button's edge could both swap and shoot.
        for (const ChangeButton* b : e.findObjectsOfType<ChangeButton>()) {
            if (Vec2::distance(screenToWorld(p), b->transform().position()) <= b->radius) onSwap = true;
        }
        armed_ = (st == GameState::Playing || st == GameState::WaitForTarget2) && !isPointerOverUi(p) && !onSwap;
    }
    return armed_;
}

// Two positions count: where the press began, through shotArmed, and where the pointer is now.
// Dragging onto the interface therefore cancels a shot that was armed on the field.
bool mainscript::releaseShoots() {
    return shotArmed() && !isPointerOverUi(object().engine().input().pointerPosition());
}

ShotAim mainscript::shotAim() {
    const AimInput& aim = levelAim(object().engine());
    return {.released = aim.released, .byKeys = aim.byKeys, .aim = aim.aim};
}

void mainscript::checkAimBoost(Square& slot) { CheckAimBoost(slot); }

void mainscript::hideAimBoost() { hideAimBoostEffect(); }

// ---- the resolution watcher ----------------------------------------------------------------------------

void mainscript::BlockGame(ItemColor /*col*/) {
    block = true;
    const wb::creatorBall* c = creatorBall.get();
    const bool moving = c && c->levelMoving;
    // The flag keeps a series of pops in one batch from starting a watcher for each bubble. A
    // moving field starts one whatever the flag says.
    if ((!destroyingBalls.empty() && !blockCheckStarted) || moving) startRoutine(GameBlocker());
}

Routine mainscript::GameBlocker() {
    blockCheckStarted = true;
    bool busy = true;
    auto moving = [this] {
        const wb::creatorBall* c = creatorBall.get();
        return c && c->levelMoving;
    };
    // `busy` begins as true, so at least one frame passes before the first verdict. While the
    // status is BlockedGame the loop goes on, so the watcher does not end that state itself;
    // something else must change it first.
    while (busy || moving() || GameEvent::currentStatus() == GameState::BlockedGame) {
        busy = false;
        co_await endOfFrame();
        // The list can change while the routine is suspended, so it is scanned anew after each
        // wait. There is no wait inside the scan, which keeps the iteration valid.
        for (const Ref<Ball>& r : destroyingBalls) {
            const Ball* b = r.get();
            // Empty references count as finished. Unbreakable bubbles are passed over, so one in
            // the list cannot hold the watcher.
            if (b && b->itemKind().color != ItemColor::Unbreakable && !b->destroyed) {
                busy = true;
                break;
            }
        }
    }
    blockCheckStarted = false;
    const GameState st = GameEvent::currentStatus();
    // A level won (or lost) while the shot was resolving keeps its end state: the win sequence runs on.
    const bool ended = st == GameState::WinProccess || st == GameState::WinBanner || st == GameState::WinMenu ||
                       st == GameState::GameOver;
    // These states belong to sequences that decide for themselves when play resumes, so they are
    // not overwritten.
    if (!ended && st != GameState::OutOfMoves && st != GameState::PrePlayBanner && st != GameState::Tutorial &&
        st != GameState::PreFailed) {
        GameEvent::changeStatus(GameState::Playing);
    }
    destroyingBalls.clear();
    block = false;
}

// ---- field queries -------------------------------------------------------------------------------------

Ball* mainscript::createFirstBall(Vec2 position) {
    // Returns null when there is no builder or it creates nothing; a launcher slot then stays
    // empty and tries again on a later frame.
    wb::creatorBall* c = creatorBall.get();
    if (!c) return nullptr;
    Ball* b = c->createBall(position, ItemColor::random, true, 1, nullptr);
    if (!b) return nullptr;
    // A launcher bubble touches nothing physically: its shapes only report contacts.
    if (BoxCollider* box = b->boxCollider()) box->setTrigger(true);
    if (CircleCollider* circle = b->circleCollider()) circle->setTrigger(true);
    return b;
}

std::vector<Object*> mainscript::fieldBubbles(Engine& e) {
    std::vector<Object*> out = e.findWithTag("Ball");
    for (std::string_view tag : kSpecialBubbleTags) {
        for (Object* o : e.findWithTag(tag)) out.push_back(o);
    }
    return out;
}

void mainscript::connectNearBallsGlobal() {
    Engine& e = object().engine();
    // The list is rebuilt from nothing and takes in every field bubble, while the connect pass
    // below gets just those on layer "Ball".
    fixedBalls.clear();
    std::vector<Ball*> field;
    for (Object* o : fieldBubbles(e)) {
        fixedBalls.emplace_back(o);
        if (o->layer() != Layers::kBall) continue;
        if (Ball* b = o->getComponent<Ball>()) field.push_back(b);
    }
    connectNeighbours(field, fieldOverlaps());
}

// The first call builds the batch and later calls refresh it in place. The returned reference
// points into this controller, so it must not be kept beyond the controller's life.
OverlapBatch& mainscript::fieldOverlaps() {
    if (fieldOverlaps_) {
        fieldOverlaps_->refresh();
    } else {
        fieldOverlaps_ = PhysicsWorld::of(object().engine()).overlapBatch(Layers::bit(Layers::kBall));
    }
    return *fieldOverlaps_;
}

Routine mainscript::getBallsForMesh() {
    Engine& e = object().engine();
    PhysicsWorld& world = PhysicsWorld::of(e);
    std::vector<Collider*> found;
    if (wb::creatorBall* c = creatorBall.get()) {
        // Only a bubble that holds no cell can be registered: a registered one reaches no other cell's
        // centre. So only the empty cells near such bubbles are asked, in the grid's order, each as the
        // whole pass would ask it.
        std::vector<Vec2> loose;
        for (Object* o : fieldBubbles(e)) {
            if (o->layer() != Layers::kBall) continue;
            const Ball* b = o->getComponent<Ball>();
            // The link is checked from both sides: a bubble that names a cell counts as loose if
            // that cell is empty or holds another bubble.
            if (b && !(b->square && b->square->Busy() == b)) loose.push_back(o->transform().position());
        }
        constexpr float kReach = 1.f;  // farther than any bubble's collider reaches past a cell's centre
        for (const Ref<Square>& ref : c->squares) {
            if (loose.empty()) break;
            Square* sq = ref.get();
            if (!sq || sq->Busy()) continue;
            const Vec2 at = sq->transform().position();
            bool near = false;
            // One loose bubble within reach is enough. This cheap distance test spares the physics
            // query for the other empty cells.
            for (Vec2 p : loose) near = near || Vec2::distance(p, at) <= kReach;
            if (!near) continue;
            // The small circle finds bubbles whose collider covers, or comes within 0.1 of, the
            // cell's centre; merely being in a neighbouring cell is not enough.
            world.overlapCircle(at, 0.1f, found, Layers::bit(Layers::kBall));
            for (Collider* col : found) {
                // The cell takes the first bubble it is given. The test comes before each
                // candidate, so a second one cannot replace it.
                if (sq->Busy()) break;
                Ball* b = col->object().getComponent<Ball>();
                if (!b) continue;
                sq->Busy(b);
                if (bouncer* bo = col->object().getComponent<bouncer>()) bo->offset = sq->offset;
            }
        }
    }
    // The registration is complete before this pause, which only delays the end of the routine for
    // whoever waits on it.
    co_await seconds(0.2);
}

// ---- launcher colours and the swap ---------------------------------------------------------------------

void mainscript::GetColorsInGame() {
    // Keys are handed out without gaps in the order colours are found: bubbles of colours A, B, A
    // give 0 for A and 1 for B. The random picks rely on this, since they draw a number from 0 to
    // size - 1 and look it up as a key.
    colorsDict.clear();
    int key = 0;
    for (Object* o : object().engine().findWithTag("Ball")) {
        const Ball* b = o->getComponent<Ball>();
        if (!b) continue;
        const ItemKind& k = b->itemKind();
        if (k.itemType != ItemTypes::Simple && k.itemType != ItemTypes::Cub) continue;
        if (k.color == ItemColor::Unbreakable || b->destroyed) continue;
        // Bubbles on this layer do not count as part of the field, so a colour found nowhere else
        // is not offered.
        if (o->layer() == Layers::kNewBall) continue;
        bool known = false;
        for (const auto& [kk, c] : colorsDict) known |= c == k.color;
        if (!known) colorsDict[key++] = k.color;
    }
}

// Recolours the bubble in the launcher when its colour is no longer on the field. With colours A
// and B left, a bubble of C becomes A or B, while one of A stays as it is. An empty field leaves
// it unchanged.
void mainscript::SetColorsForNewBall() {
    GetColorsInGame();
    Square* slot = boxCatapult.get();
    Ball* b = slot ? slot->Busy() : nullptr;
    if (!b || colorsDict.empty()) return;
    for (const auto& [k, c] : colorsDict) {
        if (c == b->itemKind().color) return;
    }
    const int key = Random::global().range(0, static_cast<int>(colorsDict.size()) - 1);
    // A colour without a matching kind leaves the bubble as it was.
    if (std::optional<ItemKind> kind = GetItemKindByColor(colorsDict[key])) b->itemKind(*kind);
}

// Exchanges the launch bubble and the next one. The slots change owners at once, while the bubbles
// take 0.3 s to travel; `swapInProgress` refuses another swap until the launch bubble's
// replacement has arrived.
void mainscript::ChangeBoost() {
    Square* cat = boxCatapult.get();
    Square* second = boxSecond.get();
    Ball* launch = cat ? cat->Busy() : nullptr;
    Ball* next = second ? second->Busy() : nullptr;
    // Every condition is tested before anything changes, so a refused swap leaves no trace. A
    // launch bubble carrying a power-up cannot be swapped away.
    if (!launch || launch->PowerUp() != Powerups::NONE || swapInProgress || !next) return;
    hideAimBoostEffect();
    playSoundElement(&SoundBase::swish, 0);
    Square::waitForAnim = true;

    // The orders are exchanged, not recomputed: with 11 for the launch bubble and 1 for the next,
    // they end as 1 and 11, so the newcomer takes over the launcher's place in front.
    const int launchOrder = spriteOrder(launch->object());
    setSpriteOrder(launch->object(), spriteOrder(next->object()));
    setSpriteOrder(next->object(), launchOrder);
    // The bubble leaving the launcher loses its ready mark now; the one coming in receives it on
    // arrival.
    launch->newBall = false;

    swapInProgress = true;
    Tweens& tw = object().engine().tweens();
    // The callback runs later, when the bubble or the controller may be gone, so it holds
    // references and tests them before use.
    Ref<Ball> nextRef = next;
    Ref<mainscript> self = this;
    tw.movePath(next->object(), {Vec2{-1.4f, -3.7f}, cat->transform().position()}, 0.3f)
        .onComplete([nextRef, self] {
            if (nextRef) {
                if (bouncer* bo = nextRef->object().getComponent<bouncer>())
                    bo->newBall();
                else
                    nextRef->newBall = true;
            }
            if (self) self->swapInProgress = false;
        });
    // The two paths bend through different heights, -3.7 and -6.0, so the bubbles pass around each
    // other.
    tw.movePath(launch->object(), {Vec2{-1.4f, -6.0f}, second->transform().position()}, 0.3f);

    // Both bubbles were read at the top, so overwriting one slot before the other loses neither.
    second->Busy(launch);
    cat->Busy(next);
}

}  // namespace wb
