// Markup format helpers: colours, positions, numbers, the hash form and the entity steps.
#include "corvela/markup/markup_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

using namespace corvela;

namespace {
// The sum is made in unsigned arithmetic, since 0x80000000 lies above the range of a signed 32-bit
// integer, and is cast afterwards. The top bit sets these values apart from the plain colours in
// the table below: Sys(5) is 0x80000005, while clwhite is 0x00FFFFFF.
constexpr TColor Sys(std::uint32_t n) {
    return static_cast<TColor>(0x80000000u + n);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Colours

TEST(MarkupFormatColorFromName, EveryNameOfTheTable) {
    // Written out as numbers, so a wrong constant behind a name shows up here.
    const std::vector<std::pair<std::string, TColor>> names = {
        {"clred", 0x0000FF},
        {"clblack", 0x000000},
        {"clblue", 0xFF0000},
        {"clgreen", 0x008000},
        {"claqua", 0xFFFF00},
        {"clyellow", 0x00FFFF},
        {"clfuchsia", 0xFF00FF},
        {"clwhite", 0xFFFFFF},
        {"cllime", 0x00FF00},
        {"clsilver", 0xC0C0C0},
        {"clgray", 0x808080},
        {"clolive", 0x008080},
        {"clnavy", 0x800000},
        {"clpurple", 0x800080},
        {"clteal", 0x808000},
        {"clmaroon", 0x000080},
        {"clbackground", Sys(1)},
        {"clactivecaption", Sys(2)},
        {"clinactivecaption", Sys(3)},
        {"clmenu", Sys(4)},
        {"clwindow", Sys(5)},
        {"clwindowframe", Sys(6)},
        {"clmenutext", Sys(7)},
        {"clwindowtext", Sys(8)},
        {"clcaptiontext", Sys(9)},
        {"clactiveborder", Sys(10)},
        {"clinactiveborder", Sys(11)},
        {"clappworkspace", Sys(12)},
        {"clhighlight", Sys(13)},
        {"clhighlighttext", Sys(14)},
        {"clbtnface", Sys(15)},
        {"clbtnshadow", Sys(16)},
        {"clgraytext", Sys(17)},
        {"clbtntext", Sys(18)},
        {"clinactivecaptiontext", Sys(19)},
        {"clbtnhighlight", Sys(20)},
        {"cl3ddkshadow", Sys(21)},
        {"cl3dlight", Sys(22)},
        {"clinfotext", Sys(23)},
        {"clinfobk", Sys(24)},
    };
    // The loop checks just the rows it is given, so the count catches a row lost from the table,
    // which would otherwise go unnoticed.
    ASSERT_EQ(names.size(), 40u);
    for (const auto& [name, color] : names)
        EXPECT_EQ(ColorFromName(name), color) << name;
}

// An unknown name gives 0, the same as clblack, so a caller cannot tell the two apart by the
// returned colour. Case and blanks count: the lookup neither folds "clWhite" nor trims "clwhite ".
TEST(MarkupFormatColorFromName, UnknownNamesAreBlack) {
    // clWhite is not black, so a lenient match of any of these would show.
    for (const char* name : {"clwhite ", " clwhite", "clWhite", "white", "clnone", "clscrollbar", ""})
        EXPECT_EQ(ColorFromName(name), 0) << '"' << name << '"';
}

TEST(MarkupFormatHexByteValue, Table) {
    struct Case {
        const char* pair;
        int expected;
    };
    // The value is the first digit times 16 plus the second. A letter counts as its character code
    // less 55, with a to f taken as A to F, so "1A" is 16 + 10 = 26. For "G1" that gives (71 - 55)
    // * 16 + 1 = 257 and for "g1" (103 - 55) * 16 + 1 = 769, so a result can exceed a byte. Fewer
    // than two characters give 0, not the value of the one digit.
    const std::vector<Case> cases = {
        {"FF", 255},  {"00", 0}, {"1A", 26}, {"ff", 255}, // lower-case digits are digits
        {"a0", 160},  {"Ab", 171},
        {"G1", 257},                                      // no check: G counts 16
        {"g1", 769},                                      // other letters keep code - 55
        {"FFx", 255},                                     // only the first two characters
        {"F", 0},     {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexByteValue(c.pair), c.expected) << '"' << c.pair << '"';
}

TEST(MarkupFormatHexToColor, Table) {
    struct Case {
        const char* value;
        TColor expected;
    };
    // The pairs starting at the second, fourth and sixth characters are red, green and blue. So
    // "#123456" is 0x12 + 0x34 * 256 + 0x56 * 65536 = 0x563412. A missing or half pair adds 0 and
    // leaves the pairs before it in force.
    const std::vector<Case> cases = {
        {"#FF0000", 0x0000FF}, // red in the low byte
        {"#00FF00", 0x00FF00},
        {"#0000FF", 0xFF0000},
        {"#123456", 0x563412},
        {"#ff0000", 0x0000FF}, // lower case gives the same red
        {"#00ff7f", 0x7FFF00},
        {"#FF00F", 0x0000FF},  // blue pair short: 0
        {"#FF", 0x0000FF},
        {"#", 0},
        {"", 0},
        {"#FFFFFFAB", 0xFFFFFF}, // characters after the seventh ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToColor(c.value), c.expected) << '"' << c.value << '"';
}

// ---------------------------------------------------------------------------------------------
// Positions

TEST(MarkupFormatPosText, Table) {
    struct Case {
        const char *needle, *haystack;
        int expected;
    };
    // Positions count from 1, which leaves 0 free to mean not found. Case is ignored on both sides
    // and the first match wins: "a" in "bab a" gives 2, not 5. An empty needle is answered with 0,
    // not with position 1.
    const std::vector<Case> cases = {
        {"b", "ABC", 2}, {"AbC", "xaBcx", 2}, {"a", "bab a", 2}, {"abcd", "abc", 0},
        {"x", "abc", 0}, {"", "abc", 0},      {"a", "", 0},      {"href=\"", "<A HREF=\"x\">", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosText(c.needle, c.haystack), c.expected) << c.needle << " in " << c.haystack;
}

TEST(MarkupFormatPosInUpper, Table) {
    struct Case {
        const char *needle, *haystack;
        int expected;
    };
    // The needles here are already in upper case; it is the haystack whose case is ignored. In the
    // second row the quote is the third character, so the answer is 3, again counted from 1.
    const std::vector<Case> cases = {
        {"ALIGN", "<img align=\"top\">", 6},
        {"\"TOP", "x \"Top\"", 3},
        {"IDX:", "iDx:1", 1},
        {"SRC", "none", 0},
        {"", "abc", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosInUpper(c.needle, c.haystack), c.expected) << c.needle << " in " << c.haystack;
}

// ---------------------------------------------------------------------------------------------
// Numbers

TEST(MarkupFormatMarkupIntValue, Table) {
    struct Case {
        const char* text;
        int expected;
        bool whole;
    };
    // Reading stops at the first character that does not fit, and the digits read so far are the
    // result, so "$1G" gives 1. The flag tells whether the text was used up, not whether the
    // number fitted: "99999999999" is held at INT_MAX and still counts as whole. Blanks are
    // accepted before the number but not after it.
    const std::vector<Case> cases = {
        {"12", 12, true},
        {"  12", 12, true},
        {"-7", -7, true},
        {"+7", 7, true},
        {"$1F", 31, true},
        {"$ff", 255, true},
        {"-$10", -16, true},
        {"12px", 12, false},  // the digits before the bad character
        {"-12px", 12, false}, // ... without the sign
        {"12 ", 12, false},
        {"1.5", 1, false},
        {"$1G", 1, false},
        {"abc", 0, false},
        {"", 0, false},
        {" ", 0, false},
        {"-", 0, false},
        {"$", 0, false},
        {"99999999999", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"-99999999999", INT_MIN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + '"');
        // Starting from the opposite of the expected flag makes a call that leaves it untouched
        // fail.
        bool whole = !c.whole;
        EXPECT_EQ(MarkupIntValue(c.text, whole), c.expected);
        EXPECT_EQ(whole, c.whole);
        // The form without the flag must read the same number, also for text that is not whole.
        EXPECT_EQ(MarkupIntValue(c.text), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Text rewriting

TEST(MarkupFormatReplaceFirstText, Table) {
    struct Case {
        const char *oldText, *newText, *s;
        bool replaced;
        const char* expected;
    };
    // The text is edited in place and the result tells whether anything was replaced; on false it
    // must come back as it was. An empty new text deletes the match, and an empty old text matches
    // nothing.
    const std::vector<Case> cases = {
        {"&AMP;", "&", "a&amp;b&amp;", true, "a&b&amp;"}, // any case, first only
        {"B", "xx", "abcB", true, "axxcB"},
        {"c", "", "abc", true, "ab"},
        {"x", "y", "abc", false, "abc"},
        {"", "y", "abc", false, "abc"},
        {"a", "b", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.oldText) + " in " + c.s);
        std::string s = c.s;
        EXPECT_EQ(ReplaceFirstText(c.oldText, c.newText, s), c.replaced);
        EXPECT_EQ(s, c.expected);
    }
}

TEST(MarkupFormatResolveHashTag, Table) {
    struct Case {
        const char *text, *expected;
    };
    // A tag starts where '<' and '#' stand side by side; that '<' goes, and so does the first '>'
    // after it. "# <x>" has no such pair and stays as it is.
    const std::vector<Case> cases = {
        {"Code <#12> set", "Code #12 set"},
        {"<#x>", "#x"},
        {"<#x><#y>", "#x<#y>"},   // only the first
        {"a > <#b>c", "a > #bc"}, // a '>' before the tag stays
        {"<B><#1>", "<B>#1"},
        {"<#x", "#x"}, // no '>' to remove
        {"# <x>", "# <x>"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveHashTag(c.text), c.expected) << '"' << c.text << '"';
}

// ---------------------------------------------------------------------------------------------
// Entities

TEST(MarkupFormatResolveBlockEntities, Table) {
    struct Case {
        const char *text, *expected;
    };
    // The text is read as if from the start after each replacement: "&amp;amp;amp;" shrinks to
    // "&amp;amp;", then "&amp;", then "&".
    const std::vector<Case> cases = {
        {"a &amp; b", "a & b"},   {"&amp;amp;", "&"}, // a replacement forms a new entity
        {"&amp;amp;amp;", "&"},   {"&amp;quot;", "\""},
        {"&amp;lt;", "&lt;"}, // &lt; is left to the run step
        {"&AmP;&QUOT;", "&\""},   {"<A href=&quot;x&quot;>", "<A href=\"x\">"}, // inside tags too
        {"&quot;amp;", "\"amp;"},                                               // a quote starts no entity
        {"&&amp;", "&&"},         {"&amp", "&amp"},
        {"a & b", "a & b"},       {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ResolveBlockEntities(text);
        EXPECT_EQ(text, c.expected) << '"' << c.text << '"';
    }
}

namespace {

// The block step as stated: replace the first "&amp;", then the first "&quot;", and repeat
// until neither is left.
std::string ResolveBlockEntitiesByRepeatedSteps(std::string s) {
    // The loop must end, because each replacement shortens the text: five or six characters become
    // one.
    for (;;) {
        // Both results are stored before the test, so a round that replaced an ampersand still
        // goes on to the quote.
        const bool amp = ReplaceFirstText("&amp;", "&", s);
        const bool quot = ReplaceFirstText("&quot;", "\"", s);
        if (!amp && !quot) return s;
    }
}

} // namespace

TEST(MarkupFormatResolveBlockEntities, OnePassMatchesRepeatedReplacement) {
    // The pieces form entities across their borders: "&", "amp;" and "quot;" in a row become
    // "&quot;" and then a quote. The loose letters and semicolons produce near misses.
    const char* pieces[] = {"&", "amp;", "AMP;", "quot;", "a", ";", "q", "x"};
    // The fixed seed repeats the same texts on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(4321);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), len(0, 10);
    for (int n = 0; n < 3000; ++n) {
        std::string s;
        for (std::size_t k = len(rng); k > 0; --k)
            s += pieces[pick(rng)];
        std::string oneP = s;
        ResolveBlockEntities(oneP);
        ASSERT_EQ(oneP, ResolveBlockEntitiesByRepeatedSteps(s)) << "for \"" << s << '"';
    }
}

TEST(MarkupFormatAppendRunEntities, Table) {
    struct Case {
        const char *run, *expected;
    };
    // Unlike the block step, this one does not read its own output again, which is why "&lt;lt;"
    // stops at "<lt;".
    const std::vector<Case> cases = {
        {"a &lt; b", "a < b"}, {"&LT;&Gt;", "<>"},       {"&lt;lt;", "<lt;"}, // a '<' starts no entity
        {"&&lt;", "&<"},       {"&amp;lt;", "&amp;lt;"},                      // &amp; is the block step's
        {"&lt", "&lt"},        {"x &", "x &"},           {"", ""},
    };
    for (const Case& c : cases) {
        // Text already in the output shows that the function appends and does not overwrite.
        std::string out = "pre:";
        AppendRunEntities(c.run, out);
        EXPECT_EQ(out, std::string("pre:") + c.expected) << '"' << c.run << '"';
    }
}

TEST(MarkupFormatEntities, BlockThenRunStep) {
    // "&amp;lt;" becomes "&lt;" in the block step and '<' in the run step.
    for (const char* text : {"a &amp;lt; b", "a &LT; b"}) {
        std::string block = text;
        // The order matters: the run step leaves "&amp;lt;" alone, so run first it would miss the
        // "&lt;" that the block step uncovers.
        ResolveBlockEntities(block);
        std::string out;
        AppendRunEntities(block, out);
        EXPECT_EQ(out, "a < b") << text;
    }
}
