// The bot's session: a headless engine with the scene "game", a private settings store and, for a level
// text, a private content folder; the frame loop with its CPU clock; the shot chooser.
#include "tools/bot/bot.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "game/bubbles/ball.h"
#include "game/field/creator_ball.h"
#include "game/field/field_hooks.h"
#include "game/field/square.h"
#include "game/level/level_data.h"
#include "game/online/level_run.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/scenes/field_state.h"
#include "game/scenes/game_scene.h"
#include "game/shared/view_strip.h"
#include "game/shared/visuals.h"
#include "game/shooting/draw_line.h"
#include "game/shooting/mainscript.h"
#include "game/shooting/lamp.h"
#include "game/bubbles/shot_hooks.h"
#include "engine/ui.h"
#include "game/progress/boosts.h"
#include "game/rules/rules_version.h"
#include "game/shared/test_play.h"

namespace wb::bot {

namespace {
namespace fs = std::filesystem;
constexpr float kFrame = 1.f / 60.f;
constexpr int kLevelText = 9000;  // the level number a given level text is played as

double cpuNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A folder removed with the object.
struct ScratchDir {
    ScratchDir() {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("wb_bot_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Everything static a game leaves behind, back to the start of a level.
void resetGameStatics() {
    FieldHooks::reset();
    ShotHooks::reset();
    LevelData::resetToInitialValues();
    creatorBall::Instance.reset();
    mainscript::score = 0;
    mainscript::doubleScore = 1;
    Ball::powerupsRun = 0;
    Lamp::used = 0;
    BoostVariables::ResetBoosts();
    mainscript::colorsDict.clear();
    mainscript::StopControl = false;
    Square::waitForAnim = false;
    TestPlay::reset();
    clearPresentationRecords();
}

// ---- the shot chooser -----------------------------------------------------------------------------------

struct Candidate {
    Vec2 screen{};
    float value = 0.f;
};

// The bubbles of the grid by cell index, and the cell neighbourhoods.
struct FieldModel {
    creatorBall* c = nullptr;
    std::vector<const Ball*> at;  // by cell index
    explicit FieldModel(creatorBall* creator) : c(creator) {
        at.assign(creator->squares.size(), nullptr);
        for (std::size_t i = 0; i < creator->squares.size(); ++i) {
            const Square* s = creator->squares[i].get();
            const Ball* b = s ? s->Busy() : nullptr;
            if (b && !b->destroyed && !b->falling) at[i] = b;
        }
    }
    std::size_t index(const Square& s) const {
        return static_cast<std::size_t>(s.row * creatorBall::columns + s.col);
    }
    std::vector<std::size_t> around(std::size_t i) const {
        std::vector<std::size_t> out;
        const Square* s = c->squares[i].get();
        if (!s) return out;
        for (Square* n : c->GetSquaresAround(*s, 1)) {
            const std::size_t j = index(*n);
            if (j != i) out.push_back(j);
        }
        return out;
    }
};

// Value of landing a bubble of colour `color` in cell `landing`: popped bubbles and dropped bubbles, or,
// without a pop, how many of its colour it touches.
float valueOf(const FieldModel& f, std::size_t landing, ItemColor color, float topY) {
    std::vector<char> inGroup(f.at.size(), 0);
    std::vector<std::size_t> stack{landing}, group;
    inGroup[landing] = 1;
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        group.push_back(i);
        for (std::size_t j : f.around(i)) {
            const Ball* b = f.at[j];
            if (inGroup[j] || !b || b->itemKind().color != color) continue;
            const ItemTypes t = b->itemKind().itemType;
            if (t != ItemTypes::Simple && t != ItemTypes::Cub) continue;
            inGroup[j] = 1;
            stack.push_back(j);
        }
    }
    if (group.size() < 3) return static_cast<float>(group.size() - 1) * 0.5f;
    // What stays up once the group is gone: everything reachable from an anchor.
    std::vector<char> up(f.at.size(), 0);
    stack.clear();
    int remaining = 0;
    for (std::size_t i = 0; i < f.at.size(); ++i) {
        const Ball* b = f.at[i];
        if (!b || inGroup[i]) continue;
        ++remaining;
        if (topY - b->transform().position().y <= 0.5f) {
            up[i] = 1;
            stack.push_back(i);
        }
    }
    int held = static_cast<int>(stack.size());
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        for (std::size_t j : f.around(i)) {
            if (up[j] || !f.at[j] || inGroup[j]) continue;
            up[j] = 1;
            ++held;
            stack.push_back(j);
        }
    }
    const int dropped = remaining - held;
    return 10.f + static_cast<float>(group.size()) * 3.f + static_cast<float>(dropped) * 4.f;
}

// Bubbles a power-up starting from cell `i` would take (stones stay for rings and leaves).
float powerValue(const FieldModel& f, std::size_t i, Powerups p) {
    const Square* s = f.c->squares[i].get();
    if (!s) return 0.f;
    auto counts = [](const Ball* b, bool stonesToo) {
        return b && (stonesToo || b->itemKind().color != ItemColor::Unbreakable);
    };
    int n = 0;
    switch (p) {
        case Powerups::FIRE:
        case Powerups::TRIPLE:
            for (Square* c : f.c->GetSquaresAround(*s, p == Powerups::FIRE ? 2 : 1)) n += counts(f.at[f.index(*c)], false);
            if (p == Powerups::TRIPLE) n *= 2;  // three bubbles land side by side
            break;
        case Powerups::WATER:
            for (int col = 0; col < creatorBall::columns; ++col) {
                const std::size_t j = static_cast<std::size_t>(std::max(s->row - 1, 0) * creatorBall::columns + col);
                if (j < f.at.size()) n += counts(f.at[j], true);
            }
            break;
        case Powerups::GROW:
            for (int row = std::max(s->row - 7, 0); row <= s->row; ++row) {
                const std::size_t j = static_cast<std::size_t>(row * creatorBall::columns + s->col);
                if (j < f.at.size()) n += counts(f.at[j], false);
            }
            break;
        case Powerups::NONE:
            break;
    }
    return n > 0 ? 10.f + 3.f * static_cast<float>(n) : 0.f;
}

// The power-up bubbles next to cell `landing` that a plain shot landing there sets off.
float extrasValue(const FieldModel& f, std::size_t landing) {
    float v = 0.f;
    for (std::size_t j : f.around(landing)) {
        const Ball* b = f.at[j];
        if (b && b->itemKind().itemType == ItemTypes::Extra) v += powerValue(f, j, b->PowerUp());
    }
    return v;
}

// What the special bubbles around cell `landing` make of a shot landing there: a light beside it clears
// its row (worth its bubbles), a black hole beside it may swallow the shot on the way in.
float specialsValue(const FieldModel& f, std::size_t landing) {
    float v = 0.f;
    for (std::size_t j : f.around(landing)) {
        const Ball* b = f.at[j];
        if (!b) continue;
        if (b->object().compareTag("black_hole")) v -= 4.f;
        if (b->object().compareTag("light")) {
            const std::size_t row = j / static_cast<std::size_t>(creatorBall::columns);
            int n = 0;
            for (int col = 0; col < creatorBall::columns; ++col)
                n += f.at[row * static_cast<std::size_t>(creatorBall::columns) +
                          static_cast<std::size_t>(col)] != nullptr;
            v += 10.f + 3.f * static_cast<float>(n);
        }
    }
    return v;
}

// A bug shot flies on through the field: the bubbles of its colour its path passes within reach of are
// eaten. The path is followed in small steps with the wall bounces, up to the top border.
float bugValue(const FieldModel& f, Vec2 from, Vec2 dir, ItemColor color, float topY, const mainscript& m) {
    constexpr float kReach = 0.62f, kStep = 0.1f;
    std::vector<char> eaten(f.at.size(), 0);
    int n = 0;
    Vec2 p = from;
    for (int i = 0; i < 400 && p.y < topY; ++i) {
        p = p + dir * kStep;
        if ((p.x <= m.leftBorder && dir.x < 0.f) || (p.x >= m.rightBorder && dir.x > 0.f)) dir.x = -dir.x;
        for (std::size_t j = 0; j < f.at.size(); ++j) {
            const Ball* b = f.at[j];
            if (!b || eaten[j] || b->itemKind().color != color) continue;
            if (Vec2::distance(p, b->transform().position()) <= kReach) {
                eaten[j] = 1;
                ++n;
            }
        }
    }
    return 5.f * static_cast<float>(n);
}

std::optional<Candidate> chooseShot(Random& rnd) {
    mainscript* m = mainscript::Instance();
    creatorBall* c = creatorBall::Instance.get();
    Ball* launch = m && m->boxCatapult ? m->boxCatapult->Busy() : nullptr;
    if (!m || !c || !launch) return std::nullopt;
    const ItemColor color = launch->itemKind().color;
    const Vec2 O = DrawLine::waypoints[0];
    const float topY = m->TopBorder ? m->TopBorder->transform().position().y : 1e9f;
    FieldModel field(c);
    std::optional<Candidate> best;
    std::vector<char> seen(field.at.size(), 0);
    std::optional<Candidate> lastResort;
    for (int i = 0; i <= 260; ++i) {
        const float deg = 25.f + 0.5f * static_cast<float>(i);
        const Vec2 dir = Vec2{1.f, 0.f}.rotated(deg);
        // An aim point on screen inside the aiming band, rounded through screen pixels as the game sees it.
        float t = (0.f - O.y) / dir.y;
        if (std::fabs(dir.x) > 1e-4f) t = std::min(t, 3.8f / std::fabs(dir.x));
        const Vec2 screen = worldToScreen(O + dir * t);
        const Vec2 aim = screenToWorld(screen);
        const AimLine line = DrawLine::computeLine(O, aim, m->lowerLineAngle, m->topBorderForTouchInput);
        if (!line.shown) continue;
        if (launch->isBugShot()) {
            // The shot flies toward its predicted cell when the line ends on a bubble without a bounce.
            Vec2 to = aim;
            if (line.ball && !line.bounced) {
                if (Square* l = DrawLine::landingCell(line.W2, line.ball.get(), O))
                    to = l->transform().position();
            }
            const float v =
                bugValue(field, O, (to - O).normalized(), color, topY, *m) + rnd.rangeFloat(0.f, 0.25f);
            if (!best || v > best->value) best = Candidate{screen, v};
            continue;
        }
        if (!line.ball) {
            // Nothing to aim at on this line (a gap to the top border): a last resort.
            const float v = -1.f + rnd.rangeFloat(0.f, 0.25f);
            if (!best || v > best->value) best = Candidate{screen, v};
            continue;
        }
        Square* landing = DrawLine::landingCell(line.W2, line.ball.get(), O);
        if (!landing) {
            // No free cell beside the bubble the line meets (a wheel grown down to the launcher): the
            // shot still finds a cell further out, so it is kept as the last resort.
            if (!lastResort) lastResort = Candidate{screen, -100.f};
            continue;
        }
        const std::size_t li = field.index(*landing);
        if (li >= seen.size() || seen[li]) continue;
        seen[li] = 1;
        const Powerups power = launch->PowerUp();
        float v = power != Powerups::NONE ? powerValue(field, li, power)
                  : launch->colorBoost    ? valueOf(field, li, color, topY)
                                          : valueOf(field, li, color, topY) + extrasValue(field, li);
        // A shot aimed at a black hole is lost whatever it would have done.
        if (line.ball->object().compareTag("black_hole")) v = -20.f;
        v += specialsValue(field, li) + rnd.rangeFloat(0.f, 0.25f);
        if (!best || v > best->value) best = Candidate{screen, v};
    }
    return best ? best : lastResort;
}

// The centre of a lamp on screen, in pixels.
Vec2 lampScreen(const Lamp& lamp) {
    const RectTransform* rt = lamp.object().getComponent<RectTransform>();
    if (!rt) return {};
    const Rect r = rt->screenRect();
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

// A full lamp whose power-up would take more than the best plain shot, pressed on screen; none when the
// launcher bubble already carries a power-up or the rainbow.
Lamp* lampWorthPressing(float bestPlain) {
    mainscript* m = mainscript::Instance();
    creatorBall* c = creatorBall::Instance.get();
    Ball* launch = m && m->boxCatapult ? m->boxCatapult->Busy() : nullptr;
    if (!c || !launch || launch->PowerUp() != Powerups::NONE || launch->colorBoost) return nullptr;
    if (bestPlain >= 25.f) return nullptr;  // a shot that pops five or more is as good
    for (Lamp* lamp : Engine::current().findObjectsOfType<Lamp>()) {
        if (lamp->object().activeInHierarchy() && lamp->full()) return lamp;
    }
    return nullptr;
}

// Frames the level-end rule gets to end a level whose moves are used up (the shot's last effects and the
// out-of-moves banner take a moment).
constexpr uint64_t kFramesToDecide = 600;
// Frames the win sequence gets to fire its bonus bubbles and store the result.
constexpr uint64_t kFramesToStoreWin = 60 * 60;

std::string outcome() {
    switch (GameEvent::currentStatus()) {
        case GameState::WinProccess:
        case GameState::WinBanner:
        case GameState::WinMenu:
            return "won";
        case GameState::GameOver:
        case GameState::OutOfMoves:
        case GameState::PreFailed:
            return "lost";
        default:
            return "";
    }
}

// Frames the bot reads a level's card before it presses its button.
constexpr uint64_t kFramesReadingCard = 30;

// The centre of the open card's button, on the screen (nothing when no card is open).
std::optional<Vec2> openCardButton(Engine& engine) {
    if (GameEvent::currentStatus() != GameState::Tutorial) return std::nullopt;
    Object* canvas = engine.find("Canvas");
    Object* card = canvas ? canvas->findChild("Tutorial") : nullptr;
    Object* button = card && card->activeInHierarchy() ? card->findChild("Panel/Play") : nullptr;
    const auto* box = button ? button->getComponent<RectTransform>() : nullptr;
    if (!box) return std::nullopt;
    const Rect r = box->screenRect();
    return Vec2{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

int starsFor(int score) {
    return score >= LevelData::star3 ? 3 : score >= LevelData::star2 ? 2 : score >= LevelData::star1 ? 1 : 0;
}
}  // namespace

std::optional<Vec2> aimPoint(uint64_t seed) {
    Random rnd(seed);
    std::optional<Candidate> pick = chooseShot(rnd);
    if (!pick) return std::nullopt;
    return pick->screen;
}

std::string BotResult::toJson() const {
    nlohmann::json j = {{"level", level},   {"seed", seed},   {"result", result},
                        {"shots", shots},   {"score", score}, {"stars", stars},
                        {"frames", frames}, {"cpu_ms", cpuMs}, {"powerups", powerups},
                        {"lamps", lamps}};
    if (!content.empty()) j["content"] = content;
    if (!error.empty()) j["error"] = error;
    // Texts from outside (a file name, a quoted line) must not stop the report.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

BotResult runGame(const RunOptions& opt) {
    const double cpu0 = cpuNowMs();
    BotResult res;
    res.level = opt.level;
    res.seed = opt.seed;

    resetGameStatics();
    Random::global().seed(opt.seed);
    std::optional<ScratchDir> contentDir;
    // The player's store when asked for, else one of this run only, kept in memory (nothing is left
    // behind in the temporary folder, however the run ends).
    std::unique_ptr<SettingsStore> store =
        opt.dataDir ? SettingsStore::open(*opt.dataDir) : SettingsStore::inMemory();
    {
        Engine engine;
        engine.setHeadless(true);
        engine.setSettings(store.get());
        int levelNumber = opt.level;
        if (opt.levelText) {
            contentDir.emplace();
            const fs::path real = engine.resources().contentDir();
            fs::create_directories(contentDir->path / "Levels");
            for (const char* entry : {"items.json", "settings.json", "sounds", "art"}) {
                std::error_code ec;
                fs::create_symlink(real / entry, contentDir->path / entry, ec);
            }
            levelNumber = kLevelText;
            std::ofstream(contentDir->path / "Levels" / (std::to_string(levelNumber) + ".txt"))
                << *opt.levelText;
            engine.resources().setContentDir(contentDir->path);
            Audio::of(engine).setSoundsDir(real / "sounds");
        }
        // What the run is played on: a replay made for other content or under other rules is refused.
        {
            const fs::path dir = engine.resources().contentDir();
            auto file = [](const fs::path& path) {
                std::ifstream in(path, std::ios::binary);
                std::ostringstream text;
                if (in) text << in.rdbuf();
                return text.str();
            };
            res.content = contentHash(engine.resources().loadText(LevelData::levelPath(levelNumber)).value_or(""),
                                      file(dir / "items.json"), file(dir / "settings.json"));
        }
        if (opt.replay && opt.replay->rules != kRulesVersion) {
            res.error = "the recording was made under rules version " + std::to_string(opt.replay->rules) +
                        ", this game plays version " + std::to_string(kRulesVersion) + ": it cannot be replayed";
            return res;
        }
        if (opt.replay && opt.replay->content != res.content) {
            res.error = "the recording was made for other content (level " + std::to_string(opt.level) +
                        " content " + opt.replay->content + ", here " + res.content +
                        "): the level file, the item catalogue or the game settings differ";
            return res;
        }
        store->setInt(keys::OpenLevel, levelNumber);
        if (!opt.dataDir) store->setInt(keys::Sound, 0);
        store->save();
        Graphics* graphics = nullptr;
        if (opt.screenshot) {
            // At the reference size: the bot's pointer positions are in its pixels.
            GraphicsOptions size;
            size.width = 1080;
            size.height = 1920;
            Result<Graphics*> g = makeHeadlessGraphics(engine, size);
            if (!g) {
                res.error = g.error();
                return res;
            }
            graphics = *g;
        }
        registerGameScenes(engine);
        // A player's run aims in the window it was played in.
        if (opt.replay) {
            const auto& v = opt.replay->screen;
            engine.setHeadlessViewport({v[0], v[1], v[2], v[3]});
        }
        engine.loadSceneNow("game");
        // A player's run frames the level's view as the window did (above the banner it showed); the
        // bot plays above no strip.
        if (Camera* camera = Camera::main()) framing::frameLevelAbove(*camera, opt.replay ? opt.replay->strip : 0);

        Random chooser(opt.seed ^ 0x9e3779b97f4a7c15ull);
        std::size_t nextEvent = 0;
        uint64_t releaseAt = 0;
        Vec2 aimed{};
        bool shotPending = false;
        uint64_t movesGoneAt = 0;  // the frame on which the last move was seen used up
        uint64_t winFrames = 0;    // frames of the win sequence so far
        if (opt.record) {
            opt.record->level = opt.level;
            opt.record->seed = opt.seed;
            opt.record->rules = kRulesVersion;
            opt.record->content = res.content;
            opt.record->events.clear();
            opt.record->end.reset();
        }
        // Shots are the moves the game spent (a tap on a lamp or on the swap button spends none, a triple
        // shot spends one), so a replay counts what its recording counted.
        // Counted from the first frame of play (the level's LIMIT is read while the scene starts).
        float movesBefore = 0.f;
        bool played = false;
        auto queue = [&](uint64_t frame, bool down, Vec2 screen) {
            engine.input().queue(
                {down ? InputEvent::Type::pointerDown : InputEvent::Type::pointerUp, screen});
            if (opt.record) opt.record->events.push_back({frame, down, screen});
        };
        // A recorded event as the window would have queued it.
        auto queueRecorded = [&](const PointerEvent& e) {
            const online::RunEvent run{e.frame, e.down, e.screen.x, e.screen.y,
                                       static_cast<online::RunEvent::Kind>(e.kind), e.code};
            engine.input().queue(online::inputEventOf(run, e.screen));
            if (opt.record) opt.record->events.push_back(e);
        };
        uint64_t cardSeenAt = 0;  // the frame on which the level's card was first seen open
        // A replay of a recording that says where its run ended plays exactly that many frames.
        const uint64_t lastFrame =
            opt.replay && opt.replay->end ? std::min(opt.maxFrames, opt.replay->end->frames) : opt.maxFrames;

        for (uint64_t frame = 1; frame <= lastFrame && res.error.empty(); ++frame) {
            // Input for this frame, queued before it runs.
            if (opt.replay) {
                while (nextEvent < opt.replay->events.size() &&
                       opt.replay->events[nextEvent].frame == frame) {
                    const PointerEvent& e = opt.replay->events[nextEvent++];
                    queueRecorded(e);
                }
            } else if (shotPending && frame >= releaseAt) {
                queue(frame, false, aimed);
                shotPending = false;
            } else if (std::optional<Vec2> card = shotPending ? std::nullopt : openCardButton(engine)) {
                // The player reads the level's card (level 1 and the teaching levels) for a moment and
                // closes it with its button, as a press the run holds.
                if (cardSeenAt == 0) cardSeenAt = frame;
                if (frame >= cardSeenAt + kFramesReadingCard) {
                    aimed = *card;
                    queue(frame, true, aimed);
                    releaseAt = frame + 1;
                    shotPending = true;
                }
            } else if (!shotPending) {
                mainscript* m = mainscript::Instance();
                if (m && m->readyToShoot() && LevelData::LimitAmount() > 0.f) {
                    std::optional<Candidate> pick = chooseShot(chooser);
                    if (Lamp* lamp = lampWorthPressing(pick ? pick->value : 0.f)) {
                        // A tap on the lamp (below the aiming band, so it shoots nothing); the shot is
                        // chosen again once the launcher bubble carries the power-up.
                        aimed = lampScreen(*lamp);
                        queue(frame, true, aimed);
                        releaseAt = frame + 1;
                        shotPending = true;
                        pick.reset();
                    }
                    if (pick) {
                        aimed = pick->screen;
                        queue(frame, true, aimed);
                        releaseAt = frame + static_cast<uint64_t>(std::max(1, opt.holdFrames));
                        shotPending = true;
                    }
                }
            }

            const double f0 = opt.frameTimes ? cpuNowMs() : 0.0;
            engine.frame(kFrame);
            if (opt.frameTimes) res.frameCpuMs.push_back(cpuNowMs() - f0);
            res.frames = frame;
            if (!played && GameEvent::currentStatus() == GameState::Playing) {
                played = true;
                movesBefore = LevelData::LimitAmount();
            }
            if (const float moves = LevelData::LimitAmount(); played && moves < movesBefore && outcome() != "won") {
                res.shots += static_cast<int>(movesBefore - moves);
            }
            if (played) movesBefore = LevelData::LimitAmount();

            creatorBall* builder = creatorBall::Instance.get();
            if (!builder) {
                res.error = "the game scene has no level builder";
                break;
            }
            if (!builder->loadError().empty()) {
                res.error = builder->loadError();
                break;
            }
            const std::string end = outcome();
            if (end == "lost") {
                res.result = end;
                break;
            }
            if (end == "won") {
                // The win sequence fires the moves left as bonus bubbles, then stores the result and
                // opens the win menu: the run ends there, with the result as stored.
                res.result = end;
                if (GameEvent::currentStatus() == GameState::WinMenu || ++winFrames > kFramesToStoreWin) break;
            }
            mainscript* m = mainscript::Instance();
            const bool resolved =
                m && !m->newBall && !m->newBall2 && GameEvent::currentStatus() == GameState::Playing;
            if (opt.replay && opt.replay->end) {
                // Played to the recorded end frame (the loop's bound).
            } else if (opt.replay) {
                // The recording is played out: the level-end rule gets its few frames, as below.
                const uint64_t lastEvent = opt.replay->events.empty() ? 0 : opt.replay->events.back().frame;
                if (nextEvent >= opt.replay->events.size() && resolved && !shotPending && frame > lastEvent + 1) {
                    if (movesGoneAt == 0) movesGoneAt = frame;
                    if (frame > movesGoneAt + kFramesToDecide) break;
                }
            } else if (resolved && !shotPending && LevelData::LimitAmount() <= 0.f) {
                // Moves used up: the level-end rule decides within a few frames; a level it never ends
                // stays "unfinished".
                if (movesGoneAt == 0) movesGoneAt = frame;
                if (frame > movesGoneAt + kFramesToDecide) break;
            }
        }
        res.score = mainscript::score;
        res.powerups = Ball::powerupsRun;
        res.lamps = Lamp::used;
        // A level that was never built has no star thresholds to reach.
        res.stars = res.error.empty() ? starsFor(res.score) : 0;
        // A store of this run alone holds this game's result as stored; the player's store holds the best
        // of every game played on it, so there the game's own result is reported.
        if (res.result == "won" && !opt.dataDir) {
            res.score = store->getInt(keys::score(levelNumber), res.score);
            res.stars = store->getInt(keys::starsCount(levelNumber), res.stars);
        }
        if (opt.record) opt.record->end = RecordedEnd{res.frames, res.result, res.score, res.stars, res.shots};
        res.fieldState = dumpFieldState().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (graphics) {
            Result<void> saved = graphics->saveScreenshot(*opt.screenshot);
            if (!saved) res.error = saved.error();
        }
    }
    // On the player's store, changes the disk refused are tried once more; what is lost is an error.
    if (std::optional<std::string> lost = store->saveAtExit(); lost && res.error.empty()) res.error = *lost;
    resetGameStatics();
    res.cpuMs = cpuNowMs() - cpu0;
    return res;
}

BotResult runAutoplay(int level, uint64_t seed, uint64_t maxFrames) {
    RunOptions o;
    o.level = level;
    o.seed = seed;
    o.maxFrames = maxFrames;
    return runGame(o);
}

int runBotCommand(const BotCommand& cmd) {
    RunOptions o;
    o.level = cmd.level;
    o.seed = cmd.seed;
    o.maxFrames = cmd.maxFrames;
    if (!cmd.screenshot.empty()) o.screenshot = cmd.screenshot;
    if (!cmd.dataDir.empty()) o.dataDir = cmd.dataDir;
    Recording recording;
    if (cmd.mode == BotCommand::Mode::replay) {
        Result<Recording> r = readRecording(cmd.file);
        if (!r) {
            std::fprintf(stderr, "replay: %s\n", r.error().c_str());
            return 1;
        }
        recording = std::move(*r);
        o.level = recording.level;
        o.seed = recording.seed;
        o.replay = &recording;
    } else if (cmd.mode == BotCommand::Mode::record) {
        // A recording that could not be written is known before the level is played.
        if (Result<void> w = checkWritable(cmd.file); !w) {
            std::fprintf(stderr, "record: %s\n", w.error().c_str());
            return 1;
        }
        o.record = &recording;
    }
    BotResult res = runGame(o);
    std::printf("%s\n", res.toJson().c_str());
    std::fflush(stdout);
    if (!res.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", o.replay ? "replay" : "bot", res.error.c_str());
        return 1;
    }
    if (o.replay) {
        if (std::string why = replayMismatch(recording, res); !why.empty()) {
            std::fprintf(stderr, "replay: the run did not end as recorded: %s\n", why.c_str());
            return 1;
        }
    }
    if (cmd.mode == BotCommand::Mode::record) {
        if (Result<void> w = writeRecording(cmd.file, recording); !w) {
            std::fprintf(stderr, "record: %s\n", w.error().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace wb::bot
