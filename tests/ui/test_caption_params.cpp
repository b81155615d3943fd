// Reading and rewriting one param of a caption held by a program: the href is found in any
// case, the class comes upper-cased, values stay in their stored form, and a caption without
// the param is left as it was.
#include "corvela/control/param_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace corvela {
namespace {

TEST(CaptionParams, FindReadsValueClassAndPropsAsStored) {
    const std::string caption =
        R"(Brand : <A href="mm" class="list" props="A&amp;B,Dell">A&amp;B</A> and <A href="n">3</A>)";
    const struct {
        const char* href;
        bool found;
        const char* value;
        const char* cls;
        const char* props;
    } cases[] = {
        {"mm", true, "A&amp;B", "LIST", "A&amp;B,Dell"},
        {"MM", true, "A&amp;B", "LIST", "A&amp;B,Dell"}, // hrefs compare ignoring case
        {"n", true, "3", "", ""},                        // no class, no props
        {"other", false, "kept", "KEPT", "kept"},        // none: what was there stays
    };
    for (const auto& c : cases) {
        TCaptionParam p{"kept", "KEPT", "kept"};
        EXPECT_EQ(FindCaptionParam(caption, c.href, p), c.found) << c.href;
        EXPECT_EQ(p.Value, c.value) << c.href;
        EXPECT_EQ(p.Class, c.cls) << c.href;
        EXPECT_EQ(p.Props, c.props) << c.href;
    }
}

TEST(CaptionParams, SetWritesTheStoredValueIntoItsParamOnly) {
    const std::string caption = R"(<A href="a">1</A> <A href="b">2</A>)";
    std::string s = caption;
    ASSERT_TRUE(SetCaptionParam(s, "B", EncodeParamValue("x < y")));
    EXPECT_EQ(s, R"(<A href="a">1</A> <A href="b">x &lt; y</A>)");
    TCaptionParam p;
    ASSERT_TRUE(FindCaptionParam(s, "b", p));
    EXPECT_EQ(DecodeParamValue(p.Value), "x < y");

    s = caption;
    EXPECT_FALSE(SetCaptionParam(s, "c", "9"));
    EXPECT_EQ(s, caption);
}

} // namespace
} // namespace corvela
