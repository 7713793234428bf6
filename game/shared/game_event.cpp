#include "game/shared/game_event.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"

namespace wb {

namespace {

// A chain of changes longer than this (listeners setting states back and forth) is a programming mistake;
// the rest of the chain is dropped so the frame can go on.
constexpr int kMaxChainedChanges = 64;

SettingsStore* playerStore() {
    return Engine::hasCurrent() ? Engine::current().settingsStore() : nullptr;
}

}  // namespace

Ref<GameEvent> GameEvent::Instance;
GameEvent::OnStatusChanged GameEvent::OnStatus;
GameEvent::GameStateEvents GameEvent::OnMapState;
GameEvent::GameStateEvents GameEvent::OnEnterGame;
GameEvent::AfterTurn GameEvent::OnNextTurn;
GameStateHooks GameEvent::Hooks;

void GameEvent::resetStatics() {
    OnStatus.clear();
    OnMapState.clear();
    OnEnterGame.clear();
    OnNextTurn.clear();
    Hooks = {};
}

GameEvent::GameEvent(const GameEvent& other)
    : Component(other), remainingBallsScoreMultipler(other.remainingBallsScoreMultipler) {}

void GameEvent::awake() {
    if (Instance && Instance.get() != this) {
        duplicate_ = true;
        logDebug(str("GameEvent: a second instance on \"", object().name(), "\" removes its object"));
        object().engine().destroy(object());
        return;
    }
    Instance = this;
}

void GameEvent::onEnable() {
    if (duplicate_) return;
    sceneHook_ =
        object().engine().sceneLoaded.subscribe([this](const std::string& name) { sceneLoaded(name); });
}

void GameEvent::onDisable() {
    sceneHook_.reset();
}

void GameEvent::onDestroy() {
    if (Instance.get() == this) Instance.reset();
}

GameState GameEvent::GameStatus() const {
    const GameEvent* self = Instance ? Instance.get() : this;
    return self->gameStatus_;
}

GameState GameEvent::currentStatus() {
    return Instance ? Instance->gameStatus_ : GameState::Loading;
}

void GameEvent::changeStatus(GameState value) {
    if (!Instance) {
        logWarning(str("GameEvent: no live instance; the change to ", gameStateName(value), " is dropped"));
        return;
    }
    Instance->setGameStatus(value);
}

void GameEvent::setGameStatus(GameState value) {
    if (!isGameState(static_cast<int32_t>(value))) {
        logError(
            str("GameEvent: ", static_cast<int32_t>(value), " is not a game state; the change is refused"));
        return;
    }
    GameEvent* self = Instance.get();
    if (!self) {
        logWarning(str("GameEvent: no live instance; the change to ", gameStateName(value), " is dropped"));
        return;
    }
    self->queued_.push_back(value);
    if (self->applying_) return;  // applied by the loop below, once the current change is done

    self->applying_ = true;
    int applied = 0;
    while (!self->queued_.empty()) {
        if (++applied > kMaxChainedChanges) {
            logError(str("GameEvent: more than ", kMaxChainedChanges,
                         " state changes requested in a chain; the rest are dropped"));
            self->queued_.clear();
            break;
        }
        const GameState next = self->queued_.front();
        self->queued_.pop_front();
        self->apply(next);
    }
    self->applying_ = false;
}

void GameEvent::apply(GameState value) {
    if (value != gameStatus_) {
        oldStatus_ = gameStatus_;
        if (!gameStateInfo(value).entered) {
            logWarning(str("GameEvent: ", gameStateName(value), " is not a state the game enters"));
        }
        const EntryEffect effects = gameStateInfo(value).effects;
        if (hasEffect(effects, EntryEffect::WonCheck)) checkWonOnMap();
        if (hasEffect(effects, EntryEffect::RaiseMapState)) OnMapState.raise();
        if (hasEffect(effects, EntryEffect::StartLoseAction) && Hooks.loseAction) {
            startRoutine(Hooks.loseAction(*this));
        }
        if (hasEffect(effects, EntryEffect::ResetBoosts) && Hooks.resetBoosts) Hooks.resetBoosts();
        if (hasEffect(effects, EntryEffect::StartWinActionOnce) && !winStarted) {
            // Marked here as well as by the routine, so the sequence cannot start twice in one level.
            winStarted = true;
            if (Hooks.winAction) startRoutine(Hooks.winAction(*this));
        }
        if (hasEffect(effects, EntryEffect::TutorialOnFirstLevel)) {
            int level = 1;
            if (Hooks.currentLevel) {
                level = Hooks.currentLevel();
            } else if (SettingsStore* store = playerStore()) {
                level = store->getInt("OpenLevel", 1);
            }
            const bool shown = Hooks.levelHasTutorial ? Hooks.levelHasTutorial(level) : level == 1;
            if (shown) {
                ShowTutorial();
            } else {
                value = GameState::Playing;
                gameStatus_ = GameState::Playing;
            }
        }

        logDebug(str("Game state: ", gameStateName(value)));
        OnStatus.raise(value);

        if (hasEffect(gameStateInfo(value).effects, EntryEffect::NextTurnFromBlocked) &&
            oldStatus_ == GameState::BlockedGame) {
            NextTurn();
        }
    }
    if (hasEffect(gameStateInfo(value).effects, EntryEffect::StartWaitAfterClose))
        startRoutine(waitAfterClose());
    gameStatus_ = value;
}

void GameEvent::checkWonOnMap() {
    SettingsStore* store = playerStore();
    if (!store) {
        logWarning("GameEvent: no settings store; the won-level check on the map is skipped");
        return;
    }
    if (store->getInt("Won", 0) != 1) return;
    store->setInt("Won", 0);
    store->save();
    if (Hooks.levelsOnMap && store->getInt("OpenLevel", 1) > Hooks.levelsOnMap() &&
        Hooks.showCongratulationsMenu) {
        Hooks.showCongratulationsMenu();
    }
}

Routine GameEvent::waitAfterClose() {
    // Counts this routine while its frame exists; stopping the routine destroys the frame and the guard.
    struct Pending {
        int* count;
        explicit Pending(int* c) : count(c) { ++*count; }
        ~Pending() { --*count; }
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
    } pending(&pendingWaitAfterClose_);
    co_await seconds(1.0);
    setGameStatus(GameState::Playing);
}

void GameEvent::NextTurn() {
    OnNextTurn.raise();
}

void GameEvent::ShowTutorial() {
    if (Hooks.showTutorial) Hooks.showTutorial();
}

void GameEvent::ShowPreTutorial() {
    Object* canvas = Engine::hasCurrent() ? Engine::current().find("Canvas") : nullptr;
    Object* banner = canvas ? canvas->findChild("PreTutorial") : nullptr;
    if (!banner) {
        logWarning("GameEvent: no \"PreTutorial\" under \"Canvas\"; the pre-tutorial banner is not shown");
        return;
    }
    banner->setActive(true);
}

void GameEvent::sceneLoaded(std::string_view name) {
    if (name == "map") {
        setGameStatus(GameState::Map);
    } else if (name == "game") {
        OnEnterGame.raise();
        if (Hooks.resetCubLandings) Hooks.resetCubLandings();
    }
}

}  // namespace wb
