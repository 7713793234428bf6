#pragma once
// Scenario tests of a shot: the scene "game" built headless on a level text written by the test, the
// pointer pressed and released through engine Input at screen pixels (the inverse of screenToWorld), and
// frames run until the shot has been resolved.
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio.h"
#include "field/field_support.h"
#include "game/bubbles/ball.h"
#include "game/shared/game_event.h"
#include "game/scenes/field_state.h"
#include "game/shooting/draw_line.h"
#include "game/shooting/mainscript.h"
#include "game/bubbles/shot_hooks.h"
#include "game/shared/sound_base.h"

namespace wbtest {

inline constexpr int kTestLevel = 901;

class ShotTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        wb::ShotHooks::reset();
        wb::clearPresentationRecords();
        wb::mainscript::score = 0;
        namespace fs = std::filesystem;
        const fs::path real = WB_CONTENT_DIR;
        fs::create_directories(content_.path() / "Levels");
        for (const char* entry : {"items.json", "settings.json", "sounds", "art"})
            fs::create_symlink(real / entry, content_.path() / entry);
        engine.resources().setContentDir(content_.path());
        wb::Audio::of(engine).setSoundsDir(real / "sounds");
        wb::registerGameScenes(engine);
    }
    void TearDown() override {
        wb::ShotHooks::reset();
        FieldTest::TearDown();
    }

    // Opens the scene on a level text; runs frames until the launcher is ready (or `limit` frames).
    bool openLevel(const std::string& text, int limit = 600) {
        std::ofstream(content_.path() / "Levels" / (std::to_string(kTestLevel) + ".txt")) << text;
        store_->setInt("OpenLevel", kTestLevel);
        engine.loadSceneNow("game");
        return settle(limit);
    }

    wb::mainscript& main() { return *wb::mainscript::Instance(); }

    // Runs frames until the next shot can be fired; false when that did not happen within `limit`.
    bool settle(int limit = 900) {
        for (int i = 0; i < limit; ++i) {
            if (wb::mainscript::Instance() && main().readyToShoot()) return true;
            engine.frame(kFrame);
        }
        return wb::mainscript::Instance() && main().readyToShoot();
    }

    void press(wb::Vec2 world) {
        engine.input().queue({wb::InputEvent::Type::pointerDown, wb::worldToScreen(world)});
    }
    void release(wb::Vec2 world) {
        engine.input().queue({wb::InputEvent::Type::pointerUp, wb::worldToScreen(world)});
    }
    // Aims at a world point for `hold` frames and releases there.
    void shootAt(wb::Vec2 world, int hold = 6) {
        press(world);
        frames(hold);
        release(world);
        frames(1);
    }

    // The world centre of grid cell (row, col) as the field stands now.
    wb::Vec2 cell(int row, int col) const {
        wb::Square* s = creatorBall()->squares[static_cast<std::size_t>(row * 11 + col)].get();
        return s->transform().position();
    }
    wb::creatorBall* creatorBall() const { return wb::creatorBall::Instance.get(); }
    wb::Ball* occupant(int row, int col) const {
        wb::Square* s = creatorBall()->squares[static_cast<std::size_t>(row * 11 + col)].get();
        return s ? s->Busy() : nullptr;
    }
    // Gives the launch bubble the plain kind of a colour.
    void setLaunchColor(wb::ItemColor c) {
        if (wb::Ball* b = launchBall()) b->itemKind(*wb::GetItemKindByColor(c));
    }
    wb::Ball* launchBall() { return main().boxCatapult ? main().boxCatapult->Busy() : nullptr; }

    // A level text: goal Top, `moves` moves, the layout rows as given.
    static std::string level(const std::string& rows, int moves = 20, int goal = 0) {
        int n = 0;
        for (char ch : rows) n += ch == '\n';
        return "MODE " + std::to_string(goal) + "\nSIZE 11/" + std::to_string(n) + "\nLIMIT 0/" +
               std::to_string(moves) + "\nCOLOR LIMIT 3\nSTARS 100/200/300\nPOWERUPS 0/0/0/0\n" + rows;
    }

    TempDir content_;
};

}  // namespace wbtest

namespace wbtest {

// An aim point whose predicted line ends on a bubble and lands in cell (row, col), found by sweeping the
// aim angle from the launcher through the game's own prediction; nothing when no angle gets there.
// `bounced`: only lines that reach the bubble after a wall.
inline std::optional<wb::Vec2> aimForCell(int row, int col, bool bounced = false) {
    wb::mainscript* m = wb::mainscript::Instance();
    wb::creatorBall* c = wb::creatorBall::Instance.get();
    if (!m || !c) return std::nullopt;
    wb::Square* want = c->squares[static_cast<std::size_t>(row * 11 + col)].get();
    const wb::Vec2 O = wb::DrawLine::waypoints[0];
    for (int i = 0; i <= 1400; ++i) {
        const float deg = 20.f + 0.1f * static_cast<float>(i);
        const wb::Vec2 a = O + wb::Vec2{1.f, 0.f}.rotated(deg) * 4.f;
        const wb::AimLine line =
            wb::DrawLine::computeLine(O, a, m->lowerLineAngle, m->topBorderForTouchInput);
        if (!line.shown || !line.ball || line.bounced != bounced) continue;
        if (wb::DrawLine::landingCell(line.W2, line.ball.get(), O) == want) return a;
    }
    return std::nullopt;
}

}  // namespace wbtest
