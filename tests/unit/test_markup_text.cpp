// Markup text utilities: ReplaceFirst, StripMarkup and the param lookups and rewrite.
#include "corvela/markup/markup_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace corvela;

namespace {

// The props value ends in a blank and the closing </u> is lower case on purpose of the rows below:
// FindParamInfo is expected to return "Compaq,Dell,IBM " with that blank still on it.
const std::string kBrand = R"(Brand : <U><A href="mm" class="LIST" props="Compaq,Dell,IBM ">IBM</A></u>)";
const std::string kCase = R"(Case : <U><A href="case">Desktop</A></U>)";

} // namespace

// ---------------------------------------------------------------------------------------------
// ReplaceFirst

TEST(MarkupTextReplaceFirst, Table) {
    // Each row is one call: s is searched for oldPattern, newPattern takes its place, and expected
    // is the whole resulting text, not just the changed part.
    struct Case {
        const char* name;
        std::string s, oldPattern, newPattern, expected;
    };
    // Fifty '>' with a pattern of forty '>' and an "x" gives a partial match at every early
    // position. In the row without an "x" the same partial matches lead nowhere, and the text must
    // come back unchanged.
    const std::string longRun(50, '>');
    const std::vector<Case> cases = {
        {"first occurrence only", "abcb", "b", "x", "axcb"},
        {"empty text", "", "b", "x", ""},
        {"empty pattern is never found", "abc", "", "x", "abc"},
        {"letter case must match", "abcb", "B", "x", "abcb"},
        {"whole text", "abc", "abc", "", ""},
        {"at the end, longer replacement", "abc", "c", "xyz", "abxyz"},
        // Long needles take the linear search; its fallback after a partial match must
        // not skip the real occurrence, which starts 10 characters in.
        {"long self-similar pattern", longRun + "x", std::string(40, '>') + "x", "Y",
         std::string(10, '>') + "Y"},
        {"long pattern absent", longRun, std::string(40, '>') + "x", "Y", longRun},
    };
    for (const Case& c : cases) {
        // The trace adds the row's name to a failure message, and EXPECT rather than ASSERT lets
        // the remaining rows run after one fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceFirst(c.s, c.oldPattern, c.newPattern), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// StripMarkup

TEST(MarkupTextStripMarkup, Table) {
    struct Case {
        const char* name;
        std::string s, expected;
    };
    // Only four exact spellings count as breaks, and <br> alone gives two characters. Tracing
    // "<B<br>x>y": the break becomes CR LF, the tag then runs from "<B" to the first '>', and only
    // "y" is left. In "a<<br>b" the replacement uses up the only '>', so everything from the
    // remaining '<' on is dropped.
    const std::vector<Case> cases = {
        {"plain text", "no tags", "no tags"},
        {"empty", "", ""},
        {"tags removed", "<B>Computer supplies</B>", "Computer supplies"},
        {"lower br is CR LF", "a<br>b", "a\r\nb"},
        {"upper BR is CR", "a<BR>b", "a\rb"},
        {"hr and HR are CR", "a<hr>b<HR>c", "a\rb\rc"},
        {"mixed-case br is an ordinary tag", "a<Br>b<hR>c", "abc"},
        {"every break replaced", "<br><br><BR>", "\r\n\r\n\r"},
        {"'>' in text stays", "x > y <B>z", "x > y z"},
        {"unterminated tag ends the text", "a <B", "a "},
        {"lone '<' ends the text", "a < b", "a "},
        {"trailing '<'", "ab<", "ab"},
        // Breaks are replaced before tags are removed, so a break inside a tag is swallowed
        // by the tag, and a '<' before a break finds no '>' any more.
        {"break inside a tag", "<B<br>x>y", "y"},
        {"'<' before a break", "a<<br>b", "a"},
        {"'>' after a tag stays", R"(<A href="x">v</A> > w)", "v > w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripMarkup(c.s), c.expected);
    }
}

namespace {

// StripMarkup written out step by step: each break replaced first-occurrence-at-a-time,
// then the tags removed by cutting the front of the text.
std::string StripMarkupByRepeatedSteps(std::string s) {
    // The order of the four pairs does not affect the result: the replacements hold only CR and
    // LF, so putting one in can neither complete nor destroy another break tag.
    const std::pair<std::string, std::string> breaks[] = {
        {"<br>", "\r\n"}, {"<BR>", "\r"}, {"<hr>", "\r"}, {"<HR>", "\r"}};
    // Every search starts again from the front of the text. The loop ends because each replacement
    // removes one tag and cannot form a new one.
    for (const auto& [tag, text] : breaks)
        for (std::size_t p; (p = s.find(tag)) != std::string::npos;)
            s.replace(p, tag.size(), text);
    // Text outside tags gathers here while s is cut down to what is still unread, so each turn
    // only has to look at the front of s.
    std::string collected;
    for (std::size_t lt; (lt = s.find('<')) != std::string::npos;) {
        // Everything before the '<' is kept, including any '>' in it, which is why "x > y <B>z"
        // keeps its first '>'.
        collected += s.substr(0, lt);
        const std::size_t gt = s.find('>', lt);
        // Without a closing '>' the rest is thrown away: s becomes empty, the loop finds no
        // further '<' and ends. "a <B" therefore yields "a ".
        s = gt == std::string::npos ? std::string() : s.substr(gt + 1);
    }
    // What remains in s has no '<' left, so it is plain text and is added whole.
    return collected + s;
}

} // namespace

// The slow step-by-step version serves as the reference, so the two must agree on any text,
// including ones nobody thought to put in the table.
TEST(MarkupTextStripMarkup, OnePassMatchesRepeatedReplacement) {
    // Texts made of break-tag fragments, so breaks meet, nest in tags and get cut off.
    const char* pieces[] = {"<", ">", "b", "r", "B", "R", "h", "H", "<br>", "<BR", "x "};
    // The fixed seed makes the generator repeat the same sequence on each run, so a failing text
    // comes up again.
    std::mt19937 rng(1234);
    // A length of 0 is allowed, so the empty text is among those tried. The upper bound of pick is
    // inclusive, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), len(0, 10);
    for (int n = 0; n < 3000; ++n) {
        std::string s;
        // The length is drawn once, when the loop starts; each turn then draws one fragment.
        for (std::size_t k = len(rng); k > 0; --k)
            s += pieces[pick(rng)];
        // ASSERT stops at the first text that differs and prints it, instead of reporting up to
        // 3000 failures.
        ASSERT_EQ(StripMarkup(s), StripMarkupByRepeatedSteps(s)) << "for \"" << s << '"';
    }
}

// ---------------------------------------------------------------------------------------------
// FindParamValue

TEST(MarkupTextFindParamValue, Table) {
    struct Case {
        const char* name;
        std::string s, href;
        bool found;
        std::string value; // expected; "untouched" when not found
    };
    // Found and empty are separate answers: for <A href="x"><B>abc</B></A> the call returns true
    // with an empty value, so a caller must test the result and not whether the value is empty.
    // Hrefs match without regard to case, so of "a" and "A" the first in the text wins.
    const std::vector<Case> cases = {
        {"href in other case", kBrand, "MM", true, "IBM"},
        {"hrefs compared whole", kBrand, "m", false, "untouched"},
        {"opener in upper case", R"(<A HREF="x">v</A>)", "x", true, "v"},
        {"value stops at the first '<'", R"(<A href="x"><B>abc</B></A>)", "x", true, ""},
        {"first matching href wins", R"(<A href="a">1</A><A href="A">2</A>)", "a", true, "1"},
        {"non-matching href skipped", R"(<A href="xy">1</A><A href="x">2</A>)", "x", true, "2"},
        {"blanks around '=' not read", R"(<A href = "x">v</A>)", "x", false, "untouched"},
        {"no '>' after the href", R"(<A href="x")", "x", false, "untouched"},
        {"no '<' after the value", R"(<A href="x">abc)", "x", false, "untouched"},
        {"no closing quote", R"(<A href="x>v</A>)", "x", false, "untouched"},
        {"empty href matches an empty value", R"(<A href="">v</A>)", "", true, "v"},
        // The search goes on just after a failed opener, so an opener that ends on the
        // closing quote of the failed value is found.
        {"opener overlapping a value's closing quote", R"(<A href="ahref="b">v</A>)", "b", true, "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preset text shows whether a failed lookup wrote to its output: when the href is not
        // found, the caller's value must stay as it was.
        std::string value = "untouched";
        EXPECT_EQ(FindParamValue(c.s, c.href, value), c.found);
        EXPECT_EQ(value, c.value);
    }
}

// ---------------------------------------------------------------------------------------------
// FindParamInfo

TEST(MarkupTextFindParamInfo, Table) {
    struct Case {
        const char* name;
        std::string s, href;
        bool found;
        std::string cls, value, props;
    };
    // The value here ends at "</" and not at the first '<' as in FindParamValue, so for <A
    // href="x"><B>abc</B></A> this lookup gives "<B>abc" where the other gives an empty value.
    const std::vector<Case> cases = {
        {"class, value and props", kBrand, "mm", true, "LIST", "IBM", "Compaq,Dell,IBM "},
        {"second anchor without class", R"(<A href="a" class="LIST">1</A> <A href="b">2</A>)", "b", true, "",
         "2", ""},
        {"value runs to the next '</'", R"(<A href="x"><B>abc</B></A>)", "x", true, "", "<B>abc", ""},
        {"class upper-cased, props as written", R"(<a HREF="X" Class="list" PROPS="Yes,no">v</a>)", "x", true,
         "LIST", "v", "Yes,no"},
        {"any tag starting with <a", R"(<ABBR href="x">v</A>)", "x", true, "", "v", ""},
        {"attribute quote missing inside the tag", R"(<A href="x" class="LIST>v</A> <A href="y">w</A>)", "x",
         true, "", "v", ""},
        {"character after <a is skipped", R"(<Ahref="x">v</A>)", "x", false, "", "", ""},
        {"no '</' after the anchor", R"(<A href="x">v)", "x", false, "", "", ""},
        {"an <a inside a tag belongs to that tag", R"(<A href="x" <A href="y">v</A>)", "y", false, "", "",
         ""},
        {"hrefs compared whole", kBrand, "m", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike FindParamValue, this lookup must overwrite all three outputs. A missing class or
        // props attribute, or an href that is not found, has to leave them empty and not holding
        // the result of an earlier call.
        std::string cls = "stale", value = "stale", props = "stale";
        EXPECT_EQ(FindParamInfo(c.s, c.href, cls, value, props), c.found);
        EXPECT_EQ(cls, c.cls);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(props, c.props);
    }
}

// ---------------------------------------------------------------------------------------------
// ReplaceParamValue

TEST(MarkupTextReplaceParamValue, Table) {
    struct Case {
        const char* name;
        std::string s, href, newValue;
        bool found;
        std::string expected;
    };
    // With the '>' that closes the opening tag, the text holds 41 of them in a row. Only the last
    // 40 are the value, so the tag's own '>' must survive the replacement.
    const std::string longValue(40, '>');
    // The stored value has to be followed directly by the anchor's end tag. In <A
    // href="x">v</B></A> the value "v" is followed by "</B", so the call fails. The search also
    // starts after the matching href: with "1" stored under both "a" and "b", asking for "b"
    // leaves the first alone.
    const std::vector<Case> cases = {
        {"value replaced", kCase, "case", "Tower", true, R"(Case : <U><A href="case">Tower</A></U>)"},
        {"href in other case", kCase, "CASE", "Tower", true, R"(Case : <U><A href="case">Tower</A></U>)"},
        {"lower-case </a is replaced too", R"(<a href="x">v</a>)", "x", "w", true, R"(<a href="x">w</a>)"},
        {"value not closed by the anchor: false, unchanged", R"(<A href="x">v</B></A>)", "x", "w", false,
         R"(<A href="x">v</B></A>)"},
        {"unknown href", kCase, "cas", "Tower", false, kCase},
        {"earlier anchor with the same value untouched", R"(<A href="a">1</A> <A href="b">1</A>)", "b", "2",
         true, R"(<A href="a">1</A> <A href="b">2</A>)"},
        {"new value written as given", kCase, "case", "a&b<", true,
         R"(Case : <U><A href="case">a&b<</A></U>)"},
        {"empty stored value", R"(<A href="x"></A>)", "x", "v", true, R"(<A href="x">v</A>)"},
        // The stored value of "<B>v</B>" is empty, so the first "></A" after the href is
        // the one closing the bold tag.
        {"empty stored value before a tag", R"(<A href="x"><B>v</B></A>)", "x", "w", true,
         R"(<A href="x"><B>v</B>w</A>)"},
        {"long self-similar value", R"(<A href="x">)" + longValue + "</A>", "x", "v", true,
         R"(<A href="x">v</A>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call edits its argument in place, so each row works on a copy.
        std::string s = c.s;
        EXPECT_EQ(ReplaceParamValue(s, c.href, c.newValue), c.found);
        // Checked for failed calls too, which must leave the text exactly as it was.
        EXPECT_EQ(s, c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// A long caption: the lookups must carry on past thousands of other anchors.

TEST(MarkupTextParams, LastOfManyAnchors) {
    std::string s;
    // The hrefs run from p0 to p4999. Shorter ones such as p499 are the start of the last one, so
    // a comparison that accepted a prefix would stop too early.
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i)
        s += "<A href=\"p" + std::to_string(i) + "\" class=\"edit\">v" + std::to_string(i) + "</A> ";
    const std::string last = "p" + std::to_string(kCount - 1);

    std::string value;
    ASSERT_TRUE(FindParamValue(s, last, value));
    EXPECT_EQ(value, "v" + std::to_string(kCount - 1));

    std::string cls, props;
    ASSERT_TRUE(FindParamInfo(s, last, cls, value, props));
    // The caption says "edit"; the class is returned in upper case.
    EXPECT_EQ(cls, "EDIT");

    const std::string before = s;
    ASSERT_TRUE(ReplaceParamValue(s, last, "new"));
    // The value v4999 occurs in the last anchor only, so replacing the first ">v4999</A" in the
    // whole caption gives the expected text without relying on the href lookup.
    EXPECT_EQ(s, ReplaceFirst(before, ">v" + std::to_string(kCount - 1) + "</A", ">new</A"));
}

// All params' facts at once (those asked for, and every href indexed) are what the single
// lookups give, on captions built from fragments of anchors: hrefs in other case and
// repeated, quotes and '>' inside tags, end tags missing, values not closed by their anchor.
TEST(MarkupTextParams, FactsOfAllParamsMatchTheSingleLookups) {
    const char* pieces[] = {"<A href=\"a\">", "<a HREF=\"B\" class=\"spin\">", "<A href=\"b\" props=\"x>y\">",
                            "v", "w ", "</A>", "</a>", "<B>", "</B>", ">", "\"", "<", "href=\"a\">", "<A x>"};
    // "a" and "A" must lead to the same anchor. No fragment carries the href "c" or an empty one,
    // so those two exercise the not-found answers.
    const std::vector<std::string> hrefs = {"a", "b", "A", "c", ""};
    std::mt19937 rng(4321);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), len(0, 12);
    for (int n = 0; n < 4000; ++n) {
        std::string s;
        for (std::size_t k = len(rng); k > 0; --k)
            s += pieces[pick(rng)];
        const std::vector<TParamFacts> facts = FindParamsFacts(s, hrefs);
        const TParamIndex every(s); // every href of the caption indexed, not only those asked for
        // The facts come back one for each href asked for, in the same order. This is asserted
        // first because the loop below indexes facts by the position in hrefs.
        ASSERT_EQ(facts.size(), hrefs.size());
        for (std::size_t k = 0; k < hrefs.size(); ++k) {
            const TParamFacts& f = facts[k];
            // Find gives a null pointer for an href the index does not hold. Default facts then
            // stand in, so they must equal, field for field, what FindParamsFacts reports for an
            // href that is not there.
            const TParamFacts none;
            const TParamFacts* indexed = every.Find(hrefs[k]);
            const TParamFacts& g = indexed ? *indexed : none;
            EXPECT_TRUE(g.found == f.found && g.value == f.value && g.valueAt == f.valueAt &&
                        g.plainReplace == f.plainReplace && g.infoFound == f.infoFound && g.cls == f.cls &&
                        g.infoValue == f.infoValue && g.props == f.props)
                << s << " / " << hrefs[k];
            std::string value, cls, infoValue, props;
            ASSERT_EQ(f.found, FindParamValue(s, hrefs[k], value)) << s << " / " << hrefs[k];
            // FindParamValue leaves its output alone when it fails, so the value is compared only
            // after a success.
            if (f.found) {
                EXPECT_EQ(f.value, value) << s << " / " << hrefs[k];
                // valueAt is an offset into the caption itself. In <A href="a">v</A> the opening
                // tag takes 12 characters, so the value "v" is at 12.
                EXPECT_EQ(s.compare(f.valueAt, value.size(), value), 0) << s << " / " << hrefs[k];
            }
            ASSERT_EQ(f.infoFound, FindParamInfo(s, hrefs[k], cls, infoValue, props)) << s << " / " << hrefs[k];
            // The info fields are compared even when nothing was found, since FindParamInfo
            // empties its outputs in that case.
            EXPECT_EQ(f.cls, cls) << s << " / " << hrefs[k];
            EXPECT_EQ(f.infoValue, infoValue) << s << " / " << hrefs[k];
            EXPECT_EQ(f.props, props) << s << " / " << hrefs[k];
            // When this flag is set, ReplaceParamValue must succeed and amount to a plain cut at
            // valueAt. For <A href="a">v</A> that is the first 12 characters, "NEW", then the text
            // from 13 on. A value stored as empty before a nested tag shows why a flag is needed:
            // there the new text goes in further along, before the "</A".
            if (f.plainReplace) {
                std::string replaced = s;
                ASSERT_TRUE(ReplaceParamValue(replaced, hrefs[k], "NEW")) << s << " / " << hrefs[k];
                EXPECT_EQ(replaced, s.substr(0, f.valueAt) + "NEW" + s.substr(f.valueAt + f.value.size()))
                    << s << " / " << hrefs[k];
            }
        }
    }
}
