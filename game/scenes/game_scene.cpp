#include "game/shared/test_play.h"
#include "game/scenes/game_scene.h"

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "game/field/creator_ball.h"
#include "game/bubbles/shot_record.h"
#include "game/field/field_hooks.h"
#include "game/field/square.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"
#include "game/shared/framing.h"
#include "game/scenes/game_templates.h"
#include "game/scenes/level_interface.h"
#include "game/scenes/power_panel.h"
#include "game/ui/boost_shop.h"
#include "game/scenes/shooting_scene.h"
#include "game/shared/visuals.h"
#include "game/ui/background.h"
#include "game/rules/level_rules.h"

namespace wb {

Result<void> wireLevelServices(Engine& engine) {
    LevelServices s;
    // Through the current engine at call time, so the services never outlive the engine they read.
    s.loadText = [](const std::string& path) -> Result<std::string> {
        if (TestPlay::active && path == LevelData::levelPath(TestPlay::level)) return TestPlay::text;
        if (!Engine::hasCurrent()) return Error{"not found"};
        return Engine::current().resources().readText(path);
    };
    s.randomInt = [](int lo, int hi) { return Random::global().range(lo, hi); };
    s.openLevel = [] {
        if (!Engine::hasCurrent() || !Engine::current().settingsStore()) return 0;
        return Engine::current().settingsStore()->getInt("OpenLevel", 0);
    };
    s.setCurrentLevel = [](int level) {
        if (creatorBall* creator = creatorBall::Instance.get()) creator->currentLevel = level;
        if (FieldHooks::setCurrentLevel) FieldHooks::setCurrentLevel(level);
    };
    // Stars of the running level come from the score rules (installLevelRules).
    LevelData::services = std::move(s);

    if (ItemCatalogue::size() > 0) return {};
    const std::string path = (engine.resources().contentDir() / "items.json").string();
    Result<std::vector<ItemKind>> items = loadItemCatalogueFile(path);
    if (!items) {
        logError(str("item catalogue not loaded: ", items.error()));
        return Error{items.error()};
    }
    ItemCatalogue::setItems(std::move(*items));
    return {};
}

namespace {

// Creates an object with a picture and returns it, so the caller can still set its physics layer
// or add components.
Object& spriteObject(Engine& e, const char* name, Vec2 position, const char* art, Vec2 size, int order,
                     const char* layer, Object* parent = nullptr) {
    Object& o = e.createObject(name, parent);
    o.transform().setPosition(position);
    attachSprite(o, art, size, order, layer);
    return o;
}

// A level starts from the same state however many levels this session played before it, as its replay does
// in a fresh process: the score, the field's colours, the input lock, the launcher's swap and the level data.
void resetLevelState() {
    LevelData::resetToInitialValues();
    ShotRecord::score = 0;
    ShotRecord::doubleScore = 1;
    ShotRecord::colorsDict.clear();
    ShotRecord::StopControl = false;
    Square::waitForAnim = false;
}

void buildGameScene(Engine& e) {
    using namespace framing;
    resetLevelState();
    registerGameTemplates(e);
    (void)wireLevelServices(e);
    installLevelRules();  // the level's menus handle running out of moves (MenuManager)

    useGameSortingLayers();
    Object& camera = e.createObject("Main Camera");
    camera.transform().setPosition(kCameraPosition);
    attachCamera(camera);
    Object& background = spriteObject(e, "Background", kCameraPosition, "background", {kViewWidth, kViewHeight}, 0,
                                      SortingLayers::kBackground);
    // Every 20 levels the sky changes: morning for 1 to 20, dusk for 21 to 40.
    background.addComponent<Background>().pictures = {"background", "background_dusk"};

    Object& field = e.createObject("-Meshes");
    field.transform().setPosition(kFieldPosition);
    e.createObject("-Ball", &field);
    Object& top = e.createObject("TopBorder", &field);
    top.setLayer(Layers::kTopBorder);
    top.transform().setLocalPosition(kTopBorderLocal);
    attachSprite(top, "top_border", kTopBorderSize, 5, SortingLayers::kField, kTopBorderArtOffset);

    // The walls are drawn over the whole field (bubbles, their decorations and effects), so the outer
    // bubbles of a wide or grown wheel pass behind them while it turns; behind everything else in front
    // (pots, aim line, score labels, creatures on their way down).
    constexpr int kWallOrder = -10;
    Object& left = spriteObject(e, "WallLeft", kWallLeftPosition, "wall_left", kWallSize, kWallOrder,
                                SortingLayers::kFront);
    Object& right = spriteObject(e, "WallRight", kWallRightPosition, "wall_right", kWallSize, kWallOrder,
                                 SortingLayers::kFront);
    left.setLayer(Layers::kSideBorder);
    right.setLayer(Layers::kSideBorder);
    const float potLeft = kCameraPosition.x - kViewWidth * 0.5f + kPotSize.x * 0.5f;
    for (int i = 0; i < kPotCount; ++i) {
        Object& pot = spriteObject(e, ("Pot" + std::to_string(i + 1)).c_str(),
                                   {potLeft + kPotSize.x * static_cast<float>(i), kPotY}, "pot", kPotSize, 5,
                                   SortingLayers::kFront);
        pot.setLayer(Layers::kPot);
    }
    spriteObject(e, "Launcher", kLauncherPosition, "launcher", kLauncherSize, 5, SortingLayers::kField);

    Object& canvas = e.createObject("Canvas");
    Object& canvasScore = e.createObject("CanvasScore");
    buildLevelInterface(e, canvas, canvasScore);
    buildPowerPanel(e, canvasScore);
    buildBoostShop(e, canvas);
    buildShootingController(e);

    Object& creatorObject = e.createObject("Creator");
    creatorObject.transform().setPosition(kBuilderPosition);
    auto& creator = creatorObject.addComponent<creatorBall>();
    creator.ball_hd = e.resources().loadTemplate("Prefabs/Ball");
    creator.thePrefab = e.resources().loadTemplate("Prefabs/Mesh");
    buildShootingContent(e);
}

}  // namespace

void registerGameScenes(Engine& engine) {
    registerGameTemplates(engine);
    engine.registerScene("game", buildGameScene);
}

}  // namespace wb
