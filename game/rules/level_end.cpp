#include "game/shared/test_play.h"
#include "game/rules/level_end.h"

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/bubbles/ball.h"
#include "game/field/square.h"
#include "game/level/game_settings.h"
#include "game/level/level_data.h"
#include "game/level/level_editor_base.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/rules/level_rules.h"
#include "game/rules/score.h"
#include "game/rules/targets.h"
#include "game/shooting/mainscript.h"
#include "game/shared/remote_settings.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr double kAfterLoseSeconds = 0.1;
constexpr double kWinFirstPause = 1.0;
constexpr double kWinFieldPause = 1.0;
constexpr double kBonusShotPause = 0.1;
constexpr double kLooseBubblePause = 0.1;
constexpr double kWinLastPause = 1.23;
constexpr double kWinBannerPause = 0.5;
// Upper bound for the wait before the result, so a bubble that never leaves cannot hold back the
// win menu.
constexpr double kWinSettleLimitSeconds = 6.0;
constexpr int kMaxVideoMoves = 25;
constexpr int kVideoMovesOtherwise = 5;
constexpr int kMaxLevelSearch = 10000;  // level files are looked up one by one up to this number

// A child of the scene object "Canvas" by name (inactive ones included); none when either is missing.
Object* underCanvas(Engine& e, const char* name) {
    Object* canvas = e.find("Canvas", true);
    return canvas ? canvas->findChild(name) : nullptr;
}

// The same values the menus show (MenuManager::gameSettings): the one game settings object.
const GameSettings& gameSettings() {
    if (InitScript::services.gameSettings) return InitScript::services.gameSettings();
    return LevelEditorBase::current();
}

// The moves go in before the state changes, so once play resumes levelEndRule sees a positive
// count instead of reporting OutOfMoves again.
void addMovesAndResume(int moves) {
    LevelData::LimitAmount(LevelData::LimitAmount() + static_cast<float>(moves));
    GameEvent::changeStatus(GameState::WaitAfterClose);
}

// The live controller's level comes first. Without a controller the stored number counts, and a
// missing, zero or negative one becomes 1.
int levelPlayed(Engine& e) {
    if (const mainscript* m = mainscript::Instance()) return m->currentLevel;
    const SettingsStore* s = e.settingsStore();
    const int open = s ? s->getInt(keys::OpenLevel, 0) : 0;
    return open > 0 ? open : 1;
}

// Loads the whole level text just to learn whether it is there, so each call costs a file read.
bool levelExists(Engine& e, int level) {
    return e.resources().loadText(LevelData::levelPath(level)).has_value();
}

void openLevel(Engine& e, int level) {
    if (TestPlay::active) {
        // After an editor's test play the next level is the editor's again.
        TestPlay::active = false;
        e.loadScene("editor");
        return;
    }
    if (SettingsStore* s = e.settingsStore()) {
        s->setInt(keys::OpenLevel, level);
        s->save();
    }
    e.loadScene("game");
}

// A bubble is still on its way out: falling to the pots or thrown out after the win (tag "Destroy").
bool bubblesLeaving(Engine& e) {
    for (Object* o : e.findWithTag("Destroy")) {
        // Objects without a Ball do not count: winAction tags those "Destroy" too, and they must
        // not delay the result.
        const Ball* b = o->getComponent<Ball>();
        if (b && !b->destroyStarted) return true;
    }
    return false;
}

void fireBonus(Ball& b, int combo) {
    b.scoreCombo = combo;
    b.PushBallAFterWin();
}
}  // namespace

// ---- the rule ------------------------------------------------------------------------------------------

LevelEndVerdict levelEndRule(const LevelEndInputs& in) {
    // Tested before the loss and without looking at moves or block: with 0 moves left and the goal
    // complete, the verdict is Win.
    if (in.goalComplete && (in.state == GameState::Playing || in.state == GameState::BlockedGame)) {
        return LevelEndVerdict::Win;
    }
    // With 0 moves left and the last bubble still flying the verdict stays None; the loss comes
    // only once newBall and block are both clear.
    if (in.state == GameState::Playing && !in.block && in.movesLeft <= 0.f && !in.shotInFlight &&
        !in.goalComplete) {
        return LevelEndVerdict::OutOfMoves;
    }
    return LevelEndVerdict::None;
}

void evaluateLevelEnd() {
    mainscript* m = mainscript::Instance();
    if (!m) return;
    // Must run before CheckTargetComplete below, so that a Round goal reached in this frame is
    // already counted.
    updateRoundGoal(m->object().engine());
    LevelEndInputs in;
    in.state = GameEvent::currentStatus();
    in.goalComplete = LevelData::CheckTargetComplete();
    in.block = m->block;
    in.movesLeft = LevelData::LimitAmount();
    in.shotInFlight = static_cast<bool>(m->newBall);
    // Either verdict moves the state to one the rule does not match, so later frames give None and
    // the change is not repeated.
    switch (levelEndRule(in)) {
        case LevelEndVerdict::Win:
            GameEvent::changeStatus(GameState::WinProccess);
            break;
        case LevelEndVerdict::OutOfMoves:
            GameEvent::changeStatus(GameState::OutOfMoves);
            break;
        case LevelEndVerdict::None:
            break;
    }
}

// ---- losing --------------------------------------------------------------------------------------------

Routine loseAction(GameEvent& ge) {
    Engine& e = ge.object().engine();
    playSound(&SoundBase::OutOfMoves);
    Ref<Object> banner = underCanvas(e, "OutOfMoves");
    if (Object* b = banner.get()) b->setActive(true);
    co_await seconds(kOutOfMovesBannerSeconds);
    if (Object* b = banner.get()) b->setActive(false);
    if (LevelData::LimitAmount() <= 0.f) GameEvent::changeStatus(GameState::PreFailed);
    co_await seconds(kAfterLoseSeconds);
}

// With a limit of 2, stored counts 0 and 1 open the offer and become 1 and 2; at 2 the count
// returns to 0 and the game is over. A limit of 0 or less never offers. Without a settings store
// the count reads as 0.
OfferDecision decideOutOfMovesOffer(Engine& engine) {
    SettingsStore* s = engine.settingsStore();
    const int shown = s ? s->getInt(keys::OutOfMovesShownCount, 0) : 0;
    const int64_t limit = RemoteSettings::Instance().GetNumberOfTimesOutOfMovesPerLevel();
    if (shown >= limit) {
        if (s) {
            s->setInt(keys::OutOfMovesShownCount, 0);
            s->save();
        }
        GameEvent::changeStatus(GameState::GameOver);
        return OfferDecision::GameOver;
    }
    if (s) {
        s->setInt(keys::OutOfMovesShownCount, shown + 1);
        s->save();
    }
    LevelRulesHooks& h = levelRulesHooks();
    if (h.showOfferBanner) h.showOfferBanner();
    if (h.reportOfferShown) h.reportOfferShown();
    return OfferDecision::ShowOffer;
}

bool playOnForGems() {
    const GameSettings& gs = gameSettings();
    // Comes before the comparison, which looks at the static gem balance. A balance equal to the
    // cost is enough.
    if (InitScript* profile = InitScript::Instance) profile->RefreshGems();
    if (InitScript::Gems >= gs.FailedCost) {
        if (InitScript* profile = InitScript::Instance) {
            profile->SpendGems(gs.FailedCost, GEMS_SINK_TYPE::OUT_OF_MOVES);
        } else {
            // Without a profile object only the static balance goes down; nothing is recorded
            // under a sink type.
            InitScript::Gems -= gs.FailedCost;
        }
        addMovesAndResume(gs.ExtraFailedMoves);
        return true;
    }
    playSound(&SoundBase::click);
    if (levelRulesHooks().showCurrencyShop) levelRulesHooks().showCurrencyShop();
    return false;
}

int videoMoves() {
    // The range is checked on the 64-bit value before the cast, so a huge remote number cannot
    // wrap into a small one: 10 gives 10, 26 gives 5.
    const int64_t reward = RemoteSettings::Instance().RewardMoves();
    // A reward outside 1..25 (also a mistyped 0 or negative remote value) gives the usual 5, never none.
    return reward >= 1 && reward <= kMaxVideoMoves ? static_cast<int>(reward) : kVideoMovesOtherwise;
}

void addVideoMoves() {
    addMovesAndResume(videoMoves());
}

// Sets only the state. The life and the fail menu belong to enterGameOver, so a caller must not
// charge a life as well.
void declineOffer() {
    GameEvent::changeStatus(GameState::GameOver);
}

// Has no guard against repetition: every call costs a life, so call it once per entry into
// GameOver.
void enterGameOver() {
    if (InitScript* profile = InitScript::Instance) profile->SpendLife(1);
    if (levelRulesHooks().showFailedMenu) levelRulesHooks().showFailedMenu();
}

// ---- winning -------------------------------------------------------------------------------------------

Routine winAction(GameEvent& ge) {
    Engine& e = ge.object().engine();
    int counter = 1;
    ge.winStarted = true;
    if (InitScript* profile = InitScript::Instance; profile && !TestPlay::active) profile->AddLife(1);
    if (Object* cleared = underCanvas(e, "LevelCleared")) cleared->setActive(true);
    if (Object* music = e.find("Music")) music->setActive(false);
    playSound(&SoundBase::winSound);
    co_await seconds(kWinFirstPause);

    // 1. the field's resting bubbles drop (launcher bubbles are the enabled ones and stay).
    std::vector<Ref<Ball>> resting;
    for (Object* o : e.findWithTag("Ball")) {
        Ball* b = o->getComponent<Ball>();
        if (b && !b->enabled()) resting.emplace_back(b);
    }
    for (const Ref<Ball>& r : resting) {
        if (Ball* b = r.get()) b->StartFall();
    }
    co_await seconds(kWinFieldPause);

    // 2. whatever is left in the bubble container drops too.
    std::vector<Ref<Ball>> field;
    if (Object* container = e.find("-Ball")) {
        for (Object* child : container->children()) {
            if (Ball* b = child->getComponent<Ball>()) field.emplace_back(b);
        }
    }
    for (const Ref<Ball>& r : field) {
        if (Ball* b = r.get()) b->StartFall();
    }

    // 3. every move left is fired from the second launcher box as a bonus bubble.
    double emptySince = -1.0;
    while (LevelData::LimitAmount() > 0.f) {
        mainscript* m = mainscript::Instance();
        Square* box = m ? m->boxSecond.get() : nullptr;
        if (!box) {
            logWarning("win: no second launcher box; the moves left are not fired");
            break;
        }
        Ref<Ball> next = box->Busy();
        if (!next && emptySince >= 0.0 && e.time().time - emptySince >= kLauncherRefillWaitSeconds) {
            // The launcher did not refill: the sequence makes the bubble itself rather than wait forever.
            next = m->createFirstBall(box->transform().position());
            if (next) box->Busy(next.get());
        }
        if (!next) {
            if (emptySince < 0.0) emptySince = e.time().time;
            co_await nextFrame();
            continue;
        }
        emptySince = -1.0;
        co_await seconds(kBonusShotPause);
        m = mainscript::Instance();
        box = m ? m->boxSecond.get() : nullptr;
        Ball* b = next.get();
        if (!b || !box) continue;
        if (box->Busy() == b) box->Busy(nullptr);
        LevelData::LimitAmount(LevelData::LimitAmount() - 1.f);
        b->object().setParent(m->Balls.get(), true);
        b->object().setTag("Ball");
        fireBonus(*b, counter * ge.remainingBallsScoreMultipler);
        ++counter;
        co_await nextFrame();
    }

    // 4. the field again (all of it is falling by now), then every loose bubble still tagged "Ball" (the
    // launcher's) is fired, continuing the count.
    for (const Ref<Ball>& r : field) {
        if (Ball* b = r.get()) b->StartFall();
    }
    while (!e.findWithTag("Ball").empty()) {
        co_await seconds(kLooseBubblePause);
        std::vector<Ref<Object>> loose;
        for (Object* o : e.findWithTag("Ball")) loose.emplace_back(o);
        for (const Ref<Object>& r : loose) {
            Object* o = r.get();
            if (!o) continue;
            Ball* b = o->getComponent<Ball>();
            if (b && b->falling) continue;
            o->setTag("Destroy");  // also an object without a bubble, so the loop always ends
            if (!b) continue;
            fireBonus(*b, counter * ge.remainingBallsScoreMultipler);
            ++counter;
        }
    }
    co_await seconds(kWinLastPause);
    // Bubbles still falling or thrown out score when they go: the result waits for them (a bubble that
    // misses every pot is cleared away within a few seconds), so the stored and shown score is final.
    const double deadline = e.time().time + kWinSettleLimitSeconds;
    Engine* engine = &e;
    co_await until(
        [engine, deadline] { return !bubblesLeaving(*engine) || engine->time().time >= deadline; });

    // 5. the result.
    GameEvent::changeStatus(GameState::WinBanner);
    playSound(&SoundBase::aplauds);
    const int level = levelPlayed(e);
    const int stars = mainscript::Instance() ? mainscript::Instance()->stars : 0;
    const int score = mainscript::score;
    storeBestResults(e, level, stars, score);
    LevelRulesHooks& h = levelRulesHooks();
    if (h.reportLevelWon) h.reportLevelWon(level, score, stars);
    if (h.sendResultToCloud) h.sendResultToCloud(level, score, stars);
    co_await seconds(kWinBannerPause);

    GameEvent::changeStatus(GameState::WinMenu);
    if (h.showWinResult) h.showWinResult(stars, score, bestScore(e, level));
}

// ---- on from the end screens ---------------------------------------------------------------------------

int nextLevelToPlay(Engine& engine) {
    const SettingsStore* s = engine.settingsStore();
    int last = 1;
    for (int level = 1; level <= kMaxLevelSearch; ++level) {
        // The first missing file ends the search, so level numbers must have no gaps: with files 1
        // to 5 and 7, level 7 is not found. Stars of 3, 2 and 0 give level 3; with no files the
        // result is 1.
        if (!levelExists(engine, level)) break;
        last = level;
        const int stars = InitScript::Instance ? InitScript::Instance->GetBestStars(level)
                                               : (s ? s->getInt(keys::starsCount(level), 0) : 0);
        if (stars <= 0) return level;
    }
    return last;
}

int nextLevelToPlay() {
    if (!Engine::hasCurrent()) return 1;
    return nextLevelToPlay(Engine::current());
}

void goToNextLevel() {
    if (!Engine::hasCurrent()) return;
    Engine& e = Engine::current();
    const int next = levelPlayed(e) + 1;
    // After level 7 this opens 8 if its file exists, otherwise the first level without stars.
    openLevel(e, levelExists(e, next) ? next : nextLevelToPlay(e));
}

void retryLevel() {
    if (!Engine::hasCurrent()) return;
    Engine& e = Engine::current();
    // Writes the played level back to "OpenLevel", so the reload opens it even if the stored
    // number differed.
    openLevel(e, levelPlayed(e));
}

}  // namespace wb
