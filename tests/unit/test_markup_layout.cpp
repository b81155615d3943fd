// A kept layout must answer exactly as the renderer does: the same pixels when its drawing
// is replayed somewhere else, the same anchor, href and rectangle for every hit point, the
// same height. Each case is laid out once at one place and then asked at another.
#include "corvela/markup/caption_paint.h"
#include "corvela/markup/markup_layout.h"
#include "platform/graphics/qtcanvas.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>

#include <cctype>
#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace corvela {
namespace {

// One caption with the look it is drawn in. The same style goes to the renderer and to the kept
// layout, so a difference between their answers comes from the keeping.
struct LayoutCase {
    const char* name;
    std::string markup;
    TMarkupStyle style;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// The hover colours and the hovered anchor are set together or not at all: without hoverOnly the
// anchor is -1 and both colours are clNone.
TMarkupStyle Style(int focus = -1, bool selected = false, bool hoverOnly = false, bool wrap = true) {
    TMarkupStyle s;
    s.FocusAnchor = focus;
    s.AsSelected = selected;
    s.HoverOnly = hoverOnly;
    s.HoverAnchor = hoverOnly ? 1 : -1;
    s.HoverColor = hoverOnly ? clRed : clNone;
    s.HoverBackColor = hoverOnly ? clYellow : clNone;
    s.WordWrap = wrap;
    s.AnchorColor = clGreen;
    return s;
}

std::vector<LayoutCase> Cases() {
    return {
        {"params", R"(<B>Brand</B> : <A href="brand">IBM</A>, <A href="cpu">Pentium 4</A> at <A href="mhz">2400</A> MHz)", Style()},
        {"focused", R"(Memory: <A href="mem">512 MB</A> and <A href="disk">80 GB</A> disk)", Style(1)},
        {"selected", R"(Memory: <A href="mem">512 MB</A> and <A href="disk">80 GB</A> disk)", Style(0, true)},
        {"hover", R"(<A href="a">first</A> <A href="b">second anchor</A> <A href="c">third</A>)", Style(-1, false, true)},
        {"wrapped anchor",
         R"(Words before <A href="long">an anchor long enough to wrap over several lines of the block</A> after)",
         Style(0)},
        {"unclosed anchors", R"(<A href="x">one <A href="y">two</A> three <A href="z">four five six seven eight)",
         Style()},
        {"pictures", R"(<A href="pic"><IMG src="RES://Arrow.bmp"></A> x <IMG src="RES://dot.png" align="middle"> <A href="t">text</A>)",
         Style()},
        {"fonts", R"(<FONT face="DejaVu Serif" size="12" color="clRed" bgcolor="#00FF00">big</FONT> <I>it</I> <U>u</U> <S>s</S> x<SUB>2</SUB> y<SUP>3</SUP>)",
         Style()},
        {"shadow and turned", R"(<SHADOW>shade <A href="s">on</A></SHADOW> <R A="90">up</R> after)", Style()},
        {"lists and indents", R"(<UL><LI>one <A href="l1">x</A><UL><LI>two</UL><LI>three</UL><IN X="40">indented <A href="i">y</A>)",
         Style()},
        {"paragraphs", R"(<P align="right">right <A href="r">r</A></P><P align="center" bgcolor="#FFFF00">centre</P><HR>below <Z>hidden</Z> shown)",
         Style()},
        {"body and entities", R"(<BODY bgcolor="#E0E0FF">a &amp; b &lt;c&gt; <A href="e">&quot;q&quot;</A></BODY>)", Style()},
        {"no wrap", R"(<A href="nw">a caption that does not wrap and is cut with an ellipsis at the right edge</A>)",
         Style(-1, false, false, false)},
        {"tabs and blanks", "a\tb   <A href=\"tb\">c\td</A>  e", Style()},
        {"empty", "", Style()},
        // A line with nothing placed on it (an empty picture, then a hidden stretch) between
        // the first line and one whose anchor lies under the point: the hit walks past it.
        {"placeless line before an anchor", "<At><IM><h><ho>GoA><A>>>A></A/</", Style()},
    };
}

// The size of the block, not of the image. Blank adds 40 pixels each way, so the block moved to
// 27,31 ends at 247,121 and still fits into 260 by 130.
constexpr int kWidth = 220, kHeight = 90;

QImage Blank() {
    QImage image(kWidth + 40, kHeight + 40, QImage::Format_RGB32);
    // A new QImage has undefined contents, so without the fill two images could differ where
    // nothing was drawn.
    image.fill(Qt::white);
    return image;
}

// Both ways of drawing must start from the same font, brush and pen. The kept drawing depends on
// them, as the KeptLayoutKeys test shows by changing one at a time.
void Prepare(TCanvas& canvas) {
    canvas.Font.SetName("DejaVu Sans");
    canvas.Font.SetSize(9);
    canvas.Font.SetColor(clBlack);
    canvas.Brush.SetColor(clWhite);
    canvas.Pen.Color = clBlue;
}

// Draws with the renderer alone and so gives the reference for PaintKept. The hit outputs are
// required by the call but dropped here; the other outputs are returned for comparison.
TMarkupPaint PaintDirect(QImage& image, const LayoutCase& c, const TRect& rect, TFont* fontAfter = nullptr) {
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    Prepare(canvas);
    const TMarkupStyle& s = c.style;
    TMarkupPaint out;
    std::string hitHref;
    int hitAnchor = -1;
    TRect hitRect;
    RenderMarkupBlock(canvas, c.markup, rect, s.Images, 0, 0, s.FocusAnchor, s.HoverAnchor, s.ShadowOffset, false,
                      false, s.ScaleImages, s.AsSelected, s.BlinkVisible, s.HoverOnly, s.WordWrap, s.ImageScale,
                      s.AnchorColor, s.HoverBackColor, s.HoverColor, s.ShadowColor, hitHref, out.PlainText,
                      out.FocusHref, out.BlockWidth, out.BlockHeight, out.AnchorCount, hitAnchor, hitRect);
    // The font is copied out now because the canvas ends with this function.
    if (fontAfter) fontAfter->Assign(canvas.Font);
    return out;
}

// Same setup as PaintDirect, but the layout lives on between calls, so the result depends on how
// often it was painted before. Painter and canvas are new each time; what carries over is held in
// the layout.
TMarkupPaint PaintKept(TMarkupLayout& layout, QImage& image, const LayoutCase& c, const TRect& rect,
                       TFont* fontAfter = nullptr) {
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    Prepare(canvas);
    TMarkupPaint out;
    layout.Paint(canvas, rect, c.style, out);
    if (fontAfter) fontAfter->Assign(canvas.Font);
    return out;
}

class KeptLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(KeptLayout, ReplaysTheSamePixelsAndOutputsWhereverTheRowMoves) {
    const LayoutCase& c = GetParam();
    // The move is 17 to the right and 23 down, different on the two axes, so a shift that mixes
    // them up or forgets one changes the pixels.
    const TRect first{10, 8, 10 + kWidth, 8 + kHeight}, moved{27, 31, 27 + kWidth, 31 + kHeight};
    QImage direct = Blank(), scratch = Blank(), kept = Blank(), again = Blank();
    TFont directFont, keptFont;
    // The reference is painted at the new place, where the layout has not been drawn yet.
    const TMarkupPaint want = PaintDirect(direct, c, moved, &directFont);

    TMarkupLayout layout(c.markup);
    PaintKept(layout, scratch, c, first); // painted by the renderer
    PaintKept(layout, scratch, c, first); // recorded here
    const TMarkupPaint got = PaintKept(layout, kept, c, moved, &keptFont);
    PaintKept(layout, again, c, moved);

    EXPECT_TRUE(kept == direct) << "replayed drawing differs";
    EXPECT_TRUE(again == direct) << "second replay differs";
    EXPECT_EQ(got.PlainText, want.PlainText);
    EXPECT_EQ(got.FocusHref, want.FocusHref);
    EXPECT_EQ(got.BlockWidth, want.BlockWidth);
    EXPECT_EQ(got.BlockHeight, want.BlockHeight);
    EXPECT_EQ(got.AnchorCount, want.AnchorCount);
    // Painting leaves a font behind on the canvas. A replay has to leave the same one, or whatever
    // is drawn next on that canvas would look different.
    EXPECT_TRUE(keptFont.SameShape(directFont) && keptFont.Color() == directFont.Color());

    // Partly out of sight on the left: words out of sight are not drawn, as by the renderer.
    for (const int left : {-37, -90}) {
        // The rectangle keeps its full width, so the wrapping does not change: at left -37 the
        // last 183 of its 220 columns remain in the image, at -90 the last 130.
        const TRect cut{left, 31, left + kWidth, 31 + kHeight};
        QImage cutDirect = Blank(), cutKept = Blank();
        PaintDirect(cutDirect, c, cut);
        PaintKept(layout, cutKept, c, cut);
        EXPECT_TRUE(cutKept == cutDirect) << "replayed drawing differs at left " << left;
    }

    // Repaints over pixels that are not plain, the same ones again and then ones with a dot
    // in the caption: the replay draws over them as the renderer does.
    QImage striped = Blank();
    // Every fifth column is coloured from top to bottom, so text and backgrounds fall on pixels of
    // two kinds.
    for (int x = 0; x < striped.width(); x += 5)
        for (int y = 0; y < striped.height(); ++y) striped.setPixel(x, y, qRgb(200, 220, 255));
    // Rounds 0 to 2 see identical pixels underneath. Before round 3 one pixel inside the block, at
    // 30,35, turns red, and kept pixels from the earlier rounds would lack it.
    for (int repaint = 0; repaint < 4; ++repaint) {
        if (repaint == 3) striped.setPixel(moved.Left + 3, moved.Top + 4, qRgb(255, 0, 0));
        // Both copies are taken after the dot is set, so the reference has it too, and striped
        // itself is never painted on.
        QImage k = striped, d = striped;
        PaintDirect(d, c, moved);
        PaintKept(layout, k, c, moved);
        EXPECT_TRUE(k == d) << "repaint " << repaint << " over stripes differs";
    }
}

TEST_P(KeptLayout, AnswersEveryHitPointAsTheRendererDoes) {
    const LayoutCase& c = GetParam();
    const TRect first{4, 3, 4 + kWidth, 3 + kHeight}, moved{31, 17, 31 + kWidth, 17 + kHeight};
    // A row that shows two lines, and no limit at all.
    for (const int limit : {30, INT_MAX}) {
        // Each limit gets a layout of its own, so answers without a limit cannot come from what
        // was recorded under 30.
        TMarkupLayout layout(c.markup);
        // No painter is given, since hit testing has to measure but not draw.
        QtCanvas canvas;
        Prepare(canvas);
        layout.HitTest(canvas, first, c.style, first.Left + 5, first.Top + 5, limit); // recorded here
        int hits = 0;
        // The grid begins 2 pixels outside the block and runs past its far edges, so misses are
        // compared as well as hits. Steps of 2 and 3 give 47 rows of 75 points for each limit.
        for (int y = moved.Top - 2; y < moved.Bottom + 2; y += 2) {
            for (int x = moved.Left - 2; x < moved.Right + 2; x += 3) {
                const TMarkupHit got = layout.HitTest(canvas, moved, c.style, x, y, limit);
                const TMarkupStyle& s = c.style;
                std::string href, plain, focusHref;
                int w = 0, h = 0, anchors = 0, anchor = -1;
                TRect rect;
                // The renderer is asked afresh for each point. The two flags after the shadow
                // offset are true here and false in PaintDirect.
                RenderMarkupBlock(canvas, c.markup, moved, s.Images, x, y, s.FocusAnchor, s.HoverAnchor,
                                  s.ShadowOffset, true, true, s.ScaleImages, s.AsSelected, s.BlinkVisible,
                                  s.HoverOnly, s.WordWrap, s.ImageScale, s.AnchorColor, s.HoverBackColor,
                                  s.HoverColor, s.ShadowColor, href, plain, focusHref, w, h, anchors, anchor, rect,
                                  limit);
                ASSERT_EQ(got.Href, href) << "at " << x << "," << y << " limit " << limit;
                ASSERT_EQ(got.Anchor, anchor) << "at " << x << "," << y << " limit " << limit;
                // Without an anchor under the point there is no rectangle to compare, so it is
                // checked for hits alone.
                if (anchor >= 0) {
                    ASSERT_EQ(got.Rect.Left, rect.Left) << "at " << x << "," << y;
                    ASSERT_EQ(got.Rect.Top, rect.Top) << "at " << x << "," << y;
                    ASSERT_EQ(got.Rect.Right, rect.Right) << "at " << x << "," << y;
                    ASSERT_EQ(got.Rect.Bottom, rect.Bottom) << "at " << x << "," << y;
                }
                hits += !href.empty();
            }
        }
        // If no point met an anchor, the loop would have compared nothing but empty answers and
        // still passed.
        if (c.markup.find("href") != std::string::npos) {
            EXPECT_GT(hits, 0) << "the grid never met an anchor";
        }
    }
}

TEST_P(KeptLayout, MeasuresTheHeightTheRendererMeasures) {
    const LayoutCase& c = GetParam();
    // One layout serves all limits and places, so a height kept for one of them must not be given
    // out for another.
    TMarkupLayout layout(c.markup);
    QtCanvas canvas;
    Prepare(canvas);
    for (const int limit : {1, 30, INT_MAX}) {
        // Both rectangles have the same size, so position is the one thing that changes between
        // them.
        for (const TRect& r : {TRect{0, 0, kWidth, kHeight}, TRect{50, 70, 50 + kWidth, 70 + kHeight}}) {
            // The -1 shows up in the comparison below if the layout never fills in the width.
            int width = -1;
            EXPECT_EQ(layout.MeasureHeight(canvas, r, nullptr, false, c.style.WordWrap, 1.0, limit, &width),
                      MeasureMarkupHeight(canvas, c.markup, r, nullptr, false, c.style.WordWrap, 1.0, limit));
            std::string href, plain;
            int wantWidth = 0, wantHeight = 0;
            // MeasureMarkupHeight returns no width, so it is taken from RenderMarkup. That call is
            // given no limit, hence the comparison just for INT_MAX.
            if (limit == INT_MAX) {
                RenderMarkup(canvas, c.markup, r, nullptr, 0, 0, false, true, false, true, true, c.style.WordWrap,
                             1.0, clBlue, href, plain, wantWidth, wantHeight);
                EXPECT_EQ(width, wantWidth);
            }
        }
    }
}

// The caption laid out as a whole, asked for where it was laid out and somewhere else: every
// anchor stands where a layout made there puts it (its hit rectangle as the hit test reports
// it, its box and frames in place), its frames are the renderer's, and a point is answered as
// the hit test answers it.
TEST_P(KeptLayout, IsTheSameObjectWhereverTheCaptionIsAskedFor) {
    const LayoutCase& c = GetParam();
    const TRect first{4, 3, 4 + kWidth, 3 + kHeight}, moved{31, 17, 31 + kWidth, 17 + kHeight};
    const TMarkupStyle shaping = ShapingStyle(c.style.Images, c.style.WordWrap);
    QtCanvas canvas;
    Prepare(canvas);
    TMarkupLayout kept(c.markup), fresh(c.markup);
    kept.Layout(canvas, first, shaping);
    const auto there = kept.Layout(canvas, moved, shaping), made = fresh.Layout(canvas, moved, shaping);
    ASSERT_EQ(there->Origin(), moved);
    TCaptionRuns runs;
    LayOutRuns(canvas, ResolveMarkup(c.markup), moved, shaping, runs);
    ASSERT_EQ(there->AnchorCount(), made->AnchorCount());
    for (int n = 0; n < there->AnchorCount(); ++n) {
        const TCaptionAnchor &a = *there->Anchor(n), &b = *made->Anchor(n);
        EXPECT_EQ(a.Href, b.Href) << "anchor " << n;
        EXPECT_EQ(a.Target, b.Target) << "anchor " << n;
        EXPECT_EQ(a.HitRect, b.HitRect) << "anchor " << n;
        EXPECT_EQ(a.LeftRelative, b.LeftRelative) << "anchor " << n;
        EXPECT_EQ(a.Box, b.Box) << "anchor " << n;
        EXPECT_EQ(a.Frames, b.Frames) << "anchor " << n;
        if (static_cast<std::size_t>(n) < runs.Frames.size() && !runs.Frames[n].empty()) {
            EXPECT_EQ(a.Frames, runs.Frames[n]) << "anchor " << n << ": the renderer's frames";
        }
    }
    for (int y = moved.Top - 2; y < moved.Bottom + 2; y += 3)
        for (int x = moved.Left - 2; x < moved.Right + 2; x += 4) {
            const TMarkupHit got = there->AnchorAt(x, y, 0, 0, INT_MAX);
            const TMarkupHit want = fresh.HitTest(canvas, moved, shaping, x, y, INT_MAX);
            ASSERT_EQ(got.Href, want.Href) << "at " << x << "," << y;
            ASSERT_EQ(got.Anchor, want.Anchor) << "at " << x << "," << y;
            ASSERT_EQ(got.Rect, want.Rect) << "at " << x << "," << y;
        }
}

// GoogleTest accepts letters, digits and underscores in these names, so "no wrap" becomes
// "no_wrap". The cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Captions, KeptLayout, ::testing::ValuesIn(Cases()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Once a caption is laid out and kept, painting it in any look (hovered, selected, focused,
// moved), hit-testing it and asking where its anchors are run no layout pass: each reads the
// kept runs.
TEST(KeptLayoutPasses, AKeptCaptionIsPaintedHitAndQueriedWithoutALayoutPass) {
    const std::string markup = R"(<B>Brand</B> : <A href="mm">IBM</A> and <A href="cpu">Pentium 4 at 2400 MHz</A>)";
    const TRect rect{5, 4, 5 + 120, 4 + 60};
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    Prepare(canvas);
    TMarkupLayout layout(markup);
    const TMarkupStyle shaping = ShapingStyle(nullptr, true);
    TMarkupStyle plain;
    TMarkupPaint out;
    layout.Paint(canvas, rect, plain, out);       // lays out the runs
    layout.HitTest(canvas, rect, shaping, 0, 0, INT_MAX); // lays out the places
    struct Look {
        const char* name;
        TMarkupStyle style;
        TRect at;
    };
    TMarkupStyle hovered = plain, selected = plain, focused = plain;
    hovered.HoverAnchor = 2;
    hovered.HoverOnly = true;
    hovered.HoverBackColor = clYellow;
    selected.AsSelected = true;
    focused.FocusAnchor = 1;
    TRect moved = rect;
    OffsetRect(moved, 30, 20);
    const Look looks[] = {{"as laid out", plain, rect},
                          {"hovered", hovered, rect},
                          {"selected", selected, rect},
                          {"focused", focused, rect},
                          {"moved", plain, moved}};
    const std::uint64_t before = MarkupLayoutPasses();
    for (const Look& l : looks) {
        layout.Paint(canvas, l.at, l.style, out);
        EXPECT_EQ(MarkupLayoutPasses(), before) << l.name;
    }
    EXPECT_EQ(out.AnchorCount, 2);
    layout.HitTest(canvas, rect, shaping, rect.Left + 60, rect.Top + 7, INT_MAX);
    const auto kept = layout.Layout(canvas, rect, shaping);
    ASSERT_EQ(kept->AnchorCount(), 2);
    const TRect place = kept->Place(1);
    EXPECT_FALSE(kept->Anchor(1)->Frames.empty());
    EXPECT_EQ(MarkupLayoutPasses(), before) << "hit test and anchor query";
    EXPECT_GT(place.Right, place.Left);
    painter.end();
}

// A layout handed out paints itself where it now is, in any look and with any anchor focused,
// as the kept caption paints there, from the runs it holds and without a layout pass.
TEST_P(KeptLayout, HandedOutLayoutPaintsAsTheKeptCaption) {
    const LayoutCase& c = GetParam();
    const TRect first{4, 3, 4 + kWidth, 3 + kHeight}, moved{31, 17, 31 + kWidth, 17 + kHeight};
    const auto paint = [&](auto draw) {
        QImage image(kWidth + 60, kHeight + 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        Prepare(canvas);
        draw(canvas);
        painter.end();
        return image;
    };
    TMarkupLayout kept(c.markup);
    std::shared_ptr<const TCaptionLayout> layout;
    paint([&](QtCanvas& canvas) {
        kept.Layout(canvas, first, ShapingStyle(c.style.Images, c.style.WordWrap));
        layout = kept.Layout(canvas, moved, ShapingStyle(c.style.Images, c.style.WordWrap));
    });
    ASSERT_TRUE(layout && layout->Runs());
    TMarkupPaint out;
    const QImage want = paint([&](QtCanvas& canvas) { kept.Paint(canvas, moved, c.style, out); });
    const std::uint64_t before = MarkupLayoutPasses();
    const QImage got = paint([&](QtCanvas& canvas) { PaintCaption(canvas, *layout, c.style, c.style.FocusAnchor); });
    EXPECT_EQ(MarkupLayoutPasses(), before);
    EXPECT_EQ(got, want);
}

// The kept drawing follows what it was made for: another font, look or size lays out anew.
TEST(KeptLayoutKeys, AChangeOfFontStyleOrSizeIsNotAnsweredFromTheKeptDrawing) {
    const LayoutCase c{"params", R"(<B>Brand</B> : <A href="brand">IBM</A> and more words here)", Style()};
    const TRect r{0, 0, kWidth, kHeight};
    TMarkupLayout layout(c.markup);
    QImage scratch = Blank();
    PaintKept(layout, scratch, c, r);
    PaintKept(layout, scratch, c, r); // recorded

    // Paints the same request with a new layout and with the kept one and compares the images. The
    // change is applied after Prepare, so it overrides one setting and leaves the rest. The kept
    // layout is shared by the checks below, each of which therefore also follows the one before
    // it.
    auto check = [&](const LayoutCase& cc, const TRect& rect, const std::function<void(TCanvas&)>& change) {
        QImage direct = Blank(), kept = Blank();
        {
            // The inner block ends the painter before the image is compared.
            QPainter p(&direct);
            QtCanvas canvas(&p);
            Prepare(canvas);
            change(canvas);
            TMarkupPaint out;
            TMarkupLayout fresh(cc.markup);
            fresh.Paint(canvas, rect, cc.style, out);
        }
        {
            QPainter p(&kept);
            QtCanvas canvas(&p);
            Prepare(canvas);
            change(canvas);
            TMarkupPaint out;
            layout.Paint(canvas, rect, cc.style, out);
        }
        EXPECT_TRUE(kept == direct);
    };
    check(c, r, [](TCanvas& cv) { cv.Font.SetSize(14); });
    check(c, r, [](TCanvas& cv) { cv.Font.SetColor(clRed); });
    check(c, r, [](TCanvas& cv) { cv.Brush.SetColor(clYellow); });
    // At 60 pixels instead of 220 the words must be wrapped anew; nothing else changes.
    check(c, TRect{0, 0, 60, kHeight}, [](TCanvas&) {});
    check(LayoutCase{"", c.markup, Style(0, true)}, r, [](TCanvas&) {});
}

TEST(KeptLayoutCache, StaysWithinItsBudgetAndKeepsWhatWasUsedLast) {
    TMarkupLayoutCache cache(64 * 1024);
    QImage image = Blank();
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    Prepare(canvas);
    // The highest size seen after any use, because a check at the end would miss an overrun in
    // between.
    std::size_t most = 0;
    for (std::uint64_t k = 1; k <= 400; ++k) {
        const std::string markup = "caption " + std::to_string(k) + R"( with <A href="p">a param</A> and words)";
        TMarkupPaint out;
        cache.Get(k, markup).Paint(canvas, TRect{0, 0, kWidth, kHeight}, Style(), out);
        cache.Used(k);
        most = std::max(most, cache.Bytes());
        // Key 1 is asked for and used again after each new caption, so it never becomes the one
        // unused for longest.
        cache.Get(1, "caption 1 with <A href=\"p\">a param</A> and words"); // kept in use
        cache.Used(1);
    }
    EXPECT_LE(most, cache.Budget());
    EXPECT_GT(cache.Bytes(), 0u);
    EXPECT_EQ(cache.Get(1, "caption 1 with <A href=\"p\">a param</A> and words").Markup(),
              "caption 1 with <A href=\"p\">a param</A> and words");
    // A key whose markup is not the kept one, asked to compare, gets a layout of its own.
    EXPECT_EQ(cache.Get(1, "other text of the same length as caption 1 with a param!!!!", true).Markup(),
              "other text of the same length as caption 1 with a param!!!!");
    // Lowering the budget takes effect at once, without waiting for the next use.
    cache.SetBudget(0);
    EXPECT_EQ(cache.Bytes(), 0u);

    // Larger than the whole budget: usable until it has been used, then not kept.
    for (const std::uint64_t key : {0u, 7u}) {
        // The budget is still 0 from above, so any layout is too large. The reference may be used
        // until Used is called for its key; after that the cache no longer holds the layout.
        TMarkupLayout& big = cache.Get(key, "a caption <A href=\"p\">with a param</A>");
        TMarkupPaint out;
        big.Paint(canvas, TRect{0, 0, kWidth, kHeight}, Style(), out);
        // The second paint goes through the recording as well, and the anchor count checked below
        // comes from it.
        big.Paint(canvas, TRect{0, 0, kWidth, kHeight}, Style(), out);
        EXPECT_EQ(out.AnchorCount, 1);
        cache.Used(key);
        EXPECT_EQ(cache.Bytes(), 0u);
    }
}

// A caption whose picture reaches far past the plain place it is painted over (drawn two
// billion pixels tall) paints as the renderer does, and its kept painting is drawn from its
// runs: no image of the whole painting (terabytes here) is asked for to learn whether it
// stays within its place.
TEST(KeptLayoutOverAPlainBackground, APaintingReachingFarPastItsPlaceIsDrawnFromItsRuns) {
    const LayoutCase c{"tall picture",
                       R"(x <IMG src="RES://dot.png" width="20000" height="2000000000"> <A href="p">y</A>)", Style()};
    const TRect r{0, 0, kWidth, kHeight};
    QImage direct = Blank();
    PaintDirect(direct, c, r);
    TMarkupLayout layout(c.markup);
    const TPlainBackground white{clWhite, TRect{0, 0, direct.width(), direct.height()}};
    for (int k = 0; k < 4; ++k) { // seen, kept, its picture asked for, then made or refused
        QImage kept = Blank();
        {
            QPainter painter(&kept);
            QtCanvas canvas(&painter);
            Prepare(canvas);
            TMarkupPaint out;
            layout.Paint(canvas, r, c.style, out, &white);
            EXPECT_EQ(out.AnchorCount, 1);
        }
        EXPECT_TRUE(kept == direct) << "paint " << k;
    }
}

// A canvas that only measures draws on nothing, so a caption's background is not tiled over
// the block it is laid out in: a caption with a small tiled background, laid out in a block
// as large as an int allows on a measuring canvas (the frames' painting pass included), is
// laid out at once instead of drawing some 10^15 tiles onto nothing.
TEST(KeptLayoutOnAMeasuringCanvas, TilesNoBackgroundOverTheBlock) {
    QtCanvas canvas;
    const TRect seen = canvas.VisibleBounds();
    ASSERT_TRUE(seen.Right <= seen.Left || seen.Bottom <= seen.Top);

    QTemporaryDir dir;
    const QString path = dir.filePath("tile.png");
    QImage tile(6, 4, QImage::Format_RGB32);
    tile.fill(Qt::green);
    ASSERT_TRUE(tile.save(path));
    TMarkupLayout layout("<BODY BACKGROUND=\"FILE://" + path.toStdString() + "\">x <A href=\"p\">param</A>");
    const auto laid = layout.Layout(canvas, TRect{0, 0, INT_MAX, INT_MAX}, ShapingStyle(nullptr, true));
    ASSERT_TRUE(laid);
    EXPECT_EQ(laid->AnchorCount(), 1);
    EXPECT_EQ(laid->PlainText(), "x param");
}

} // namespace
} // namespace corvela
