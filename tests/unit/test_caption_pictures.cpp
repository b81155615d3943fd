// A kept caption painted over a row of one colour is drawn from its picture: the pixels must
// be those the renderer draws there, at every device pixel ratio and surface format, wherever
// the row has moved, under a clip, and the painter must be left as the drawing leaves it.
// Where a picture cannot show the same pixels (moved by part of a device pixel, a turned
// painter), the drawing is replayed instead, with the same pixels all the same.
#include "corvela/markup/markup_layout.h"
#include "platform/graphics/qtcanvas.h"

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace corvela {
namespace {

constexpr int kW = 260, kH = 70;
const TRect kRowA{4, 6, 244, 40}, kRowB{11, 27, 251, 61};

// Starts each test with no pictures kept, and leaves the default budget.
class CaptionPictures : public ::testing::Test {
protected:
    void SetUp() override {
        TMarkupLayout::SetPixelBudget(0);
        TMarkupLayout::SetPixelBudget(TMarkupLayout::kDefaultPixelBudget);
    }
    void TearDown() override { TMarkupLayout::SetPixelBudget(TMarkupLayout::kDefaultPixelBudget); }
};

struct Surface {
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    double ratio = 1.0;
    QTransform transform; // the painter's, before the caption
    QRect clip;           // none when null
};

Surface On(QImage::Format format, double ratio = 1.0, const QTransform& transform = {}, const QRect& clip = {}) {
    Surface s;
    s.format = format;
    s.ratio = ratio;
    s.transform = transform;
    s.clip = clip;
    return s;
}

QImage Make(const Surface& s) {
    QImage image(static_cast<int>(std::ceil(kW * s.ratio)), static_cast<int>(std::ceil(kH * s.ratio)), s.format);
    image.setDevicePixelRatio(s.ratio);
    image.fill(QColor(30, 120, 200)); // not the row's colour: what lies outside the row stays
    return image;
}

// A row painted as the control paints it: its place filled with one colour, then the caption.
// Returns the painter's pen afterwards.
QPen PaintRow(QImage& image, const Surface& s, TMarkupLayout& layout, const TRect& row, TColor under,
              const TMarkupStyle& style, bool sayUnder = true) {
    QPainter painter(&image);
    painter.setTransform(s.transform);
    if (!s.clip.isNull()) painter.setClipRect(s.clip);
    painter.setPen(QColor(Qt::magenta));
    QtCanvas canvas(&painter);
    canvas.Font.SetName("DejaVu Sans");
    canvas.Font.SetSize(9);
    canvas.Font.SetColor(clBlack);
    canvas.Brush.SetColor(under);
    canvas.Pen.Color = under;
    canvas.Rectangle(row.Left, row.Top, row.Right, row.Bottom);
    const TPlainBackground plain{under, row};
    TRect text = row;
    text.Left += 2;
    text.Top += 1;
    TMarkupPaint out;
    layout.Paint(canvas, text, style, out, sayUnder ? &plain : nullptr);
    return painter.pen();
}

TMarkupStyle Look(int focus = -1, bool selected = false, int hover = -1) {
    TMarkupStyle s;
    s.FocusAnchor = focus;
    s.AsSelected = selected;
    s.HoverAnchor = hover;
    s.HoverOnly = hover >= 0;
    s.HoverColor = clRed;
    s.HoverBackColor = clYellow;
    s.AnchorColor = clGreen;
    s.ShadowOffset = 1;
    return s;
}

enum class Pictured { Yes, No, Either }; // a picture is made and drawn, or the drawing replayed

// Whether a picture is kept: one of these rows holds tens of KB; a note that the drawing
// reaches past the plain place, a few hundred bytes.
bool Kept() { return TMarkupLayout::PixelBytes() > 4096; }

struct PictureCase {
    const char* name;
    Surface surface;
    Pictured pictured;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

std::vector<PictureCase> PictureCases() {
    const auto moved = [](double x, double y) { return QTransform::fromTranslate(x, y); };
    return {
        {"ratio 1", On(QImage::Format_ARGB32_Premultiplied), Pictured::Yes},
        {"ratio 1, RGB32", On(QImage::Format_RGB32), Pictured::Yes},
        {"ratio 2", On(QImage::Format_ARGB32_Premultiplied, 2.0), Pictured::Yes},
        {"ratio 2, RGB32", On(QImage::Format_RGB32, 2.0), Pictured::Yes},
        {"ratio 3", On(QImage::Format_ARGB32_Premultiplied, 3.0), Pictured::Yes},
        {"ratio 1.5", On(QImage::Format_ARGB32_Premultiplied, 1.5), Pictured::Either},
        {"ratio 2, painter moved a half pixel", On(QImage::Format_ARGB32_Premultiplied, 2.0, moved(0.5, 0)), Pictured::Yes},
        {"moved by part of a device pixel", On(QImage::Format_ARGB32_Premultiplied, 1.0, moved(0.25, 0)), Pictured::No},
        {"ratio 2, moved by part of a device pixel", On(QImage::Format_ARGB32_Premultiplied, 2.0, moved(0, 0.25)), Pictured::No},
        {"scaled painter", On(QImage::Format_ARGB32_Premultiplied, 1.0, QTransform::fromScale(1.5, 1.5)), Pictured::No},
        {"clipped", On(QImage::Format_ARGB32_Premultiplied, 2.0, QTransform(), QRect(30, 20, 90, 25)), Pictured::Yes},
    };
}

class CaptionPicture : public CaptionPictures, public ::testing::WithParamInterface<PictureCase> {};

// Made where the row was first painted, drawn where it is now, over two colours, in four looks.
TEST_P(CaptionPicture, ShowsWhatTheRendererDraws) {
    const PictureCase& c = GetParam();
    const std::string markup =
        R"(<B>Brand</B> : <A href="brand">IBM</A>, <U>under</U> <A href="cpu">Pentium 4</A> at <I>2400</I> MHz )"
        R"(<IMG src="RES://Arrow.bmp"> and <SHADOW>shade</SHADOW> wrapping onto a second line)";
    const TMarkupStyle looks[] = {Look(), Look(1), Look(0, true), Look(-1, false, 1)};
    for (const TColor under : {clWhite, TColor(RGB(250, 240, 200))}) {
        for (const TMarkupStyle& look : looks) {
            SCOPED_TRACE(testing::Message() << "under " << under << ", focus " << look.FocusAnchor << ", hover "
                                            << look.HoverAnchor);
            QImage direct = Make(c.surface);
            TMarkupLayout fresh(markup);
            const QPen directPen = PaintRow(direct, c.surface, fresh, kRowB, under, look); // the renderer's own

            TMarkupLayout layout(markup);
            QImage scratch = Make(c.surface);
            // Painted by the renderer, then kept, then drawn from its runs, then pictured.
            for (int i = 0; i < 4; ++i) PaintRow(scratch, c.surface, layout, kRowA, under, look);
            const std::size_t before = TMarkupLayout::PixelBytes();
            for (int i = 0; i < 2; ++i) {
                QImage kept = Make(c.surface);
                const QPen keptPen = PaintRow(kept, c.surface, layout, kRowB, under, look);
                EXPECT_TRUE(kept == direct) << "paint " << i << " differs";
                EXPECT_EQ(keptPen, directPen) << "paint " << i;
            }
            if (c.pictured != Pictured::Either) {
                EXPECT_EQ(Kept(), c.pictured == Pictured::Yes);
            }
            if (c.pictured == Pictured::Yes) {
                EXPECT_EQ(TMarkupLayout::PixelBytes(), before) << "the picture made at the first place serves the second";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, CaptionPicture, ::testing::ValuesIn(PictureCases()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Pictures are made only where the caller said what lies under the caption, and only where
// every pixel the drawing can reach lies inside that.
TEST_F(CaptionPictures, OnlyOverWhatTheCallerFilled) {
    const Surface s;
    struct Case {
        const char* name;
        TRect row;
        bool say;
        bool pictured;
    };
    const Case cases[] = {
        {"said", kRowB, true, true},
        {"not said", kRowB, false, false},
        {"a row lower than the caption", TRect{11, 27, 251, 36}, true, false},
        {"a row just as tall as the caption's cells", TRect{11, 27, 251, 43}, true, true},
    };
    const std::string markup = R"(Memory: <A href="mem">512 MB</A> and <A href="disk">80 GB</A> disk and words after)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMarkupLayout::SetPixelBudget(0);
        TMarkupLayout::SetPixelBudget(TMarkupLayout::kDefaultPixelBudget);
        QImage direct = Make(s);
        TMarkupLayout fresh(markup);
        PaintRow(direct, s, fresh, c.row, clWhite, Look(), c.say);
        TMarkupLayout layout(markup);
        for (int i = 0; i < 4; ++i) {
            QImage kept = Make(s);
            PaintRow(kept, s, layout, c.row, clWhite, Look(), c.say);
            EXPECT_TRUE(kept == direct) << "paint " << i;
        }
        EXPECT_EQ(Kept(), c.pictured);
    }
}

// A system colour under the caption resolves through the palette in force: another palette,
// another picture.
TEST_F(CaptionPictures, AnotherPaletteIsAnotherPicture) {
    const Surface s;
    const std::string markup = R"(Window colour under <A href="p">a param</A>)";
    TMarkupLayout layout(markup);
    for (const QColor& window : {QColor(Qt::white), QColor(40, 40, 40), QColor(Qt::white)}) {
        QPalette palette;
        palette.setColor(QPalette::Base, window);
        palette.setColor(QPalette::Window, window);
        const TPaletteScope scope(palette);
        QImage direct = Make(s);
        TMarkupLayout fresh(markup);
        PaintRow(direct, s, fresh, kRowB, clWindow, Look());
        for (int i = 0; i < 4; ++i) {
            QImage kept = Make(s);
            PaintRow(kept, s, layout, kRowB, clWindow, Look());
            EXPECT_TRUE(kept == direct) << "window " << window.name().toStdString() << ", paint " << i;
        }
        EXPECT_TRUE(Kept());
    }
}

// The pictures stay within their budget; with none, every paint replays the drawing.
TEST_F(CaptionPictures, StayWithinTheirBudget) {
    const Surface s = On(QImage::Format_ARGB32_Premultiplied, 2.0);
    TMarkupLayout::SetPixelBudget(2u << 20);
    std::vector<std::unique_ptr<TMarkupLayout>> layouts;
    std::size_t most = 0;
    for (int k = 0; k < 40; ++k) {
        layouts.push_back(std::make_unique<TMarkupLayout>("row " + std::to_string(k) + R"( with <A href="p">a param</A>)"));
        QImage image = Make(s);
        for (int i = 0; i < 4; ++i) PaintRow(image, s, *layouts.back(), kRowB, clWhite, Look());
        most = std::max(most, TMarkupLayout::PixelBytes());
    }
    EXPECT_GT(most, 1u << 20);
    EXPECT_LE(most, TMarkupLayout::PixelBudget());
    TMarkupLayout::SetPixelBudget(0);
    EXPECT_EQ(TMarkupLayout::PixelBytes(), 0u);
    QImage direct = Make(s), kept = Make(s);
    TMarkupLayout fresh(layouts.front()->Markup());
    PaintRow(direct, s, fresh, kRowB, clWhite, Look());
    PaintRow(kept, s, *layouts.front(), kRowB, clWhite, Look());
    EXPECT_TRUE(kept == direct);
    EXPECT_EQ(TMarkupLayout::PixelBytes(), 0u);
}

// A layout's pictures end with it: nothing could ask for them again.
TEST_F(CaptionPictures, EndWithTheirLayout) {
    const Surface s = On(QImage::Format_ARGB32_Premultiplied);
    {
        TMarkupLayout layout(R"(Name : <A href="name">Ann</A>)");
        QImage image = Make(s);
        for (int i = 0; i < 4; ++i)
            PaintRow(image, s, layout, kRowA, clWhite, Look());
        ASSERT_TRUE(Kept());
    }
    EXPECT_EQ(TMarkupLayout::PixelBytes(), 0u);
}

} // namespace
} // namespace corvela
