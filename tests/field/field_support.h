#pragma once
// Shared set-up of the playfield and bubble tests: a headless engine with the game's templates and the
// shipped item catalogue, a temporary settings store, and a hand-made field (container "-Meshes", bubble
// container "-Ball", "TopBorder", "Main Camera", and a builder whose start-up does not run) for tests that
// drive the builder's operations one by one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "game/bubbles/ball.h"
#include "game/field/creator_ball.h"
#include "game/field/field_hooks.h"
#include "game/field/square.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"
#include "game/shared/framing.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/game_templates.h"
#include "game/shared/visuals.h"
#include "support/temp_dir.h"

namespace wbtest {

inline constexpr float kFrame = 1.f / 60.f;

class FieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedServices_ = wb::LevelData::services;
        wb::FieldHooks::reset();
        wb::creatorBall::Instance.reset();
        wb::LevelData::resetToInitialValues();
        wb::Random::global().seed(7);
        store_ = wb::SettingsStore::open(settingsDir_.path());
        engine.setSettings(store_.get());
        wb::registerGameTemplates(engine);
        ASSERT_TRUE(wb::wireLevelServices(engine).ok());
    }
    void TearDown() override {
        wb::FieldHooks::reset();
        wb::LevelData::resetToInitialValues();
        wb::LevelData::services = savedServices_;
    }

    // A field laid out like the scene's, with a builder that is never started (its component is disabled),
    // so each test calls the operation it checks. `rows` is the level's SIZE row count.
    void makeField(wb::TargetType goal, int rows = 70) {
        wb::LevelData::SetTarget(goal);
        camera = &engine.createObject("Main Camera");
        camera->transform().setPosition(wb::framing::kCameraPosition);
        container = &engine.createObject("-Meshes");
        container->transform().setPosition(wb::framing::kFieldPosition);
        balls = &engine.createObject("-Ball", container);
        top = &engine.createObject("TopBorder", container);
        top->transform().setLocalPosition(wb::framing::kTopBorderLocal);
        wb::Object& c = engine.createObject("Creator");
        c.transform().setPosition(wb::framing::kBuilderPosition);
        creator = &c.addComponent<wb::creatorBall>();
        creator->setEnabled(false);
        creator->thePrefab = engine.resources().loadTemplate("Prefabs/Mesh");
        creator->thePrefab->transform().setLocalScale(
            {wb::creatorBall::kCellScaleX, wb::creatorBall::kCellScaleY});
        creator->ball_hd = creator->ball = engine.resources().loadTemplate("Prefabs/Ball");
        creator->Meshes = balls;
        creator->maxCols = 11;
        creator->maxRows = rows;
        wb::creatorBall::Instance = creator;
    }

    // A plain bubble of the catalogue's code `code`, created by the builder at cell (row, col).
    wb::Ball* bubbleAt(int row, int col, int code = 1) {
        const wb::ItemKind k = wb::ItemCatalogue::items()[static_cast<std::size_t>(code)];
        return creator->createBall(creator->cellPosition(row, col), k.color, false, row, &k);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kFrame);
    }

    wb::LogCapture log;
    TempDir settingsDir_;
    std::unique_ptr<wb::SettingsStore> store_;
    wb::Engine engine;
    wb::Object* camera = nullptr;
    wb::Object* container = nullptr;
    wb::Object* balls = nullptr;
    wb::Object* top = nullptr;
    wb::creatorBall* creator = nullptr;

  private:
    wb::LevelServices savedServices_;
};

using Cell = std::pair<int, int>;

inline std::vector<Cell> cellsOf(const std::vector<wb::Square*>& squares) {
    std::vector<Cell> out;
    for (const wb::Square* s : squares) out.emplace_back(s->row, s->col);
    return out;
}

}  // namespace wbtest
