// TMarkupCaption, the installed way to lay out and paint a caption, must answer as the
// renderer's own entry point does for the same caption: the same pixels, the same anchor
// under every point (counted from 0), the same size and plain text; and its anchor
// rectangles must hold every point at which that anchor is hit.
#include "corvela/markup/caption.h"
#include "corvela/markup/render.h"
#include "platform/graphics/qtcanvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace corvela {
namespace {

// One row of the parameterized tests. The renderer and the TMarkupCaption under test both take
// their input from the same row, so a difference between them comes from the layout or painting
// code and not from the setup.
struct CaptionCase {
    const char* name;
    std::string markup;
    TCaptionLook look;
    int width; // of the rectangle: narrow ones wrap
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CaptionCase. A failing case is then reported by its name instead of a dump of the struct's
// bytes.
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

// Both indices count anchors from 0, and -1 means none. A hover index also switches on HoverOnly
// and the two hover colours: Look(-1, 1) gives red on yellow for the second anchor, while Look(1)
// leaves both hover colours at clNone.
TCaptionLook Look(int focus = -1, int hover = -1, bool selected = false) {
    TCaptionLook look;
    look.AnchorColor = clGreen;
    look.FocusAnchor = focus;
    look.HoverAnchor = hover;
    look.HoverOnly = hover >= 0;
    look.HoverColor = hover >= 0 ? clRed : clNone;
    look.HoverBackColor = hover >= 0 ? clYellow : clNone;
    look.AsSelected = selected;
    return look;
}

// The width of 90 is the one below 100, the limit the hit test uses to tell wrapping cases from
// the others. A new case that wraps needs a width under that limit too, or its horizontal check
// becomes too strict.
std::vector<CaptionCase> Cases() {
    return {
        {"params", R"(<B>Brand</B> : <A href="brand">IBM</A>, <A href="cpu">Pentium 4</A> MHz)", Look(), 220},
        {"second anchor hovered", R"(<A href="a">first</A> <A href="b">second</A> <A href="c">third</A>)", Look(-1, 1),
         220},
        {"second anchor focused", R"(Memory <A href="mem">512 MB</A> and <A href="disk">80 GB</A>)", Look(1), 220},
        {"selected", R"(Memory <A href="mem">512 MB</A> and <A href="disk">80 GB</A>)", Look(0, -1, true), 220},
        {"anchor over three lines", R"(Before <A href="long">an anchor that goes on over the lines</A> after)",
         Look(0), 90},
        {"picture anchor", R"(x <A href="pic"><IMG src="RES://Arrow.bmp"></A> <A href="t">text</A>)", Look(), 220},
    };
}

const TRect kRect{6, 4, 0, 84}; // Right from the case's width

// Moves the rectangle without changing its size. For width 220, no offset gives 6,4 to 226,84, and
// an offset of 13,9 gives 19,13 to 239,93.
TRect RectOf(const CaptionCase& c, int dx = 0, int dy = 0) {
    return TRect{kRect.Left + dx, kRect.Top + dy, kRect.Left + dx + c.width, kRect.Bottom + dy};
}

// Every canvas that takes part in a comparison needs this same setup, since font and brush decide
// both the measurements and the pixels.
void Prepare(TCanvas& canvas) {
    canvas.Font.SetName("DejaVu Sans");
    canvas.Font.SetSize(9);
    canvas.Font.SetColor(clBlack);
    canvas.Brush.SetColor(clWhite);
}

QImage Blank() {
    QImage image(260, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// RenderMarkupBlock on the caption: painting, or hit-testing (x, y) when hit.
struct Rendered {
    std::string href, plain;
    int width = 0, height = 0, anchors = 0, anchor = -1;
};
// Bridges two ways of counting: the look's hover index starts at 0 but the renderer's at 1, so 1
// is passed as 2 and -1 stays -1. The focus index is passed unchanged.
Rendered Render(TCanvas& canvas, const CaptionCase& c, const TRect& rect, bool hit = false, int x = 0, int y = 0) {
    const TCaptionLook& l = c.look;
    Rendered r;
    std::string focusHref;
    TRect hitRect;
    // The arguments are positional, and HoverBackColor goes before HoverColor here. The results
    // come back through the references at the end of the list; the focused href and the hit
    // rectangle are dropped.
    RenderMarkupBlock(canvas, c.markup, rect, nullptr, x, y, l.FocusAnchor,
                      l.HoverAnchor >= 0 ? l.HoverAnchor + 1 : -1, l.ShadowOffset, hit, hit, false, l.AsSelected,
                      l.BlinkVisible, l.HoverOnly, true, 1.0, l.AnchorColor, l.HoverBackColor, l.HoverColor,
                      l.ShadowColor, r.href, r.plain, focusHref, r.width, r.height, r.anchors, r.anchor, hitRect);
    return r;
}

class Caption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(Caption, PaintsTheRenderersPixelsFirstAndFromWhatItKept) {
    const CaptionCase& c = GetParam();
    QImage expected = Blank();
    {
        QPainter painter(&expected);
        QtCanvas canvas(&painter);
        Prepare(canvas);
        Render(canvas, c, RectOf(c));
    }
    TMarkupCaption caption(c.markup);
    // One caption serves all three rounds, each with a new image, painter and canvas. Rounds two
    // and three therefore show that what the caption kept does not depend on the canvas it was
    // first laid out on.
    for (int paint = 0; paint < 3; ++paint) {
        QImage got = Blank();
        QPainter painter(&got);
        QtCanvas canvas(&painter);
        Prepare(canvas);
        caption.LayOut(canvas, RectOf(c)); // on the canvas that paints: it draws nothing
        caption.Paint(canvas, c.look);
        // Painting has to be finished before the image's pixels are read below.
        painter.end();
        // Counts all differing pixels but remembers just the first in row order, which is the
        // topmost one.
        int differ = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                if (got.pixel(x, y) != expected.pixel(x, y) && differ++ == 0) firstX = x, firstY = y;
        ASSERT_EQ(differ, 0) << "paint " << paint << ", first at " << firstX << "," << firstY;
    }
}

TEST_P(Caption, MeasuresAndReadsAsTheRenderer) {
    const CaptionCase& c = GetParam();
    QtCanvas canvas;
    Prepare(canvas);
    // This canvas has no painter, so the call yields measurements and text without drawing.
    const Rendered r = Render(canvas, c, RectOf(c));
    TMarkupCaption caption(c.markup);
    caption.LayOut(canvas, RectOf(c));
    EXPECT_EQ(caption.Width(), r.width);
    EXPECT_EQ(caption.Height(), r.height);
    EXPECT_EQ(caption.PlainText(), r.plain);
    EXPECT_EQ(caption.AnchorCount(), r.anchors);
}

TEST_P(Caption, FindsTheRenderersAnchorAtEveryPointInsideItsRectangles) {
    const CaptionCase& c = GetParam();
    QtCanvas canvas;
    Prepare(canvas);
    TMarkupCaption caption(c.markup);
    caption.LayOut(canvas, RectOf(c));
    caption.LayOut(canvas, RectOf(c, 13, 9)); // moved: the kept layout answers there
    const TRect rect = RectOf(c, 13, 9);
    const bool wraps = c.width < 100;
    int hits = 0;
    // The grid starts two pixels outside the rectangle, so points beyond its edges are compared as
    // well. With the top at 13 and the bottom at 93, y runs over 11, 13, ... 93.
    for (int y = rect.Top - 2; y < rect.Bottom + 2; y += 2) {
        for (int x = rect.Left - 2; x < rect.Right + 2; x += 2) {
            const Rendered r = Render(canvas, c, rect, true, x, y);
            const TCaptionHit got = caption.AnchorAt(x, y);
            ASSERT_EQ(got.Href, r.href) << "at " << x << "," << y;
            // An empty href is the renderer's sign for no anchor at this point; the caption must
            // then answer -1, and there are no rectangles to look at.
            if (r.href.empty()) {
                ASSERT_EQ(got.Anchor, -1) << "at " << x << "," << y;
                continue;
            }
            ++hits;
            // The renderer numbers a text hit from 1 and gives a picture's hit no number.
            if (r.anchor >= 1) {
                ASSERT_EQ(got.Anchor, r.anchor - 1) << "at " << x << "," << y;
            }
            // This also covers picture hits, whose index cannot be compared with a renderer
            // number: the index the caption gave must at least lead to the same href.
            ASSERT_EQ(caption.AnchorHref(got.Anchor), r.href) << "at " << x << "," << y;
            bool inside = false;
            std::string rects;
            for (const TRect& line : caption.AnchorRects(got.Anchor)) {
                // A click finds an anchor's text up to and including the first column after it;
                // on a line that an anchor goes on from, also on the blank the line ends with.
                const bool across = wraps || (line.Left <= x && x <= line.Right);
                // One matching rectangle is enough, as an anchor has several when it wraps. The
                // bottom row is excluded; for wrapping cases just the vertical range counts.
                inside |= across && line.Top <= y && y < line.Bottom;
                rects += " (" + std::to_string(line.Left) + "," + std::to_string(line.Top) + " " +
                         std::to_string(line.Right) + "," + std::to_string(line.Bottom) + ")";
            }
            ASSERT_TRUE(inside) << "anchor " << got.Anchor << " hit at " << x << "," << y << " outside" << rects;
        }
    }
    // Without this, a case in which neither side ever found an anchor would pass.
    EXPECT_GT(hits, 0) << "the grid never met an anchor";
}

// GoogleTest accepts only letters, digits and underscores in these names, so "picture anchor"
// becomes "picture_anchor". Case names must still differ after this replacement.
INSTANTIATE_TEST_SUITE_P(Markup, Caption, ::testing::ValuesIn(Cases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(CaptionAnchorRects, OneRectanglePerLineAnAnchorIsDrawnOnMovedWithTheCaption) {
    QtCanvas canvas;
    Prepare(canvas);
    TMarkupCaption caption(R"(Before <A href="long">an anchor that goes on over the lines</A> after)");
    caption.LayOut(canvas, TRect{0, 0, 90, 80});
    const std::vector<TRect> rects = caption.AnchorRects(0);
    ASSERT_GE(rects.size(), 3u);
    for (std::size_t i = 1; i < rects.size(); ++i)
        EXPECT_GE(rects[i].Top, rects[i - 1].Bottom) << "line " << i << " does not stand below the one before";
    // The size stays 90 by 80 and only the origin moves, by 20 and 30, so the line breaks stay and
    // each rectangle must shift by exactly that much.
    caption.LayOut(canvas, TRect{20, 30, 110, 110});
    const std::vector<TRect> moved = caption.AnchorRects(0);
    ASSERT_EQ(moved.size(), rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(moved[i].Left, rects[i].Left + 20);
        EXPECT_EQ(moved[i].Top, rects[i].Top + 30);
        EXPECT_EQ(moved[i].Right, rects[i].Right + 20);
        EXPECT_EQ(moved[i].Bottom, rects[i].Bottom + 30);
    }
    // The caption has a single anchor, index 0. Indices past either end give an empty result.
    EXPECT_TRUE(caption.AnchorRects(1).empty());
    EXPECT_TRUE(caption.AnchorRects(-1).empty());
    EXPECT_EQ(caption.AnchorHref(1), "");
}

// Walks through the order of calls: the queries answer from the last LayOut, and SetMarkup
// discards that answer until LayOut runs again.
TEST(CaptionText, AnswersForTheTextLaidOutLast) {
    QtCanvas canvas;
    Prepare(canvas);
    TMarkupCaption caption(R"(<A href="x">one</A>)");
    EXPECT_EQ(caption.AnchorCount(), 0) << "before it is laid out";
    EXPECT_EQ(caption.AnchorAt(3, 3).Anchor, -1);
    caption.LayOut(canvas, TRect{0, 0, 200, 40});
    EXPECT_EQ(caption.AnchorCount(), 1);
    caption.SetMarkup("<B>two</B> <A href=\"y\">2</A> <A href=\"z\">3</A>");
    EXPECT_EQ(caption.AnchorCount(), 0) << "a new text is not laid out yet";
    caption.LayOut(canvas, TRect{0, 0, 200, 40});
    EXPECT_EQ(caption.Markup(), "<B>two</B> <A href=\"y\">2</A> <A href=\"z\">3</A>");
    EXPECT_EQ(caption.AnchorCount(), 2);
    EXPECT_EQ(caption.PlainText(), "two 2 3");
    // The layout travels with the move: the new object answers without a LayOut of its own, and
    // index 1 is the second anchor, "z".
    TMarkupCaption taken(std::move(caption));
    EXPECT_EQ(taken.AnchorHref(1), "z");
}

} // namespace
} // namespace corvela
