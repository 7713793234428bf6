#include "game/online/run_watch.h"

#include <algorithm>

#include "engine/language.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "game/online/playfab_auth_service.h"
#include "game/online/run_recorder.h"
#include "game/progress/boosts.h"
#include "game/progress/profile_keys.h"
#include "game/rules/rules_version.h"
#include "game/shared/view_strip.h"
#include "game/ui/ui_kit.h"

namespace wb::online {

namespace {

constexpr float kBannerHeight = 130.f;
constexpr Color kBannerBack = Color::rgb(20, 10, 50, 215);
constexpr float kButtonWidth = 100.f;
constexpr float kButtonHeight = 90.f;
constexpr float kFirstButtonX = 175.f;  // the 1x button's centre, from the banner's centre
constexpr float kLeaveX = 480.f;

// The ghost game's saved boosts: the watcher's own stay armed for the watcher's next level.
struct SavedBoosts {
    bool aim = false, extraSwitch = false;
};
SavedBoosts gSavedBoosts;

// A recorded position on the screen the ghost game is shown on: the same where the screens agree (then the
// ghost aims exactly as the run did), else moved and scaled from the run's viewport to this one.
Vec2 onThisScreen(const RunScreen& from, Vec2 p) {
    const Rect to = currentViewport();
    if (RunScreen{to.x, to.y, to.w, to.h} == from) return p;
    const float scale = to.w / from.w;
    return {to.x + (p.x - from.x) * scale, to.y + (p.y - from.y) * scale};
}

bool leavesWatch(const InputEvent& e) {
    if (e.type != InputEvent::Type::keyDown) return false;
    return e.key == Key::escape || keyboardAlias(e.key) == Key::escape;
}

UiImage& plainImage(Object& parent, std::string name, std::string art, Vec2 at, Vec2 size) {
    UiImage& img = ui::image(parent, std::move(name), std::move(art), at, size);
    img.raycastTarget = false;  // the run's own presses go to the game below
    return img;
}

}  // namespace

RunWatch::RunWatch(Engine& engine) : engine_(&engine) {
    loaded_ = engine.sceneLoaded.subscribe([this](const std::string& scene) {
        if (scene == "game" && run_) buildBanner();
    });
}

RunWatch& RunWatch::of(Engine& engine) {
    if (RunWatch* w = engine.module<RunWatch>()) return *w;
    RunRecorder::of(engine);
    return engine.addModule<RunWatch>(engine);
}

void RunWatch::start(LevelRun run, std::string name) {
    pendingName_ = name.empty() ? "a player" : std::move(name);  // a player who never chose a name
    pending_ = std::move(run);
    engine_->loadScene("game");
}

void RunWatch::leave() {
    if (!run_ && !pending_) return;
    pending_.reset();
    engine_->loadScene("map");
}

void RunWatch::setSpeed(int framesPerShownFrame) {
    if (!run_) return;
    engine_->setPlaybackSpeed(framesPerShownFrame);
    showSpeed();
}

int RunWatch::speed() const { return engine_->playbackSpeed(); }

std::size_t RunWatch::eventsLeft() const { return run_ ? run_->events.size() - next_ : 0; }

void RunWatch::sceneLoading(std::string_view name) {
    if (run_) {
        // The ghost game is over: the player's store, boosts and speed again.
        run_.reset();
        banner_ = nullptr;
        engine_->setSettings(playerStore_);
        engine_->setPlaybackSpeed(1);
        engine_->setSelfDriven(false);
        BoostVariables::AimBoost = gSavedBoosts.aim;
        BoostVariables::ExtraSwitchBallsBoost = gSavedBoosts.extraSwitch;
        logInfo("replay: left");
    }
    if (name != "game" || !pending_) {
        pending_.reset();
        return;
    }
    run_ = std::move(pending_);
    pending_.reset();
    name_ = std::move(pendingName_);
    playerStore_ = engine_->settingsStore();
    previousStore_ = std::move(ghostStore_);
    // A fresh store, as the replayer's: the level plays from a new player's profile (its gems and power-ups),
    // whatever the watcher holds.
    ghostStore_ = SettingsStore::inMemory();
    ghostStore_->setInt(keys::OpenLevel, run_->level);
    engine_->setSettings(ghostStore_.get());
    gSavedBoosts = {BoostVariables::AimBoost, BoostVariables::ExtraSwitchBallsBoost};
    BoostVariables::ResetBoosts();
    if (RunRecorder* recorder = engine_->module<RunRecorder>()) recorder->stop();
    // The run's randomness and clocks, as the replayer has them (the recorder restarted the clock).
    Random::global().seed(run_->seed);
    frame0_ = engine_->time().frameCount;
    next_ = 0;
    carried_ = 0;
    engine_->setPlaybackSpeed(1);
    engine_->setSelfDriven(true);
    logInfo(str("replay: level ", run_->level, " of ", name_, ", ", run_->events.size(), " events"));
}

void RunWatch::frameStarting() {
    if (!run_) return;
    // The level's view is framed as the run's was, whatever strip this window shows (the replayer frames
    // it so before its first frame). The run's own presses close a card the level opens.
    if (Camera* camera = Camera::main()) framing::frameLevelAbove(*camera, run_->strip);
}

void RunWatch::sampleInput(Input& input) {
    if (!run_) return;
    std::deque<InputEvent> queued = input.takeQueued();
    bool leaving = false;
    for (std::size_t i = 0; i < queued.size(); ++i) {
        const InputEvent& e = queued[i];
        if (i < carried_) {
            input.queue(e);  // the run's own, waiting since the last frame
            continue;
        }
        if (leavesWatch(e)) leaving = true;
        if (e.type == InputEvent::Type::pointerDown) press(e.position);
    }
    if (leaving) {
        leave();
        return;
    }
    const uint64_t frame = engine_->time().frameCount - frame0_;
    while (next_ < run_->events.size() && run_->events[next_].frame <= frame) {
        const RunEvent& e = run_->events[next_++];
        input.queue(inputEventOf(e, onThisScreen(run_->screen, {e.x, e.y})));
    }
}

void RunWatch::inputApplied(Input& input) {
    if (run_) carried_ = input.queuedCount();
}

void RunWatch::press(Vec2 at) {
    if (!banner_) return;
    auto hit = [&](const char* child) {
        Object* o = banner_->findChild(child);
        const auto* box = o ? o->getComponent<RectTransform>() : nullptr;
        if (!box) return false;
        const Rect r = box->screenRect();
        return at.x >= r.x && at.x < r.x + r.w && at.y >= r.y && at.y < r.y + r.h;
    };
    for (int s : kSpeeds) {
        if (hit(str("Speed", s).c_str())) setSpeed(s);
    }
    if (hit("Leave")) leave();
}

void RunWatch::buildBanner() {
    Object* canvas = engine_->find("Canvas");
    if (!canvas) return;
    Object& banner = ui::element(*canvas, "ReplayBanner", {0.5f, 1.f}, {0.5f, 1.f}, {0.f, 0.f}, {1080.f, kBannerHeight});
    plainImage(banner, "Back", "", {0.f, 0.f}, {1080.f, kBannerHeight}).setColor(kBannerBack);
    ui::label(banner, "Title", tr("Replay of {}", name_), {-195.f, 0.f}, {650.f, 80.f}, 50.f);
    for (std::size_t i = 0; i < std::size(kSpeeds); ++i) {
        const int s = kSpeeds[i];
        Object& b = ui::centred(banner, str("Speed", s), {kFirstButtonX + static_cast<float>(i) * (kButtonWidth + 6.f), 0.f},
                                {kButtonWidth, kButtonHeight});
        plainImage(b, "Art", "button_blue", {0.f, 0.f}, {kButtonWidth, kButtonHeight});
        ui::label(b, "Text", tr("{}x", s), {0.f, 0.f}, {kButtonWidth, kButtonHeight}, 44.f);
    }
    Object& leaveButton = ui::centred(banner, "Leave", {kLeaveX, 0.f}, {kButtonHeight, kButtonHeight});
    plainImage(leaveButton, "Art", "icon_close", {0.f, 0.f}, {kButtonHeight, kButtonHeight});
    banner_ = &banner;
    showSpeed();
}

void RunWatch::showSpeed() {
    if (!banner_) return;
    for (int s : kSpeeds) {
        Object* b = banner_->findChild(str("Speed", s));
        Object* art = b ? b->findChild("Art") : nullptr;
        if (auto* img = art ? art->getComponent<UiImage>() : nullptr) img->setSprite(s == speed() ? "button" : "button_blue");
    }
}

void watchStoredRun(Engine& engine, int level, const std::string& playFabId, const std::string& name) {
    Engine* e = &engine;
    PlayFabAuthService::Instance().send(
        "GetLevelRun", {{"Level", level}, {"PlayFabId", playFabId}},
        [e, level, name](const nlohmann::json& data) {
            auto found = data.find("Run");
            std::string why;
            std::optional<LevelRun> run = found == data.end() ? std::nullopt : runFromJson(*found, &why);
            if (run && run->rulesVersion != kRulesVersion) {
                // Played under other rules, it would not play the same game here.
                logWarning(str("replay: the run of ", name, " on level ", level, " was made under rules version ",
                               run->rulesVersion, ", this game plays ", kRulesVersion));
                return;
            }
            if (!run || run->level != level) {
                logWarning(str("replay: no run of ", name, " on level ", level, found == data.end() ? "" : " (bad " + why + ")"));
                return;
            }
            RunWatch::of(*e).start(std::move(*run), name);
        },
        [](const PlayFabError& err) { logWarning(str("replay: ", err.GenerateErrorReport())); });
}

}  // namespace wb::online
