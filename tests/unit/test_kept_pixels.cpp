// Kept pixels stand in for drawing only where the drawing would leave exactly them: the same
// drawing, placed the same way to the pixel, over the same pixels, with the same painter.
// Each case counts how often the drawing really runs and compares the pixels with drawing
// that keeps nothing, over three repaints.
#include "corvela/markup/render.h"
#include "platform/graphics/qtcanvas.h"
#include "platform/graphics/recording_canvas.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace corvela {
namespace {

constexpr int kW = 120, kH = 60;
const TRect kReach{10, 12, 90, 40};

// Striped, or all one colour: over one colour only what the drawing changed is kept.
QImage Background(QImage::Format format, bool striped = true) {
    QImage image(kW, kH, format);
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    for (int x = 0; x < kW && striped; x += 7) p.fillRect(x, 0, 3, kH, QColor(230, 240, 255));
    return image;
}

// A drawing inside kReach: text, a fill, a line; it leaves a pen of its own.
void Drawing(QPainter& p) {
    p.fillRect(QRect(12, 14, 20, 6), QColor(255, 200, 0, 160));
    p.setPen(QColor(20, 90, 30));
    p.drawText(QPoint(14, 34), QStringLiteral("Kept 42"));
    p.drawLine(12, 38, 80, 38);
}

struct KeepCase {
    const char* name;
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    std::function<void(QPainter&)> setup = [](QPainter&) {};
    std::function<void(QImage&)> between = [](QImage&) {};
    bool kept = true; // the calls after the first are answered from the kept pixels
    bool transparent = false;
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class KeptPixels : public ::testing::TestWithParam<std::tuple<KeepCase, bool>> {};

TEST_P(KeptPixels, StandInForTheDrawingOnlyWhereItWouldLeaveTheSamePixels) {
    const auto& [c, striped] = GetParam();
    QImage ground = Background(c.format, striped);
    if (c.transparent) ground.fill(Qt::transparent);
    std::unique_ptr<TKeptPixels> memo;
    int runs = 0;
    for (int call = 0; call < 3; ++call) {
        // Each call is a repaint: it starts from the same pixels, but for the change between.
        QImage kept = ground, plain = ground;
        QPen penAfter;
        {
            QPainter p(&kept);
            c.setup(p);
            QtCanvas canvas(&p);
            auto draw = [&] {
                ++runs;
                Drawing(p);
            };
            canvas.DrawKeeping(memo, kReach, TPoint{0, 0}, TDrawing(draw));
            penAfter = p.pen();
        }
        {
            QPainter p(&plain);
            c.setup(p);
            Drawing(p);
            EXPECT_EQ(penAfter, p.pen()) << "call " << call;
        }
        ASSERT_TRUE(kept == plain) << "pixels differ after call " << call;
        c.between(ground);
    }
    EXPECT_EQ(runs, c.kept ? 1 : 3) << "the drawing ran " << runs << " times in 3 calls";
}

std::vector<KeepCase> KeepCases() {
    // A pixel of another colour after every call.
    const auto dot = [](int x, int y) { return [x, y, n = 0](QImage& i) mutable { i.setPixel(x, y, qRgb(++n, 2, 3)); }; };
    return {
        {"same pixels"},
        {"same pixels on RGB32", QImage::Format_RGB32},
        {"changed pixel in reach", QImage::Format_ARGB32_Premultiplied, [](QPainter&) {}, dot(40, 20), false},
        {"changed pixel out of reach", QImage::Format_ARGB32_Premultiplied, [](QPainter&) {}, dot(100, 50), true},
        {"moved by whole pixels", QImage::Format_ARGB32_Premultiplied, [](QPainter& p) { p.translate(7, -3); }},
        {"moved by part of a pixel", QImage::Format_ARGB32_Premultiplied,
         [](QPainter& p) { p.translate(0.5, 0); }, [](QImage&) {}, false},
        {"scaled", QImage::Format_ARGB32_Premultiplied, [](QPainter& p) { p.scale(1.5, 1.5); }, [](QImage&) {},
         false},
        {"half opaque", QImage::Format_ARGB32_Premultiplied, [](QPainter& p) { p.setOpacity(0.5); },
         [](QImage&) {}, false},
        {"other composition", QImage::Format_ARGB32_Premultiplied,
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, [](QImage&) {}, false},
        {"rectangle clip across the reach", QImage::Format_ARGB32_Premultiplied,
         [](QPainter& p) { p.setClipRect(QRect(30, 0, 40, kH)); }},
        {"rounded clip", QImage::Format_ARGB32_Premultiplied,
         [](QPainter& p) {
             QPainterPath path;
             path.addEllipse(QRectF(5, 5, 90, 40));
             p.setClipPath(path);
         },
         [](QImage&) {}, false},
        {"16-bit image", QImage::Format_RGB16, [](QPainter&) {}, [](QImage&) {}, false},
        {"unpremultiplied image", QImage::Format_ARGB32, [](QPainter&) {}, [](QImage&) {}, false},
        {"transparent image", QImage::Format_ARGB32_Premultiplied, [](QPainter&) {}, [](QImage&) {}, true, true},
        {"text without antialiasing", QImage::Format_ARGB32_Premultiplied,
         [](QPainter& p) { p.setRenderHint(QPainter::TextAntialiasing, false); }},
    };
}

INSTANTIATE_TEST_SUITE_P(Painters, KeptPixels, ::testing::Combine(::testing::ValuesIn(KeepCases()), ::testing::Bool()),
                         [](const auto& info) {
    std::string n = std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? " striped" : " one colour");
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Big drawings: over one colour what they changed is kept (as few bytes per pixel, however
// many colours they leave), up to a limit; over other pixels only small areas are kept.
struct SizeCase {
    const char* name;
    QSize size;
    bool striped;
    std::function<void(QPainter&, const QSize&)> draw;
    bool kept;
    double bytesPerPixel = 1; // what keeping it may take at most
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Lines of text in three colours down the whole image.
void TextLines(QPainter& p, const QSize& size) {
    const QColor colours[] = {Qt::black, Qt::red, Qt::blue};
    for (int y = 12, i = 0; y < size.height(); y += 14, ++i) {
        p.setPen(colours[i % 3]);
        p.drawText(QPoint(2 + i % 5, y), QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789"));
    }
}

class KeptPixelsSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(KeptPixelsSize, KeepsBigDrawingsOverOneColourWithinTheLimit) {
    const SizeCase& c = GetParam();
    QImage ground(c.size, QImage::Format_ARGB32_Premultiplied);
    ground.fill(Qt::white);
    if (c.striped) {
        QPainter p(&ground);
        for (int x = 0; x < c.size.width(); x += 7) p.fillRect(x, 0, 3, c.size.height(), QColor(230, 240, 255));
    }
    const TRect reach{0, 0, c.size.width(), c.size.height()};
    std::unique_ptr<TKeptPixels> memo;
    int runs = 0;
    for (int call = 0; call < 3; ++call) {
        QImage kept = ground, plain = ground;
        {
            QPainter p(&kept);
            QtCanvas canvas(&p);
            auto draw = [&] {
                ++runs;
                c.draw(p, c.size);
            };
            canvas.DrawKeeping(memo, reach, TPoint{0, 0}, TDrawing(draw));
        }
        {
            QPainter p(&plain);
            c.draw(p, c.size);
        }
        ASSERT_TRUE(kept == plain) << "pixels differ after call " << call;
    }
    EXPECT_EQ(runs, c.kept ? 1 : 3);
    if (c.kept) {
        EXPECT_LT(static_cast<double>(memo->Bytes()), c.bytesPerPixel * c.size.width() * c.size.height());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, KeptPixelsSize,
    ::testing::Values(
        SizeCase{"text over one colour", {700, 500}, false, TextLines, true},
        SizeCase{"text over stripes", {700, 500}, true, TextLines, false},
        // More colours than the palette holds: the rest are kept as they are.
        SizeCase{"a thousand colours", {700, 500}, false,
                 [](QPainter& p, const QSize& size) {
                     TextLines(p, size);
                     for (int i = 0; i < 1000; ++i)
                         p.fillRect(i % 500, 200 + i / 500 * 3, 1, 2, QColor::fromRgb(0x10000 + i * 7919));
                 },
                 true},
        // Every pixel changed: more than a drawing may keep.
        SizeCase{"a fill of four million pixels", {2100, 2100}, false,
                 [](QPainter& p, const QSize& size) { p.fillRect(QRect(QPoint(0, 0), size), QColor(10, 20, 30)); },
                 false},
        // Tall and thin: the rows alone would take more than the pixels.
        SizeCase{"one pixel wide and tall", {1, 300000}, false,
                 [](QPainter& p, const QSize&) { p.fillRect(0, 1000, 1, 2, Qt::red); }, false},
        // Too wide for the runs: a small area is kept as it is.
        SizeCase{"wider than 65535 pixels", {70000, 3}, false,
                 [](QPainter& p, const QSize& size) {
                     p.fillRect(5, 0, 3, 2, Qt::red);
                     p.fillRect(size.width() - 9, 1, 4, 2, Qt::blue);
                 },
                 true, 4.1}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// A change of painter between calls (here the hints) is not answered from pixels kept under
// the other one.
TEST(KeptPixelsKey, AnotherPainterSettingDrawsAgain) {
    QImage kept = Background(QImage::Format_ARGB32_Premultiplied), plain = kept;
    std::unique_ptr<TKeptPixels> memo;
    int runs = 0;
    for (const bool antialiased : {true, false, true}) {
        for (QImage* image : {&kept, &plain}) {
            QPainter p(image);
            p.fillRect(image->rect(), Qt::white);
            p.setRenderHint(QPainter::TextAntialiasing, antialiased);
            if (image == &plain) {
                Drawing(p);
                continue;
            }
            QtCanvas canvas(&p);
            auto draw = [&] {
                ++runs;
                Drawing(p);
            };
            canvas.DrawKeeping(memo, kReach, TPoint{0, 0}, TDrawing(draw));
        }
        ASSERT_TRUE(kept == plain);
    }
    EXPECT_EQ(runs, 3);
}

// A reach over the whole range of int (a picture at its end) on a moved painter: kept for
// what the image shows, with no overflow on the way.
TEST(KeptPixelsKey, AReachOverAllOfIntIsKeptForWhatTheImageShows) {
    std::unique_ptr<TKeptPixels> memo;
    int runs = 0;
    for (int call = 0; call < 2; ++call) {
        QImage image = Background(QImage::Format_RGB32), plain = image;
        {
            QPainter p(&image);
            p.translate(3, 5);
            QtCanvas canvas(&p);
            auto draw = [&] {
                ++runs;
                Drawing(p);
            };
            canvas.DrawKeeping(memo, TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, TPoint{0, 0}, TDrawing(draw));
        }
        {
            QPainter p(&plain);
            p.translate(3, 5);
            Drawing(p);
        }
        EXPECT_TRUE(image == plain);
    }
    EXPECT_EQ(runs, 1);
}

// After a repaint answered from kept pixels the painter holds the pen the drawing would have
// left: the text's colour after text, the caller's own pen after drawing that sets none.
TEST(KeptPixelsPen, IsLeftAsTheDrawingWouldLeaveIt) {
    for (const bool withText : {true, false}) {
        TCanvasRecording recording;
        {
            QImage scratch(kW, kH, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&scratch);
            QtCanvas canvas(&p);
            canvas.Font.SetColor(clGreen);
            TRecordingCanvas recorder(canvas, recording);
            recorder.Brush.SetColor(clYellow);
            recorder.Rectangle(12, 14, 40, 30);
            TRect r{14, 16, 90, 36};
            if (withText) recorder.DrawText("Kept", r, DT_SINGLELINE | DT_NOPREFIX);
        }
        std::unique_ptr<TKeptPixels> memo;
        for (const QColor& callerPen : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::red), QColor(Qt::blue)}) {
            QPen left[2];
            QImage images[2] = {Background(QImage::Format_ARGB32_Premultiplied),
                                Background(QImage::Format_ARGB32_Premultiplied)};
            for (int keeps = 0; keeps < 2; ++keeps) {
                QPainter p(&images[keeps]);
                p.setPen(callerPen);
                QtCanvas canvas(&p);
                recording.Replay(canvas, 0, 0, keeps ? &memo : nullptr);
                left[keeps] = p.pen();
            }
            EXPECT_TRUE(images[0] == images[1]);
            EXPECT_EQ(left[1], left[0]) << (withText ? "with text" : "without text") << ", caller's pen "
                                        << callerPen.name().toStdString();
        }
    }
}

// What a recording can touch: every pixel its replay changes lies inside its reach.
TEST(RecordingReach, HoldsEveryPixelTheReplayChanges) {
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
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QtCanvas canvas(&painter);
        canvas.Font.SetName("DejaVu Sans");
        canvas.Font.SetSize(9);
        canvas.Brush.SetStyle(TBrushStyle::bsClear);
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
        recording.Replay(canvas, 0, 0);
        painter.end();
        TRect reach;
        ASSERT_TRUE(recording.Reach(reach)) << markup;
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

// Text the canvas cannot prepare (cut with an ellipsis) has no known reach: never kept.
TEST(RecordingReach, IsUnknownForTextDrawnAsItComes) {
    QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    TCanvasRecording recording;
    {
        TRecordingCanvas recorder(canvas, recording);
        TRect r{0, 0, 40, 20};
        recorder.DrawText("a caption far too long for its place", r, DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    TRect reach;
    EXPECT_FALSE(recording.Reach(reach));
}

} // namespace
} // namespace corvela
