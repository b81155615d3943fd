// A caption's painting: every pixel painting it changes lies inside its reach, which is
// unknown where some run's pixels cannot be bounded; a line out of sight is passed over.
#include "corvela/markup/caption_paint.h"
#include "corvela/markup/render.h"
#include "platform/graphics/qtcanvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvela {
namespace {

// What a painting can touch: every pixel painting it changes lies inside its reach.
TEST(CaptionPaintReach, HoldsEveryPixelThePaintChanges) {
    const std::vector<std::string> captions = {
        R"(<B>Brand</B> : <A href="brand">IBM</A>, <A href="cpu">Pentium 4</A> at 2400 MHz)",
        R"(<FONT face="DejaVu Serif" size="36"><I>fjJ Wq&gt;</I></FONT> after)",
        "a\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81 "
        "o\xCC\xA3\xCC\xA3\xCC\xA3\xCC\xA3\xCC\xA3",
        R"(<U><S><FONT size="20">under and struck</FONT></S></U> <A href="u">param</A>)",
        R"(<SHADOW>shade <A href="s">on</A></SHADOW> and <FONT bgcolor="#FFFF00">filled</FONT>)",
        R"(<P align="center" bgcolor="#FFFF00">centre</P><HR>below <IMG src="RES://Arrow.bmp">)",
        R"(<I><FONT size="28">ƒ</FONT></I><SUB>low</SUB><SUP>high</SUP>)",
    };
    for (const std::string& markup : captions) {
        QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        canvas.Font.SetName("DejaVu Sans");
        canvas.Font.SetSize(9);
        canvas.Brush.SetStyle(TBrushStyle::bsClear);
        const TRect rect{200, 150, 400, 250};
        TCaptionPaint paint;
        TMarkupStyle style;
        style.ShadowOffset = 2;
        TCaptionRuns runs;
        LayOutRuns(canvas, ResolveMarkup(markup), rect, style, runs);
        paint.Resolve(canvas, runs, style);
        paint.Paint(canvas, 0, 0, 0);
        painter.end();
        TRect reach;
        ASSERT_TRUE(paint.Reach(reach)) << markup;
        int changed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) {
                    ++changed;
                    ASSERT_TRUE(x >= reach.Left && x < reach.Right && y >= reach.Top && y < reach.Bottom)
                        << "pixel " << x << "," << y << " outside " << reach.Left << "," << reach.Top << " "
                        << reach.Right << "," << reach.Bottom << " for " << markup;
                }
        EXPECT_GT(changed, 0) << markup;
    }
}

// Text the canvas cannot prepare (cut with an ellipsis) has no known reach.
TEST(CaptionPaintReach, IsUnknownForTextDrawnAsItComes) {
    QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    TMarkupStyle style;
    style.WordWrap = false;
    TCaptionRuns runs;
    LayOutRuns(canvas, "a caption far too long for its place", TRect{0, 0, 40, 20}, style, runs);
    TCaptionPaint paint;
    paint.Resolve(canvas, runs, style);
    TRect reach;
    EXPECT_FALSE(paint.Reach(reach));
}

// Painted through a clip that shows only some lines of a tall caption, the painting gives the
// same pixels as the renderer through that clip, and each anchor's frames come only with its
// focus, where a painting with that anchor focused draws them.
TEST(CaptionPaint, ThroughAClipAndWithAnyFocusPaintsAsTheRenderer) {
    std::string markup;
    for (int i = 0; i < 40; ++i)
        markup += "line " + std::to_string(i) + " <A href=\"p" + std::to_string(i) + "\">param " +
                  std::to_string(i) + "</A> and <FONT bgcolor=\"#FFFF00\">filled</FONT><BR>";
    const std::string resolved = ResolveMarkup(markup);
    const TRect rect{10, 10, 300, 1000};
    const auto draw = [&](const TRect& clip, int focus, bool fromPaint) {
        QImage image(320, 1010, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        canvas.Font.SetName("DejaVu Sans");
        canvas.Font.SetSize(9);
        canvas.Brush.SetStyle(TBrushStyle::bsClear);
        TClipGuard guard(canvas, clip);
        TMarkupStyle style;
        if (fromPaint) {
            TCaptionRuns runs;
            LayOutRuns(canvas, resolved, rect, style, runs);
            TCaptionPaint paint;
            paint.Resolve(canvas, runs, style);
            paint.Paint(canvas, 0, 0, focus);
        } else {
            style.FocusAnchor = focus;
            PaintResolved(canvas, resolved, rect, style);
        }
        painter.end();
        return image;
    };
    struct Case {
        TRect clip;
        int focus;
    } cases[] = {
        {{0, 0, 320, 1010}, -1}, {{0, 400, 320, 460}, 21}, {{0, 400, 320, 460}, 3}, {{50, 0, 120, 90}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(draw(c.clip, c.focus, true), draw(c.clip, c.focus, false))
            << "clip top " << c.clip.Top << ", focus " << c.focus;
}

} // namespace
} // namespace corvela
