#include "game/shared/test_play.h"
#include "game/scenes/editor_scene.h"

#include <algorithm>

#include "engine/camera.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/level/item_catalogue.h"
#include "game/bubbles/art_names.h"
#include "game/scenes/game_scene.h"
#include "game/ui/ui_kit.h"

namespace wb {

// Empty until something assigns it; check() tests for that and shows a message instead of calling
// it.
std::function<std::string(int level, int moves)> EditorHooks::checkLevel;

namespace {

constexpr int kShownRows = 14;
// Rows lie closer together than columns because neighbouring rows are shifted sideways and
// interlock.
constexpr float kCell = 84.f, kRowStep = 74.f;
constexpr float kGridTop = 640.f;  // centre of the first shown row, from the screen's centre
constexpr float kPaletteCell = 70.f;
constexpr int kPaletteCols = 14;
const Color kEmptyCell = Color::rgb(60, 70, 120);
const Color kPicked = Color::rgb(255, 230, 90);

const char* goalName(TargetType t) {
    switch (t) {
        case TargetType::Top: return "Top";
        case TargetType::Round: return "Round";
        case TargetType::RescuePets: return "RescuePets";
    }
    return "?";
}

// Shows item `code` on an image: its bubble art with the decoration drawn on a child, or the empty look.
void showItem(UiImage& img, UiImage& decoration, int code) {
    // Code 0, negative codes and codes the catalogue does not know all get the empty look.
    const ItemKind* kind = code > 0 ? ItemCatalogue::find(code) : nullptr;
    if (!kind) {
        img.setSprite("");
        img.setColor(kEmptyCell);
        decoration.setVisible(false);
        return;
    }
    const std::string art = bubbleArt(*kind);
    img.setSprite(hasArt(art) ? art : "");
    // An item whose picture is missing shows as a light grey box, which keeps it apart from an
    // empty cell.
    img.setColor(hasArt(art) ? Color::white() : Color::rgb(200, 200, 200));
    const std::string deco = kind->prefab.empty() ? "" : decorationArt(kind->prefab, *kind);
    decoration.setVisible(!deco.empty() && hasArt(deco));
    if (!deco.empty()) decoration.setSprite(deco);
}

class LevelEditor : public Component {
  public:
    int level = 1;
    LevelSketch sketch;
    int picked = 1;
    // Sketch row shown at the top of the grid, counted from 0; scroll keeps it in range.
    int firstRow = 0;
    struct Cell {
        UiImage* image = nullptr;
        UiImage* decoration = nullptr;
    };
    // Filled row by row in buildEditor. refresh finds a cell at r * kCols + c, so that order must
    // hold.
    std::vector<Cell> grid;      // kShownRows x 11
    // The index is the item code, which is how refresh finds the picked one.
    std::vector<UiImage*> palette;  // frames of the palette entries
    UiText* info = nullptr;
    UiText* message = nullptr;

    void refresh() {
        for (int r = 0; r < kShownRows; ++r) {
            for (int c = 0; c < LevelSketch::kCols; ++c) {
                Cell& cell = grid[static_cast<std::size_t>(r * LevelSketch::kCols + c)];
                const int row = firstRow + r;
                const bool inside = row < sketch.rows;
                cell.image->object().setActive(inside);
                if (inside) showItem(*cell.image, *cell.decoration, sketch.at(row, c));
            }
        }
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i]->setColor(static_cast<int>(i) == picked ? kPicked : Color::rgb(40, 44, 80));
        const auto& p = sketch.powerups;
        // Three lines of their own: a value never wraps away from its name.
        info->setText(str("Level ", level, "   ", goalName(sketch.goal), "   rows ", sketch.rows, " (from ", firstRow + 1,
                          ")\nmoves ", sketch.moves, "   colours ", sketch.colors, "   stars ", sketch.stars[0], " / ",
                          sketch.stars[1], " / ", sketch.stars[2], "\npower-ups ", p[0] ? "F" : "-", p[1] ? "G" : "-",
                          p[2] ? "W" : "-", p[3] ? "T" : "-", "   item ", picked));
    }

    void say(const std::string& text) {
        message->setText(text);
        logInfo(text);
    }

    void paintCell(int shownRow, int col) {
        // With firstRow 6, a click on shown row 2 paints sketch row 8. Nothing is redrawn when
        // paint reports false.
        if (sketch.paint(firstRow + shownRow, col, picked)) refresh();
    }

    void scroll(int by) {
        // With 20 rows the top row can be 0 to 6; with 14 or fewer it stays 0. A step of 0 just
        // brings firstRow back into range and redraws.
        firstRow = std::clamp(firstRow + by, 0, std::max(0, sketch.rows - kShownRows));
        refresh();
    }

    void scaleStars(int sign) {
        // Ten percent up or down in whole numbers, cut to a multiple of ten and not below 10: 250
        // becomes 270 or 220.
        for (int& s : sketch.stars) s = std::max(10, (s * (10 + sign) / 10) / 10 * 10);
        refresh();
    }

    bool save() {
        Result<void> saved = saveLevelSketch(sketch, levelFileFor(Engine::current(), level));
        leaveAsked = false;
        if (!saved) {
            say(saved.error());
            return false;
        }
        say(str("Saved ", levelFileFor(Engine::current(), level).string()));
        return true;
    }

    void check() {
        if (!save()) return;
        // The hook is given only the level number and the moves, not the sketch, which is why the
        // file is written first.
        say(EditorHooks::checkLevel ? EditorHooks::checkLevel(level, sketch.moves) : "No bot in this build.");
    }

    // Plays the sketch as it stands without writing its file (a sketch the game would refuse is not
    // played); the play costs no life and comes back here (TestPlay).
    void playTest() {
        const std::vector<std::string> problems = saveProblems(sketch, LevelData::levelPath(level));
        if (!problems.empty()) {
            say(problems.front());
            return;
        }
        Engine& e = Engine::current();
        TestPlay::active = true;
        TestPlay::level = level;
        TestPlay::text = sketch.toText();
        if (SettingsStore* store = e.settingsStore()) {
            store->setInt("OpenLevel", level);
            store->save();
        }
        e.loadScene("game");
    }

    // Differs from the level's file (or there is no file).
    bool unsaved() const {
        Result<std::string> text = Engine::current().resources().readText(LevelData::levelPath(level));
        return !text || *text != sketch.toText();
    }

    // Escape leaves the game; with changes not saved it asks first, and a second Escape leaves.
    void leave() {
        if (!leaveAsked && unsaved()) {
            leaveAsked = true;
            say("Changes not saved: Escape again leaves without them, S saves");
            return;
        }
        TestPlay::reset();
        Engine::current().quit();
    }
    bool leaveAsked = false;

    void update() override {
        const Input& in = Engine::current().input();
        if (in.keyPressed(Key::enter)) playTest();
        if (in.keyPressed(Key::escape)) leave();
        if (in.keyPressed(Key::up)) scroll(-1);
        if (in.keyPressed(Key::down)) scroll(1);
        if (in.wheel().y != 0.f) scroll(in.wheel().y > 0.f ? -1 : 1);
        for (char ch : in.textTyped()) {
            if (ch == 's' || ch == 'S') save();
        }
    }
};

void buildEditor(Engine& e, int level) {
    (void)wireLevelServices(e);
    Object& camObj = e.createObject("Main Camera");
    camObj.addComponent<Camera>().backgroundColor = Color::rgb(22, 26, 52);

    Object& canvas = e.createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto& ed = canvas.addComponent<LevelEditor>();
    if (level <= 0 && e.settingsStore()) level = e.settingsStore()->getInt("OpenLevel", 1);
    ed.level = std::max(level, 1);
    std::string opened = str("New level ", ed.level);
    if (!TestPlay::text.empty() && TestPlay::level == ed.level) {
        // Back from a test play: the sketch as it was played, unsaved edits and all.
        TestPlay::active = false;
        if (Result<LevelSketch> played = LevelSketch::fromText(TestPlay::text, LevelData::levelPath(ed.level)); played) {
            ed.sketch = *played;
            opened = str("Back from the test play of level ", ed.level, " (Save writes it)");
        }
    } else if (Result<std::string> text = e.resources().readText(LevelData::levelPath(ed.level)); text) {
        if (Result<LevelSketch> read = LevelSketch::fromText(*text, LevelData::levelPath(ed.level)); read) {
            ed.sketch = *read;
            opened = str("Opened ", LevelData::levelPath(ed.level));
        } else {
            opened = str("The level file is refused, starting blank: ", read.error());
        }
    }
    Ref<LevelEditor> ref(ed);
    auto act = [ref](auto fn) {
        return [ref, fn] {
            if (ref) fn(*ref);
        };
    };

    ed.info = &ui::label(canvas, "Info", "", {0.f, 880.f}, {1060.f, 130.f}, 36.f);
    // The settings buttons, two rows.
    struct Setting {
        const char* caption;
        std::function<void(LevelEditor&)> fn;
    };
    const std::vector<Setting> row1{
        {"Goal", [](LevelEditor& x) { x.sketch.goal = static_cast<TargetType>((static_cast<int>(x.sketch.goal) + 1) % 3); x.refresh(); }},
        {"Rows-", [](LevelEditor& x) { x.sketch.setRows(x.sketch.rows - 1); x.scroll(0); }},
        {"Rows+", [](LevelEditor& x) { x.sketch.setRows(x.sketch.rows + 1); x.refresh(); }},
        {"Mv-", [](LevelEditor& x) { x.sketch.setMoves(x.sketch.moves - 1); x.refresh(); }},
        {"Mv+", [](LevelEditor& x) { x.sketch.setMoves(x.sketch.moves + 1); x.refresh(); }},
        {"Col-", [](LevelEditor& x) { x.sketch.setColors(x.sketch.colors - 1); x.refresh(); }},
        {"Col+", [](LevelEditor& x) { x.sketch.setColors(x.sketch.colors + 1); x.refresh(); }},
    };
    const std::vector<Setting> row2{
        {"Star-", [](LevelEditor& x) { x.scaleStars(-1); }},
        {"Star+", [](LevelEditor& x) { x.scaleStars(1); }},
        {"Fire", [](LevelEditor& x) { x.sketch.powerups[0] ^= 1; x.refresh(); }},
        {"Grow", [](LevelEditor& x) { x.sketch.powerups[1] ^= 1; x.refresh(); }},
        {"Water", [](LevelEditor& x) { x.sketch.powerups[2] ^= 1; x.refresh(); }},
        {"Triple", [](LevelEditor& x) { x.sketch.powerups[3] ^= 1; x.refresh(); }},
        {"Save", [](LevelEditor& x) { x.save(); }},
        {"Check", [](LevelEditor& x) { x.check(); }},
        {"Play", [](LevelEditor& x) { x.playTest(); }},
    };
    auto buttonRow = [&](const std::vector<Setting>& settings, float y) {
        const float w = 1060.f / static_cast<float>(settings.size());
        for (std::size_t i = 0; i < settings.size(); ++i) {
            const float x = -530.f + w * (static_cast<float>(i) + 0.5f);
            ui::button(canvas, settings[i].caption, "button_blue", settings[i].caption, {x, y}, {w - 8.f, 80.f},
                       act(settings[i].fn), 26.f);
        }
    };
    buttonRow(row1, 770.f);
    buttonRow(row2, 680.f);

    // The grid: odd rows sit half a cell to the right, as in the game.
    for (int r = 0; r < kShownRows; ++r) {
        for (int c = 0; c < LevelSketch::kCols; ++c) {
            const float x = (static_cast<float>(c) - 5.f) * kCell + ((r % 2) ? kCell * 0.25f : -kCell * 0.25f);
            const float y = kGridTop - 70.f - static_cast<float>(r) * kRowStep;
            UiImage& img = ui::image(canvas, str("Cell", r, "_", c), "", {x, y}, {kCell - 6.f, kCell - 6.f});
            UiImage& deco = ui::image(img.object(), "Decoration", "", {0.f, 0.f}, {kCell - 6.f, kCell - 6.f});
            img.raycastTarget = true;  // the kit's images let the pointer through
            deco.raycastTarget = false;
            img.object().addComponent<UiButton>().onClick.add(act([r, c](LevelEditor& ed2) { ed2.paintCell(r, c); }));
            ed.grid.push_back({&img, &deco});
        }
    }
    // The palette: every item of the catalogue.
    const int items = std::max(ItemCatalogue::size(), 1);
    const float paletteTop = kGridTop - 70.f - kShownRows * kRowStep - 30.f;
    for (int code = 0; code < items; ++code) {
        const int pr = code / kPaletteCols, pc = code % kPaletteCols;
        const float x = (static_cast<float>(pc) - (kPaletteCols - 1) * 0.5f) * (kPaletteCell + 6.f);
        const float y = paletteTop - static_cast<float>(pr) * (kPaletteCell + 6.f);
        UiImage& frame = ui::image(canvas, str("Pick", code), "", {x, y}, {kPaletteCell + 4.f, kPaletteCell + 4.f});
        UiImage& img = ui::image(frame.object(), "Item", "", {0.f, 0.f}, {kPaletteCell - 8.f, kPaletteCell - 8.f});
        UiImage& deco = ui::image(img.object(), "Decoration", "", {0.f, 0.f}, {kPaletteCell - 8.f, kPaletteCell - 8.f});
        frame.raycastTarget = true;
        img.raycastTarget = false;
        deco.raycastTarget = false;
        showItem(img, deco, code);
        frame.object().addComponent<UiButton>().onClick.add(act([code](LevelEditor& ed2) {
            ed2.picked = code;
            ed2.refresh();
        }));
        ed.palette.push_back(&frame);
    }
    const int paletteRows = (items + kPaletteCols - 1) / kPaletteCols;
    ed.message = &ui::label(canvas, "Message", opened,
                            {0.f, paletteTop - static_cast<float>(paletteRows) * (kPaletteCell + 6.f) - 90.f},
                            {1060.f, 220.f}, 30.f);
    ed.message->setAlign(TextAlign::left, TextVAlign::top);
    ed.refresh();
}

}  // namespace

std::filesystem::path levelFileFor(Engine& engine, int level) {
    return engine.resources().contentDir() / "Levels" / (std::to_string(level) + ".txt");
}

void registerEditorScene(Engine& engine, int level) {
    // Only registers the builder. The level is captured by value, and a value of 0 or less is
    // resolved from the store when the scene is built.
    engine.registerScene("editor", [level](Engine& e) { buildEditor(e, level); });
}

}  // namespace wb
