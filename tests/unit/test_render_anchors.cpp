// Anchors in markup blocks on the fixed canvas: numbering, hover and focus styles, hits and
// focus frames. 6 pixels a character and 13 pixels a line at 8 pt, so positions are
// written as "1 + 6 * n" (blocks start one pixel right of the rectangle's left edge).
#include "corvela/markup/caption_paint.h"
#include "corvela/markup/render.h"
#include "platform/graphics/graphics.h"
#include "unit/fixed_canvas.h"
#include "unit/render_call.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using testing::FixedCanvas;
using testing::Measure;
using testing::Options;
using testing::Render;
using testing::Result;

// ---------------------------------------------------------------------------------------
// Anchors
// ---------------------------------------------------------------------------------------

//   <A href="a">xx</A> <A href="b">yy</A> <A href="c">zz</A>
//   |1   xx   13| 19  yy   31| 37  zz   49|
const char* kThreeAnchors = "<A href=\"a\">xx</A> <A href=\"b\">yy</A> <A href=\"c\">zz</A>";

TEST(Render, AnchorsAreNumberedAndStyledByHover) {
    FixedCanvas c;
    Options o;
    o.hoverOnly = true;
    o.hover = 2;
    o.hoverColor = clRed;
    o.hoverBack = clYellow;
    o.anchor = clGreen;
    const Result r = Render(c, kThreeAnchors, o);
    EXPECT_EQ(r.anchors, 3);
    const auto* a = c.Find("xx");
    const auto* b = c.Find("yy");
    const auto* z = c.Find("zz");
    ASSERT_TRUE(a && b && z);
    EXPECT_EQ(a->font.Style() & fsUnderline, 0u);
    EXPECT_EQ(a->font.Color(), clGreen);
    EXPECT_NE(b->font.Style() & fsUnderline, 0u);
    EXPECT_EQ(b->font.Color(), clRed);
    EXPECT_TRUE(b->filled);
    EXPECT_EQ(b->background, clYellow);
    EXPECT_EQ(z->font.Color(), clGreen);
    EXPECT_FALSE(z->filled);
    EXPECT_EQ(c.Find(" ")->font.Color(), clBlack);
}

TEST(Render, EveryAnchorIsUnderlinedWithoutHoverOnly) {
    FixedCanvas c;
    Render(c, kThreeAnchors);
    for (const char* t : {"xx", "yy", "zz"}) EXPECT_NE(c.Find(t)->font.Style() & fsUnderline, 0u) << t;
}

TEST(Render, HitOnSecondAnchor) {
    FixedCanvas c;
    Options o = Measure({0, 0, 200, 16});
    o.hitTestOnly = true;
    o.hitX = 1 + 20;
    o.hitY = 5;
    const Result r = Render(c, kThreeAnchors, o);
    EXPECT_EQ(r.href, "b");
    EXPECT_EQ(r.hitAnchor, 2);
    // Left: the anchor's offset in its line; Right: canvas coordinate; Bottom: the
    // rectangle the line was measured in.
    EXPECT_EQ(r.hitRect, (TRect{18, 0, 31, 16}));
    EXPECT_FALSE(r.result) << "measure-only calls never report a hit";
}

TEST(Render, HitOnWrappedPartOfAnchor) {
    FixedCanvas c;
    Options o;
    o.rect = {0, 0, 31, 100};
    o.hitTestOnly = true;
    o.hitX = 1 + 3;
    o.hitY = 18;
    const Result r = Render(c, "<A href=\"w\">aaa bbb</A>", o);
    EXPECT_EQ(r.href, "w");
    EXPECT_EQ(r.hitAnchor, 1);
    EXPECT_EQ(r.hitRect, (TRect{1, 13, 19, 26}));
    EXPECT_TRUE(r.result);
}

TEST(Render, PendingHitIsReportedByItsOwnAnchorOnly) {
    struct Case {
        const char* name;
        const char* markup;
        bool hitTestOnly, measureOnly;
        int hitAnchor; // -1: none reported
    };
    // "one two " fills the 60-pixel line; the hit is on "two", anchor 2, which closes on
    // the next line (or never).
    const Case cases[] = {
        {"painting", "<A href=\"a\">one</A> <A href=\"b\">two words</A>", false, false, 2},
        {"hit_test_unclosed", "<A href=\"a\">one</A> <A href=\"b\">two", true, false, -1},
        {"stray_end_before", "</A><A href=\"b\">one two", true, false, -1},
    };
    for (const Case& k : cases) {
        FixedCanvas c;
        Options o;
        o.rect = {0, 0, 60, 40};
        o.hitTestOnly = k.hitTestOnly;
        o.measureOnly = k.measureOnly;
        o.hitX = 1 + 27;
        o.hitY = 8;
        const Result r = Render(c, k.markup, o);
        EXPECT_EQ(r.hitAnchor, k.hitAnchor) << k.name;
        if (k.hitAnchor == 2) {
            EXPECT_EQ(r.hitRect.Top, 13) << "reported at the line where the anchor ends";
        }
    }
}

TEST(Render, ResultFlagRules) {
    struct Case {
        const char* name;
        bool hitTestOnly, measureOnly;
        int hitY;
        bool result;
    };
    const Case cases[] = {
        {"measure_only", true, true, 5, false},
        {"painting", false, false, 5, false},
        {"hit_test_in_band", true, false, 5, true},
        {"hit_test_on_line_top", true, false, 0, false},
    };
    for (const Case& k : cases) {
        FixedCanvas c;
        Options o;
        o.hitTestOnly = k.hitTestOnly;
        o.measureOnly = k.measureOnly;
        o.hitX = 3;
        o.hitY = k.hitY;
        EXPECT_EQ(Render(c, "<A href=\"a\">xx</A>", o).result, k.result) << k.name;
    }
}

TEST(Render, FirstAnchorIsHitOneHoverOneFocusZero) {
    FixedCanvas c;
    Options o;
    o.focus = 0;
    o.hoverOnly = true;
    o.hover = 1;
    o.hoverColor = clRed;
    const Result r = Render(c, "ab <A href=\"first\">xy</A>", o);
    EXPECT_EQ(r.focusHref, "first");
    EXPECT_EQ(c.Find("xy")->font.Color(), clRed);
    ASSERT_EQ(c.focusRects.size(), 1u);
    // From the anchor's pen position, one pixel wider on each side.
    EXPECT_EQ(c.focusRects[0], (TRect{1 + 18 - 1, 0, 1 + 30 + 1, 13}));
}

TEST(Render, FocusRectangleFollowsAnchorAcrossLines) {
    FixedCanvas c;
    Options o;
    o.rect = {0, 0, 31, 100};
    o.focus = 0;
    Render(c, "<A href=\"w\">aaa bbb</A>", o);
    ASSERT_EQ(c.focusRects.size(), 2u);
    EXPECT_EQ(c.focusRects[0], (TRect{0, 0, 1 + 24 + 1, 13}));
    // The continuation starts at the line's left edge, framed like an anchor that starts a line.
    EXPECT_EQ(c.focusRects[1].Left, 0);
    EXPECT_EQ(c.focusRects[1].Right, 1 + 18 + 1);
    EXPECT_EQ(c.focusRects[1].Bottom, 26);
}

TEST(Render, StrayAnchorEndDrawsNoFocusFrame) {
    FixedCanvas c;
    Render(c, "abc</A>def");
    EXPECT_TRUE(c.focusRects.empty());
}

// Every anchor framed in one pass gives, for anchor k, the href and frames that painting
// with the focus on k gives: across wrapped lines, centred lines, a picture-only anchor, a
// stray end tag, and lines cut off by the rectangle's bottom.
TEST(Render, AllAnchorFramesInOnePassMatchFocusingEachAnchor) {
    struct Case {
        const char* name;
        const char* markup;
        TRect rect;
    };
    const Case cases[] = {
        {"three on a line", kThreeAnchors, {0, 0, 200, 100}},
        {"wrapped", "x <A href=\"w\">aaa bbb ccc</A> y <A href=\"v\">dd</A>", {0, 0, 31, 100}},
        {"centred", "<P align=\"center\"><A href=\"c\">mid</A></P><A href=\"d\">left</A>", {0, 0, 120, 100}},
        {"picture only", "<A href=\"p\"><IMG src=\"idx:0\"></A> <A href=\"t\">t</A>", {0, 0, 200, 100}},
        {"stray end", "<A href=\"a\">a</A></A> b</A><A href=\"b\">b</A>", {0, 0, 200, 100}},
        {"cut off", "<A href=\"a\">a</A><BR><A href=\"b\">b</A><BR><A href=\"c\">c</A>", {0, 0, 200, 20}},
    };
    for (const Case& k : cases) {
        FixedCanvas all;
        TCaptionRuns runs;
        LayOutRuns(all, ResolveMarkup(k.markup), k.rect, TMarkupStyle{}, runs);
        const int count = static_cast<int>(runs.Hrefs.size());
        EXPECT_TRUE(all.focusRects.empty()) << k.name << ": nothing is drawn";
        FixedCanvas none;
        Options o;
        o.rect = k.rect;
        ASSERT_EQ(count, Render(none, k.markup, o).anchors) << k.name;
        ASSERT_EQ(runs.Frames.size(), static_cast<std::size_t>(count)) << k.name;
        for (int a = 0; a < count; ++a) {
            FixedCanvas one;
            o.focus = a;
            const Result r = Render(one, k.markup, o);
            EXPECT_EQ(runs.Hrefs[static_cast<std::size_t>(a)], r.focusHref) << k.name << " anchor " << a;
            EXPECT_EQ(runs.Frames[static_cast<std::size_t>(a)], one.focusRects) << k.name << " anchor " << a;
        }
    }
}

TEST(Render, SelectedBlockKeepsCallersColours) {
    FixedCanvas c;
    c.Font.SetColor(clWhite);
    Options o;
    o.asSelected = true;
    o.anchor = clGreen;
    Render(c, kThreeAnchors, o);
    EXPECT_EQ(c.Find("yy")->font.Color(), clWhite);
}

} // namespace
} // namespace corvela
