// Offscreen drawing: sorting of overlapping sprites, what is not drawn, the letterbox, texts and images.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/log.h"
#include "engine/particles.h"
#include "engine/sprite.h"
#include "presentation_support.h"

using namespace wb;
using wbtest::describe;
using wbtest::near;

namespace {

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kBlack{0, 0, 0, 1};

class ScreenshotTest : public wbtest::PresentationTest {
protected:
    SpriteRenderer& sprite(const char* art, Vec2 at, const char* layer, int order, float size = 2.f) {
        Object& o = engine.createObject(art);
        o.transform().setPosition(at);
        auto& s = o.addComponent<SpriteRenderer>(art);
        s.setSize({size, size});
        s.setSortingLayer(layer);
        s.setOrderInLayer(order);
        return s;
    }
    Color at(const Image& img, const Camera& cam, Vec2 world) {
        Vec2 p = cam.worldToScreen(world);
        return img.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
    }
};

TEST_F(ScreenshotTest, OverlappingSpritesFollowLayerThenOrderThenCreation) {
    Camera& cam = addCamera();
    // Each pair overlaps in the middle point; the expected colour is the one drawn last.
    struct Case {
        const char* first;
        const char* firstLayer;
        int firstOrder;
        const char* second;
        const char* secondLayer;
        int secondOrder;
        Color expected;
        const char* why;
    };
    const Case cases[] = {
        {"solid_red", "Effects", 0, "solid_blue", "Background", 5, kRed,
         "a higher layer wins over any order"},
        {"solid_red", "Default", 3, "solid_blue", "Default", -2, kRed, "same layer: the higher order wins"},
        {"solid_red", "Default", 0, "solid_blue", "Default", 0, kBlue,
         "same layer and order: created later wins"},
        {"solid_green", "Field", 1, "solid_red", "Default", 9, kGreen, "Field lies above Default"},
    };
    float y = 3.f;
    for (const Case& c : cases) {
        sprite(c.first, {-0.5f, y}, c.firstLayer, c.firstOrder);
        sprite(c.second, {0.5f, y}, c.secondLayer, c.secondOrder);
        y -= 2.2f;
    }
    frames();
    Image img = graphics->capture();
    ASSERT_FALSE(img.empty());
    y = 3.f;
    for (const Case& c : cases) {
        Color overlap = at(img, cam, {0.f, y});
        EXPECT_TRUE(near(overlap, c.expected)) << c.why << ": got " << describe(overlap);
        // Outside the overlap each sprite shows its own colour.
        EXPECT_FALSE(near(at(img, cam, {-1.2f, y}), kBlack)) << c.why;
        y -= 2.2f;
    }
}

TEST_F(ScreenshotTest, HiddenInactiveAndDisabledSpritesAreNotDrawn) {
    Camera& cam = addCamera();
    sprite("solid_red", {-2.f, 2.f}, "Default", 0).setVisible(false);
    sprite("solid_red", {2.f, 2.f}, "Default", 0).object().setActive(false);
    sprite("solid_red", {-2.f, -2.f}, "Default", 0).setEnabled(false);
    Object& parent = engine.createObject("Parent");
    sprite("solid_red", {2.f, -2.f}, "Default", 0).object().setParent(&parent);
    parent.setActive(false);
    sprite("solid_green", {0.f, 0.f}, "Default", 0, 1.f);
    frames();
    Image img = graphics->capture();
    for (Vec2 p : {Vec2{-2.f, 2.f}, Vec2{2.f, 2.f}, Vec2{-2.f, -2.f}, Vec2{2.f, -2.f}}) {
        EXPECT_TRUE(near(at(img, cam, p), kBlack)) << p.x << "," << p.y << ": " << describe(at(img, cam, p));
    }
    EXPECT_TRUE(near(at(img, cam, {0.f, 0.f}), kGreen));
}

TEST_F(ScreenshotTest, TintFlipRotationAndScaleShapeTheDrawnSprite) {
    Camera& cam = addCamera();
    // The halves fixture: red on top, blue below. Flipped vertically it is blue on top.
    auto& flipped = sprite("halves", {-1.5f, 0.f}, "Default", 0);
    flipped.setFlipY(true);
    auto& turned = sprite("halves", {1.5f, 0.f}, "Default", 0);
    turned.transform().setRotation(180.f);
    auto& tinted = sprite("solid_blue", {0.f, 3.f}, "Default", 0, 1.f);
    tinted.setColor({1.f, 1.f, 1.f, 0.5f});  // half the blue over the black background
    auto& scaled = sprite("solid_green", {0.f, -3.f}, "Default", 0, 1.f);
    scaled.transform().setLocalScale({2.f, 1.f});
    frames();
    Image img = graphics->capture();
    EXPECT_TRUE(near(at(img, cam, {-1.5f, 0.6f}), kBlue));
    EXPECT_TRUE(near(at(img, cam, {-1.5f, -0.6f}), kRed));
    EXPECT_TRUE(near(at(img, cam, {1.5f, 0.6f}), kBlue));
    EXPECT_TRUE(near(at(img, cam, {0.f, 3.f}), Color{0.f, 0.f, 0.5f, 1.f}, 0.08f))
        << describe(at(img, cam, {0.f, 3.f}));
    EXPECT_TRUE(near(at(img, cam, {0.8f, -3.f}), kGreen));  // inside the doubled width
    EXPECT_TRUE(near(at(img, cam, {0.f, -3.8f}), kBlack));  // height unchanged
}

TEST_F(ScreenshotTest, SvgWithoutViewBoxAndBrokenArtStillDraw) {
    Camera& cam = addCamera();
    sprite("solid_yellow_noviewbox", {-1.5f, 0.f}, "Default", 0);
    LogCapture log;
    sprite("broken", {1.5f, 0.f}, "Default", 0).setColor(kRed);
    sprite("no_such_art", {0.f, -3.f}, "Default", 0).setColor(kGreen);
    frames();
    Image img = graphics->capture();
    // The whole box is yellow: the drawing was scaled to the asked size, not cropped.
    EXPECT_TRUE(near(at(img, cam, {-1.5f + 0.9f, -0.9f}), Color{1, 1, 0, 1}))
        << describe(at(img, cam, {-0.6f, -0.9f}));
    // Broken and missing art draw a circle in the tint, and say so once.
    EXPECT_GT(at(img, cam, {1.5f, 0.f}).r, 0.5f);
    EXPECT_GT(at(img, cam, {0.f, -3.f}).g, 0.5f);
    EXPECT_TRUE(log.contains("broken")) << log.text();
    EXPECT_TRUE(log.contains("no_such_art")) << log.text();
    frames(3);
    graphics->capture();
    const std::string line = "art \"no_such_art\" not found";
    std::size_t first = log.text().find(line);
    EXPECT_EQ(log.text().find(line, first + 1), std::string::npos) << "reported once:\n" << log.text();
}

TEST_F(ScreenshotTest, ImageAndTextAreDrawnInTheInterface) {
    addCamera();
    Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    Object& panel = engine.createObject("Panel", &canvas);
    auto& prt = panel.addComponent<RectTransform>();
    prt.setAnchor({0.f, 0.f});
    prt.setPivot({0.f, 0.f});
    prt.setSize({540.f, 480.f});  // lower-left quarter of the reference screen
    panel.addComponent<UiImage>().setColor(kBlue);
    Object& label = engine.createObject("Label", &canvas);
    auto& lrt = label.addComponent<RectTransform>();
    lrt.setAnchor({0.5f, 1.f});
    lrt.setPivot({0.5f, 1.f});
    lrt.setSize({1080.f, 400.f});
    auto& text = label.addComponent<UiText>("WW");
    text.setFontSize(300.f);
    text.setBold(true);
    text.setColor(kRed);
    frames();
    Image img = graphics->capture();
    Rect pr = prt.screenRect();
    EXPECT_TRUE(near(img.pixel(static_cast<int>(pr.x + pr.w / 2), static_cast<int>(pr.y + pr.h / 2)), kBlue));
    // Some pixels of the text's box are the text's red, the rest stays the background.
    Rect tr = lrt.screenRect();
    int red = 0, total = 0;
    for (int y = static_cast<int>(tr.y); y < static_cast<int>(tr.y + tr.h); ++y) {
        for (int x = static_cast<int>(tr.x); x < static_cast<int>(tr.x + tr.w); ++x) {
            ++total;
            red += near(img.pixel(x, y), kRed, 0.1f);
        }
    }
    EXPECT_GT(red, total / 20);
    EXPECT_LT(red, total / 2);
    // An empty text draws nothing.
    text.setText("");
    frames();
    img = graphics->capture();
    EXPECT_TRUE(
        near(img.pixel(static_cast<int>(tr.x + tr.w / 2), static_cast<int>(tr.y + tr.h / 2)), kBlack));
}

// Opaque art in the interface is its own colour times the tint, whatever lies under it; with a tint that
// is not fully opaque it lets what is under it show through.
TEST_F(ScreenshotTest, TintedOpaqueImagesShowTheTintedArtAndFadedOnesBlend) {
    addCamera();
    Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto image = [&](const char* art, Color tint, Vec2 at) -> RectTransform& {
        Object& o = engine.createObject(art, &canvas);
        auto& rt = o.addComponent<RectTransform>();
        rt.setPosition(at);
        rt.setSize({300.f, 300.f});
        auto& img = art[0] ? o.addComponent<UiImage>(art) : o.addComponent<UiImage>();
        img.setColor(tint);
        return rt;
    };
    image("", kBlue, {-200.f, 0.f}).setSize({900.f, 400.f});  // a blue panel under both
    RectTransform& tinted = image("solid_red", Color::rgb(200, 120, 40), {-300.f, 0.f});
    RectTransform& faded = image("solid_red", {1.f, 1.f, 1.f, 0.5f}, {100.f, 0.f});
    frames();
    Image img = graphics->capture();
    auto centre = [&](const RectTransform& rt) {
        const Rect r = rt.screenRect();
        return img.pixel(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2));
    };
    const Color t = centre(tinted);
    EXPECT_EQ(std::lround(t.r * 255.f), 200) << describe(t);
    EXPECT_EQ(std::lround(t.g * 255.f), 0) << describe(t);
    EXPECT_EQ(std::lround(t.b * 255.f), 0) << describe(t);
    EXPECT_TRUE(near(centre(faded), {0.5f, 0.f, 0.5f, 1.f}, 0.03f)) << describe(centre(faded));
}

// A popup growing into view (and bouncing past its size) is drawn from the pixels of its full size, scaled,
// instead of making its art and texts again at every size of the animation.
TEST_F(ScreenshotTest, AScaledPopupIsDrawnFromItsFullSizePixels) {
    addCamera();
    Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    Object& popup = engine.createObject("Popup", &canvas);
    auto& prt = popup.addComponent<RectTransform>();
    prt.setSize({800.f, 800.f});
    popup.addComponent<UiImage>("halves");
    Object& label = engine.createObject("Label", &popup);
    label.addComponent<RectTransform>().setSize({800.f, 200.f});
    auto& hello = label.addComponent<UiText>("Hello");
    hello.setFontSize(90.f);
    hello.setColor(kGreen);
    hello.wrap = false;  // one line: a narrower box would wrap it anew
    popup.transform().setLocalScale({0.05f, 0.05f});
    frames();
    const std::size_t made = graphics->picturesMade();
    for (float s : {0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f, 1.f, 1.1f, 1.2f, 1.1f, 1.f}) {
        popup.transform().setLocalScale({s, s});
        frames();
    }
    EXPECT_EQ(graphics->picturesMade(), made) << "nothing new was made while the popup grew";

    // Half size: the art's red and blue halves fill the half-size square, nothing is drawn outside it.
    popup.transform().setLocalScale({0.5f, 0.5f});
    frames();
    Image shot = graphics->capture();
    Rect r = prt.screenRect();
    ASSERT_NEAR(r.w, 0.5f * 800.f * graphics->viewport().h / 1920.f, 1.f);
    const int cx = static_cast<int>(r.x + r.w / 2);
    EXPECT_TRUE(near(shot.pixel(static_cast<int>(r.x + 3), static_cast<int>(r.y + r.h * 0.2f)), kRed));
    EXPECT_TRUE(near(shot.pixel(cx, static_cast<int>(r.y + r.h * 0.8f)), kBlue));
    EXPECT_TRUE(near(shot.pixel(static_cast<int>(r.x - 3), static_cast<int>(r.y + r.h * 0.2f)), kBlack));
    EXPECT_TRUE(near(shot.pixel(cx, static_cast<int>(r.y + r.h + 3)), kBlack));
    // Squeezed sideways only, a text keeps its height and its pixels (it follows the vertical scale).
    auto greenRows = [&] {
        Image img = graphics->capture();
        int rows = 0;
        for (int y = 0; y < img.height; ++y) {
            bool any = false;
            for (int x = 0; x < img.width && !any; ++x) any = near(img.pixel(x, y), kGreen, 0.15f);
            rows += any;
        }
        return rows;
    };
    popup.transform().setLocalScale({1.f, 1.f});
    frames();
    const int upright = greenRows();
    const std::size_t beforeSqueeze = graphics->picturesMade();
    popup.transform().setLocalScale({0.6f, 1.f});
    frames();
    EXPECT_GT(upright, 10);
    EXPECT_NEAR(greenRows(), upright, 2);
    EXPECT_EQ(graphics->picturesMade(), beforeSqueeze) << "the text's pixels stay those of its height";
    // Far beyond a bounce the art is made at a larger size, so that it stays sharp.
    popup.transform().setLocalScale({1.6f, 1.6f});
    frames();
    EXPECT_GT(graphics->picturesMade(), made);
}

class LargeArtTest : public wbtest::PresentationTest {
protected:
    LargeArtTest() : PresentationTest(540, 960) {}
    RectTransform& panel(Object& canvas, Vec2 size) {
        Object& o = engine.createObject("Panel", &canvas);
        auto& rt = o.addComponent<RectTransform>();
        rt.setSize(size);
        o.addComponent<UiImage>("halves");
        return rt;
    }
};

// Two popups of nearly the same size (one closing as the other opens) draw from one texture of the larger
// size; a much smaller one gets its own, so that it is not drawn from pixels more than half as large again.
TEST_F(LargeArtTest, PanelsOfNearSizesShareOneTexture) {
    addCamera();
    Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    // The first one dimmed, so that the second one's pixels can be told from it.
    panel(canvas, {1000.f, 1600.f}).object().getComponent<UiImage>()->setColor(Color::rgb(128, 128, 128));
    frames();
    const std::size_t made = graphics->picturesMade();
    RectTransform& near = panel(canvas, {800.f, 1300.f});
    frames();
    EXPECT_EQ(graphics->picturesMade(), made);
    Image shot = graphics->capture();
    Rect r = near.screenRect();
    EXPECT_TRUE(
        wbtest::near(shot.pixel(static_cast<int>(r.x + 4), static_cast<int>(r.y + r.h * 0.25f)), kRed));
    EXPECT_TRUE(
        wbtest::near(shot.pixel(static_cast<int>(r.x + 4), static_cast<int>(r.y + r.h * 0.75f)), kBlue));
    panel(canvas, {500.f, 800.f});
    frames();
    EXPECT_EQ(graphics->picturesMade(), made + 1);
}

TEST_F(ScreenshotTest, HorizontalFillDrawsOnlyTheFilledPart) {
    addCamera();
    Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    Object& bar = engine.createObject("Bar", &canvas);
    auto& rt = bar.addComponent<RectTransform>();
    rt.setSize({800.f, 200.f});
    auto& img = bar.addComponent<UiImage>("solid_green");
    img.setFillMethod(FillMethod::horizontal);
    img.setFillAmount(0.25f);
    frames();
    Image shot = graphics->capture();
    Rect r = rt.screenRect();
    int y = static_cast<int>(r.y + r.h / 2);
    EXPECT_TRUE(near(shot.pixel(static_cast<int>(r.x + r.w * 0.1f), y), kGreen));
    EXPECT_TRUE(near(shot.pixel(static_cast<int>(r.x + r.w * 0.5f), y), kBlack));
}

TEST_F(ScreenshotTest, ParticlesDrawInTheirSortingLayer) {
    Camera& cam = addCamera();
    sprite("solid_blue", {0.f, 0.f}, "Default", 0, 3.f);
    Object& fx = engine.createObject("Fx");
    auto& ps = fx.addComponent<ParticleSystem>(ParticlePreset::burst);
    ps.sprite = "@rect";
    ps.speed = 0.f;
    ps.speedJitter = 0.f;
    ps.gravity = {};
    ps.startSize = ps.endSize = 1.f;
    ps.startColor = ps.endColor = kRed;
    frames();
    Image img = graphics->capture();
    EXPECT_TRUE(near(at(img, cam, {0.f, 0.f}), kRed));
    ps.sortingLayer = "Background";
    frames();
    img = graphics->capture();
    EXPECT_TRUE(near(at(img, cam, {0.f, 0.f}), kBlue));
}

TEST(ViewportTest, GameKeepsItsNineBySixteenFramingAtAnySize) {
    struct Case {
        int w, h;
        Rect expected;
    };
    const Case cases[] = {
        {540, 960, {0, 0, 540, 960}},     // exact
        {1000, 960, {230, 0, 540, 960}},  // wide window: bars left and right
        {540, 1200, {0, 120, 540, 960}},  // tall window: bars above and below
        {301, 400, {38, 0, 225, 400}},    // odd sizes round down to whole pixels
    };
    for (const Case& c : cases) {
        Engine e;
        GraphicsOptions o;
        o.width = c.w;
        o.height = c.h;
        auto g = makeHeadlessGraphics(e, o);
        ASSERT_TRUE(g.ok());
        Rect v = (*g)->viewport();
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.w, c.expected.w) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.h, c.expected.h) << c.w << "x" << c.h;
    }
}

TEST(ViewportTest, LetterboxBarsAreNotDrawnInto) {
    Engine e;
    GraphicsOptions o;
    o.width = 400;
    o.height = 300;
    auto g = makeHeadlessGraphics(e, o);
    ASSERT_TRUE(g.ok());
    (*g)->letterboxColor = Color::black();
    auto& cam = e.createObject("Camera").addComponent<Camera>();
    cam.backgroundColor = kGreen;
    Object& big = e.createObject("Big");
    big.addComponent<SpriteRenderer>("@rect").setSize({100.f, 100.f});
    e.frame(wbtest::kFrame);
    Image img = (*g)->capture();
    Rect v = (*g)->viewport();
    EXPECT_TRUE(near(img.pixel(5, 150), kBlack));
    EXPECT_TRUE(near(img.pixel(static_cast<int>(v.x + v.w / 2), 150), Color::white()));
}

}  // namespace
