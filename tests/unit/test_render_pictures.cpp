// Pictures, lists, indents and body backgrounds in markup blocks on the fixed canvas, and
// values at the ends of int. 6 pixels a character and 13 pixels a line at 8 pt, so
// positions are written as "1 + 6 * n" (blocks start one pixel right of the rectangle's
// left edge).
#include "corvela/markup/render.h"
#include "platform/graphics/graphics.h"
#include "unit/fixed_canvas.h"
#include "unit/render_call.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace corvela {
namespace {

using testing::FixedCanvas;
using testing::Measure;
using testing::Options;
using testing::Render;
using testing::Result;

// ---------------------------------------------------------------------------------------
// Pictures, lists, indents
// ---------------------------------------------------------------------------------------

class Pictures : public ::testing::Test {
protected:
    // Two pictures make idx:0 and idx:1 valid, and idx:2 the first index out of range.
    void SetUp() override {
        TBitmap pic;
        pic.SetSize(16, 16);
        images.Add(pic);
        images.Add(pic);
    }
    // Tests pass the address of this list in their options. As a fixture member it lives until the
    // test body has finished.
    TImageList images{16, 16};
};

// The picture is placed like a run of text: it covers 1 to 17, "ab" follows at 17, and the line
// grows from 13 to the picture's 16 pixels.
TEST_F(Pictures, ImageListPictureTakesItsRoom) {
    FixedCanvas c;
    Options o;
    o.images = &images;
    const Result r = Render(c, "<IMG src=\"idx:1\">ab", o);
    EXPECT_EQ(r.width, 16 + 12);
    EXPECT_EQ(r.height, 16);
    ASSERT_EQ(c.bitmaps.size(), 1u);
    EXPECT_EQ(c.bitmaps[0].rect, (TRect{1, 0, 17, 16}));
    EXPECT_EQ(c.Find("ab")->rect.Left, 17);
}

// An index just past the end draws nothing and leaves no gap: the width is that of "ab" alone.
TEST_F(Pictures, IndexOutOfRangeTakesNoRoom) {
    FixedCanvas c;
    Options o;
    o.images = &images;
    EXPECT_EQ(Render(c, "<IMG src=\"idx:2\">ab", o).width, 12);
    EXPECT_TRUE(c.bitmaps.empty());
}

// Pictures follow a different edge rule from text. The picture ends at 1 + 24 + 16 = 41 and still
// fits when the right edge is 41, where a word would wrap.
TEST_F(Pictures, FitsExactlyButNotOnePixelMore) {
    // "abcd" is 24 wide; a 16-pixel picture fills a 40-pixel line exactly.
    for (const auto& [right, lines] : {std::pair{1 + 40, 1}, std::pair{1 + 39, 2}}) {
        FixedCanvas c;
        Options o = Measure({0, 0, right, 100});
        o.images = &images;
        // On one line the picture sets the height, 16. Once it wraps, the text line of 13 stands
        // above it, giving 29.
        EXPECT_EQ(Render(c, "abcd<IMG src=\"idx:0\">", o).height, lines == 1 ? 16 : 13 + 16) << right;
    }
}

// The room is 10 pixels and the picture is 16 wide. At the start of a line it is placed anyway,
// without an empty line before it, so the height is 16 and not 29.
TEST_F(Pictures, WiderThanTheLineIsPlaced) {
    FixedCanvas c;
    Options o = Measure({0, 0, 11, 100});
    o.images = &images;
    EXPECT_EQ(Render(c, "<IMG src=\"idx:0\">", o).height, 16);
}

// 16 * 1.5 = 24 on both sides. Layout and drawing must use the same scaled size: the measured
// width is 24 and the picture is stretched into 1 to 25.
TEST_F(Pictures, ScaledPictureUsesRoundedSize) {
    FixedCanvas c;
    Options o;
    o.images = &images;
    o.scale = true;
    o.imageScale = 1.5;
    const Result r = Render(c, "<IMG src=\"idx:0\">", o);
    EXPECT_EQ(r.width, 24);
    ASSERT_EQ(c.bitmaps.size(), 1u);
    EXPECT_TRUE(c.bitmaps[0].stretched);
    EXPECT_EQ(c.bitmaps[0].rect, (TRect{1, 0, 25, 24}));
}

// The lift comes from the 3 pixels by which the picture is taller than the text, 16 - 13. TOP uses
// all of it, MIDDLE half of it cut to 1, and BOTTOM none, so the text ends at 13, 15 or 16.
TEST_F(Pictures, AlignLiftsTheText) {
    for (const auto& [align, lift] : {std::pair{"TOP", 3}, std::pair{"MIDDLE", 1}, std::pair{"BOTTOM", 0}}) {
        FixedCanvas c;
        Options o;
        o.images = &images;
        Render(c, std::string("<IMG src=\"idx:0\" ALIGN=\"") + align + "\">ab", o);
        EXPECT_EQ(c.Find("ab")->rect.Bottom, 16 - lift) << align;
    }
}

// The point at 9, 8 lies inside the picture. The anchor's href is reported, but unlike a hit on
// anchor text it sets no anchor number.
TEST_F(Pictures, PictureInsideAnchorIsHit) {
    FixedCanvas c;
    Options o = Measure({0, 0, 200, 16});
    o.images = &images;
    o.hitX = 1 + 8;
    o.hitY = 8;
    const Result r = Render(c, "<A href=\"pic\"><IMG src=\"idx:0\"></A>", o);
    EXPECT_EQ(r.href, "pic");
    EXPECT_EQ(r.hitAnchor, -1) << "a hit on a picture reports no anchor number";
}

TEST(Render, FilePicturesForcedToWidthAndHeight) {
    // The directory and its files are removed when this object goes out of scope, so it has to
    // outlive the renders that read from it.
    QTemporaryDir dir;
    const QString path = dir.filePath("pic.bmp");
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path));
    const std::string src = "FILE://" + path.toStdString();

    FixedCanvas c;
    // The file is 40 x 30, so the attributes change its proportions as well as its size. Without
    // them, as checked below, it takes its own width of 40.
    const Result forced = Render(c, "<IMG SRC=\"" + src + "\" WIDTH=\"16\" HEIGHT=\"16\">");
    EXPECT_EQ(forced.width, 16);
    EXPECT_EQ(forced.height, 16);
    ASSERT_EQ(c.bitmaps.size(), 1u);
    EXPECT_EQ(c.bitmaps[0].rect, (TRect{1, 0, 17, 16}));

    FixedCanvas n;
    EXPECT_EQ(Render(n, "<IMG SRC=\"" + src + "\">").width, 40);

    // A file that is not a picture takes no room and the rest still lays out.
    const QString junk = dir.filePath("junk.bmp");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with the two letters that open a real bitmap file, so a look at the first bytes is
    // not enough to reject it; decoding has to fail.
    f.write("BM not really a bitmap");
    // Closing writes the buffered bytes to disk before the renderer opens the file.
    f.close();
    FixedCanvas j;
    const Result r = Render(j, "<IMG SRC=\"FILE://" + junk.toStdString() + "\">ok");
    EXPECT_EQ(r.width, 12);
    EXPECT_EQ(j.Drawn(), "ok");
    EXPECT_TRUE(j.bitmaps.empty());
}

TEST(Render, BodyBackgroundTilesInsideTheBlock) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tile.png");
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(path));
    FixedCanvas c;
    Options o;
    o.rect = {0, 0, 70, 30};
    Render(c, "<BODY BACKGROUND=\"FILE://" + path.toStdString() + "\">x", o);
    // 70 / 30 needs three tiles across and 30 / 20 needs two down. The last ones reach to 90 and
    // 40, beyond the block, which is why the drawing has to be clipped to its rectangle.
    EXPECT_EQ(c.bitmaps.size(), 3u * 2u);
    ASSERT_EQ(c.clips.size(), 1u);
    EXPECT_EQ(c.clips[0], o.rect);
    // Each clip that was set has been taken off again, so later drawing on the canvas is not cut.
    EXPECT_EQ(c.clipDepth, 0);
}

TEST(Render, ThinBodyBackgroundTilesInFewDraws) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int w, h;
        std::size_t draws; // over a 200 x 100 block
    };
    // Drawn tile by tile, the one-pixel image would need 200 * 100 = 20000 draws and the other two
    // 400 each. The low counts hold only if a single draw covers many repeats.
    const Case cases[] = {{"one pixel", 1, 1, 4 * 2}, {"one pixel high", 50, 1, 2 * 2}, {"one pixel wide", 1, 70, 4 * 2}};
    for (const Case& k : cases) {
        const QString path = dir.filePath(QString::fromLatin1(k.name) + ".png");
        QImage img(k.w, k.h, QImage::Format_RGB32);
        img.fill(Qt::blue);
        ASSERT_TRUE(img.save(path));
        FixedCanvas c;
        Render(c, "<BODY BACKGROUND=\"FILE://" + path.toStdString() + "\">x");
        ASSERT_EQ(c.bitmaps.size(), k.draws) << k.name;
        // A low count alone could also mean that part of the block was left bare, so the first
        // draw must start at the left edge and the last must reach the right and bottom edges.
        EXPECT_EQ(c.bitmaps.front().rect.Left, 0) << k.name;
        EXPECT_GE(c.bitmaps.back().rect.Right, 200) << k.name;
        EXPECT_GE(c.bitmaps.back().rect.Bottom, 100) << k.name;
    }
}

// The body colour fills the whole block first and then serves as the text background. When </FONT>
// ends the red, "z" goes back to yellow and not to an unfilled background.
TEST(Render, BodyColourFillsBlockAndBecomesTextBackground) {
    FixedCanvas c;
    Render(c, "<BODY BGCOLOR=\"clyellow\">x<FONT BGCOLOR=\"clred\">y</FONT>z");
    ASSERT_FALSE(c.rects.empty());
    EXPECT_EQ(c.rects[0].rect, (TRect{0, 0, 200, 100}));
    EXPECT_EQ(c.rects[0].brush, clYellow);
    EXPECT_EQ(c.Find("x")->background, clYellow);
    EXPECT_EQ(c.Find("y")->background, clRed);
    EXPECT_EQ(c.Find("z")->background, clYellow);
}

TEST(Render, ListItemsIndentAndDrawBullets) {
    FixedCanvas c;
    const Result r = Render(c, "<UL><LI>a<LI>b</UL>");
    EXPECT_EQ(r.height, 26);
    // Two items give four draws, in the order bullet, text, bullet, text. The bullet stands at 1
    // and the item's text 12 pixels further, at 13.
    ASSERT_EQ(c.texts.size(), 4u);
    EXPECT_EQ(c.texts[0].text, "\xB7");
    EXPECT_EQ(c.texts[0].font.Name(), "Symbol");
    EXPECT_EQ(c.texts[0].format, 0u);
    EXPECT_EQ(c.texts[0].rect.Left, 1);
    EXPECT_EQ(c.texts[1].text, "a");
    EXPECT_EQ(c.texts[1].rect.Left, 13);
    // The bullet is drawn in another font, which must not carry over to the item's text.
    EXPECT_EQ(c.texts[1].font.Name(), "Fixed");
    EXPECT_EQ(c.texts[3].rect.Left, 13);
    EXPECT_EQ(c.texts[3].rect.Top, 13);

    FixedCanvas nested;
    // Each open list adds 12 pixels, so the inner bullet stands at 13 and its text at 25. The
    // second level also uses a different bullet.
    Render(nested, "<UL><UL><LI>a</UL></UL>");
    ASSERT_EQ(nested.texts.size(), 2u);
    EXPECT_EQ(nested.texts[0].text, "o");
    EXPECT_EQ(nested.texts[0].rect.Left, 13);
    EXPECT_EQ(nested.texts[1].rect.Left, 25);
}

TEST(Render, IndentMovesToItsOffset) {
    FixedCanvas c;
    const Result r = Render(c, "ab<IN X=\"40\">cd");
    EXPECT_EQ(r.width, 40 + 12);
    // The offset is used as it stands, without the extra pixel at which lines start: 40, not 41.
    EXPECT_EQ(c.Find("cd")->rect.Left, 40);

    FixedCanvas wide; // text already past the indent: nothing moves
    Render(wide, "abefghijkl<IN X=\"40\">cd");
    EXPECT_EQ(wide.Find("cd")->rect.Left, 1 + 60);

    // A value that is not wholly a number is ignored rather than read as 4, so the four characters
    // stay together at 24 pixels.
    FixedCanvas bad;
    EXPECT_EQ(Render(bad, "ab<IN X=\"4x\">cd").width, 24);
}

// ---------------------------------------------------------------------------------------
// Values at the ends of int: sums saturate instead of wrapping round
// ---------------------------------------------------------------------------------------

struct ExtremeCase {
    const char* name;
    std::string markup; // "PIC" stands for a readable 4 x 3 picture file
    TRect rect;
    int hitX, hitY, shadow;
    int width, height; // of the measured block; -1: not checked
};

class ExtremeValues : public ::testing::TestWithParam<ExtremeCase> {};

// Each case is drawn, measured and hit-tested; the sanitizer build turns any overflow into
// a failure, and the block's size must not have wrapped round to a small or negative value.
TEST_P(ExtremeValues, SaturateInsteadOfWrapping) {
    const ExtremeCase& k = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pic = dir.filePath("p.png");
    ASSERT_TRUE(QImage(4, 3, QImage::Format_RGB32).save(pic));
    std::string markup = k.markup;
    // A case may name the picture more than once, so the loop replaces until none is left.
    for (std::size_t at; (at = markup.find("PIC")) != std::string::npos;)
        markup.replace(at, 3, "FILE://" + pic.toStdString());

    // Runs all four combinations of painting or measuring, with and without hit testing, since
    // each may do its sums on a different path.
    for (const bool measureOnly : {false, true})
        for (const bool hitTestOnly : {false, true}) {
            FixedCanvas c;
            Options o;
            o.rect = k.rect;
            o.hitX = k.hitX;
            o.hitY = k.hitY;
            o.shadow = k.shadow;
            o.measureOnly = measureOnly;
            o.hitTestOnly = hitTestOnly;
            const Result r = Render(c, markup, o);
            // These bounds hold in every mode: a wrapped sum would show up as a negative width or
            // as a height below one line.
            EXPECT_GE(r.width, 0);
            EXPECT_GE(r.height, 13);
            // Exact sizes are compared only when measuring, because painting stops at the
            // rectangle's bottom and may report less. The block near the end of int, for example,
            // has 20 pixels of room for three lines.
            if (!measureOnly) continue;
            if (k.width >= 0) {
                EXPECT_EQ(r.width, k.width);
            }
            if (k.height >= 0) {
                EXPECT_EQ(r.height, k.height);
            }
        }
}

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Two pictures of 2000000000 pixels would add up to 4000000000, so the expected height is the
// largest int. The three lines starting 20 pixels before that limit would end 19 beyond it, yet
// must still measure 39. In the whole-range rectangles even right minus left does not fit in an
// int. An extreme shadow offset leaves the measured 12 x 13 unchanged.
INSTANTIATE_TEST_SUITE_P(
    Render, ExtremeValues,
    ::testing::Values(
        ExtremeCase{"indent_at_int_max_hit_at_origin", "<IN X=\"2147483647\">abc", {0, 0, 200, 100}, 0, 0, 1, -1, 26},
        ExtremeCase{"indent_from_a_far_right_block", "<IN X=\"2000000000\">a", {kMax - 5, 0, kMax, 100}, 0, 0, 1, -1,
                    13},
        ExtremeCase{"hit_point_at_int_min", "<A href=\"x\">abc</A>", {0, 0, 200, 100}, kMin, kMin, 1, 18, 13},
        ExtremeCase{"hit_point_at_int_max", "<A href=\"x\">abc</A>", {kMin, kMin, 200, 100}, kMax, kMax, 1, 18, 13},
        ExtremeCase{"two_tall_pictures_on_two_lines",
                    "<IMG src=\"PIC\" width=\"4\" height=\"2000000000\"><BR>"
                    "<IMG src=\"PIC\" width=\"4\" height=\"2000000000\">",
                    {0, 0, 200, 100}, 0, 0, 1, 4, kMax},
        ExtremeCase{"picture_of_int_max_size", "a<IMG src=\"PIC\" width=\"2147483647\" height=\"2147483647\">b",
                    {0, 0, 200, 100}, 0, 0, 1, -1, -1},
        ExtremeCase{"lines_below_a_block_at_the_bottom_of_int", "a<BR>b<BR>c", {0, kMax - 20, 200, kMax}, 0, 0, 1, 6,
                    39},
        ExtremeCase{"rectangle_over_the_whole_range", "<P ALIGN=\"CENTER\">ab <A href=\"x\">cd</A><BR><HR>e",
                    {kMin, kMin, kMax, kMax}, 0, 0, 1, -1, -1},
        ExtremeCase{"right_aligned_in_the_whole_range", "<P ALIGN=\"RIGHT\">ab", {kMin, kMin, kMax, kMax}, 0, 0, 1,
                    12, 13},
        ExtremeCase{"shadow_offset_at_int_max", "<SH>ab</SH>", {0, 0, 200, 100}, 0, 0, kMax, 12, 13},
        ExtremeCase{"shadow_offset_at_int_min", "<SH>ab</SH>", {0, 0, 200, 100}, 0, 0, kMin, 12, 13},
        ExtremeCase{"subscript_and_lift_near_the_top", "<IMG src=\"PIC\" ALIGN=\"TOP\">x<SUB>2</SUB>",
                    {0, kMin, 200, kMin + 5}, 0, 0, 1, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvela
