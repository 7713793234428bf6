// Texts in the interface: letters DejaVu lacks (Japanese) come from the CJK fallback face, and a text too
// big for its rectangle is drawn smaller until it fits, or reported when even the smallest size does not.
#include <gtest/gtest.h>

#include <string>

#include "engine/presentation/text_cache.h"
#include "presentation_support.h"

using namespace wb;
using wbtest::near;

namespace {

constexpr Color kRed{1, 0, 0, 1};

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
};

class TextFitTest : public wbtest::PresentationTest {
  protected:
    TextFitTest() : PresentationTest(540, 960) {
        addCamera();
        canvas = &engine.createObject("Canvas");
        canvas->addComponent<Canvas>();
    }
    UiText& text(const std::string& s, Vec2 position, Vec2 size, float font, bool wrap) {
        Object& o = engine.createObject("Text", canvas);
        auto& rt = o.addComponent<RectTransform>();
        rt.setPosition(position);
        rt.setSize(size);
        auto& t = o.addComponent<UiText>(s);
        t.setFontSize(font);
        t.setColor(kRed);
        t.wrap = wrap;
        return t;
    }
    // The red pixels of the whole screen: how many and where.
    Box redPixels() {
        Image img = graphics->capture();
        Box b;
        for (int y = 0; y < img.height; ++y) {
            for (int x = 0; x < img.width; ++x) {
                if (!near(img.pixel(x, y), kRed, 0.35f)) continue;
                ++b.count;
                b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
                b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
            }
        }
        return b;
    }
    static Rect rectOf(UiText& t) { return t.object().getComponent<RectTransform>()->screenRect(); }
    static bool inside(const Box& b, const Rect& r) {
        return b.count > 0 && b.minX >= std::floor(r.x) && b.maxX < std::ceil(r.x + r.w) && b.minY >= std::floor(r.y) &&
               b.maxY < std::ceil(r.y + r.h);
    }

    Object* canvas = nullptr;
};

// Without the fallback every Japanese letter would be the same empty box: a one-stroke letter and a
// four-stroke one would light the same pixels.
TEST_F(TextFitTest, JapaneseLettersAreDrawnFromTheFallbackFace) {
    UiText& t = text("一一一", {0.f, 0.f}, {900.f, 300.f}, 200.f, false);
    frames();
    const Box one = redPixels();
    t.setText("口口口");
    frames();
    const Box square = redPixels();
    EXPECT_GT(one.count, 0);
    EXPECT_GT(square.count, one.count * 3 / 2) << one.count << " against " << square.count;
    // Latin letters beside them are drawn too (the fallback face has them), on one line.
    t.setText("OK 一");
    frames();
    EXPECT_GT(redPixels().count, one.count / 3);
    EXPECT_TRUE(graphics->textsNotFitting().empty());
}

TEST_F(TextFitTest, ALineTooWideForItsBoxIsDrawnSmallerInsideIt) {
    UiText& t = text("WWWWWWWW", {0.f, 0.f}, {500.f, 120.f}, 100.f, false);
    frames();
    EXPECT_TRUE(inside(redPixels(), rectOf(t)));
    EXPECT_TRUE(graphics->textsNotFitting().empty());
    // The same text left at its size runs out of the box.
    t.shrinkToFit = false;
    t.setText("WWWWWWWW ");  // a new text, so its pixels are made again
    frames();
    EXPECT_FALSE(inside(redPixels(), rectOf(t)));
}

TEST_F(TextFitTest, WrappedLinesTallerThanTheBoxAreDrawnSmallerInsideIt) {
    UiText& t = text("Verbleibende Züge bis zum Ende des Levels und noch ein paar Worte mehr", {0.f, 0.f},
                     {600.f, 150.f}, 70.f, true);
    frames();
    EXPECT_TRUE(inside(redPixels(), rectOf(t)));
    EXPECT_TRUE(graphics->textsNotFitting().empty());
}

// A word wider than the line is not cut in two (as "Datenschu" over "tz"): the text gets smaller instead.
TEST_F(TextFitTest, AWordWiderThanTheLineIsDrawnSmallerRatherThanCut) {
    UiText& t = text("Datenschutzerklärung", {0.f, 0.f}, {420.f, 240.f}, 70.f, true);
    frames();
    const Box fitted = redPixels();
    EXPECT_TRUE(inside(fitted, rectOf(t)));
    EXPECT_TRUE(graphics->textsNotFitting().empty());
    t.shrinkToFit = false;
    t.setText("Datenschutzerklärung ");
    frames();
    const Box cut = redPixels();
    EXPECT_LT((fitted.maxY - fitted.minY) * 4, (cut.maxY - cut.minY) * 3) << "one line against the cut word's two";
}

TEST_F(TextFitTest, AShortTextKeepsItsSize) {

    UiText& t = text("Hi", {0.f, 0.f}, {800.f, 300.f}, 120.f, true);
    frames();
    const Box fitted = redPixels();
    t.shrinkToFit = false;
    t.setText("Hi ");
    frames();
    const Box plain = redPixels();
    EXPECT_EQ(fitted.maxY - fitted.minY, plain.maxY - plain.minY);
    EXPECT_EQ(fitted.count, plain.count);
}

TEST_F(TextFitTest, ATextThatCannotFitEvenSmallerIsReported) {
    std::string endless;
    for (int i = 0; i < 40; ++i) endless += "Unmöglich ";
    text(endless, {0.f, 200.f}, {300.f, 60.f}, 60.f, true);
    text("Fits", {0.f, -200.f}, {300.f, 100.f}, 60.f, true);
    frames();
    const auto cut = graphics->textsNotFitting();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], endless);
}

}  // namespace

namespace {

// Every letter 10 pixels wide, whatever its script.
int tenEach(const std::string& s) {
    int n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n * 10;
}

TEST(CjkLineBreaks, BreakBetweenLettersKeepWordsWholeAndFollowTheJapaneseRules) {
    struct Case {
        const char* what;
        std::string text;
        int wrap;
        std::string expected;
    };
    const Case cases[] = {
        {"between any two letters", "あいうえおかきくけこ", 40, "あいうえ\nおかきく\nけこ"},
        {"a closing mark stays on the line it closes", "あいう。えお", 30, "あいう。\nえお"},
        {"the long vowel mark never begins a line", "ステージ", 20, "ステー\nジ"},
        {"small kana never begin a line", "ちょっと", 10, "ちょっ\nと"},
        {"an opening bracket goes down with its word", "あい「うえ」", 30, "あい\n「うえ」"},
        {"a Latin word stays whole", "お使いのFacebookアカウント", 100, "お使いの\nFacebookアカ\nウント"},
        {"a break at a space drops the space", "スコア 1234", 40, "スコア\n1234"},
        {"a short text is left alone", "設定", 100, "設定"},
        {"its own line breaks are kept", "一行目\n二行目", 100, "一行目\n二行目"},
        {"an empty text", "", 50, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wb::detail::breakCjkLines(c.text, c.wrap, tenEach), c.expected);
    }
}

}  // namespace
