// Layout of markup lines and blocks on the fixed canvas: 6 pixels a character and 13
// pixels a line at 8 pt, so positions are written as "1 + 6 * n" (blocks start one
// pixel right of the rectangle's left edge).
#include "corvela/markup/render.h"
#include "platform/graphics/graphics.h"
#include "unit/fixed_canvas.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace corvela {
namespace {

using testing::FixedCanvas;

// Arguments for one RenderMarkupBlock call, with defaults that paint a wrapped block into a 200 x
// 100 rectangle with no focus, no hover and no pictures. A test sets just the fields it is about,
// so changing a default changes the setup of many tests at once.
struct Options {
    TRect rect{0, 0, 200, 100};
    int hitX = 0, hitY = 0;
    // The two count differently: focus numbers anchors from 0 and hover from 1, so the first
    // anchor is focus 0 and hover 1. -1 matches no anchor in either scheme.
    int focus = -1, hover = -1;
    bool hitTestOnly = false, measureOnly = false, asSelected = false, blink = true, hoverOnly = false;
    bool wrap = true;
    TColor anchor = clBlue, hoverBack = clNone, hoverColor = clNone;
    const TCustomImageList* images = nullptr;
    bool scale = false;
    double imageScale = 1.0;
    int shadow = 1;
    std::string href; // HitHref as the caller passes it
    // The largest int stands for no limit, since no ordinary block reaches that height.
    int measureLimit = std::numeric_limits<int>::max();
};

// Collects what the call hands back through its reference parameters, so a test can check several
// outputs of a single layout.
struct Result {
    bool result = false;
    std::string href, plain, focusHref;
    // hitAnchor starts at 0, while a miss is reported as -1, so a test that expects -1 proves the
    // call wrote the value.
    int width = 0, height = 0, anchors = 0, hitAnchor = 0;
    // Starts at odd negative values so that a rectangle the call leaves alone can be told from one
    // it set to zero.
    TRect hitRect{-7, -7, -7, -7};
};

// Runs one call with the given options and gathers its outputs. The canvas stays with the caller,
// which reads the recorded texts, rectangles and lines from it afterwards. clGray is fixed here as
// the shadow colour, which the shadow tests rely on.
Result Render(FixedCanvas& c, const std::string& markup, const Options& o = {}) {
    Result r;
    // Must come before the call: the href goes in and out through the same parameter, and a miss
    // has to leave the caller's text in place.
    r.href = o.href;
    r.result =
        RenderMarkupBlock(c, markup, o.rect, o.images, o.hitX, o.hitY, o.focus, o.hover, o.shadow,
                          o.hitTestOnly, o.measureOnly, o.scale, o.asSelected, o.blink, o.hoverOnly, o.wrap,
                          o.imageScale, o.anchor, o.hoverBack, o.hoverColor, clGray, r.href, r.plain,
                          r.focusHref, r.width, r.height, r.anchors, r.hitAnchor, r.hitRect, o.measureLimit);
    return r;
}

// Options for a call that lays the block out without painting. Such a call runs on past the bottom
// of the rectangle, so its height is that of the whole text.
Options Measure(TRect rect = {0, 0, 200, 100}) {
    Options o;
    o.rect = rect;
    o.measureOnly = true;
    return o;
}

// ---------------------------------------------------------------------------------------
// Line breaking and measuring
// ---------------------------------------------------------------------------------------

struct WrapCase {
    const char* name;
    const char* markup;
    int right; // rectangle right edge; the line starts at 1
    bool wrap;
    // Multiplied by 13 to get the expected height, so a case may hold plain 8 pt text but no
    // pictures, larger fonts or raised text.
    int lines;
    // Width of the widest line without its trailing blank: "aaa bbb" broken in two gives 18, not
    // 24.
    int width;
};

// Adds nothing to the fixture; it exists to tie the table of cases below to the test body.
class Wrapping : public ::testing::TestWithParam<WrapCase> {};

// Measures each case and checks the line count through the height, so a wrong break shows up as a
// multiple of 13 even where the width happens to agree.
TEST_P(Wrapping, LinesAndWidth) {
    const WrapCase& w = GetParam();
    FixedCanvas c;
    Options o = Measure({0, 0, w.right, 100});
    o.wrap = w.wrap;
    const Result r = Render(c, w.markup, o);
    EXPECT_EQ(r.height, 13 * w.lines);
    EXPECT_EQ(r.width, w.width);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// made of letters, digits and underscores.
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

// The rectangle leaves 20 pixels from the start at 1, while the first run alone needs 11 * 6 = 66.
// Two runs are recorded, and the text after the second, including the line after the BR tag, never
// reaches the canvas.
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
    // Differs from the format of a wrapped run, 0x0A68, in the 0x8000 bit alone.
    EXPECT_EQ(c.texts[0].format, 0x8A68u);
    EXPECT_EQ(c.texts[0].rect.Right, 21);
    // A left edge at or beyond the right edge means an empty rectangle: the 66 pixels of the first
    // run would end at 67, far past the edge at 21.
    EXPECT_GE(c.texts[1].rect.Left, c.texts[1].rect.Right);
}

// With the default wrap on, the run gets the format without the 0x8000 bit that the unwrapped test
// above expects.
TEST(Render, DrawFormatFollowsWordWrap) {
    FixedCanvas c;
    Render(c, "abc");
    ASSERT_EQ(c.texts.size(), 1u);
    EXPECT_EQ(c.texts[0].format, 0x0A68u);
}

// Only 24 pixels are free, so "bbb" does not fit behind "aaa " and moves to the second line.
// Trying it on the first line must not leave a second copy in the plain text.
TEST(Render, WrappedWordIsCollectedOnceInPlainText) {
    FixedCanvas c;
    const Result r = Render(c, "aaa bbb", Measure({0, 0, 25, 100}));
    EXPECT_EQ(r.plain, "aaa bbb");
}

TEST(Render, SubscriptDeepensLineAndSuperscriptRaisesIt) {
    // A quarter of the run's 13-pixel height: 3 pixels.
    FixedCanvas sub;
    // 13 / 4 rounds down to 3, and the lowered run needs that much extra room below the line: 13 +
    // 3 = 16.
    EXPECT_EQ(Render(sub, "x<SUB>2</SUB>").height, 16);
    ASSERT_EQ(sub.texts.size(), 2u);
    EXPECT_EQ(sub.texts[1].rect.Bottom - sub.texts[0].rect.Bottom, 3);

    FixedCanvas sup;
    EXPECT_EQ(Render(sup, "x<SUP>2</SUP>").height, 16);
    ASSERT_EQ(sup.texts.size(), 2u);
    // The operands are swapped against the subscript check because the raised run ends above its
    // neighbour; the line grows by the same 3 pixels.
    EXPECT_EQ(sup.texts[0].rect.Bottom - sup.texts[1].rect.Bottom, 3);
}

// The shadow is a separate grey copy moved right and down by the shadow option, here 1. It has to
// be drawn first, or it would cover the real text.
TEST(Render, ShadowDrawsOffsetCopyFirst) {
    FixedCanvas c;
    Render(c, "<SH>a</SH>");
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.texts[0].font.Color(), clGray);
    EXPECT_EQ(c.texts[0].rect.Left - c.texts[1].rect.Left, 1);
    EXPECT_EQ(c.texts[0].rect.Bottom - c.texts[1].rect.Bottom, 1);
    EXPECT_EQ(c.texts[1].font.Color(), clBlack);
}

// Three draws are expected: "ab" once, then "cd" as shadow and as text. The tag splits the line
// into runs, so the earlier run must not pick up a shadow even though the tag is never closed.
TEST(Render, ShadowStartedMidLineLeavesEarlierTextPlain) {
    FixedCanvas c;
    Render(c, "ab<SH>cd");
    ASSERT_EQ(c.texts.size(), 3u);
    EXPECT_EQ(c.texts[0].text, "ab");
    EXPECT_EQ(c.texts[0].font.Color(), clBlack);
    EXPECT_EQ(c.texts[1].text, "cd");
    EXPECT_EQ(c.texts[1].font.Color(), clGray);
}

// Hidden text is left out of drawing and measuring but kept in the plain text. The last check
// shows that it takes no room: "c" sits at 1 + 6, directly after "a", not at 1 + 12.
TEST(Render, HiddenTextGoesToPlainTextOnly) {
    FixedCanvas c;
    const Result r = Render(c, "a<Z>b</Z>c");
    EXPECT_EQ(c.Drawn(), "ac");
    EXPECT_EQ(r.plain, "abc");
    EXPECT_EQ(c.texts[1].rect.Left, 1 + 6);
}

// The break shows up twice: as a carriage return, with no line feed, in the plain text, and as a
// second run one line height lower, at 13.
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
    // The line takes the height of its tallest run, here the 14 pt "x" at 19 pixels, although "y"
    // is back at 8 pt and 13 pixels.
    EXPECT_EQ(r.height, 19);
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_EQ(c.texts[0].font.Size(), 14);
    EXPECT_EQ(c.texts[0].font.Color(), clRed);
    EXPECT_EQ(c.texts[1].font.Size(), 8);
    EXPECT_EQ(c.texts[1].font.Color(), clBlack);

    // A selected block keeps the caller's font colour, so the white set on the canvas wins over
    // the red in the tag.
    FixedCanvas sel;
    sel.Font.SetColor(clWhite);
    Options o;
    o.asSelected = true;
    Render(sel, "<FONT COLOR=\"clred\">x</FONT>", o);
    ASSERT_EQ(sel.texts.size(), 1u);
    EXPECT_EQ(sel.texts[0].font.Color(), clWhite);
}

// The background belongs to the text between the tags. After the closing tag the next run must be
// drawn unfilled, as the block has no background of its own to return to.
TEST(Render, FontBackgroundFillsTextAndClosingTagClearsIt) {
    FixedCanvas c;
    Render(c, "<FONT BGCOLOR=\"#00FF00\">x</FONT>y");
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_TRUE(c.texts[0].filled);
    EXPECT_EQ(c.texts[0].background, clLime);
    EXPECT_FALSE(c.texts[1].filled);
}

// Tags are told apart by their first letters, in either case, so several spellings land on the
// same style and some longer names must be kept from doing so. Each entry checks the style that
// reaches the run "x".
TEST(Render, StyleTagsFollowTheirLetters) {
    struct Case {
        const char* markup;
        TFontStyles style; // of the text "x"
    };
    // In entries with a "y", that letter is drawn in the opened style and "x" shows whether the
    // following end tag really ended it. Keep both letters in separate runs, as the lookup goes by
    // text.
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
        // Picks out the entry with the unterminated tag. Nothing is drawn there, so there is no
        // run to look up; instead the drawn text must be empty, and text in front of such a tag
        // must survive in the plain text.
        if (k.markup[1] == 'B' && k.markup[2] == ' ') {
            EXPECT_EQ(c.Drawn(), "");
            EXPECT_EQ(Render(c, "abc <B").plain, "abc ");
            continue;
        }
        ASSERT_NE(t, nullptr) << k.markup;
        EXPECT_EQ(t->font.Style(), k.style) << k.markup;
    }
}

// In the off phase the text is drawn in the colour the brush had when the call began, which makes
// it vanish against a background of that colour while it still takes its room. Text after the end
// tag goes back to the font colour.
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

// The line of "a" is 13 pixels high and the rule runs at 14, one pixel below it, from the text
// start at 1 to the right edge of the rectangle.
TEST(Render, RuleIsDrawnUnderItsLine) {
    FixedCanvas c;
    Render(c, "a<HR>b");
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0].from, (TPoint{1, 14}));
    EXPECT_EQ(c.lines[0].to, (TPoint{200, 14}));
    EXPECT_EQ(c.lines[0].pen, clBlack);
}

// Changing the font to bold ends the rotation, and the end of bold does not bring it back: "flat"
// is level too. At the end no turned font may be left selected on the canvas.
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
    // In the first five entries the tag sets the style, name or size the font already has, so the
    // angle stays at 90. The last one really switches to italic, which replaces the turned font.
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
        // Stops before the rotation is read, since a failed lookup gives a null pointer.
        ASSERT_NE(c.Find("cd"), nullptr) << k.name;
        EXPECT_EQ(c.Find("cd")->rotation, k.rotation) << k.name;
    }
}

// ---------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------

TEST(Render, EmptyMarkup) {
    // An empty block still has one line, so its height is 13 with a width of 0. The anchor outputs
    // are reset, -1 being no hit, while the caller's href is left as it was.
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
    // An entity whose own ampersand is escaped resolves all the way: the escaped lt form ends as a
    // plain less-than sign. Names match in either case, and a lone ampersand stays. Of two hash
    // tags in a row, the first alone reaches the plain text.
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
    // The anchor covers x from 1 to 7, so a point at 150 is on the right line but far from the
    // link, and the text passed in must come back unchanged.
    Options o = Measure();
    o.href = "before";
    o.hitX = 150;
    o.hitY = 5;
    EXPECT_EQ(Render(c, "<A href=\"x\">a</A>", o).href, "before");
}

TEST(Render, PaintingStopsAtTheBottomButMeasuringDoesNot) {
    FixedCanvas c;
    Options o;
    // Exactly one line high: the second line would start at 13, on the bottom edge, so painting
    // ends after "one" and reports the 13 pixels it used.
    o.rect = {0, 0, 200, 13};
    const Result painted = Render(c, "one<BR>two<BR>three", o);
    EXPECT_EQ(painted.height, 13);
    EXPECT_EQ(c.Drawn(), "one");

    FixedCanvas tiny;
    o.rect = {0, 0, 200, 5}; // shorter than one line: the first line is still painted
    Render(tiny, "one<BR>two", o);
    EXPECT_EQ(tiny.Drawn(), "one");

    FixedCanvas m;
    // Same markup and rectangle as the first part, but measured: all three lines count, 3 * 13 =
    // 39. Callers depend on this to learn the height they need.
    EXPECT_EQ(Render(m, "one<BR>two<BR>three", Measure({0, 0, 200, 13})).height, 39);
}

TEST(Render, MeasuringUpToALimitAgreesWithTheFullMeasureBelowIt) {
    struct Case {
        const char* markup;
        int fullHeight;
    };
    // Exactly two lines, so the three entries lie below the limit, right on it and beyond it.
    constexpr int kLimit = 26;
    for (const Case& k : {Case{"one", 13}, Case{"one<BR>two", 26}, Case{"one<BR>two<BR>three<BR>four", 52}}) {
        FixedCanvas full, bounded;
        ASSERT_EQ(Render(full, k.markup, Measure()).height, k.fullHeight) << k.markup;
        // The bounded measure may stop early, so it has to give the true height below the limit
        // and, with lines of 13 pixels, exactly 26 for the entries that reach it. The four-line
        // text would be 52 if laid out in full.
        const int h =
            MeasureMarkupHeight(bounded, k.markup, {0, 0, 200, 100}, nullptr, false, true, 1.0, kLimit);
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
    // "two" starts at 1 + 4 * 6 = 25 and ends at 43, so 28 lies inside it, and y 8 is on the first
    // line.
    o.hitX = 1 + 27;
    o.hitY = 8;
    const char* markup = "<A href=\"a\">one</A> <A href=\"b\">two words</A><BR>three<BR>four";
    FixedCanvas fullCanvas, boundedCanvas;
    const Result full = Render(fullCanvas, markup, o);
    // The limit is reached after the first line, but the hit anchor is still open there. Stopping
    // would lose its number and rectangle, which are reported where the anchor ends.
    o.measureLimit = 13;
    const Result bounded = Render(boundedCanvas, markup, o);
    // Makes sure the unlimited call really hits the link; otherwise the comparisons below could
    // pass on two misses.
    ASSERT_EQ(full.href, "b");
    EXPECT_EQ(bounded.href, full.href);
    EXPECT_EQ(bounded.hitAnchor, full.hitAnchor);
    EXPECT_EQ(bounded.hitRect, full.hitRect);
    // Two of the four lines: the one with the hit and the one on which the anchor closes. "three"
    // and "four" are not laid out.
    EXPECT_EQ(bounded.height, 26) << "stops after the anchor's end";
}

// Covers the painting path, where the earlier wrapped-word test covers measuring: neither may add
// a line's text twice.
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

// The alignment outlives the line break, so "cd" is placed at 200 - 12 = 188 like "ab" without a
// tag of its own. It lasts until the next paragraph tag sets another one.
TEST(Render, ParagraphAlignmentCarriesToFollowingLines) {
    FixedCanvas c;
    Render(c, "<P ALIGN=\"right\">ab<BR>cd<BR><P ALIGN=\"left\">ef");
    ASSERT_EQ(c.texts.size(), 3u);
    EXPECT_EQ(c.texts[0].rect.Left, 200 - 12);
    EXPECT_EQ(c.texts[1].rect.Left, 200 - 12);
    EXPECT_EQ(c.texts[2].rect.Left, 1);
}

// The band spans the whole rectangle from 0, not from the text start at 1, and is as high as its
// line. The end tag closes both the line and the colour, so "b" gets neither a band nor a filled
// background.
TEST(Render, ParagraphBackgroundFillsOnlyItsOwnLine) {
    FixedCanvas c;
    Render(c, "<P BGCOLOR=\"clyellow\">a</P>b");
    ASSERT_EQ(c.rects.size(), 1u);
    EXPECT_EQ(c.rects[0].rect, (TRect{0, 0, 200, 13}));
    EXPECT_EQ(c.rects[0].brush, clYellow);
    ASSERT_EQ(c.texts.size(), 2u);
    EXPECT_FALSE(c.texts[1].filled);
}

// The colour carries over the line break and gives one band for each of the two lines. The third
// line, after the end tag, adds none, so the count stays at 2.
TEST(Render, ParagraphBackgroundBandsEveryLineUntilClosed) {
    FixedCanvas c;
    Render(c, "<P BGCOLOR=\"#00FF00\">a<BR>b</P>c");
    ASSERT_EQ(c.rects.size(), 2u);
    EXPECT_EQ(c.rects[1].rect, (TRect{0, 13, 200, 26}));
    EXPECT_EQ(c.rects[1].brush, clLime);
}

TEST(Render, CanvasIsRestored) {
    FixedCanvas c;
    // The starting state differs from what the markup sets, so a call that leaves its own settings
    // behind, or clears the style and brush instead of restoring them, fails the checks.
    c.Font.SetStyle(fsItalic);
    c.Brush.SetColor(clAqua);
    c.Brush.SetStyle(TBrushStyle::bsClear);
    // Bold, font and rotation are all left open, so the canvas has to be put back by the end of
    // the call itself, not by end tags.
    Render(c, "<B>never closed <FONT SIZE=\"20\" FACE=\"x\" BGCOLOR=\"clred\">big <R A=\"45\">turned");
    EXPECT_EQ(c.Font.Style(), static_cast<TFontStyles>(fsItalic));
    EXPECT_EQ(c.Font.Size(), 8);
    EXPECT_EQ(c.Font.Name(), "Fixed");
    EXPECT_EQ(c.Brush.Color(), clAqua);
    EXPECT_EQ(c.Brush.Style(), TBrushStyle::bsClear);
    EXPECT_FALSE(c.RotationSelected());
}

// Each input is cut off or nested wrongly, and the 3 x 3 rectangle is smaller than a single
// character, so the no-room paths run as well. The test passes when both painting and measuring
// return; the output is not checked.
TEST(Render, MalformedInputEndsCleanly) {
    const char* cases[] = {"<", "<b", "a<", "</", "</A", "<<<<", "<A href=\"x", "<IMG SRC=\"IDX:", "<UL><UL></U",
                           "<P", "<FONT", "&amp", "<#", "<#<#>>", "\xFF\xFE<\x01>", "<LI><LI><LI>"};
    for (const char* m : cases) {
        FixedCanvas c;
        Options o;
        o.rect = {0, 0, 3, 3};
        Render(c, m, o);
        Render(c, m, Measure({0, 0, 3, 3}));
        SUCCEED() << m;
    }
}

// ---------------------------------------------------------------------------------------
// Anchors
// ---------------------------------------------------------------------------------------

//   <A href="a">xx</A> <A href="b">yy</A> <A href="c">zz</A>
//   |1   xx   13| 19  yy   31| 37  zz   49|
const char* kThreeAnchors = "<A href=\"a\">xx</A> <A href=\"b\">yy</A> <A href=\"c\">zz</A>";

// With hoverOnly set, the underline goes to the hovered anchor alone, number 2 counting from 1,
// along with the hover colours. The other two get the plain anchor colour.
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
    // Guards the lookups: the checks below read through all three pointers.
    ASSERT_TRUE(a && b && z);
    EXPECT_EQ(a->font.Style() & fsUnderline, 0u);
    EXPECT_EQ(a->font.Color(), clGreen);
    EXPECT_NE(b->font.Style() & fsUnderline, 0u);
    EXPECT_EQ(b->font.Color(), clRed);
    EXPECT_TRUE(b->filled);
    EXPECT_EQ(b->background, clYellow);
    EXPECT_EQ(z->font.Color(), clGreen);
    EXPECT_FALSE(z->filled);
    // The blank between two anchors belongs to neither of them and must keep the canvas font
    // colour.
    EXPECT_EQ(c.Find(" ")->font.Color(), clBlack);
}

// The counterpart of the hover test: with hoverOnly left off, all three anchors are underlined
// although none is hovered.
TEST(Render, EveryAnchorIsUnderlinedWithoutHoverOnly) {
    FixedCanvas c;
    Render(c, kThreeAnchors);
    for (const char* t : {"xx", "yy", "zz"}) EXPECT_NE(c.Find(t)->font.Style() & fsUnderline, 0u) << t;
}

TEST(Render, HitOnSecondAnchor) {
    FixedCanvas c;
    Options o = Measure({0, 0, 200, 16});
    o.hitTestOnly = true;
    // Lands on "yy", which follows "xx" and a blank: it starts at 1 + 18 = 19 and ends at 31, so
    // 21 is inside.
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

// 30 pixels are free and "aaa bbb" needs 42, so "bbb" goes to the second line, y 13 to 26. The
// point (4, 18) is on that part, and the rectangle covers just it: 1 to 1 + 18 = 19, not the piece
// on the first line.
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
        // The hit lies on the first line, but the anchor closes on the second, which starts at 13.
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
    // The flag is set when hit testing without measuring, and the point must lie below the top of
    // the line: y 5 counts, y 0 does not. Painting and measuring leave it false even with the
    // point on the link.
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

// Ties the numbering schemes together on one anchor: focus 0 and hover 1 must both pick the first
// link, each seen through its own effect, the frame and the red text.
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

// A wrapped anchor gets a frame for each line it covers. The first includes the blank after "aaa",
// which makes it 24 pixels wide plus one on each side, so it runs from 0 to 26.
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

// An end tag with no open anchor must not be taken for the end of the focused one.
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
        std::vector<TMarkupAnchorFrames> frames;
        // The single pass must not draw, so its frames are compared with those recorded when each
        // anchor is painted with focus in turn.
        const int count = MarkupAnchorFrames(all, ResolveMarkup(k.markup), k.rect, TMarkupStyle{}, frames);
        EXPECT_TRUE(all.focusRects.empty()) << k.name << ": nothing is drawn";
        FixedCanvas none;
        Options o;
        o.rect = k.rect;
        // Painting without focus gives the number of anchors to expect, and the frame list needs
        // one entry per anchor, even for one without frames, so that index and focus number stay
        // in step.
        ASSERT_EQ(count, Render(none, k.markup, o).anchors) << k.name;
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(count)) << k.name;
        for (int a = 0; a < count; ++a) {
            // A new canvas for each anchor, as the recorded focus rectangles would otherwise add
            // up over the loop.
            FixedCanvas one;
            o.focus = a;
            const Result r = Render(one, k.markup, o);
            EXPECT_EQ(frames[static_cast<std::size_t>(a)].Href, r.focusHref) << k.name << " anchor " << a;
            EXPECT_EQ(frames[static_cast<std::size_t>(a)].Frames, one.focusRects) << k.name << " anchor " << a;
        }
    }
}

// Selection wins over the anchor colour as well: the link stays white although green is asked for,
// so it remains readable on the selection's background.
TEST(Render, SelectedBlockKeepsCallersColours) {
    FixedCanvas c;
    c.Font.SetColor(clWhite);
    Options o;
    o.asSelected = true;
    o.anchor = clGreen;
    Render(c, kThreeAnchors, o);
    EXPECT_EQ(c.Find("yy")->font.Color(), clWhite);
}

// ---------------------------------------------------------------------------------------
// Pictures, lists, indents
// ---------------------------------------------------------------------------------------

class Pictures : public ::testing::Test {
protected:
    // Adds the same 16 x 16 picture twice, which makes 0 and 1 the valid indexes and 2 the first
    // one out of range.
    void SetUp() override {
        TBitmap pic;
        pic.SetSize(16, 16);
        images.Add(pic);
        images.Add(pic);
    }
    TImageList images{16, 16};
};

// The picture takes 16 pixels and "ab" 12. The taller picture sets the line height to 16, and the
// text starts where the picture ends, at 1 + 16 = 17.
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

// The missing picture leaves a width of 12, that of "ab" alone, and draws nothing.
TEST_F(Pictures, IndexOutOfRangeTakesNoRoom) {
    FixedCanvas c;
    Options o;
    o.images = &images;
    EXPECT_EQ(Render(c, "<IMG src=\"idx:2\">ab", o).width, 12);
    EXPECT_TRUE(c.bitmaps.empty());
}

TEST_F(Pictures, FitsExactlyButNotOnePixelMore) {
    // "abcd" is 24 wide; a 16-pixel picture fills a 40-pixel line exactly.
    for (const auto& [right, lines] : {std::pair{1 + 40, 1}, std::pair{1 + 39, 2}}) {
        FixedCanvas c;
        Options o = Measure({0, 0, right, 100});
        o.images = &images;
        EXPECT_EQ(Render(c, "abcd<IMG src=\"idx:0\">", o).height, lines == 1 ? 16 : 13 + 16) << right;
    }
}

// Ten pixels are free for a picture of 16. As the first thing on its line it is placed anyway,
// with no empty line ahead of it, which would add 13 to the height.
TEST_F(Pictures, WiderThanTheLineIsPlaced) {
    FixedCanvas c;
    Options o = Measure({0, 0, 11, 100});
    o.images = &images;
    EXPECT_EQ(Render(c, "<IMG src=\"idx:0\">", o).height, 16);
}

// 16 * 1.5 = 24 in both directions, and the drawn rectangle must agree with the room the layout
// reserved.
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

TEST_F(Pictures, AlignLiftsTheText) {
    // The line is 16 pixels high and the text 13, which leaves 3 to share out: TOP lifts the text
    // by all 3, MIDDLE by 3 / 2 = 1 and BOTTOM by nothing.
    for (const auto& [align, lift] : {std::pair{"TOP", 3}, std::pair{"MIDDLE", 1}, std::pair{"BOTTOM", 0}}) {
        FixedCanvas c;
        Options o;
        o.images = &images;
        Render(c, std::string("<IMG src=\"idx:0\" ALIGN=\"") + align + "\">ab", o);
        EXPECT_EQ(c.Find("ab")->rect.Bottom, 16 - lift) << align;
    }
}

// A picture inside a link gives its href at the point hit, but unlike text it leaves the anchor
// number at -1.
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
    QTemporaryDir dir;
    const QString path = dir.filePath("pic.bmp");
    // 40 x 30, so that the forced size of 16 x 16 differs from the file's own in both directions
    // and in proportion.
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path));
    const std::string src = "FILE://" + path.toStdString();

    FixedCanvas c;
    const Result forced = Render(c, "<IMG SRC=\"" + src + "\" WIDTH=\"16\" HEIGHT=\"16\">");
    EXPECT_EQ(forced.width, 16);
    EXPECT_EQ(forced.height, 16);
    ASSERT_EQ(c.bitmaps.size(), 1u);
    EXPECT_EQ(c.bitmaps[0].rect, (TRect{1, 0, 17, 16}));

    // Without the two attributes the picture keeps the file's own width.
    FixedCanvas n;
    EXPECT_EQ(Render(n, "<IMG SRC=\"" + src + "\">").width, 40);

    // A file that is not a picture takes no room and the rest still lays out.
    const QString junk = dir.filePath("junk.bmp");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Begins like a bitmap but holds no picture data, so the file exists and opens, and the
    // failure comes when it is read as a picture.
    f.write("BM not really a bitmap");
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
    // Tiles of 30 x 20 over 70 x 30 need three columns and two rows. The last ones stick out, so
    // drawing is clipped to the block, and the clip must be gone again afterwards.
    EXPECT_EQ(c.bitmaps.size(), 3u * 2u);
    ASSERT_EQ(c.clips.size(), 1u);
    EXPECT_EQ(c.clips[0], o.rect);
    EXPECT_EQ(c.clipDepth, 0);
}

// Copying a 1 x 1 picture dot by dot would take 200 * 100 = 20000 draws. The low counts hold only
// if a single draw covers many copies of a thin picture.
TEST(Render, ThinBodyBackgroundTilesInFewDraws) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int w, h;
        std::size_t draws; // over a 200 x 100 block
    };
    const Case cases[] = {{"one pixel", 1, 1, 4 * 2}, {"one pixel high", 50, 1, 2 * 2}, {"one pixel wide", 1, 70, 4 * 2}};
    for (const Case& k : cases) {
        const QString path = dir.filePath(QString::fromLatin1(k.name) + ".png");
        QImage img(k.w, k.h, QImage::Format_RGB32);
        img.fill(Qt::blue);
        ASSERT_TRUE(img.save(path));
        FixedCanvas c;
        Render(c, "<BODY BACKGROUND=\"FILE://" + path.toStdString() + "\">x");
        ASSERT_EQ(c.bitmaps.size(), k.draws) << k.name;
        // A low count alone could mean gaps: the first draw has to start at the left edge and the
        // last has to reach the right and bottom edges of the block.
        EXPECT_EQ(c.bitmaps.front().rect.Left, 0) << k.name;
        EXPECT_GE(c.bitmaps.back().rect.Right, 200) << k.name;
        EXPECT_GE(c.bitmaps.back().rect.Bottom, 100) << k.name;
    }
}

// The body colour fills the whole rectangle before anything else and then serves as the background
// of the text. Closing the inner font goes back to yellow rather than to no fill, as it does in a
// block without a body colour.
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
    // The runs come in pairs, bullet then text, so index 1 is "a" and index 3 is "b". The height
    // of 26 shows that the first item opens no empty line above itself.
    ASSERT_EQ(c.texts.size(), 4u);
    EXPECT_EQ(c.texts[0].text, "\xB7");
    EXPECT_EQ(c.texts[0].font.Name(), "Symbol");
    EXPECT_EQ(c.texts[0].format, 0u);
    EXPECT_EQ(c.texts[0].rect.Left, 1);
    EXPECT_EQ(c.texts[1].text, "a");
    EXPECT_EQ(c.texts[1].rect.Left, 13);
    // The bullet is drawn in another font, which must be put back before the item's text.
    EXPECT_EQ(c.texts[1].font.Name(), "Fixed");
    EXPECT_EQ(c.texts[3].rect.Left, 13);
    EXPECT_EQ(c.texts[3].rect.Top, 13);

    // Each list level moves things 12 pixels to the right: the inner bullet stands at 13, where
    // the outer level has its text, and the inner text at 25. The second level has a different
    // bullet.
    FixedCanvas nested;
    Render(nested, "<UL><UL><LI>a</UL></UL>");
    ASSERT_EQ(nested.texts.size(), 2u);
    EXPECT_EQ(nested.texts[0].text, "o");
    EXPECT_EQ(nested.texts[0].rect.Left, 13);
    EXPECT_EQ(nested.texts[1].rect.Left, 25);
}

TEST(Render, IndentMovesToItsOffset) {
    FixedCanvas c;
    const Result r = Render(c, "ab<IN X=\"40\">cd");
    // X counts from the left edge of the rectangle and not from the text start, so "cd" is drawn
    // at 40 rather than 41.
    EXPECT_EQ(r.width, 40 + 12);
    EXPECT_EQ(c.Find("cd")->rect.Left, 40);

    FixedCanvas wide; // text already past the indent: nothing moves
    Render(wide, "abefghijkl<IN X=\"40\">cd");
    EXPECT_EQ(wide.Find("cd")->rect.Left, 1 + 60);

    // A value that is not entirely a number is ignored, so the four letters stand together: 4 * 6
    // = 24.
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

// Fixture without members; each case makes its own picture file in the test body, as the path is
// not known when the table is built.
class ExtremeValues : public ::testing::TestWithParam<ExtremeCase> {};

// Each case is drawn, measured and hit-tested; the sanitizer build turns any overflow into
// a failure, and the block's size must not have wrapped round to a small or negative value.
TEST_P(ExtremeValues, SaturateInsteadOfWrapping) {
    const ExtremeCase& k = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pic = dir.filePath("p.png");
    // Layout depends on the 4 x 3 size alone, so the pixels are left unset.
    ASSERT_TRUE(QImage(4, 3, QImage::Format_RGB32).save(pic));
    std::string markup = k.markup;
    // Replaces every occurrence, as one case holds two pictures. The search starts over after each
    // replacement and ends when the placeholder is gone.
    for (std::size_t at; (at = markup.find("PIC")) != std::string::npos;)
        markup.replace(at, 3, "FILE://" + pic.toStdString());

    // Runs all four combinations of measuring and hit testing, since painting, measuring and hit
    // tests compute with different sums.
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
            EXPECT_GE(r.width, 0);
            // One line is the least any block reports, so a smaller or negative height would mean
            // that a sum wrapped round.
            EXPECT_GE(r.height, 13);
            // Exact sizes are compared for measuring alone: painting stops at the bottom of the
            // rectangle and may report less.
            if (!measureOnly) continue;
            if (k.width >= 0) {
                EXPECT_EQ(r.width, k.width);
            }
            if (k.height >= 0) {
                EXPECT_EQ(r.height, k.height);
            }
        }
}

// The ends of the int range, used in the cases for edges, hit points and shadow offsets, where
// adding or subtracting a few pixels already leaves the range.
constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Two pictures 2000000000 high add up to 4000000000, beyond the largest int of 2147483647, so the
// height must stay at that maximum. An indent to the maximum leaves no room on its line, so "abc"
// moves to a second one, giving 26. Three lines starting 20 pixels above the maximum would end 19
// beyond it, yet the block still measures 3 * 13 = 39. Where -1 is given, only the general bounds
// are checked.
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
