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
#include "tests/render/reference_cases.h"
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
using corvela::testing::kCases;
using corvela::testing::MakeImages;
using corvela::testing::RenderCase;

namespace {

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
