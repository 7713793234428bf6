// The window's accelerated renderer draws sprites and particles as batched geometry from shared atlas pages;
// the headless software renderer draws each sprite on its own. Both must show the same picture. Needs a
// display (ctest runs under xvfb-run); skipped without one.
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/graphics.h"
#include "engine/particles.h"
#include "engine/sprite.h"
#include "engine/ui.h"
#include "presentation_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace wb;

namespace {

// Several art names of one size (one atlas page), turned, flipped, tinted and faded, some reaching out of the
// screen, over a background, an
// interface bar cut by a horizontal fill (its source rectangle lies inside an atlas page), and plain panels
// between outlined texts of every alignment (texts and plain rectangles share one batch in the window).
void buildScene(Engine& e) {
    auto& cam = e.createObject("Camera").addComponent<Camera>();
    cam.orthographicSize = 5.f;
    cam.backgroundColor = Color::rgb(20, 20, 20);
    const char* names[] = {"halves", "solid_red", "solid_green", "@circle", "halves", "solid_blue"};
    for (int i = 0; i < 18; ++i) {
        Object& o = e.createObject("Sprite");
        o.transform().setPosition({-2.f + (i % 4) * 1.3f, 3.5f - (i / 4) * 1.5f});
        // Quarter turns only: renderers smooth the edges of other angles each in their own way.
        o.transform().setRotation(i % 3 == 1 ? 90.f : (i % 5 == 2 ? 180.f : 0.f));
        auto& s = o.addComponent<SpriteRenderer>(names[i % 6]);
        s.setSize({1.1f, 1.1f});
        s.setFlipX(i % 4 == 3);
        s.setFlipY(i % 7 == 2);
        s.setOrderInLayer(i % 3);
        if (i % 5 == 4) s.setColor({1.f, 0.6f, 0.2f, 0.6f});
    }
    // Art too large to share a page (a texture of its own), drawn as it is and faded over other sprites.
    for (float alpha : {1.f, 0.5f}) {
        Object& o = e.createObject("Large");
        o.transform().setPosition({alpha < 1.f ? 1.2f : -1.2f, -2.6f});
        auto& s = o.addComponent<SpriteRenderer>("halves");
        s.setSize({3.2f, 3.2f});
        s.setColor({1.f, 1.f, 1.f, alpha});
        s.setOrderInLayer(alpha < 1.f ? 5 : -5);
    }
    // Large art with transparent parts shows what lies under them.
    Object& ring = e.createObject("LargeRound");
    ring.transform().setPosition({0.f, 1.2f});
    auto& rs = ring.addComponent<SpriteRenderer>("@circle");
    rs.setSize({3.f, 3.f});
    rs.setColor(Color::rgb(240, 200, 40));
    rs.setOrderInLayer(6);
    // Sprites reaching out of the screen over an edge or a corner: the window cuts their quads to the
    // screen, and what is left must show the same part of the art.
    struct Edge {
        Vec2 at;
        float turn;
        bool flipX;
    };
    for (const Edge& edge : {Edge{{-2.9f, -0.2f}, 0.f, false}, Edge{{2.7f, -1.6f}, 90.f, false},
                             Edge{{0.6f, 4.85f}, 0.f, true}, Edge{{2.6f, -4.75f}, 180.f, false}}) {
        Object& o = e.createObject("Edge");
        o.transform().setPosition(edge.at);
        o.transform().setRotation(edge.turn);
        auto& s = o.addComponent<SpriteRenderer>("halves");
        s.setSize({1.1f, 1.1f});
        s.setFlipX(edge.flipX);
    }
    Object& canvas = e.createObject("Canvas");
    canvas.addComponent<Canvas>();
    Object& bar = e.createObject("Bar", &canvas);
    auto& rt = bar.addComponent<RectTransform>();
    rt.setPosition({0.f, -700.f});
    rt.setSize({800.f, 200.f});
    auto& img = bar.addComponent<UiImage>("halves");
    img.setFillMethod(FillMethod::horizontal);
    img.setFillAmount(0.6f);
    const TextAlign aligns[] = {TextAlign::left, TextAlign::center, TextAlign::right};
    for (int i = 0; i < 3; ++i) {
        Object& panel = e.createObject("Panel", &canvas);
        auto& prt = panel.addComponent<RectTransform>();
        prt.setPosition({0.f, 500.f - i * 260.f});
        prt.setSize({900.f, 200.f});
        panel.addComponent<UiImage>().setColor(Color::rgb(40, 60, static_cast<uint8_t>(120 + 50 * i), 220));
        Object& label = e.createObject("Label", &panel);
        auto& lrt = label.addComponent<RectTransform>();
        lrt.setSize({900.f, 200.f});
        auto& t = label.addComponent<UiText>(i == 1 ? "Wide MM" : "MW");
        t.setFontSize(150.f);
        t.setBold(true);
        t.setAlign(aligns[i]);
        t.setColor(Color::rgb(250, 230, 40));
        t.setOutline(12.f, Color::rgb(90, 10, 10));
    }
    // A text running out of the screen on the right.
    Object& over = e.createObject("Over", &canvas);
    auto& ort = over.addComponent<RectTransform>();
    ort.setPosition({420.f, -420.f});
    ort.setSize({600.f, 200.f});
    auto& ot = over.addComponent<UiText>("WMW");
    ot.setFontSize(150.f);
    ot.setColor(Color::rgb(40, 230, 250));
}

Image draw(bool windowed) {
    Engine e;
    GraphicsOptions o;
    o.width = 270;
    o.height = 480;
    o.vsync = false;
    o.renderer = GraphicsOptions::Renderer::accelerated;
    o.drawHeadlessFrames = true;
    auto g = windowed ? makeWindowGraphics(e, o) : makeHeadlessGraphics(e, o);
    if (!g.ok()) return {};
    buildScene(e);
    e.frame(wbtest::kFrame);
    return (*g)->capture();
}

TEST(WindowBatchingTest, BatchedWindowFrameMatchesTheSoftwareFrame) {
    clearArtDirectories();
    addArtDirectory(wbtest::kFixtures);
    Image soft = draw(false);
    ASSERT_FALSE(soft.empty());
    Image window;
    {
#if defined(__SANITIZE_ADDRESS__)
        // The GL driver keeps a few blocks of its own after the window closes (and is unloaded, so they
        // cannot be told apart by library name): the leak check does not count what is allocated here.
        __lsan::ScopedDisabler driverAllocations;
#endif
        window = draw(true);
    }
    clearArtDirectories();
    if (window.empty()) GTEST_SKIP() << "no display for a window";
    if (window.width != soft.width || window.height != soft.height) {
        GTEST_SKIP() << "the window was given another size (" << window.width << "x" << window.height << ")";
    }
    // Renderers place edges differently by up to a pixel (rounding, filtering); inside a flat area (the same
    // colour two pixels around in the software frame) the two must agree.
    auto flat = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (!wbtest::near(soft.pixel(x + dx, y + dy), soft.pixel(x, y), 0.02f)) return false;
            }
        }
        return true;
    };
    long bad = 0, compared = 0;
    for (int y = 2; y + 2 < soft.height; ++y) {
        for (int x = 2; x + 2 < soft.width; ++x) {
            if (!flat(x, y)) continue;
            ++compared;
            if (!wbtest::near(soft.pixel(x, y), window.pixel(x, y), 0.1f)) ++bad;
        }
    }
    EXPECT_GT(compared, soft.width * soft.height / 2);
    EXPECT_LT(bad, compared / 1000) << bad << " of " << compared << " pixels in flat areas differ";
}

}  // namespace

// Art of every size (bubbles popping in and out are drawn at many sizes) shares the pages of the texts: a
// field whose neighbouring sprites alternate between sizes and colours, under an interface of texts and
// plain panels, goes out in one batch for the world and one for the interface. With one page per size it
// took a texture switch for almost every sprite.
TEST(WindowBatchingTest, SpritesOfManySizesAndTheInterfaceShareOnePage) {
    clearArtDirectories();
    addArtDirectory(wbtest::kFixtures);
    int batches = -1;
    {
#if defined(__SANITIZE_ADDRESS__)
        __lsan::ScopedDisabler driverAllocations;
#endif
        Engine e;
        GraphicsOptions o;
        o.width = 270;
        o.height = 480;
        o.vsync = false;
        o.renderer = GraphicsOptions::Renderer::accelerated;
        auto g = makeWindowGraphics(e, o);
        if (g.ok()) {
            auto& cam = e.createObject("Camera").addComponent<Camera>();
            cam.orthographicSize = 5.f;
            const char* names[] = {"solid_red", "halves", "solid_green", "solid_blue"};
            const float sizes[] = {0.3f, 0.55f, 0.8f};
            for (int i = 0; i < 24; ++i) {
                Object& o2 = e.createObject("Sprite");
                o2.transform().setPosition({-2.f + (i % 6) * 0.8f, 3.f - (i / 6) * 1.2f});
                auto& s = o2.addComponent<SpriteRenderer>(names[i % 4]);
                s.setSize({sizes[i % 3], sizes[i % 3]});
            }
            Object& canvas = e.createObject("Canvas");
            canvas.addComponent<Canvas>();
            for (int i = 0; i < 4; ++i) {
                Object& panel = e.createObject("Panel", &canvas);
                auto& rt = panel.addComponent<RectTransform>();
                rt.setPosition({0.f, -300.f - i * 150.f});
                rt.setSize({600.f, 120.f});
                panel.addComponent<UiImage>().setColor(Color::rgb(40, 60, 160, 220));
                Object& label = e.createObject("Label", &panel);
                label.addComponent<RectTransform>().setSize({600.f, 120.f});
                label.addComponent<UiText>("Label " + std::to_string(i)).setOutline(4.f, Color::black());
            }
            e.frame(wbtest::kFrame);
            if ((*g)->drewLastFrame()) batches = (*g)->batchesLastFrame();
        }
    }
    clearArtDirectories();
    if (batches < 0) GTEST_SKIP() << "no display for a window";
    if (batches == 0) GTEST_SKIP() << "the window's renderer does not batch";
    EXPECT_LE(batches, 2);
}
