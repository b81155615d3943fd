// The Qt canvas on real pixels: text placement and measuring, the text background rule,
// rectangles, lines, focus frames, clipping, turned text, and the renderer on top of it.
#include "corvela/markup/render.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/lru_cache.h"
#include "platform/graphics/qtcanvas.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace corvela {
namespace {

// Checks the Qt canvas on the pixels it leaves in a 120 x 60 white picture, and the caches behind
// it. A pixel test hands its drawing to Paint, which puts a painter and a new canvas on the
// picture and ends both before returning, so that Ink and Count read finished pixels. The picture
// outlives each call: what one Paint drew lies under the next until the test fills it white. The
// text cache is shared by the canvases, so its fixture puts the default budget back; the LRU cache
// tests use caches of their own.
class QtCanvasPixels : public ::testing::Test {
protected:
    QtCanvasPixels() : image(120, 60, QImage::Format_RGB32) { image.fill(Qt::white); }

    // Paints with a fresh canvas on the image (default font: 8 pt, black).
    void Paint(const std::function<void(QtCanvas&)>& paint) {
        // The canvas works through this painter, so the painter is declared first and destroyed
        // last.
        QPainter p(&image);
        QtCanvas canvas(&p);
        canvas.Font.SetColor(clBlack);
        paint(canvas);
    }
    // The bounding box of the pixels that are not white, or an empty rectangle.
    QRect Ink(QRect within = QRect()) const {
        // A caller passes a smaller rectangle to leave out ink it drawn elsewhere on purpose, as
        // the clip test does.
        if (within.isNull()) within = image.rect();
        // The bounds start inside out, so the first inked pixel sets all four; r is still -1 if
        // there was none.
        int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
        for (int y = within.top(); y <= within.bottom(); ++y)
            for (int x = within.left(); x <= within.right(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
                }
        // A QRect made from two points includes both, so right() and bottom() are the last inked
        // column and row. A TRect excludes its Right and Bottom: text kept within Right = 40 has
        // its ink end at 39 or before.
        return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
    }
    int Count(QRgb color) const {
        int n = 0;
        // The match is exact, so smoothed glyph edges, blended with the background, do not count.
        // That is why the tests on text ask for a minimum and not for a number of pixels.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == color;
        return n;
    }

    // This format has no alpha: pixel() reports every pixel as opaque, so it can be compared with
    // qRgb directly.
    QImage image;
};

TEST_F(QtCanvasPixels, MeasuresEightPointTextThirteenPixelsHigh) {
    QtCanvas measuring; // no painter: measures only, as hit tests do
    EXPECT_EQ(measuring.TextHeight("gh"), 13);
    // An empty rectangle goes in, and measuring moves its Right and Bottom out from Left and Top:
    // 7 + 13 gives the bottom of 20.
    TRect r{5, 7, 5, 7};
    EXPECT_EQ(measuring.DrawText("abc", r, kMarkupDrawFormat | DT_CALCRECT), 13);
    EXPECT_EQ(r.Left, 5);
    EXPECT_EQ(r.Top, 7);
    EXPECT_EQ(r.Right, 5 + measuring.TextWidth("abc"));
    EXPECT_EQ(r.Bottom, 20);
    EXPECT_GT(measuring.TextWidth("abc"), 0);
    // The font changes after the canvas has measured, so a width remembered for the regular font
    // must not be used for the bold one.
    measuring.Font.Include(fsBold);
    EXPECT_GT(measuring.TextWidth("www"), QtCanvas().TextWidth("www"));
}

// Characters the font lacks (control characters here) measure alike before and after the
// font's fallbacks are loaded by some other text, and after the text cache let them go.
TEST(QtCanvasMeasure, TextTheFontLacksMeasuresTheSameEveryTime) {
    QtCanvas c;
    c.Font.SetSize(37); // a size no other test uses: its font is new to the process
    const std::string text = "/\x01\x01\x01\x08Ke~board ";
    const int first = c.TextWidth(text);
    QFontMetrics(QtCanvas::ToQFont(c.Font)).horizontalAdvance(QString::fromUtf8("x\u0090y"));
    const std::size_t budget = QtCanvas::CacheBudget();
    QtCanvas::SetCacheBudget(0); // nothing kept: measured again
    QtCanvas::SetCacheBudget(budget);
    QtCanvas again;
    again.Font.SetSize(37);
    EXPECT_EQ(again.TextWidth(text), first);
}

TEST_F(QtCanvasPixels, BottomAlignedTextSitsOnTheRectanglesBottomAndIsClippedToIt) {
    Paint([](QtCanvas& c) {
        // The rectangle is 40 high and the text 13. Text placed at the top would ink rows 0 to 12,
        // while text at the bottom stays within rows 27 to 39.
        TRect r{10, 0, 110, 40};
        c.DrawText("Hg", r, kMarkupDrawFormat);
    });
    const QRect ink = Ink();
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 10);
    EXPECT_LE(ink.bottom(), 39);
    EXPECT_GE(ink.top(), 40 - 13);

    image.fill(Qt::white);
    Paint([](QtCanvas& c) {
        TRect r{10, 0, 14, 40}; // narrower than the text
        c.DrawText("WWWW", r, kMarkupDrawFormat);
    });
    // The rectangle covers columns 10 to 13, so the rest of the four wide letters has to be cut
    // off.
    EXPECT_LE(Ink().right(), 13);
}

TEST_F(QtCanvasPixels, SolidBrushFillsTheTextCellsClearBrushDoesNot) {
    Paint([](QtCanvas& c) {
        c.Brush.SetColor(clYellow);
        TRect r{0, 0, 120, 13};
        c.DrawText("ab", r, kMarkupDrawFormat);
        c.Brush.SetStyle(TBrushStyle::bsClear);
        TRect r2{0, 20, 120, 33};
        c.DrawText("ab", r2, kMarkupDrawFormat);
        c.Brush.SetColor(clNone); // a colour of none does not fill either
        TRect r3{0, 40, 120, 53};
        c.DrawText("ab", r3, kMarkupDrawFormat);
    });
    const QRgb yellow = qRgb(255, 255, 0);
    // The cells of two letters are 13 rows high, so this asks for more than five full columns of
    // yellow, which leaves room for the pixels the glyphs cover.
    EXPECT_GT(Count(yellow), 13 * 5);
    // Row 14 lies below the first text, so the scan takes in both texts that must not fill. The
    // assertion stops at the first yellow pixel instead of reporting thousands.
    for (int y = 14; y < 60; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_NE(image.pixel(x, y), yellow) << x << "," << y;
}

TEST_F(QtCanvasPixels, EllipsisCutsTextThatDoesNotFit) {
    Paint([](QtCanvas& c) {
        TRect r{0, 0, 40, 13};
        c.DrawText("a rather long text", r, kMarkupDrawFormat | DT_END_ELLIPSIS);
    });
    EXPECT_LE(Ink().right(), 39);
}

TEST_F(QtCanvasPixels, RectangleFillsWithBrushFramesWithPenRightAndBottomExcluded) {
    Paint([](QtCanvas& c) {
        c.Brush.SetColor(clRed);
        c.Pen.Color = clBlue;
        c.Rectangle(10, 10, 20, 15);
    });
    // Ends of 20 and 15 are excluded: the figure covers columns 10 to 19 and rows 10 to 14, with
    // the pen on the outermost pixels and the brush inside.
    EXPECT_EQ(Ink(), QRect(QPoint(10, 10), QPoint(19, 14)));
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(19, 14), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(12, 12), qRgb(255, 0, 0));
}

TEST_F(QtCanvasPixels, LineExcludesItsEndPoint) {
    Paint([](QtCanvas& c) {
        c.Pen.Color = clBlack;
        c.MoveTo(5, 30);
        c.LineTo(25, 30);
    });
    EXPECT_EQ(Ink(), QRect(QPoint(5, 30), QPoint(24, 30)));
}

TEST_F(QtCanvasPixels, FocusFrameTwiceRestoresThePicture) {
    Paint([](QtCanvas& c) {
        c.Brush.SetColor(clGreen);
        c.Pen.Color = clGreen;
        c.Rectangle(0, 0, 60, 30);
    });
    // The copy owns its pixels, so the painting that follows cannot change what the test compares
    // with.
    const QImage before = image.copy();
    Paint([](QtCanvas& c) { c.DrawFocusRect(TRect{2, 2, 50, 20}); });
    EXPECT_NE(image, before);
    EXPECT_NE(image.pixel(2, 2), before.pixel(2, 2));
    EXPECT_EQ(image.pixel(3, 2), before.pixel(3, 2)) << "dotted: every other pixel";
    // A frame is removed by drawing it again, here with a new canvas. The dots must start at the
    // same pixel both times, or the second frame would add dots instead of taking the first ones
    // back.
    Paint([](QtCanvas& c) { c.DrawFocusRect(TRect{2, 2, 50, 20}); });
    EXPECT_EQ(image, before);
}

// A white surface of w x h pixels, ratio device pixels a pixel.
QImage WhiteImage(int w, int h, double ratio) {
    QImage image(static_cast<int>(w * ratio), static_cast<int>(h * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

// The frame's dots, pixel by pixel: on the top and bottom edges every other pixel from the
// left corner on, on the sides every other pixel from the top corner on (from two below it),
// inverted; nothing else. Also where only part of the frame can be seen, for a frame longer
// than one strip of dots, and on a surface of two device pixels a pixel.
TEST(QtCanvasFocusFrame, InvertsEveryOtherPixelOfItsEdgesFromTheCorner) {
    struct Case {
        const char* name;
        TRect frame;
        QRect clip; // what can be seen, empty: all
        double ratio;
    } cases[] = {
        {"small", {3, 4, 40, 20}, {}, 1.0},
        {"longer than a strip", {-5, 2, 2100, 9}, {}, 1.0},
        {"seen from an odd place", {3, 4, 61, 31}, QRect(10, 7, 41, 17), 1.0},
        {"two device pixels a pixel", {3, 4, 40, 21}, {}, 2.0},
    };
    for (const Case& c : cases) {
        const int w = 2200, h = 40;
        QImage image = WhiteImage(w, h, c.ratio);
        {
            QPainter p(&image);
            QtCanvas canvas(&p);
            if (!c.clip.isEmpty())
                canvas.PushClipRect(TRect{c.clip.left(), c.clip.top(), c.clip.right() + 1, c.clip.bottom() + 1});
            canvas.DrawFocusRect(c.frame);
        }
        const TRect& f = c.frame;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool across = (y == f.Top || y == f.Bottom - 1) && x >= f.Left && x < f.Right;
                const bool down = (x == f.Left || x == f.Right - 1) && y >= f.Top + 2 && y < f.Bottom - 1;
                bool dot = (across && (x - f.Left) % 2 == 0) || (down && (y - f.Top) % 2 == 0);
                if (!c.clip.isEmpty() && !c.clip.contains(x, y)) dot = false;
                const QRgb want = dot ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                const int dx = static_cast<int>(x * c.ratio), dy = static_cast<int>(y * c.ratio);
                if (image.pixel(dx, dy) != want && wrong++ < 5)
                    ADD_FAILURE() << c.name << ": pixel " << x << "," << y << (dot ? " not inverted" : " inverted");
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// The desktop's focus frame: every device pixel in the two-pixel band just outside the
// rectangle is in its colour, nothing else is touched, and brush and pen stay as they were;
// also where the painter's origin falls between device pixels (a widget inside a window at a
// fractional scale factor).
TEST(QtCanvasFocusFrame, DesktopFrameIsTwoDevicePixelsOutsideTheRectangle) {
    const TRect r{10, 6, 31, 17};
    const struct Case {
        double ratio;
        int origin; // the painter moved this far right and down
    } cases[] = {{1, 0}, {2, 0}, {3, 0}, {1.5, 3}};
    for (const Case& c : cases) {
        QImage image = WhiteImage(50, 30, c.ratio);
        {
            QPainter p(&image);
            p.translate(c.origin, c.origin);
            QtCanvas canvas(&p);
            canvas.Brush.SetStyle(TBrushStyle::bsClear);
            canvas.Pen.Color = clRed;
            canvas.DrawFocusFrame(r, RGB(0, 0, 255));
            EXPECT_EQ(canvas.Brush.Style(), TBrushStyle::bsClear);
            EXPECT_EQ(canvas.Pen.Color, clRed);
        }
        const auto device = [&](int v) { return static_cast<int>(std::round((v + c.origin) * c.ratio)); };
        const QRect inner(QPoint(device(r.Left), device(r.Top)),
                          QPoint(device(r.Right) - 1, device(r.Bottom) - 1));
        const QRect outer = inner.adjusted(-2, -2, 2, 2);
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool band = outer.contains(x, y) && !inner.contains(x, y);
                if (image.pixel(x, y) != (band ? qRgb(0, 0, 255) : qRgb(255, 255, 255)) && wrong++ < 5)
                    ADD_FAILURE() << "ratio " << c.ratio << ": device pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << "ratio " << c.ratio;
    }
}

TEST_F(QtCanvasPixels, ClipStackIntersectsAndRestores) {
    Paint([](QtCanvas& c) {
        c.Brush.SetColor(clBlack);
        c.Pen.Color = clBlack;
        c.PushClipRect(TRect{0, 0, 50, 50});
        c.PushClipRect(TRect{40, 0, 100, 50});
        // The rectangle is as large as the picture, so the edges of the ink come from the clips
        // alone: columns 0 to 49 and 40 to 99 share 40 to 49.
        c.Rectangle(0, 0, 120, 60); // only 40..49 survives both clips
        c.PopClip();
        c.PopClip();
        c.Rectangle(100, 55, 110, 60); // no clip any more
    });
    // The search ends at row 51 because the last rectangle, drawn without a clip, inks rows 55 to
    // 59.
    EXPECT_EQ(Ink(QRect(0, 0, 120, 52)), QRect(QPoint(40, 0), QPoint(49, 49)));
    EXPECT_EQ(image.pixel(105, 57), qRgb(0, 0, 0));
}

TEST_F(QtCanvasPixels, TurnedTextRunsUpwardsUntilTheFontChanges) {
    // A rectangle as tall as the picture, so that the clip leaves the turned text whole.
    Paint([](QtCanvas& c) {
        c.SelectRotatedFont(90);
        TRect r{20, 0, 120, 55};
        c.DrawText("turned", r, kMarkupDrawFormat);
    });
    const QRect turned = Ink();
    ASSERT_FALSE(turned.isNull());
    EXPECT_GT(turned.height(), turned.width()) << "text turned 90 degrees stands upright";

    image.fill(Qt::white);
    Paint([](QtCanvas& c) {
        c.SelectRotatedFont(90);
        // The order matters: a change to the font after the turn was selected drops the turn, so
        // code that wants turned text has to set up its font first.
        c.Font.Include(fsBold); // the canvas selects its own font again
        TRect r{20, 0, 120, 55};
        c.DrawText("turned", r, kMarkupDrawFormat);
    });
    const QRect flat = Ink();
    EXPECT_GT(flat.width(), flat.height());
}

TEST_F(QtCanvasPixels, TurnedTextIsClippedToItsRectangle) {
    // Any int is an angle: the ends of int included (turning by -INT_MIN overflowed).
    for (const int angle : {90, 45, -30, 180, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                            -2147483647, 450}) {
        image.fill(Qt::white);
        Paint([&](QtCanvas& c) {
            // The angles include 450, a full turn past 90, and -2147483647, the lowest int that
            // can still be negated; its neighbour INT_MIN cannot.
            c.SelectRotatedFont(angle);
            TRect r{20, 30, 100, 45};
            c.DrawText("turned text", r, kMarkupDrawFormat);
        });
        const QRect ink = Ink();
        // An angle may carry the whole text out of its rectangle, and then no ink is the right
        // result. The test asks that what does show stays inside.
        if (ink.isNull()) continue;
        // Given as left, top, width and height, this is the same area as the TRect from 20, 30 to
        // 100, 45.
        EXPECT_TRUE(QRect(20, 30, 80, 15).contains(ink)) << angle;
    }
}

// Geometry at the ends of int: nothing overflows (the sanitizer build checks), nothing
// outside the picture is walked pixel by pixel, and what can be seen is still drawn.
TEST_F(QtCanvasPixels, ExtremeGeometryDrawsOnlyWhatCanBeSeen) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    TBitmap dot;
    dot.SetSize(2, 2);
    dot.Image().fill(Qt::red);
    Paint([&](QtCanvas& c) {
        c.Brush.SetColor(clBlue);
        c.Pen.Color = clBlue;
        // The width from kMin to kMax is 4294967295, which does not fit an int, so a plain Right -
        // Left would overflow here.
        c.Rectangle(kMin, kMin, kMax, 10); // fills the top rows
        // All four sides lie outside the picture, and each is billions of pixels long, so the
        // frame has to be cut to the visible part before its dots are walked.
        c.DrawFocusRect(TRect{kMin, kMin, kMax, kMax});
        c.DrawFocusRect(TRect{kMin, 20, kMax, 30});
        c.StretchDraw(TRect{kMin, 40, kMax, 50}, dot);
        c.PushClipRect(TRect{kMin, kMin, kMax, kMax});
        c.MoveTo(kMin, 55);
        c.LineTo(kMax, 55);
        // The diagonal follows y = x and can meet the picture in columns 0 to 59 only, which keeps
        // it off the pixels read below in column 60.
        c.MoveTo(kMin, kMin);
        c.LineTo(kMax, kMax);
        c.Brush.SetStyle(TBrushStyle::bsClear);
        for (const TRect& r : {TRect{kMax - 3, kMax - 20, kMax, kMax}, TRect{kMin, kMin, kMin + 5, kMin + 5},
                               TRect{kMin, kMin, kMax, kMax}})
            for (const unsigned format : {kMarkupDrawFormat, kMarkupDrawFormat | DT_END_ELLIPSIS}) {
                // DrawText takes the rectangle by reference and writes to it when measuring, so
                // each format starts from its own copy.
                TRect t = r;
                c.DrawText("text", t, format);
                c.DrawText("text", t, format | DT_CALCRECT);
            }
        c.PopClip();
    });
    EXPECT_EQ(image.pixel(60, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(60, 45), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(60, 55), qRgb(0, 0, 255));
}

// A word far longer than the line is drawn in pieces, only those in sight: what shows is the
// part of the word that lies there, ending where the word ends.
TEST_F(QtCanvasPixels, LongWordShowsThePartInSight) {
    const std::string word = "x" + std::string(20000, 'w') + "x";
    int tail = 0;
    Paint([&](QtCanvas& c) {
        const int w = c.TextWidth(word);
        // A rough lower bound, half the sum of the single letters, shows that the long word was
        // measured whole and its width was not cut short.
        EXPECT_GT(w, 20000 * c.TextWidth("w") / 2);
        // The start lies far left of the picture, at 60 - w, so nearly the entire word is out of
        // sight.
        TRect r{60 - w, 0, 120, 40}; // the word ends at x = 60
        tail = r.Left + w;
        c.DrawText(word, r, kMarkupDrawFormat);
    });
    const QRect ink = Ink();
    ASSERT_FALSE(ink.isNull());
    EXPECT_LE(ink.left(), 1);
    // The word ends at 60, so its last column is 59. Two pixels either way allow for the blank
    // space a glyph may have at its side.
    EXPECT_NEAR(ink.right(), tail - 1, 2);
}

TEST_F(QtCanvasPixels, TextBytesAreUtf8OrWindows1252) {
    EXPECT_EQ(QtCanvas::DecodeText("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"));
    // The byte E9 at the end of the text begins a UTF-8 sequence that is not completed, so the
    // text is read as Windows-1252, where E9 is the same letter as above.
    EXPECT_EQ(QtCanvas::DecodeText("caf\xE9"), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(QtCanvas::DecodeText("\x80"), QString(QChar(0x20AC)));
    // Strict UTF-8 rejects C0 80, a two-byte form of the NUL character. Both bytes are then read
    // as Windows-1252 and give two characters.
    EXPECT_EQ(QtCanvas::DecodeText("\xC0\x80"), QString::fromUtf8("\xC3\x80\xE2\x82\xAC")) << "overlong is not UTF-8";
}

TEST_F(QtCanvasPixels, AnchorIsPaintedInTheParamColourAndTheRestInTheFontColour) {
    Paint([](QtCanvas& c) {
        std::string href, plain, focus;
        int bw = 0, bh = 0, ac = 0, ha = -1;
        TRect hr;
        RenderMarkupBlock(c, "ab <A href=\"x\">WWW</A>", TRect{0, 0, 120, 20}, nullptr, 0, 0, -1, -1, 1, false,
                          false, false, false, true, false, true, 1.0, clGreen, clNone, clNone, clGray, href, plain,
                          focus, bw, bh, ac, ha, hr);
    });
    EXPECT_GT(Count(qRgb(0, 128, 0)), 5) << "anchor text in the param colour";
    EXPECT_GT(Count(qRgb(0, 0, 0)), 5) << "plain text in the font colour";
}

TEST_F(QtCanvasPixels, RendererLeavesTheCanvasAsItFoundIt) {
    Paint([](QtCanvas& c) {
        c.Brush.SetColor(clAqua);
        c.Font.SetSize(10);
        std::string href, plain;
        int bw = 0, bh = 0;
        // The tags are left open, so the renderer has to put font and style back at the end of the
        // text, not at a closing tag.
        RenderMarkup(c, "<B><FONT SIZE=\"20\" COLOR=\"clred\">x", TRect{0, 0, 100, 50}, nullptr, 0, 0, false, false,
                     false, false, true, true, 1.0, clBlue, href, plain, bw, bh);
        EXPECT_EQ(c.Brush.Color(), clAqua);
        EXPECT_EQ(c.Font.Size(), 10);
        EXPECT_EQ(c.Font.Style(), 0u);
        EXPECT_EQ(c.Font.Color(), clBlack);
    });
}

// ---------------------------------------------------------------------------------------
// The text cache shared by all canvases of the thread
// ---------------------------------------------------------------------------------------

class TextCache : public ::testing::Test {
protected:
    // The budget outlives the canvases, so it is put back here, where it also happens after an
    // assertion has ended a test early.
    ~TextCache() override { QtCanvas::SetCacheBudget(QtCanvas::kDefaultCacheBudget); }

    // Measures a caption through the renderer, as a view measuring a label does.
    static int Measure(QtCanvas& c, const std::string& markup) {
        std::string href, plain;
        int bw = 0, bh = 0;
        RenderMarkup(c, markup, TRect{0, 0, 100000, 100000}, nullptr, 0, 0, false, true, false, false, true,
                     false, 1.0, clBlue, href, plain, bw, bh);
        return bw;
    }
};

// A canvas whose font stays the same keeps using what it measured with, while another
// canvas fills the cache with other fonts until everything older is evicted.
TEST_F(TextCache, CanvasOutlivesEvictionOfItsFontByAnotherCanvas) {
    QtCanvas a;
    const int before = a.TextWidth("caption");
    ASSERT_GT(before, 0);
    QtCanvas b;
    for (int size = 1; size <= 300; ++size)
        Measure(b, "<FONT SIZE=\"" + std::to_string(size) + "\">x</FONT>");
    EXPECT_EQ(a.TextWidth("caption"), before);
    // A text not measured before cannot be answered from an old result: it needs a's font itself,
    // after the eviction.
    EXPECT_EQ(a.TextWidth("caption2"), QtCanvas().TextWidth("caption2"));
}

TEST_F(TextCache, NeverHoldsMoreThanItsBudgetAndMeasuresTheSameWithin) {
    QtCanvas wide;
    std::vector<int> expected;
    // The captions differ in size, number and length: caption 45 is in size 11 with word45 in bold
    // and 45 letters w. The 200 of them give the cache many fonts and texts to hold.
    const auto caption = [](int i) {
        return "<FONT SIZE=\"" + std::to_string(6 + i % 40) + "\"><B>word" + std::to_string(i) + "</B> " +
               std::string(static_cast<std::size_t>(i % 50), 'w') + "</FONT>";
    };
    for (int i = 0; i < 200; ++i) expected.push_back(Measure(wide, caption(i)));

    const std::size_t budget = 32 * 1024;
    QtCanvas::SetCacheBudget(budget);
    EXPECT_LE(QtCanvas::CacheBytes(), budget) << "a smaller budget evicts at once";
    QImage image(200, 60, QImage::Format_RGB32);
    QPainter p(&image);
    // Both canvases draw on the same cache in turn, so each measurement follows whatever the
    // painting before it pushed out.
    QtCanvas painting(&p), measuring;
    for (int i = 0; i < 200; ++i) {
        std::string href, plain;
        int bw = 0, bh = 0;
        RenderMarkup(painting, caption(i), TRect{0, 0, 200, 60}, nullptr, 0, 0, false, false, false, false, true,
                     false, 1.0, clBlue, href, plain, bw, bh);
        ASSERT_EQ(Measure(measuring, caption(i)), expected[static_cast<std::size_t>(i)]) << i;
        ASSERT_LE(QtCanvas::CacheBytes(), budget) << i;
    }
    // Without this, a cache that kept nothing would pass the checks above.
    EXPECT_GT(QtCanvas::CacheBytes(), budget / 2) << "the budget is used, not just respected";

    QtCanvas::SetCacheBudget(0);
    EXPECT_EQ(QtCanvas::CacheBytes(), 0u);
    EXPECT_EQ(measuring.TextWidth("abc"), wide.TextWidth("abc")) << "works uncached";
}

TEST(LruCache, EvictsLeastRecentlyUsedAndKeepsNothingLargerThanItsBudget) {
    TLruCache<std::string, std::shared_ptr<int>> cache(1000);
    // The cost of an entry includes its bookkeeping, so it is measured with a probe. The probe's
    // key has one letter, like a to d below, so that they cost the same.
    const std::size_t entry = [] {
        TLruCache<std::string, std::shared_ptr<int>> probe(1000);
        probe.Put("k", std::make_shared<int>(0), 0);
        return probe.Bytes();
    }();
    cache.SetBudget(3 * entry + 100); // room for three entries of 0..100 extra bytes
    cache.Put("a", std::make_shared<int>(1), 0);
    cache.Put("b", std::make_shared<int>(2), 0);
    cache.Put("c", std::make_shared<int>(3), 0);
    // Finding an entry also marks it as used, which leaves b as the oldest. The copied pointer
    // shares ownership of the value with the cache.
    const std::shared_ptr<int> held = *cache.Find(std::string("a")); // a is now used last
    // Four entries and 100 bytes are one entry over the budget. Dropping b brings the total to
    // exactly three entries and 100 bytes, which is allowed.
    cache.Put("d", std::make_shared<int>(4), 100);
    EXPECT_FALSE(cache.Find(std::string("b"))) << "used longest ago";
    EXPECT_TRUE(cache.Find(std::string("a")));
    EXPECT_LE(cache.Bytes(), cache.Budget());

    cache.Put("huge", std::make_shared<int>(5), 10 * entry);
    EXPECT_FALSE(cache.Find(std::string("huge")));
    EXPECT_EQ(cache.Count(), 3u) << "a value too large for the budget evicts nothing";

    cache.Clear();
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(*held, 1) << "a value handed out outlives its entry";
}

TEST(LruCache, PuttingAKnownKeyReplacesItsValueAndSizeAndMarksItUsed) {
    TLruCache<std::string, std::shared_ptr<int>> cache(100000);
    cache.Put("a", std::make_shared<int>(1), 0);
    cache.Put("b", std::make_shared<int>(2), 0);
    const std::size_t before = cache.Bytes();
    cache.Put("a", std::make_shared<int>(3), 100);
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Bytes(), before + 100);
    EXPECT_EQ(**cache.Find(std::string("a")), 3);
    // Putting and finding a made b the oldest, and a budget one byte short is met by removing a
    // single entry.
    cache.SetBudget(cache.Bytes() - 1); // one must go: b, used longest ago
    EXPECT_FALSE(cache.Find(std::string("b")));
    EXPECT_TRUE(cache.Find(std::string("a")));
    cache.Put("a", std::make_shared<int>(4), 1000000); // too large now: dropped, not kept stale
    EXPECT_FALSE(cache.Find(std::string("a")));
    EXPECT_EQ(cache.Bytes(), 0u);
}

} // namespace
} // namespace corvela
