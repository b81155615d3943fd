// Captions in right-to-left and mixed scripts, painted by the Qt canvas and compared with
// Qt's own layout of the same text: the words stand where QTextLayout puts them, with their
// gaps, and a param is found by the hit test where it is drawn.
#include "corvela/markup/markup_layout.h"
#include "corvela/markup/render.h"
#include "platform/graphics/qtcanvas.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvela {
namespace {

constexpr int kWidth = 480, kHeight = 40, kPoints = 12;

struct Span {
    int left, right; // ink columns [left, right]
};

// Columns with ink, grouped into words: runs of inked columns apart by at most kJoin blank
// columns (the gaps inside a word); a blank, at this size, leaves more.
std::vector<Span> Words(const QImage& image, QRgb background) {
    constexpr int kJoin = 2;
    std::vector<Span> words;
    int blank = kJoin + 1;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y) ink = image.pixel(x, y) != background;
        if (!ink) {
            ++blank;
            continue;
        }
        if (blank > kJoin || words.empty())
            words.push_back({x, x});
        else
            words.back().right = x;
        blank = 0;
    }
    return words;
}

// The columns where a colour is painted (the param's text), or {-1, -1}.
Span ColumnsOf(const QImage& image, QRgb colour) {
    Span s{-1, -1};
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == colour) {
                if (s.left < 0) s.left = x;
                s.right = x;
                break;
            }
    return s;
}

TFont CaptionFont() {
    TFont f;
    f.SetName("DejaVu Sans");
    f.SetSize(kPoints);
    return f;
}

TMarkupStyle Style(int focus = -1) {
    TMarkupStyle style;
    style.AnchorColor = clBlue;
    style.FocusAnchor = focus;
    return style;
}

QImage PaintCaption(const std::string& markup, int focus = -1) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QtCanvas canvas(&p);
    canvas.Font.Assign(CaptionFont());
    PaintResolved(canvas, ResolveMarkup(markup), TRect{0, 0, kWidth, kHeight}, Style(focus));
    return image;
}

// The plain text as QTextLayout lays it out and draws it, starting where a caption starts
// (one pixel in from the rectangle's left edge).
QImage PaintWithQt(const QString& text) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QTextLayout layout(text, QtCanvas::ToQFont(CaptionFont()));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kWidth * 4);
    line.setPosition(QPointF(1, 0));
    layout.endLayout();
    QPainter p(&image);
    p.setPen(Qt::black);
    layout.draw(&p, QPointF(0, 0));
    return image;
}

struct ScriptCase {
    const char* name;
    const char* markup; // a param with href "p" where there is one
    const char* text;   // the same text, plain
};

const ScriptCase kCases[] = {
    {"Hebrew", "שלום עולם גדול", "שלום עולם גדול"},
    {"Arabic", "مرحبا بالعالم الكبير", "مرحبا بالعالم الكبير"},
    {"Mixed", "abc שלום עולם def", "abc שלום עולם def"},
    {"HebrewParam", "שלום <A href=\"p\">עולם</A> גדול", "שלום עולם גדול"},
    {"ArabicParam", "مرحبا <A href=\"p\">بالعالم</A> الكبير", "مرحبا بالعالم الكبير"},
    {"MixedParam", "Brand : <A href=\"p\">שלום</A> עולם and more", "Brand : שלום עולם and more"},
    {"BoldInside", "שלום <B>עולם</B> גדול", "שלום עולם גדול"},
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class AnyScript : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(AnyScript, WordsAndGapsStandWhereQtLaysThemOut) {
    const ScriptCase& c = GetParam();
    const std::vector<Span> ours = Words(PaintCaption(c.markup), qRgb(255, 255, 255));
    const std::vector<Span> qt = Words(PaintWithQt(QString::fromUtf8(c.text)), qRgb(255, 255, 255));
    ASSERT_EQ(ours.size(), qt.size()) << c.name << ": the words painted differ in number from Qt's layout";
    // Bold letters are wider than Qt's plain ones: the words after them move by that much.
    const int slack = std::string(c.markup).find("<B>") != std::string::npos ? 6 : 2;
    for (std::size_t i = 0; i < qt.size(); ++i) {
        EXPECT_NEAR(ours[i].left, qt[i].left, slack) << c.name << ", word " << i;
        EXPECT_NEAR(ours[i].right, qt[i].right, slack) << c.name << ", word " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Captions, AnyScript, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class AnyScriptParam : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(AnyScriptParam, IsFoundWhereItIsDrawnAndFramedThere) {
    const ScriptCase& c = GetParam();
    const std::string markup = c.markup;
    const Span drawn = ColumnsOf(PaintCaption(markup), qRgb(0, 0, 255));
    ASSERT_GE(drawn.left, 0) << "the param is not painted in its colour";
    const int y = 10; // inside the first line
    const int inside = (drawn.left + drawn.right) / 2;

    QtCanvas measuring;
    measuring.Font.Assign(CaptionFont());
    const TRect rect{0, 0, kWidth, kHeight};
    TMarkupLayout layout(markup);
    for (int x : {drawn.left + 1, inside, drawn.right - 1}) {
        // The control's way (the kept layout) and the block call's own hit test.
        EXPECT_EQ(layout.HitTest(measuring, rect, Style(), x, y, kHeight).Href, "p") << c.name << " at x " << x;
        const TMarkupStyle s = Style();
        std::string href, plain, focusHref;
        int w = 0, h = 0, count = 0, hitAnchor = -1;
        TRect hitRect;
        RenderMarkupBlock(measuring, markup, rect, s.Images, x, y, s.FocusAnchor, s.HoverAnchor, s.ShadowOffset, true,
                          false, s.ScaleImages, s.AsSelected, s.BlinkVisible, s.HoverOnly, s.WordWrap, s.ImageScale,
                          s.AnchorColor, s.HoverBackColor, s.HoverColor, s.ShadowColor, href, plain, focusHref, w, h,
                          count, hitAnchor, hitRect);
        EXPECT_EQ(href, "p") << c.name << " at x " << x;
        EXPECT_LE(hitRect.Left, drawn.left + 1);
        EXPECT_GE(hitRect.Right, drawn.right);
    }
    for (int x : {drawn.left - 8, drawn.right + 8})
        EXPECT_EQ(layout.HitTest(measuring, rect, Style(), x, y, kHeight).Href, "") << c.name << " at x " << x;

    // The focus frame surrounds the param where it is drawn: the frame's dots lie just
    // outside the param's ink, on both sides.
    const QImage framed = PaintCaption(markup, 0);
    const QImage plain = PaintCaption(markup);
    Span frame{-1, -1};
    for (int x = 0; x < kWidth; ++x)
        for (int yy = 0; yy < kHeight; ++yy)
            if (framed.pixel(x, yy) != plain.pixel(x, yy)) {
                if (frame.left < 0) frame.left = x;
                frame.right = x;
                break;
            }
    ASSERT_GE(frame.left, 0) << c.name << ": no focus frame";
    EXPECT_LE(frame.left, drawn.left);
    EXPECT_GE(frame.right, drawn.right);
    EXPECT_LT(drawn.left - frame.left, 6);
    EXPECT_LT(frame.right - drawn.right, 6);
}

INSTANTIATE_TEST_SUITE_P(Captions, AnyScriptParam,
                         ::testing::Values(kCases[3], kCases[4], kCases[5]),
                         [](const auto& info) { return std::string(info.param.name); });

// Left-to-right text is laid out by reading order alone: the canvas is not asked to place it.
TEST(AnyScriptDetect, OnlyRightToLeftTextNeedsTheBidirectionalLayout) {
    struct {
        const char* text;
        bool rtl;
    } const cases[] = {
        {"Brand : IBM", false},         {"Ελληνικά Кириллица Tiếng Việt 中文", false},
        {"שלום", true},                 {"مرحبا", true},
        {"abc \xE2\x80\x8F def", true}, // a right-to-left mark
        {"\xD6\x80 Armenian", false},   // a lead byte shared with right-to-left scripts
    };
    for (const auto& c : cases) EXPECT_EQ(HasRightToLeft(c.text), c.rtl) << c.text;
}

} // namespace
} // namespace corvela
