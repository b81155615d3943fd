// The control and the delegate as a desktop shows them: their windows on a real X display
// (run_desktop.sh starts one and runs this program at several scale factors), read back
// from the screen, and in a dark palette.
#include "corvela/delegate/markup_delegate.h"
#include "corvela/markup/caption_layout.h"
#include "corvela/markup/markup_layout.h"
#include "demo/Utarnwick.h"
#include "platform/forms/application.h"
#include "platform/graphics/colors.h"
#include "platform/treeview/treeview.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace corvela {
namespace {

std::uint32_t Rgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// What the display shows of a widget, and where a logical point of it is in that picture.
struct Shot {
    QImage image;
    double ratio = 1; // device pixels per logical pixel
    QPoint origin;    // the widget's top left in the window, logical
    // The device pixels a logical rectangle covers; inner: only those wholly inside it.
    QRect Device(const QRect& logical, bool inner = false) const {
        const QRectF r(QPointF(logical.topLeft() + origin) * ratio, QSizeF(logical.size()) * ratio);
        if (!inner) return r.toAlignedRect().intersected(image.rect());
        const QPoint topLeft(static_cast<int>(std::ceil(r.left())), static_cast<int>(std::ceil(r.top())));
        const QPoint end(static_cast<int>(std::floor(r.right())), static_cast<int>(std::floor(r.bottom())));
        return QRect(topLeft, end - QPoint(1, 1)).intersected(image.rect());
    }
};

Shot ScreenOf(QWidget* w) {
    QWidget* window = w->window();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }
    Shot s;
    s.image = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    s.ratio = static_cast<double>(s.image.width()) / window->width();
    s.origin = w->mapTo(window, QPoint(0, 0));
    // CORVELA_DESKTOP_SHOTS=DIR keeps every picture read back, to be looked at.
    if (const QString dir = qEnvironmentVariable("CORVELA_DESKTOP_SHOTS"); !dir.isEmpty()) {
        static int n = 0;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        s.image.save(QStringLiteral("%1/%2-%3-%4.png")
                         .arg(dir, QString::fromUtf8(test ? test->name() : "shot"), qEnvironmentVariable("QT_SCALE_FACTOR"))
                         .arg(++n));
    }
    return s;
}

// Pixels painted in a green that params have (and nothing else in these windows has).
int GreenPixels(const Shot& s, const QRect& logical) {
    int n = 0;
    const QRect r = s.Device(logical);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = s.image.pixel(x, y);
            n += qGreen(c) > qRed(c) + 50 && qGreen(c) > qBlue(c) + 50;
        }
    return n;
}

// Pixels that are not the colour most of the area has.
int InkPixels(const Shot& s, const QRect& logical) {
    const QRect r = s.Device(logical);
    std::map<QRgb, int> count;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++count[s.image.pixel(x, y)];
    int most = 0, all = 0;
    for (const auto& [c, n] : count) most = std::max(most, n), all += n;
    return all - most;
}

// The stretches along the middle of a row where the hit test finds a param: (href, rect).
template <class HitAt>
std::vector<std::pair<std::string, QRect>> ParamRuns(int left, int right, const QRect& row, HitAt hitAt) {
    std::vector<std::pair<std::string, QRect>> runs;
    std::string run;
    int start = left;
    for (int x = left; x <= right; ++x) {
        const std::string href = x < right ? hitAt(x, row.center().y()) : std::string();
        if (href == run) continue;
        if (!run.empty()) runs.emplace_back(run, QRect(start, row.top(), x - start, row.height()));
        run = href;
        start = x;
    }
    return runs;
}

class Desktop : public ::testing::Test {
protected:
    void Show(QWidget& w) {
        w.move(0, 0); // wholly on the screen at every scale factor
        w.show();
        w.raise();
        w.activateWindow();
    }
};

// The demo, and the same order written in Hebrew (lines read right to left): every caption
// painted, every param painted where the hit test finds it.
class DesktopDemo : public Desktop, public ::testing::WithParamInterface<bool> {};

TEST_P(DesktopDemo, ShowsEveryCaptionAndParam) {
    TForm1 form;
    if (GetParam()) WriteOrderInHebrew(*form.Corvela1);
    Show(*form.AsWidget());
    TCorvela& tree = *form.Corvela1;
    const Shot shot = ScreenOf(tree.viewport());
    SCOPED_TRACE("device pixel ratio " + std::to_string(shot.ratio));
    std::vector<std::string> found;
    for (TTreeNode* node = tree.Items().GetFirstNode(); node; node = node->GetNext()) {
        const TRect r = node->DisplayRect(false);
        const QRect row(0, r.Top, tree.viewport()->width(), r.Bottom - r.Top);
        const int captionLeft = (node->Level() + 1) * tree.Indent();
        EXPECT_GT(InkPixels(shot, QRect(captionLeft, row.top(), row.width() - captionLeft, row.height())), 20)
            << "row " << node->AbsoluteIndex() << " is blank";
        for (const auto& [href, rect] : ParamRuns(captionLeft, row.right(), row, [&](int x, int y) {
                 std::string h;
                 tree.GetParamAt(x, y, h);
                 return h;
             })) {
            found.push_back(href);
            EXPECT_GT(GreenPixels(shot, rect), 10) << "param " << href << " is not painted where it is hit";
        }
    }
    EXPECT_EQ(found, (std::vector<std::string>{"case", "cpu", "keyb", "mm", "os", "name", "date", "drivers"}));
}

INSTANTIATE_TEST_SUITE_P(Orders, DesktopDemo, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Hebrew" : "English"); });

// A page of a long table with captions in every cell: every visible row painted, and each
// cell's params where the delegate's hit test finds them.
TEST_F(Desktop, DelegateTableShowsEveryVisibleRow) {
    QStandardItemModel model(1000, 3);
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            model.setItem(r, c,
                          new QStandardItem(QStringLiteral("<B>%1</B> <A href=\"a\">Dell</A> x <A href=\"b\">%2</A>")
                                                .arg(r)
                                                .arg(c)));
    QTableView view;
    MarkupDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(480, 360);
    Show(view);
    const Shot shot = ScreenOf(view.viewport());
    SCOPED_TRACE("device pixel ratio " + std::to_string(shot.ratio));
    int rows = 0;
    for (int y = 0; y < view.viewport()->height(); ++y) {
        const int r = view.rowAt(y);
        if (r < 0 || view.visualRect(model.index(r, 0)).top() != y) continue;
        ++rows;
        for (int c = 0; c < model.columnCount(); ++c) {
            const QRect cell = view.visualRect(model.index(r, c));
            if (!view.viewport()->rect().contains(cell)) continue; // only cells wholly in sight
            const auto runs = ParamRuns(cell.left(), cell.right(), cell, [&](int x, int yy) {
                return delegate.paramAt(&view, QPoint(x, yy)).toStdString();
            });
            ASSERT_FALSE(runs.empty()) << "row " << r << " column " << c << ": no param is hit";
            for (const auto& [href, rect] : runs)
                EXPECT_GT(GreenPixels(shot, rect), 5)
                    << "row " << r << " column " << c << ": param " << href << " is not painted where it is hit";
        }
    }
    EXPECT_GE(rows, 8);
}

// Over cells of one colour the delegate draws its captions' pictures: on the screen, at every
// scale factor, the very pixels its runs show (plain and alternate rows, a selection).
TEST_F(Desktop, DelegatePicturesShowWhatItsRunsShow) {
    QStandardItemModel model(12, 2);
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            model.setItem(r, c, new QStandardItem(QStringLiteral("<I>%1</I> Brand : <A href=\"mm\">IBM</A> <B>x</B>").arg(r)));
    QTableView view;
    MarkupDelegate delegate;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.setAlternatingRowColors(true);
    view.resize(420, 300);
    Show(view);
    view.setCurrentIndex(QModelIndex());
    view.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select);
    const auto paint = [&] {
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    };
    const std::size_t budget = TMarkupLayout::PixelBudget();
    TMarkupLayout::SetPixelBudget(0); // none kept: the runs are drawn
    paint();
    const Shot runs = ScreenOf(view.viewport());
    SCOPED_TRACE("device pixel ratio " + std::to_string(runs.ratio));
    TMarkupLayout::SetPixelBudget(budget);
    for (int i = 0; i < 3; ++i) // kept, then asked for, then made
        paint();
    const Shot pictures = ScreenOf(view.viewport());
    // Pictures are drawn where a cell falls on whole device pixels.
    if (runs.ratio == std::floor(runs.ratio)) {
        EXPECT_GT(TMarkupLayout::PixelBytes(), 0u);
    }
    EXPECT_EQ(pictures.image, runs.image);
}

// The focused param's desktop frame as the screen shows it: two device pixels of one colour
// that stands out from the row (3 to 1), just outside the param's dotted frame, at every scale
// factor, whole or not.
TEST_F(Desktop, TheFocusedParamsFrameIsTwoDevicePixelsWide) {
    TForm1 form;
    Show(*form.AsWidget());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.AsWidget()));
    TCorvela& tree = *form.Corvela1;
    tree.setFocus();
    TTreeNode* brand = tree.Items().Item(4);
    ASSERT_TRUE(tree.FocusParam(brand, 0));
    const Shot shot = ScreenOf(tree.viewport());
    SCOPED_TRACE("device pixel ratio " + std::to_string(shot.ratio));
    const TRect f = tree.CaptionLayout(brand)->Anchors().at(0).Frames.at(0);
    const auto device = [&](double v, int origin) {
        return static_cast<int>(std::round((origin + v) * shot.ratio));
    };
    const int y = device((f.Top + f.Bottom) / 2.0, shot.origin.y());
    for (const auto& [outside, step] : {std::pair{device(f.Left, shot.origin.x()) - 1, -1},
                                        std::pair{device(f.Right, shot.origin.x()), 1}}) {
        const QRgb frame = shot.image.pixel(outside, y), row = shot.image.pixel(outside + 2 * step, y);
        EXPECT_EQ(shot.image.pixel(outside + step, y), frame) << "at " << outside;
        EXPECT_NE(row, frame) << "at " << outside << ": wider than two pixels";
        EXPECT_GE(ContrastRatio(Rgb(frame), Rgb(row)), 3.0) << "at " << outside;
    }
}

// ---- a dark palette

// For each group of touching pixels that differ from the area's background, the contrast of
// its most contrasting pixel: the colour its strokes are drawn in.
std::vector<double> GroupContrasts(const Shot& s, const QRect& logical, const QRect& skip) {
    const QRect r = s.Device(logical, true);
    const QRect skipped = skip.isEmpty() ? QRect() : s.Device(skip);
    std::map<QRgb, int> count;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++count[s.image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [c, n] : count)
        if (n > most) most = n, background = c;
    std::vector<char> seen(static_cast<std::size_t>(r.width() * r.height()), 0);
    std::vector<double> out;
    for (int y0 = r.top(); y0 <= r.bottom(); ++y0)
        for (int x0 = r.left(); x0 <= r.right(); ++x0) {
            const auto at = [&](int x, int y) -> char& { return seen[(y - r.top()) * r.width() + (x - r.left())]; };
            if (at(x0, y0) || s.image.pixel(x0, y0) == background) continue;
            std::vector<QPoint> todo{{x0, y0}};
            at(x0, y0) = 1;
            double best = 1;
            int size = 0;
            bool skipGroup = false;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                ++size;
                skipGroup = skipGroup || skipped.contains(p);
                best = std::max(best, ContrastRatio(Rgb(s.image.pixel(p)), Rgb(background)));
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (r.contains(q) && !at(q.x(), q.y()) && s.image.pixel(q) != background) {
                        at(q.x(), q.y()) = 1;
                        todo.push_back(q);
                    }
                }
            }
            // A focus frame's dots invert what they are drawn over: no text either.
            const QRgb inverted = qRgb(255 - qRed(background), 255 - qGreen(background), 255 - qBlue(background));
            skipGroup = skipGroup || ContrastRatio(Rgb(inverted), Rgb(background)) == best;
            // A punctuation dot of small text covers no whole pixel: strokes only.
            if (size >= 5 && !skipGroup) out.push_back(best);
        }
    return out;
}

TEST_F(Desktop, DarkPaletteKeepsEveryCaptionReadable) {
    // Between whole device pixels a stroke is spread over two, and no pixel of a thin one
    // shows its colour: the contrast of text can be read off whole scale factors only.
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (ratio != std::floor(ratio)) GTEST_SKIP() << "fractional scale factor " << ratio;
    const QPalette saved = QApplication::palette();
    QStyle* savedStyle = QApplication::style();
    const QString savedStyleName = savedStyle ? savedStyle->name() : QString();
    UseDarkPalette();
    {
        TForm1 form;
        Show(*form.AsWidget());
        TCorvela& tree = *form.Corvela1;
        tree.setFocus();
        struct Case {
            bool showSelection;
            int selected; // absolute index of the selected node
        };
        for (const Case c : {Case{false, 1}, Case{true, 1}, Case{false, 6}, Case{true, 6}}) {
            tree.SetShowSelection(c.showSelection);
            tree.SetSelected(tree.Items().Item(c.selected));
            const Shot shot = ScreenOf(tree.viewport());
            for (TTreeNode* node = tree.Items().GetFirstNode(); node; node = node->GetNext()) {
                const TRect r = node->DisplayRect(false);
                const int left = (node->Level() + 1) * tree.Indent();
                // Inside the row's focus frame, which is no text.
                const QRect caption =
                    QRect(left, r.Top, tree.viewport()->width() - left, r.Bottom - r.Top).adjusted(1, 1, -1, -1);
                // A picture at the caption's start is no text.
                const TCustomImageList* pictures = tree.HTMLImages() ? tree.HTMLImages() : tree.Images();
                const int pictureWidth = pictures ? pictures->Width() : 16;
                const QRect picture = node->Text().find("<IMG") != std::string::npos
                                          ? QRect(left, r.Top, pictureWidth + 4, r.Bottom - r.Top)
                                          : QRect();
                const std::vector<double> groups = GroupContrasts(shot, caption, picture);
                EXPECT_FALSE(groups.empty()) << "node " << node->AbsoluteIndex();
                for (double contrast : groups)
                    EXPECT_GE(contrast, 4.5) << "node " << node->AbsoluteIndex() << " ShowSelection "
                                             << c.showSelection << " selected " << c.selected;
            }
        }
    }
    {
        // The delegate, on plain and alternating rows, one of them selected.
        QStandardItemModel model(6, 1);
        for (int r = 0; r < model.rowCount(); ++r)
            model.setItem(r, new QStandardItem(QStringLiteral("Brand %1 : <U><A href=\"mm\">IBM</A></U>").arg(r)));
        QTableView view;
        MarkupDelegate delegate;
        delegate.setParamColor(QColor(0, 0x80, 0));
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        view.setAlternatingRowColors(true);
        view.setShowGrid(false);
        view.resize(320, 260);
        Show(view);
        // Selected without a current item: no focus frame of the style's, which is no text.
        view.setCurrentIndex(QModelIndex());
        view.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select);
        const Shot shot = ScreenOf(view.viewport());
        for (int r = 0; r < model.rowCount(); ++r) {
            const QRect cell = view.visualRect(model.index(r, 0)).adjusted(2, 2, -2, -2);
            const std::vector<double> groups = GroupContrasts(shot, cell, QRect());
            EXPECT_FALSE(groups.empty()) << "row " << r;
            for (double contrast : groups)
                EXPECT_GE(contrast, 4.5) << "delegate row " << r;
        }
    }
    QApplication::setPalette(saved);
    if (!savedStyleName.isEmpty()) QApplication::setStyle(savedStyleName);
}

} // namespace
} // namespace corvela
