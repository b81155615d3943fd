// Layout of markup lines and blocks on the fixed canvas: 6 pixels a character and 13
// pixels a line at 8 pt, so positions are written as "1 + 6 * n" (blocks start one
// pixel right of the rectangle's left edge).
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
// Line breaking and measuring
// ---------------------------------------------------------------------------------------

struct WrapCase {
    const char* name;
    const char* markup;
    int right; // rectangle right edge; the line starts at 1
    bool wrap;
    int lines;
    // Width of the widest line in pixels, without the blank at a line's end: "aaa bbb" broken
    // after "aaa " gives 18, not 24.
    int width;
};

// The fixture holds no state of its own; each case builds its own canvas, so cases cannot affect
// one another.
class Wrapping : public ::testing::TestWithParam<WrapCase> {};

// Lays out one case in measuring mode. The rectangle is 100 pixels high, more than the 39 that the
// tallest case needs, so only the right edge and the wrap flag decide the result.
TEST_P(Wrapping, LinesAndWidth) {
    const WrapCase& w = GetParam();
    FixedCanvas c;
    Options o = Measure({0, 0, w.right, 100});
    o.wrap = w.wrap;
    const Result r = Render(c, w.markup, o);
    EXPECT_EQ(r.height, 13 * w.lines);
    EXPECT_EQ(r.width, w.width);
}

// The two-word cases pin the right edge to the pixel. "aaa bbb" starts at 1 and is 42 wide, so it
// ends at 43: with the edge at 43 it breaks into two lines, with the edge at 44 it stays on one.
// The lambda turns each case's name into the test name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Render, Wrapping,
    ::testing::Values(
        // "aaa " is 24 wide: on a 24-pixel line it fits (offset 0), "bbb" does not.
        WrapCase{"line_as_wide_as_first_word_and_blank", "aaa bbb", 1 + 24, true, 2, 18},
        // A run that ends exactly on the right edge does not fit unless it starts the line.
        WrapCase{"line_exactly_as_wide_as_both_words", "aaa bbb", 1 + 42, true, 2, 18},
        WrapCase{"one_pixel_more_keeps_one_line", "aaa bbb", 1 + 43, true, 1, 42},
        WrapCase{"word_wider_than_line_stands_alone", "abcdefghij x", 1 + 30, true, 2, 60},
        WrapCase{"trailing_blank_not_counted", "abc ", 200, true, 1, 18},
        WrapCase{"no_wrap_is_one_line", "aaa bbb ccc", 1 + 20, false, 1, 66},
        WrapCase{"line_break_tag", "a<BR>b<BR>c", 200, true, 3, 6},
        WrapCase{"rule_ends_line", "a<HR>b", 200, true, 2, 6},
        WrapCase{"paragraph_end_ends_line", "a</P>b", 200, true, 2, 6},
        WrapCase{"hidden_text_takes_no_room", "a<Z>bbbb</Z>c", 200, true, 1, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// The first run is 11 characters, 66 pixels, and would end at 67, far beyond the edge at 21. It is
// handed to the canvas whole; its rectangle and draw format do the cutting.
TEST(Render, NoWrapDrawsOverflowWithEllipsisAndDropsTheRest) {
    FixedCanvas c;
    Options o;
    o.rect = {0, 0, 21, 100};
    o.wrap = false;
    Render(c, "aaa bbb ccc<B>x</B> y<BR>next", o);
    // The overflowing run is drawn cut off; the next run that does not fit ends the block
    // (it lands outside the rectangle), and nothing after it is laid out.
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.texts[0].text, "aaa bbb ccc");
    // Differs from the format in DrawFormatFollowsWordWrap only by the bit 0x8000, which goes with
    // wrapping switched off.
    EXPECT_EQ(c.texts[0].format, 0x8A68u);
    EXPECT_EQ(c.texts[0].rect.Right, 21);
    // Left at or beyond Right means an empty rectangle, so this run shows nothing although the
    // draw call is made.
    EXPECT_GE(c.texts[1].rect.Left, c.texts[1].rect.Right);
}

TEST(Render, DrawFormatFollowsWordWrap) {
    FixedCanvas c;
    Render(c, "abc");
    ASSERT_EQ(c.texts.size(), 1u);
    EXPECT_EQ(c.texts[0].format, 0x0A68u);
}

// With the edge at 25 the word "bbb" is tried on the first line and placed on the second; it must
// not be added to the plain text at both points. A wrapped line also leaves no "\r" there, unlike
// a <BR>.
TEST(Render, WrappedWordIsCollectedOnceInPlainText) {
    FixedCanvas c;
    const Result r = Render(c, "aaa bbb", Measure({0, 0, 25, 100}));
    EXPECT_EQ(r.plain, "aaa bbb");
}

// A blank after a tag is a run of its own; where the line breaks at it, it ends that line
// and the next begins with its word ("Sent it" | "by you", not " by you").
TEST(Render, TheBlankALineBreaksAtEndsThatLine) {
    // Both a style tag and an anchor end are tried, since either one splits the blank off from the
    // word before it.
    for (const char* markup : {"Sent <I>it</I> by you", R"(Sent <A href="x">it</A> by you)"}) {
        SCOPED_TRACE(markup);
        FixedCanvas c;
        // 48 pixels: "Sent it" (42) fits, the blank after it would end on the edge.
        Options o;
        // "Sent it" covers 1 to 43 and the blank would cover 43 to 49, which is exactly the right
        // edge. By the edge rule in the Wrapping cases it does not fit there.
        o.rect = {0, 0, 1 + 48, 100};
        const Result r = Render(c, markup, o);
        EXPECT_EQ(r.height, 26);
        EXPECT_EQ(r.width, 42);
        // The blank at the break is left out of the width but stays in the plain text, exactly
        // once.
        EXPECT_EQ(r.plain, "Sent it by you");
        std::string second;
        int left = -1;
        // Joins what is drawn from the second line down and remembers where its first run starts.
        // Runs with empty text are skipped, because one of them could otherwise set the left
        // position without showing anything.
        for (const auto& t : c.texts)
            if (t.rect.Top >= 13 && !t.text.empty()) {
                if (left < 0) left = t.rect.Left;
                second += t.text;
            }
        EXPECT_EQ(second, "by you");
        EXPECT_EQ(left, 1);
        // Measuring must break the line at the same place as painting, or a caller would reserve
        // the wrong height.
        EXPECT_EQ(Render(c, markup, Measure({0, 0, 1 + 48, 100})).height, r.height);
    }
}

// The shift is 13 / 4, cut to 3, and the line grows by it in both directions: 13 + 3 = 16. A
// subscript's bottom lies 3 below the text beside it, a superscript's 3 above.
TEST(Render, SubscriptDeepensLineAndSuperscriptRaisesIt) {
    // A quarter of the run's 13-pixel height: 3 pixels.
    FixedCanvas sub;
    EXPECT_EQ(Render(sub, "x<SUB>2</SUB>").height, 16);
    ASSERT_EQ(sub.texts.size(), 2u);
    EXPECT_EQ(sub.texts[1].rect.Bottom - sub.texts[0].rect.Bottom, 3);

    FixedCanvas sup;
    EXPECT_EQ(Render(sup, "x<SUP>2</SUP>").height, 16);
    ASSERT_EQ(sup.texts.size(), 2u);
    EXPECT_EQ(sup.texts[0].rect.Bottom - sup.texts[1].rect.Bottom, 3);
}

// The grey copy lies one pixel right and one pixel down. It has to come first in the list, since a
// later draw covers an earlier one and the real text must end up on top.
TEST(Render, ShadowDrawsOffsetCopyFirst) {
    FixedCanvas c;
    Render(c, "<SH>a</SH>");
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.texts[0].font.Color(), clGray);
    EXPECT_EQ(c.texts[0].rect.Left - c.texts[1].rect.Left, 1);
    EXPECT_EQ(c.texts[0].rect.Bottom - c.texts[1].rect.Bottom, 1);
    EXPECT_EQ(c.texts[1].font.Color(), clBlack);
}

// Three draws are expected: "ab" once, then "cd" as shadow and as text. The tag is never closed
// and still takes effect, but only from where it stands.
TEST(Render, ShadowStartedMidLineLeavesEarlierTextPlain) {
    FixedCanvas c;
    Render(c, "ab<SH>cd");
    ASSERT_EQ(c.texts.size(), 3u);
    EXPECT_EQ(c.texts[0].text, "ab");
    EXPECT_EQ(c.texts[0].font.Color(), clBlack);
    EXPECT_EQ(c.texts[1].text, "cd");
    EXPECT_EQ(c.texts[1].font.Color(), clGray);
}

// The hidden "b" is not sent to the canvas and does not move the pen, so "c" starts at 7, directly
// after "a".
TEST(Render, HiddenTextGoesToPlainTextOnly) {
    FixedCanvas c;
    const Result r = Render(c, "a<Z>b</Z>c");
    EXPECT_EQ(c.Drawn(), "ac");
    EXPECT_EQ(r.plain, "abc");
    EXPECT_EQ(c.texts[1].rect.Left, 1 + 6);
}

TEST(Render, LineBreakAddsCarriageReturn) {
    FixedCanvas c;
    const Result r = Render(c, "a<BR>b");
    EXPECT_EQ(r.plain, "a\rb");
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.texts[1].rect.Top, 13);
}

TEST(Render, FontTagSetsSizeAndColourUnlessSelected) {
    FixedCanvas c;
    const Result r = Render(c, "<FONT SIZE=\"14\" COLOR=\"clred\">x</FONT>y");
    // The line is as high as its tallest run: the 14 pt "x" needs 19 pixels, although "y" is back
    // at 8 pt with 13.
    EXPECT_EQ(r.height, 19);
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.texts[0].font.Size(), 14);
    EXPECT_EQ(c.texts[0].font.Color(), clRed);
    EXPECT_EQ(c.texts[1].font.Size(), 8);
    EXPECT_EQ(c.texts[1].font.Color(), clBlack);

    // With asSelected set, the colour in the tag is ignored and the text keeps the colour that the
    // caller put on the canvas font.
    FixedCanvas sel;
    sel.Font.SetColor(clWhite);
    Options o;
    o.asSelected = true;
    Render(sel, "<FONT COLOR=\"clred\">x</FONT>", o);
    ASSERT_EQ(sel.texts.size(), 1u);
    EXPECT_EQ(sel.texts[0].font.Color(), clWhite);
}

// After the closing tag the text is drawn with no fill at all, as there is no body colour here to
// fall back to.
TEST(Render, FontBackgroundFillsTextAndClosingTagClearsIt) {
    FixedCanvas c;
    Render(c, "<FONT BGCOLOR=\"#00FF00\">x</FONT>y");
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_TRUE(c.texts[0].filled);
    EXPECT_EQ(c.texts[0].background, clLime);
    EXPECT_FALSE(c.texts[1].filled);
}

TEST(Render, StyleTagsFollowTheirLetters) {
    struct Case {
        const char* markup;
        TFontStyles style; // of the text "x"
    };
    // Each row ends with, or contains, the text "x" whose style is looked up after drawing. The
    // pairs of similar tags matter: a tag is told apart by its first letters, so <BOLD> must not
    // act as <B>, and </SU> must not end <S>. Case is ignored.
    const Case cases[] = {
        {"<B>x", fsBold},
        {"<b>x", fsBold},
        {"<BOLD>x</B>", 0}, // B followed by O is the body tag
        {"<I>x", fsItalic},
        {"<I>y</IMG>x", 0},
        {"<U>x", fsUnderline},
        {"<S>x", fsStrikeOut},
        {"<S>y</SU>x", fsStrikeOut}, // </SU ends sub/superscript only
        {"<U>y</UL>x", 0},           // </UL with no open list ends underline
        {"<UL><U>y</UL>x", fsUnderline},
        {"<B x", fsBold}, // unterminated: applied, then the rest is dropped
    };
    for (const Case& k : cases) {
        FixedCanvas c;
        Render(c, std::string(k.markup) + "");
        const auto* t = c.Find("x");
        // Matches only the unterminated "<B x" row, where there is no drawn "x" to look up. The
        // branch checks instead that the dropped tail draws nothing and that text ahead of such a
        // tag is kept: "abc <B" leaves "abc ".
        if (k.markup[1] == 'B' && k.markup[2] == ' ') {
            EXPECT_EQ(c.Drawn(), "");
            EXPECT_EQ(Render(c, "abc <B").plain, "abc ");
            continue;
        }
        // A fatal check, because the next line dereferences the pointer. It leaves the whole test,
        // so the rows after a missing run are not tried.
        ASSERT_NE(t, nullptr) << k.markup;
        EXPECT_EQ(t->font.Style(), k.style) << k.markup;
    }
}

// In the off phase the text is still drawn, only in the brush colour that the canvas had on entry.
// It therefore keeps its place in the line, and "y" is unaffected.
TEST(Render, BlinkOffDrawsInEntryBrushColour) {
    FixedCanvas c;
    c.Brush.SetColor(clYellow);
    Options o;
    o.blink = false;
    Render(c, "<BL>x</BL>y", o);
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.texts[0].font.Color(), clYellow);
    EXPECT_EQ(c.texts[1].font.Color(), clBlack);
}

// The text line ends at 13 and the rule lies one pixel below it, at 14. It runs from the line's
// start at 1 to the rectangle's right edge at 200.
TEST(Render, RuleIsDrawnUnderItsLine) {
    FixedCanvas c;
    Render(c, "a<HR>b");
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0].from, (TPoint{1, 14}));
    EXPECT_EQ(c.lines[0].to, (TPoint{200, 14}));
    EXPECT_EQ(c.lines[0].pen, clBlack);
}

// <B> changes the font, which ends the rotation even though </R> comes later. After the call the
// canvas must not be left with the turned font selected.
TEST(Render, RotationLastsUntilTheFontChanges) {
    FixedCanvas c;
    Render(c, "<R A=\"90\">up <B>bold</B></R>flat");
    ASSERT_GE(c.texts.size(), 3u);
    EXPECT_EQ(c.Find("up")->rotation, 90);
    EXPECT_EQ(c.Find("bold")->rotation, 0);
    EXPECT_EQ(c.Find("flat")->rotation, 0);
    EXPECT_FALSE(c.RotationSelected());
}

// Writes to the font that change nothing leave the turned font in use.
TEST(Render, RotationOutlivesFontWritesThatChangeNothing) {
    struct Case {
        const char* name;
        const char* markup;
        int rotation; // of "cd"
    };
    // The first five rows write a value that the font already has, so the turned font stays. The
    // last row is the counterpart: <I> really alters the style, and the rotation falls back to 0.
    const Case cases[] = {
        {"italic ended without italic", "<R A=\"90\">ab</I>cd", 90},
        {"bold ended without bold", "<R A=\"90\">ab</B>cd", 90},
        {"font end restoring the same name and size", "<R A=\"90\">ab</FONT>cd", 90},
        {"next line assigns the same font", "<R A=\"90\">ab<BR>cd", 90},
        {"same size written again", "<R A=\"90\">ab<FONT SIZE=\"8\">cd", 90},
        {"a real change ends it", "<R A=\"90\">ab<I>cd", 0},
    };
    for (const Case& k : cases) {
        FixedCanvas c;
        Render(c, k.markup);
        ASSERT_NE(c.Find("cd"), nullptr) << k.name;
        EXPECT_EQ(c.Find("cd")->rotation, k.rotation) << k.name;
    }
}

// ---------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------

TEST(Render, EmptyMarkup) {
    // Empty markup still takes one line of 13 pixels. The two href fields differ: focusHref comes
    // back empty, while href is passed in by the caller and stays as it was when nothing is hit.
    FixedCanvas c;
    Options o;
    o.href = "kept";
    const Result r = Render(c, "", o);
    EXPECT_TRUE(c.texts.empty());
    EXPECT_EQ(r.height, 13);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.anchors, 0);
    EXPECT_EQ(r.hitAnchor, -1);
    EXPECT_EQ(r.plain, "");
    EXPECT_EQ(r.focusHref, "");
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.href, "kept");
}

TEST(Render, EntitiesAndHashForm) {
    struct Case {
        const char* markup;
        const char* plain;
    };
    // Entity names match in either case, and a bare ampersand stays as it is. The hash form loses
    // its angle brackets and keeps the "#"; of two in a row, only the first reaches the text.
    const Case cases[] = {
        {"a &amp;amp; b", "a & b"}, {"&AMP;", "&"},          {"&QUOT;", "\""},
        {"a & b", "a & b"},         {"a &amp;lt; b", "a < b"}, {"a &LT; b &gt;", "a < b >"},
        {"Code <#12> set", "Code #12 set"}, {"<#x><#y>", "#x"},
    };
    for (const Case& k : cases) {
        FixedCanvas c;
        EXPECT_EQ(Render(c, k.markup, Measure()).plain, k.plain) << k.markup;
    }
}

TEST(Render, CallersHitHrefSurvivesAMiss) {
    FixedCanvas c;
    Options o = Measure();
    o.href = "before";
    // The anchor covers only 1 to 7, so 150 misses it, although hitY lies within the line.
    o.hitX = 150;
    o.hitY = 5;
    EXPECT_EQ(Render(c, "<A href=\"x\">a</A>", o).href, "before");
}

// With a 13-pixel rectangle the second line would start exactly on the bottom edge, so painting
// stops and reports 13. Measuring the same markup in the same rectangle goes on to 3 * 13 = 39.
TEST(Render, PaintingStopsAtTheBottomButMeasuringDoesNot) {
    FixedCanvas c;
    Options o;
    o.rect = {0, 0, 200, 13};
    const Result painted = Render(c, "one<BR>two<BR>three", o);
    EXPECT_EQ(painted.height, 13);
    EXPECT_EQ(c.Drawn(), "one");

    FixedCanvas tiny;
    o.rect = {0, 0, 200, 5}; // shorter than one line: the first line is still painted
    Render(tiny, "one<BR>two", o);
    EXPECT_EQ(tiny.Drawn(), "one");

    FixedCanvas m;
    EXPECT_EQ(Render(m, "one<BR>two<BR>three", Measure({0, 0, 200, 13})).height, 39);
}

TEST(Render, MeasuringUpToALimitAgreesWithTheFullMeasureBelowIt) {
    struct Case {
        const char* markup;
        int fullHeight;
    };
    // Two lines of 13, so the three blocks lie below the limit, exactly on it and beyond it.
    constexpr int kLimit = 26;
    for (const Case& k : {Case{"one", 13}, Case{"one<BR>two", 26}, Case{"one<BR>two<BR>three<BR>four", 52}}) {
        FixedCanvas full, bounded;
        // The full height is asserted first, since the table's value decides below which result
        // the bounded call has to give.
        ASSERT_EQ(Render(full, k.markup, Measure()).height, k.fullHeight) << k.markup;
        const int h =
            MeasureMarkupHeight(bounded, k.markup, {0, 0, 200, 100}, nullptr, false, true, 1.0, kLimit);
        // A block below the limit gets its true height. Otherwise layout stops after the line that
        // reaches the limit: the four-line block gives 13 + 13 = 26, not 52.
        if (k.fullHeight < kLimit)
            EXPECT_EQ(h, k.fullHeight) << k.markup;
        else
            EXPECT_EQ(h, kLimit) << k.markup << ": laid out past the limit";
    }
}

TEST(Render, AHitTestUpToALimitFollowsTheHitAnchorToItsEnd) {
    // "one two " fills the 60-pixel line; anchor 2 is hit on "two" and ends on line 2,
    // below a limit of one line.
    Options o;
    o.rect = {0, 0, 60, 100};
    o.hitTestOnly = o.measureOnly = true;
    // "two" covers 25 to 43 on the first line, so 28 is inside it. "words" would end at 79, beyond
    // the edge at 60, and moves to the second line.
    o.hitX = 1 + 27;
    o.hitY = 8;
    const char* markup = "<A href=\"a\">one</A> <A href=\"b\">two words</A><BR>three<BR>four";
    FixedCanvas fullCanvas, boundedCanvas;
    const Result full = Render(fullCanvas, markup, o);
    // The options are otherwise unchanged, so any difference between the two results comes from
    // the limit.
    o.measureLimit = 13;
    const Result bounded = Render(boundedCanvas, markup, o);
    // Without this check, two calls that both missed would agree with each other and the
    // comparison would prove nothing.
    ASSERT_EQ(full.href, "b");
    EXPECT_EQ(bounded.href, full.href);
    EXPECT_EQ(bounded.hitAnchor, full.hitAnchor);
    EXPECT_EQ(bounded.hitRect, full.hitRect);
    // The first line already reaches the limit of 13, but the hit anchor is still open there. One
    // more line closes it, and the lines with "three" and "four" are left out.
    EXPECT_EQ(bounded.height, 26) << "stops after the anchor's end";
}

// Default options paint, so this covers the painting path; the wrapped-word test checks the same
// rule while measuring.
TEST(Render, PlainTextHoldsEachPaintedLineOnce) {
    FixedCanvas c;
    EXPECT_EQ(Render(c, "one<BR>two").plain, "one\rtwo");
}

TEST(Render, ParagraphAlignment) {
    struct Case {
        const char* name;
        const char* markup;
        int right;
        int left; // where "x..." is drawn
    };
    const Case cases[] = {
        // Line 30 wide in 1..201: right-aligned it starts at 201 - 30.
        {"right", "<P ALIGN=\"right\">xxxxx", 201, 171},
        // Wider than the rectangle: stays at the left edge.
        {"right_too_wide", "<P ALIGN=\"right\">xxxxx", 1 + 20, 1},
        // 5 pixels narrower than the room: centred 2 pixels right.
        {"centre", "<P ALIGN=\"center\">xxxxx", 1 + 35, 3},
        {"left", "<P ALIGN=\"left\">xxxxx", 201, 1},
    };
    for (const Case& k : cases) {
        FixedCanvas c;
        Options o;
        o.rect = {0, 0, k.right, 100};
        Render(c, k.markup, o);
        ASSERT_EQ(c.texts.size(), 1u) << k.name;
        EXPECT_EQ(c.texts[0].rect.Left, k.left) << k.name;
    }
}

// The alignment belongs to the block, not to one line: "cd" after the <BR> is still placed at 200
// - 12 = 188, until the next <P> names another one.
TEST(Render, ParagraphAlignmentCarriesToFollowingLines) {
    FixedCanvas c;
    Render(c, "<P ALIGN=\"right\">ab<BR>cd<BR><P ALIGN=\"left\">ef");
    ASSERT_EQ(c.texts.size(), 3u);
    EXPECT_EQ(c.texts[0].rect.Left, 200 - 12);
    EXPECT_EQ(c.texts[1].rect.Left, 200 - 12);
    EXPECT_EQ(c.texts[2].rect.Left, 1);
}

// The band covers the rectangle's full width from 0, not just the text from 1, and is one line
// high. </P> ends the line, so "b" stands below the band and has no fill.
TEST(Render, ParagraphBackgroundFillsOnlyItsOwnLine) {
    FixedCanvas c;
    Render(c, "<P BGCOLOR=\"clyellow\">a</P>b");
    ASSERT_EQ(c.rects.size(), 1u);
    EXPECT_EQ(c.rects[0].rect, (TRect{0, 0, 200, 13}));
    EXPECT_EQ(c.rects[0].brush, clYellow);
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_FALSE(c.texts[1].filled);
}

// The count of two is the point: "c" stands on a third line after </P> and must get no band.
TEST(Render, ParagraphBackgroundBandsEveryLineUntilClosed) {
    FixedCanvas c;
    Render(c, "<P BGCOLOR=\"#00FF00\">a<BR>b</P>c");
    ASSERT_EQ(c.rects.size(), 2u);
    EXPECT_EQ(c.rects[1].rect, (TRect{0, 13, 200, 26}));
    EXPECT_EQ(c.rects[1].brush, clLime);
}

TEST(Render, CanvasIsRestored) {
    FixedCanvas c;
    c.Font.SetStyle(fsItalic);
    c.Brush.SetColor(clAqua);
    c.Brush.SetStyle(TBrushStyle::bsClear);
    // Bold, size, face, background and rotation are all left open, so the state checked below can
    // only come from the renderer putting back what it found on entry.
    Render(c, "<B>never closed <FONT SIZE=\"20\" FACE=\"x\" BGCOLOR=\"clred\">big <R A=\"45\">turned");
    EXPECT_EQ(c.Font.Style(), static_cast<TFontStyles>(fsItalic));
    EXPECT_EQ(c.Font.Size(), 8);
    EXPECT_EQ(c.Font.Name(), "Fixed");
    EXPECT_EQ(c.Brush.Color(), clAqua);
    EXPECT_EQ(c.Brush.Style(), TBrushStyle::bsClear);
    EXPECT_FALSE(c.RotationSelected());
}

TEST(Render, MalformedInputEndsCleanly) {
    const char* cases[] = {"<", "<b", "a<", "</", "</A", "<<<<", "<A href=\"x", "<IMG SRC=\"IDX:", "<UL><UL></U",
                           "<P", "<FONT", "&amp", "<#", "<#<#>>", "\xFF\xFE<\x01>", "<LI><LI><LI>"};
    for (const char* m : cases) {
        FixedCanvas c;
        Options o;
        // Narrower than one character and shorter than one line, so the layout's tightest limits
        // meet the broken markup.
        o.rect = {0, 0, 3, 3};
        // No output is compared. Painting and measuring only have to return, without a crash or an
        // endless loop, for tags cut off at different points, stray brackets, unbalanced lists and
        // bytes outside ASCII.
        Render(c, m, o);
        Render(c, m, Measure({0, 0, 3, 3}));
        SUCCEED() << m;
    }
}

} // namespace
} // namespace corvela
