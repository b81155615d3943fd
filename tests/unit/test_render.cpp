#include "corvela/markup/render.h"
#include "unit/fixed_canvas.h"

#include <gtest/gtest.h>

using namespace corvela;
using corvela::testing::FixedCanvas;

TEST(Render, Smoke) {
    FixedCanvas c;
    std::string href, plain, focus;
    int bw = 0, bh = 0, ac = 0, ha = 0;
    TRect hr;
    RenderMarkupBlock(c, "Brand : <U><A href=\"mm\">IBM</A></u>", TRect{0, 0, 200, 16}, nullptr, 0, 0, -1, -1, 1,
                      false, false, false, false, true, false, true, 1.0, clGreen, clNone, clNone, clGray, href,
                      plain, focus, bw, bh, ac, ha, hr);
    EXPECT_EQ(plain, "Brand : IBM");
    EXPECT_EQ(c.Drawn(), "Brand : IBM");
    EXPECT_EQ(ac, 1);
    EXPECT_EQ(bh, 13);
}
