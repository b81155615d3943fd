// Reference renders: captions painted by the real QtCanvas (DejaVu Sans, 8 pt, from the
// fonts-dejavu-core package, so the same glyphs on every machine) and compared with the
// stored pictures in tests/render/expected/.
//
// On a mismatch the render is written as <name>-FAILED.png in the build tree and the test
// reports how many pixels differ. After a deliberate change in drawing, look at the
// -FAILED pictures, then store the new renders with
//
//   CORVELA_UPDATE_RENDERS=1 ctest --test-dir build -R ReferenceRender
//
// and open every changed PNG before committing it.
#include "corvela/markup/render.h"
#include "platform/graphics/colors.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/qtcanvas.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using namespace corvela;

namespace {

struct RenderCase {
    const char* name;
    const char* markup;
    int width = 300;
    int height = 60;
    bool selected = false;
    int hoverAnchor = -1; // 1-based; styles only that anchor, in red
    int focusAnchor = -1; // 0-based
    bool wordWrap = true;
};

// The case's name, so that the test names ctest lists do not change from run to run (the
// default printout shows the addresses of the strings).
void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

// One caption per group of tags, so that a failing picture points at the tags it shows.
const RenderCase kCases[] = {
    {"styles",
     "<B>bold</B> <I>italic</I> <U>underline</U> <S>strike</S> H<SUB>2</SUB>O x<SUP>2</SUP> "
     "<SH>shadow</SH> <Z>hidden</Z>after hidden<BR>"
     "<FONT color=\"clRed\" size=\"12\">red 12 pt</FONT> "
     "<FONT face=\"DejaVu Sans Mono\" color=\"#0000C0\">mono navy</FONT> "
     "<FONT bgcolor=\"clYellow\">on yellow</FONT> plain",
     300, 60},
    {"paragraphs",
     "<P align=\"center\" bgcolor=\"clAqua\">centred on aqua</P>still centred<HR>"
     "under the rule<BR><P align=\"right\">right aligned</P><P align=\"left\">left again",
     300, 80},
    {"lists",
     "Items<UL><LI>first<LI>second<UL><LI>nested</UL><LI>level one again</UL><BR><IN x=\"80\">indent 80", 300,
     90},
    {"anchors", "Brand : <U><A href=\"mm\">IBM</A></U>, <A href=\"b\">hovered</A> and <A href=\"c\">focused</A>", 300,
     30, false, 2, 2},
    {"anchors-selected", "Brand : <U><A href=\"mm\">IBM</A></U>, <A href=\"b\">second</A> <FONT color=\"clRed\">red</FONT>",
     300, 30, true},
    {"pictures",
     "<IMG src=\"idx:0\">bottom <IMG src=\"idx:1\" align=\"middle\">middle<BR>"
     "<IMG src=\"idx:1\" align=\"top\">top <IMG src=\"idx:7\">no picture 7",
     300, 60},
    {"body", "<BODY bgcolor=\"#FFE0C0\">on the body colour<BR><FONT color=\"clNavy\">navy</FONT> <B>bold</B>", 300, 40},
    {"nowrap", "A caption far too long for its narrow rectangle ends in an ellipsis", 150, 20, false, -1, -1, false},
};

// Two pictures for IDX: a red square with a white diagonal, and a green disc on a
// transparent background (the caption's background shows around it).
std::unique_ptr<TImageList> MakeImages() {
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::red);
    {
        QPainter p(&square);
        p.setPen(Qt::white);
        p.drawLine(0, 0, 15, 15);
    }
    QImage disc(16, 16, QImage::Format_ARGB32);
    disc.fill(Qt::transparent);
    {
        QPainter p(&disc);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(1, 1, 14, 14);
    }
    auto list = std::make_unique<TImageList>(16, 16);
    list->Add(TBitmap(square));
    list->Add(TBitmap(disc));
    return list;
}

QColor ToQColor(TColor c) {
    const std::uint32_t rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Paints the way the control paints a node: white (or highlighted when selected), the
// caption in the window text colour.
QImage Render(const RenderCase& c, const TCustomImageList* images) {
    QImage image(c.width, c.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    canvas.Font.SetName("DejaVu Sans");
    canvas.Font.SetSize(8);
    canvas.Font.SetColor(c.selected ? clHighlightText : clWindowText);
    if (c.selected) painter.fillRect(image.rect(), ToQColor(clHighlight));
    canvas.Brush.SetColor(c.selected ? clHighlight : clWhite);

    std::string hitHref, plainText, focusHref;
    int blockWidth = 0, blockHeight = 0, anchorCount = 0, hitAnchor = -1;
    TRect hitRect;
    RenderMarkupBlock(canvas, c.markup, Rect(0, 0, c.width, c.height), images, -1, -1, c.focusAnchor, c.hoverAnchor,
                      1, false, false, false, c.selected, true, c.hoverAnchor > 0, c.wordWrap, 1.0, clBlue, clNone,
                      c.hoverAnchor > 0 ? clRed : clNone, clGray, hitHref, plainText, focusHref, blockWidth, blockHeight, anchorCount, hitAnchor,
                      hitRect);
    return image;
}

// Pixels whose colour differs by more than a small delta in some channel: anti-aliased
// edges may shift a little between font rasteriser versions.
int DifferingPixels(const QImage& a, const QImage& b) {
    constexpr int kChannelDelta = 48;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            if (d > kChannelDelta) ++n;
        }
    }
    return n;
}

class ReferenceRender : public ::testing::TestWithParam<RenderCase> {
protected:
    static void SetUpTestSuite() { images_ = MakeImages().release(); }
    static void TearDownTestSuite() {
        delete images_;
        images_ = nullptr;
    }
    static TCustomImageList* images_;
};
TCustomImageList* ReferenceRender::images_ = nullptr;

TEST_P(ReferenceRender, MatchesStoredPicture) {
    // Other fonts would make every picture differ; say so instead of failing on pixels.
    ASSERT_TRUE(QFontDatabase::families().contains("DejaVu Sans"))
        << "the DejaVu fonts are missing: install fonts-dejavu-core";

    const RenderCase& c = GetParam();
    const QImage actual = Render(c, images_);
    const QString expectedPath = QStringLiteral(CORVELA_RENDER_EXPECTED "/%1.png").arg(c.name);

    if (qEnvironmentVariableIntValue("CORVELA_UPDATE_RENDERS") == 1) {
        QDir().mkpath(QStringLiteral(CORVELA_RENDER_EXPECTED));
        ASSERT_TRUE(actual.save(expectedPath, "PNG")) << expectedPath.toStdString();
        GTEST_SKIP() << "stored " << expectedPath.toStdString();
    }

    const QImage expected = QImage(expectedPath).convertToFormat(QImage::Format_RGB32);
    const QString failedPath = QStringLiteral(CORVELA_RENDER_OUT "/%1-FAILED.png").arg(c.name);
    QDir().mkpath(QStringLiteral(CORVELA_RENDER_OUT));
    QFile::remove(failedPath);
    if (expected.isNull() || expected.size() != actual.size()) {
        actual.save(failedPath, "PNG");
        FAIL() << "no stored picture of this size at " << expectedPath.toStdString()
               << " (CORVELA_UPDATE_RENDERS=1 stores one); the render is in " << failedPath.toStdString();
    }

    const int differing = DifferingPixels(expected, actual);
    const int allowed = actual.width() * actual.height() / 200; // 0.5%
    if (differing > allowed) actual.save(failedPath, "PNG");
    EXPECT_LE(differing, allowed) << differing << " of " << actual.width() * actual.height()
                                  << " pixels differ from " << expectedPath.toStdString() << "; the render is in "
                                  << failedPath.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Captions, ReferenceRender, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
