// MarkupDelegate in Qt's own views: painted params, hover, sizes, params by id, and what a
// click, Enter or F2 opens and writes. Each behaviour runs on a QTableView and a QTreeView
// over the same QStandardItemModel, driven with QTest offscreen.
#include "corvela/delegate/markup_delegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace corvela {
namespace {

enum class ViewKind { Table, Tree };

const QColor kParam(0x00, 0x80, 0x00);

// Row 0 has no param; row 1 one; row 2 two.
const char* const kCaptions[] = {
    "<B>Computer supplies</B>",
    R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A>)",
    R"(Case : <A href="case" class="MENU" props="Desktop,Tower">Desktop</A> and <A href="os" class="LIST" props="Yes,No">Yes</A>)",
};

// Where a param lies in its row: the first and last viewport x that hit it.
struct Span {
    int left = -1, right = -1, y = 0;
    QPoint Centre() const { return {(left + right) / 2, y}; }
};

class DelegateTest : public ::testing::TestWithParam<ViewKind> {
protected:
    void SetUp() override {
        for (const char* c : kCaptions)
            model.appendRow(new QStandardItem(QString::fromUtf8(c)));
        if (GetParam() == ViewKind::Table) {
            auto* table = new QTableView;
            table->horizontalHeader()->setStretchLastSection(true);
            view.reset(table);
        } else {
            auto* tree = new QTreeView;
            tree->setRootIsDecorated(false);
            view.reset(tree);
        }
        view->setModel(&model);
        delegate = new MarkupDelegate(view.get());
        delegate->setParamColor(kParam);
        view->setItemDelegate(delegate);
        view->resize(360, 200);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QApplication::processEvents();
    }
    void TearDown() override { QApplication::processEvents(); }

    QWidget* Viewport() { return view->viewport(); }
    QModelIndex Index(int row) { return model.index(row, 0); }

    Span Find(int row, const QString& href) {
        const QRect cell = view->visualRect(Index(row));
        Span s;
        s.y = cell.center().y();
        for (int x = cell.left(); x <= cell.right(); ++x) {
            QModelIndex at;
            if (delegate->paramAt(view.get(), QPoint(x, s.y), &at) == href && at == Index(row)) {
                if (s.left < 0) s.left = x;
                s.right = x;
            }
        }
        return s;
    }
    QImage Grab() { return Viewport()->grab().toImage(); }
    void MoveTo(QPoint p) { QTest::mouseMove(Viewport(), p); }

    QStandardItemModel model;
    std::unique_ptr<QAbstractItemView> view;
    MarkupDelegate* delegate = nullptr;
};

// Pixels of the cell in columns [x0, x1] painted in colour c over the cell's background:
// text is smoothed, so a pixel counts when it is a mix of c and the background that is at
// least half c.
int CountColour(const QImage& image, const QRect& cell, int x0, int x1, const QColor& c) {
    const QColor bg = image.pixelColor(cell.right() - 2, cell.top() + 2);
    const int channels[3][2] = {{c.red(), bg.red()}, {c.green(), bg.green()}, {c.blue(), bg.blue()}};
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(channels[i][0] - channels[i][1]) > std::abs(channels[widest][0] - channels[widest][1]))
            widest = i;
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = std::max(x0, cell.left()); x <= std::min(x1, cell.right()); ++x) {
            const QColor p = image.pixelColor(x, y);
            const int got[3] = {p.red(), p.green(), p.blue()};
            const double a = double(got[widest] - channels[widest][1]) / (channels[widest][0] - channels[widest][1]);
            bool mix = a >= 0.5;
            for (int i = 0; i < 3 && mix; ++i)
                mix = std::abs(got[i] - (a * channels[i][0] + (1 - a) * channels[i][1])) <= 24;
            if (mix) ++n;
        }
    return n;
}

// ---------------------------------------------------------------------------------------
// Painting and size
// ---------------------------------------------------------------------------------------

TEST_P(DelegateTest, ParamsArePaintedInTheParamColourWhereTheHitTestFindsThem) {
    const QImage image = Grab();
    const QRect row1 = view->visualRect(Index(1));
    const Span mm = Find(1, "mm");
    ASSERT_GE(mm.left, 0);
    EXPECT_GT(CountColour(image, row1, mm.left, mm.right, kParam), 10);
    // The text before the param is not in its colour, and neither is a caption without one.
    EXPECT_EQ(CountColour(image, row1, row1.left(), mm.left - 2, kParam), 0);
    EXPECT_EQ(CountColour(image, view->visualRect(Index(0)), 0, 10000, kParam), 0);
    // The second row's two params are both found, apart.
    const Span cs = Find(2, "case"), os = Find(2, "os");
    ASSERT_GE(cs.left, 0);
    ASSERT_GT(os.left, cs.right);
    EXPECT_GT(CountColour(image, view->visualRect(Index(2)), os.left, os.right, kParam), 10);
}

TEST_P(DelegateTest, ASelectedItemPaintsItsParamsInTheHighlightedTextColour) {
    view->setCurrentIndex(Index(1));
    QApplication::processEvents();
    const QImage image = Grab();
    const QRect row1 = view->visualRect(Index(1));
    const Span mm = Find(1, "mm");
    const QColor highlighted = view->palette().color(QPalette::Active, QPalette::HighlightedText);
    EXPECT_EQ(CountColour(image, row1, mm.left, mm.right, kParam), 0);
    EXPECT_GT(CountColour(image, row1, mm.left, mm.right, highlighted), 10);
}

TEST_P(DelegateTest, SizeHintFollowsTheMeasuredCaption) {
    auto hint = [&](const char* caption, bool wrap) {
        for (int row = 0; row < model.rowCount(); ++row)
            model.item(row)->setText(QString::fromUtf8(caption));
        if (auto* table = qobject_cast<QTableView*>(view.get())) table->setWordWrap(wrap);
        if (auto* tree = qobject_cast<QTreeView*>(view.get())) tree->setWordWrap(wrap);
        return QSize(view->sizeHintForColumn(0), view->sizeHintForRow(0));
    };
    const QSize one = hint("Brand", false);
    EXPECT_GT(hint("Brand<BR>Case", false).height(), one.height() + 5) << "a line break adds a line";
    EXPECT_GT(hint("<B>Brand and case</B>", false).width(), one.width() + 20) << "a wider caption";
    // Lines wrap at the column's width only when the view asks for it and gives the width
    // (a tree view gives none to any delegate).
    const char* longCaption = "Brand : <A href=\"mm\">International Business</A> and a few more words that wrap";
    EXPECT_EQ(hint(longCaption, false).height(), one.height());
    if (GetParam() == ViewKind::Table) {
        EXPECT_GT(hint(longCaption, true).height(), 2 * one.height() - 4);
    }
}

// ---------------------------------------------------------------------------------------
// Pointer over a param
// ---------------------------------------------------------------------------------------

TEST_P(DelegateTest, HandCursorAndHoveredLookOverAParamOnly) {
    Viewport()->setCursor(Qt::CrossCursor);
    QSignalSpy entered(delegate, &MarkupDelegate::paramEntered);
    const QImage before = Grab();
    const QRect row2 = view->visualRect(Index(2));
    const Span os = Find(2, "os");

    MoveTo(os.Centre());
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered[0][0].toModelIndex(), Index(2));
    EXPECT_EQ(entered[0][1].toString(), "os");
    EXPECT_EQ(entered[0][2].toString(), "Yes");
    MoveTo(os.Centre() + QPoint(1, 0));
    EXPECT_EQ(entered.count(), 2) << "at every move";

    // Only the hovered param changes its look.
    QApplication::processEvents();
    const QImage hovered = Grab();
    bool changedInside = false, changedOutside = false;
    for (int y = row2.top(); y <= row2.bottom(); ++y)
        for (int x = row2.left(); x <= row2.right(); ++x)
            if (hovered.pixel(x, y) != before.pixel(x, y)) (x >= os.left && x <= os.right ? changedInside : changedOutside) = true;
    EXPECT_TRUE(changedInside);
    EXPECT_FALSE(changedOutside);

    // Off the param: the cursor the viewport had before, and the plain look again.
    MoveTo(QPoint(row2.left() + 3, os.y));
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(entered.count(), 2);
    QApplication::processEvents();
    EXPECT_EQ(Grab(), before);
}

// ---------------------------------------------------------------------------------------
// Params by id
// ---------------------------------------------------------------------------------------

TEST_P(DelegateTest, ParamsReadDecodedAndWriteEncodedThroughTheModel) {
    struct Case {
        const char* name;
        const char* href;
        const char* value;
        bool written;
        const char* caption; // after the write
    } cases[] = {
        {"plain value", "mm", "Dell", true, R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">Dell</A>)"},
        {"markup characters are encoded", "MM", "<A&B>", true,
         R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">&lt;A&amp;B&gt;</A>)"},
        {"no such param writes nothing", "nope", "x", false, kCaptions[1]},
    };
    for (const Case& c : cases) {
        model.item(1)->setText(kCaptions[1]);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(delegate->setParam(Index(1), c.href, c.value), c.written) << c.name;
        EXPECT_EQ(changed.count(), c.written ? 1 : 0) << c.name;
        EXPECT_EQ(model.item(1)->text().toStdString(), c.caption) << c.name;
        if (c.written) {
            EXPECT_EQ(delegate->param(Index(1), c.href).toStdString(), c.value) << c.name;
        }
    }
    EXPECT_EQ(delegate->param(Index(0), "mm"), QString());
}

INSTANTIATE_TEST_SUITE_P(Views, DelegateTest, ::testing::Values(ViewKind::Table, ViewKind::Tree),
                         [](const auto& info) { return info.param == ViewKind::Table ? "Table" : "Tree"; });

} // namespace
} // namespace corvela
