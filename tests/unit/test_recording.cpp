// A recording's reach: every pixel its replay changes lies inside it, and it is unknown
// where some call's pixels cannot be bounded.
#include "corvela/markup/render.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/graphics/recording_canvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvela {
namespace {

// What a recording can touch: every pixel its replay changes lies inside its reach.
TEST(RecordingReach, HoldsEveryPixelTheReplayChanges) {
    // The captions aim at ink that leaves the line's own box: slanted and oversized letters,
    // accents stacked above and below a base letter, shadows, sub- and superscripts, as well as
    // fills, a rule and an image.
    const std::vector<std::string> captions = {
        R"(<B>Brand</B> : <A href="brand">IBM</A>, <A href="cpu">Pentium 4</A> at 2400 MHz)",
        R"(<FONT face="DejaVu Serif" size="36"><I>fjJ Wq&gt;</I></FONT> after)",
        "a\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81 o\xCC\xA3\xCC\xA3\xCC\xA3\xCC\xA3\xCC\xA3",
        R"(<U><S><FONT size="20">under and struck</FONT></S></U> <A href="u">param</A>)",
        R"(<SHADOW>shade <A href="s">on</A></SHADOW> and <FONT bgcolor="#FFFF00">filled</FONT>)",
        R"(<P align="center" bgcolor="#FFFF00">centre</P><HR>below <IMG src="RES://Arrow.bmp">)",
        R"(<I><FONT size="28">ƒ</FONT></I><SUB>low</SUB><SUP>high</SUP>)",
    };
    for (const std::string& markup : captions) {
        QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency lets the scan below take a non-zero alpha as proof that
        // the replay painted that pixel.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        canvas.Font.SetName("DejaVu Sans");
        canvas.Font.SetSize(9);
        canvas.Brush.SetStyle(TBrushStyle::bsClear);
        // The block sits well inside the 600 x 400 image, with 200 pixels free on either side and
        // 150 above and below, so ink that spills out of it still lands where the scan can see it.
        const TRect rect{200, 150, 400, 250};
        TCanvasRecording recording;
        {
            TRecordingCanvas recorder(canvas, recording);
            TMarkupStyle style;
            style.FocusAnchor = 0;
            style.ShadowOffset = 2;
            std::string href, plain, focus;
            int w = 0, h = 0, anchors = 0, anchor = -1;
            TRect hitRect;
            RenderResolvedBlock(recorder, ResolveMarkup(markup), rect, style, 0, 0, false, false, href, plain,
                                focus, w, h, anchors, anchor, hitRect);
        }
        // A zero offset keeps the replayed pixels in the coordinates of the recording, so they
        // compare directly with its reach.
        recording.Replay(canvas, 0, 0);
        painter.end();
        TRect reach;
        ASSERT_TRUE(recording.Reach(reach)) << markup;
        int changed = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) {
                    ++changed;
                    // Right and Bottom are exclusive: with Right at 400, a pixel at x = 399 is
                    // inside and one at x = 400 fails.
                    ASSERT_TRUE(x >= reach.Left && x < reach.Right && y >= reach.Top && y < reach.Bottom)
                        << "pixel " << x << "," << y << " outside " << reach.Left << "," << reach.Top << " "
                        << reach.Right << "," << reach.Bottom << " for " << markup;
                }
        // A replay that painted nothing would pass the scan without testing anything.
        EXPECT_GT(changed, 0) << markup;
    }
}

// Text the canvas cannot prepare (cut with an ellipsis) has no known reach.
TEST(RecordingReach, IsUnknownForTextDrawnAsItComes) {
    QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    TCanvasRecording recording;
    {
        TRecordingCanvas recorder(canvas, recording);
        // At 40 pixels wide the box is too narrow for the caption, so the ellipsis flag takes
        // effect.
        TRect r{0, 0, 40, 20};
        recorder.DrawText("a caption far too long for its place", r, DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    TRect reach;
    // Only the returned false counts here; the rectangle is not looked at.
    EXPECT_FALSE(recording.Reach(reach));
}

} // namespace
} // namespace corvela
