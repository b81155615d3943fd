// MarkupDelegate in Qt's own views: painted params, hover, sizes, params by id, and what a
// click or a key opens and writes, and its undo. Each behaviour runs on a QTableView and a QTreeView
// over the same QStandardItemModel, driven with QTest offscreen.
#include "corvela/control/param_request.h"
#include "corvela/delegate/markup_delegate.h"
#include "corvela/delegate/markup_filter_model.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/markup/markup_layout.h"
#include "platform/text/strings.h"
#include "ui/host_calls.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace corvela {
namespace {

// The test parameter. SetUp builds the view it names, and a test branches on it where the two
// views differ by design: word wrap in size hints, and where Tab goes after the last param.
enum class ViewKind { Table, Tree };

// SetUp gives this to the delegate and the painting tests count it, so a test that sets another
// param colour must count that one instead.
const QColor kParam(0x00, 0x80, 0x00);

// Row 0 has no param; row 1 one; row 2 two.
const char* const kCaptions[] = {
    "<B>Computer supplies</B>",
    R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A>)",
    R"(Case : <A href="case" class="MENU" props="Desktop,Tower">Desktop</A> and <A href="os" class="LIST" props="Yes,No">Yes</A>)",
};

// Where a param lies in its row: the first and last viewport x that hit it.
struct Span {
    // A left of -1 means the param was not hit. Check left before using Centre(), which would then
    // give x = -1, outside the viewport.
    int left = -1, right = -1, y = 0;
    QPoint Centre() const { return {(left + right) / 2, y}; }
};

class DelegateTest : public ::testing::TestWithParam<ViewKind> {
public: // the tables' steps drive the fixture too
    // A fatal assertion here makes googletest skip the test body, so tests may rely on a window
    // that is exposed and active. Without activation, key events and the active palette colours
    // would not be dependable.
    void SetUp() override {
        for (const char* c : kCaptions)
            model.appendRow(new QStandardItem(QString::fromUtf8(c)));
        if (GetParam() == ViewKind::Table) {
            auto* table = new QTableView;
            // Lets the only column fill the viewport, so that the default section width does not
            // cut the captions. A tree view's header stretches its last section by default.
            table->horizontalHeader()->setStretchLastSection(true);
            view.reset(table);
        } else {
            auto* tree = new QTreeView;
            // Without the root decoration a top-level cell has no branch area before it and starts
            // at the left edge, as in the table.
            tree->setRootIsDecorated(false);
            view.reset(tree);
        }
        view->setModel(&model);
        // The view is the delegate's parent and deletes it. setItemDelegate takes no ownership, so
        // the parent given here is what frees it.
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
    // Members are destroyed after TearDown, so events still queued by a test are handled while the
    // view, the delegate and the model exist.
    void TearDown() override { QApplication::processEvents(); }

    // Mouse positions, visualRect and paramAt all use the viewport's coordinates, not those of the
    // view with its header and frame.
    QWidget* Viewport() { return view->viewport(); }
    // Asks the view's current model, not the fixture's, so after setModel the row is the one the
    // view shows: with a filtering proxy, row 0 may be source row 1.
    QModelIndex Index(int row) { return view->model()->index(row, 0); }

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
    void Click(QPoint p) { QTest::mouseClick(Viewport(), Qt::LeftButton, {}, p); }
    void ClickParam(int row, const QString& href) {
        const Span s = Find(row, href);
        ASSERT_GE(s.left, 0) << href.toStdString();
        Click(s.Centre());
    }
    // The editors are the view's: the list the delegate opened, if any.
    TPopupListBox* List() { return view->findChild<TPopupListBox*>(); }
    bool AnythingOpen() {
        // The menu and the list are windows; the other editors are children of the viewport.
        for (QWidget* w : view->findChildren<QWidget*>())
            if (w->isVisible() && (w->isWindow() || dynamic_cast<TPopupEditorState*>(w))) return true;
        return false;
    }
    void Choose(TPopupListBox& list, int row) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
    }
    static std::vector<std::string> Items(const TPopupListBox& l) {
        std::vector<std::string> out;
        for (int i = 0; i < l.count(); ++i)
            out.push_back(l.ItemText(i));
        return out;
    }
    // A second column whose cell in row holds a param "w" that goes on over a line break,
    // in a column that does not start at the view's left edge.
    QModelIndex AddTwoLineParam(int row) {
        model.setColumnCount(2);
        model.setItem(
            row, 1,
            new QStandardItem(R"(Size <A href="w" class="LIST" props="a,b">first<BR>second line</A>)"));
        if (auto* table = qobject_cast<QTableView*>(view.get())) {
            table->setColumnWidth(0, 150);
            table->resizeRowsToContents();
        }
        if (auto* tree = qobject_cast<QTreeView*>(view.get())) tree->setColumnWidth(0, 150);
        QApplication::processEvents();
        return model.index(row, 1);
    }
    // Each paramChanged as "row href old->new".
    std::vector<std::string> changes;
    void RecordChanges() {
        QObject::connect(delegate, &MarkupDelegate::paramChanged,
                         [this](const QModelIndex& i, const QString& href, const QString& from, const QString& to) {
                             changes.push_back(std::to_string(i.row()) + " " + href.toStdString() + " " +
                                               from.toStdString() + "->" + to.toStdString());
                         });
    }

    // A model the host can reset, as QSqlTableModel::select does after submitAll.
    struct Model : QStandardItemModel {
        void Reset() {
            beginResetModel();
            endResetModel();
        }
    } model;
    std::unique_ptr<QAbstractItemView> view;
    MarkupDelegate* delegate = nullptr;
};

// Pixels of the cell in columns [x0, x1] painted in colour c over the cell's background:
// text is smoothed, so a pixel counts when it is a mix of c and the background that is at
// least half c.
int CountColour(const QImage& image, const QRect& cell, int x0, int x1, const QColor& c) {
    // The background is sampled two pixels in from the top right corner, so the caption must not
    // reach there. For a selected row this gives the highlight colour, and the same count works.
    const QColor bg = image.pixelColor(cell.right() - 2, cell.top() + 2);
    const int channels[3][2] = {{c.red(), bg.red()}, {c.green(), bg.green()}, {c.blue(), bg.blue()}};
    int widest = 0;
    // The channel where c and the background differ most gives the steadiest estimate of the mix.
    // For kParam on white the differences are 255, 127 and 255, so red is kept, as only a larger
    // one replaces it.
    for (int i = 1; i < 3; ++i)
        if (std::abs(channels[i][0] - channels[i][1]) > std::abs(channels[widest][0] - channels[widest][1]))
            widest = i;
    int n = 0;
    // Both ends are inclusive and cut to the cell, so a range such as 0 to 10000 means its whole
    // width.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = std::max(x0, cell.left()); x <= std::min(x1, cell.right()); ++x) {
            const QColor p = image.pixelColor(x, y);
            const int got[3] = {p.red(), p.green(), p.blue()};
            // The share of c, from one channel. For kParam on white, a red of 102 gives (102 -
            // 255) / (0 - 255) = 0.6. Green should then be 0.6 * 128 + 0.4 * 255 = 178.8, and the
            // loop below accepts 155 to 202. This keeps out colours that match in one channel
            // only.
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
    // The bound is low on purpose: fonts and smoothing differ between platforms, and a few solid
    // pixels are enough to show that the colour was used.
    EXPECT_GT(CountColour(image, row1, mm.left, mm.right, kParam), 10);
    // The text before the param is not in its colour, and neither is a caption without one.
    EXPECT_EQ(CountColour(image, row1, row1.left(), mm.left - 2, kParam), 0);
    EXPECT_EQ(CountColour(image, view->visualRect(Index(0)), 0, 10000, kParam), 0);
    // The second row's two params are both found, apart.
    const Span cs = Find(2, "case"), os = Find(2, "os");
    ASSERT_GE(cs.left, 0);
    // This also catches a missing "os": its left would be -1, which is not greater than the right
    // end of a param that was found.
    ASSERT_GT(os.left, cs.right);
    EXPECT_GT(CountColour(image, view->visualRect(Index(2)), os.left, os.right, kParam), 10);
}

TEST_P(DelegateTest, ARightToLeftViewPaintsAndFindsCaptionsFromTheCellsRightEdge) {
    const Span before = Find(1, "mm");
    view->setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    const QRect cell = view->visualRect(Index(1));
    const Span mm = Find(1, "mm");
    ASSERT_GE(mm.left, 0) << "the param is not found in a right-to-left view";
    // The caption ends near the cell's right edge, its param last as in reading order.
    EXPECT_GT(mm.left, cell.center().x());
    EXPECT_LT(cell.right() - mm.right, 12);
    EXPECT_EQ(mm.right - mm.left, before.right - before.left);
    EXPECT_GT(CountColour(Grab(), cell, mm.left, mm.right, kParam), 10) << "not painted where it is found";
    ClickParam(1, "mm");
    TPopupListBox* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    EXPECT_NEAR(list->geometry().left(), Viewport()->mapToGlobal(QPoint(mm.left, 0)).x(), 8);
    list->hide();
}

// Where the cell is known to be one colour the delegate draws a caption from its picture, and
// shows exactly what drawing its runs shows: on the base and on an alternate row, over an
// item's background colour, selected, with a param hovered and one framed by the keys, with
// the view's focus and without (device pixel ratio 2: the desktop tests).
TEST_P(DelegateTest, PicturesShowWhatTheRunsShow) {
    model.appendRow(new QStandardItem(QString::fromUtf8(kCaptions[1])));
    view->setAlternatingRowColors(true);
    model.item(0)->setBackground(QColor(255, 240, 200));
    view->setCurrentIndex(Index(2));
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Tab); // frames row 2's first param
    MoveTo(Find(1, "mm").Centre());
    const std::size_t budget = TMarkupLayout::PixelBudget();
    auto render = [&] {
        QImage image(Viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        Viewport()->render(&image);
        return image;
    };
    // Fusion fills the current item's focus frame (its runs are drawn there); Windows only
    // outlines it.
    for (const char* styleName : {"fusion", "windows"})
        for (const bool focused : {true, false}) {
            SCOPED_TRACE(std::string(styleName) + (focused ? ", focused" : ", without the focus"));
            std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
            view->setStyle(style.get());
            if (focused)
                view->setFocus();
            else
                view->clearFocus();
            TMarkupLayout::SetPixelBudget(0); // none kept: the runs are drawn
            const QImage runs = render();
            TMarkupLayout::SetPixelBudget(budget);
            for (int i = 0; i < 3; ++i) // kept, then asked for, then made
                (void)render();
            EXPECT_GT(TMarkupLayout::PixelBytes(), 0u) << "no picture drawn";
            EXPECT_EQ(render(), runs);
            view->setStyle(nullptr);
        }
}

// The rows of pixels in [y0, y1] along which nearly all of [x0, x1] is within a few levels of c.
int LinesOf(const QImage& image, int x0, int x1, int y0, int y1, const QColor& c) {
    int lines = 0;
    for (int y = y0; y <= y1; ++y) {
        int n = 0;
        for (int x = x0; x <= x1; ++x) {
            const QColor p = image.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) +
                     std::abs(p.blue() - c.blue()) <
                 40;
        }
        lines += n * 10 >= (x1 - x0 + 1) * 9;
    }
    return lines;
}

// On a selected item the params are in the highlighted text colour as the rest, and are told
// from it by their underline.
TEST_P(DelegateTest, ASelectedItemPaintsItsParamsInTheHighlightedTextColourUnderlined) {
    view->setCurrentIndex(Index(1));
    QApplication::processEvents();
    const QImage image = Grab();
    const QRect row1 = view->visualRect(Index(1));
    const Span mm = Find(1, "mm");
    ASSERT_GE(mm.left, 0);
    const QColor highlighted = view->palette().color(QPalette::Active, QPalette::HighlightedText);
    EXPECT_EQ(CountColour(image, row1, mm.left, mm.right, kParam), 0);
    EXPECT_GT(CountColour(image, row1, mm.left, mm.right, highlighted), 10);
    EXPECT_GE(LinesOf(image, mm.left + 1, mm.right - 1, row1.top(), row1.bottom(), highlighted), 1);
    // "Brand" is not underlined.
    EXPECT_EQ(LinesOf(image, row1.left() + 6, mm.left - 12, row1.top(), row1.bottom(), highlighted), 0);
}

// The param the keys are on has the style's frame around its dotted one, two pixels wide: in
// the highlight colour on the current item, in the highlighted text colour where the item is
// selected too.
TEST_P(DelegateTest, TheFocusedParamHasAFrameThatStandsOutFromItsItem) {
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "current only");
        view->setFocus();
        view->setCurrentIndex(Index(1));
        if (!selected) view->selectionModel()->clearSelection();
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QApplication::processEvents();
        const QImage image = Grab();
        const Span mm = Find(1, "mm");
        ASSERT_GE(mm.left, 0);
        const QColor want = view->palette().color(QPalette::Active,
                                                  selected ? QPalette::HighlightedText : QPalette::Highlight);
        const auto count = [&](int x0, int x1) {
            int n = 0;
            for (int x = x0; x <= x1; ++x)
                n += image.pixelColor(x, mm.y) == want;
            return n;
        };
        EXPECT_EQ(count(mm.left - 4, mm.left - 1), 2) << "left of the param";
        EXPECT_EQ(count(mm.right + 1, mm.right + 4), 2) << "right of it";
        QTest::keyClick(view.get(), Qt::Key_Backtab); // the keys leave the param
    }
}

TEST_P(DelegateTest, SizeHintFollowsTheMeasuredCaption) {
    // Every row gets the same caption because the column hint is the widest of the visible rows; a
    // longer caption left in another row would hide the change. setWordWrap is not in the common
    // base class, so each view type is tried, and the cast that fails gives null and is skipped.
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
    // The same long caption without wrapping must stay one line high, so the growth checked below
    // comes from wrapping alone.
    EXPECT_EQ(hint(longCaption, false).height(), one.height());
    if (GetParam() == ViewKind::Table) {
        // Slightly less than twice one line is enough, since a cell's margins need not double with
        // its lines: with one line at 20 pixels, anything above 36 passes.
        EXPECT_GT(hint(longCaption, true).height(), 2 * one.height() - 4);
    }
}

// ---------------------------------------------------------------------------------------
// Pointer over a param
// ---------------------------------------------------------------------------------------

TEST_P(DelegateTest, HandCursorAndHoveredLookOverAParamOnly) {
    // A cursor that is not the default shows later that the delegate restores the viewport's own
    // cursor rather than just clearing it to an arrow.
    Viewport()->setCursor(Qt::CrossCursor);
    QSignalSpy entered(delegate, &MarkupDelegate::paramEntered);
    const QImage before = Grab();
    const QRect row2 = view->visualRect(Index(2));
    const Span os = Find(2, "os");

    MoveTo(os.Centre());
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Fatal, because the next lines read the first recorded signal.
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered[0][0].toModelIndex(), Index(2));
    EXPECT_EQ(entered[0][1].toString(), "os");
    EXPECT_EQ(entered[0][2].toString(), "Yes");
    // One pixel to the right is still inside the param, so the second signal comes from a move
    // within it, not from entering it again.
    MoveTo(os.Centre() + QPoint(1, 0));
    EXPECT_EQ(entered.count(), 2) << "at every move";

    // Only the hovered param changes its look.
    QApplication::processEvents();
    const QImage hovered = Grab();
    bool changedInside = false, changedOutside = false;
    // Compares the row with its look before the hover and sets one of the two flags by column. The
    // row's other param lies outside the span of "os", so a change in its look would fail too.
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
    // The whole viewport is compared, so a hovered look left behind in any row would show.
    EXPECT_EQ(Grab(), before);
}

// The pointer going to and fro between two cells, then over a cell whose caption changed
// under it: each cell shows its own look again, and the hit is the new caption's.
TEST_P(DelegateTest, HoverFollowsThePointerBackAndForthAndAChangedCaption) {
    Viewport()->setCursor(Qt::CrossCursor);
    const QImage before = Grab();
    const Span mm = Find(1, "mm");
    const Span os = Find(2, "os");
    for (int i = 0; i < 4; ++i)
        MoveTo(i % 2 ? os.Centre() : mm.Centre());
    QApplication::processEvents();
    MoveTo(QPoint(view->visualRect(Index(0)).left() + 3, view->visualRect(Index(0)).center().y()));
    QApplication::processEvents();
    EXPECT_EQ(Grab(), before) << "both cells back to their plain look";

    MoveTo(mm.Centre());
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::PointingHandCursor);
    model.item(1)->setText(R"(Brand, as the shop names it : <A href="mm">IBM</A>)");
    MoveTo(mm.Centre() + QPoint(1, 0));
    EXPECT_NE(Viewport()->cursor().shape(), Qt::PointingHandCursor) << "plain text is there now";
    EXPECT_TRUE(delegate->paramAt(view.get(), mm.Centre()).isEmpty());
    const Span moved = Find(1, "mm");
    ASSERT_GE(moved.left, 0);
    MoveTo(moved.Centre());
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::PointingHandCursor);
}

// ---------------------------------------------------------------------------------------
// Params by id
// ---------------------------------------------------------------------------------------

TEST_P(DelegateTest, ParamsReadDecodedAndWriteEncodedThroughTheModel) {
    // The second case asks for "MM" while the caption has "mm": the lookup ignores letter case and
    // the write keeps the caption's own spelling. It also shows the round trip, where "<A&B>" is
    // stored as "&lt;A&amp;B&gt;" and read back as given.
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
        // Restored before the spy is made, so that this write is not counted as one of setParam's.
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

    // A caption kept in a role of its own is read and written there; the display text stays.
    delegate->setCaptionRole(Qt::UserRole + 1);
    // Row 0's display text has no params, so the write below can succeed only if the delegate
    // reads the new role.
    model.item(0)->setData(kCaptions[1], Qt::UserRole + 1);
    EXPECT_TRUE(delegate->setParam(Index(0), "mm", "HP"));
    EXPECT_EQ(delegate->param(Index(0), "mm"), "HP");
    EXPECT_EQ(model.item(0)->text().toStdString(), kCaptions[0]);
}

// ---------------------------------------------------------------------------------------
// What a click, Enter or F2 opens, and what it writes
// ---------------------------------------------------------------------------------------

TEST_P(DelegateTest, ClickOnAParamOpensItsListAtTheParamAndAChoiceWritesTheModelOnce) {
    RecordChanges();
    QSignalSpy written(&model, &QAbstractItemModel::dataChanged);
    const Span mm = Find(1, "mm");
    QRect rect;
    // Only the param's rectangle is wanted here, to work out where the list should appear.
    delegate->paramAt(view.get(), mm.Centre(), nullptr, &rect);
    Click(mm.Centre());

    TPopupListBox* list = List();
    ASSERT_TRUE(list && list->isVisible());
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"Compaq", "Dell", "IBM"}));
    EXPECT_EQ(list->ItemIndex(), 2);
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below it:
    // with a top of 30 and a height of 16, bottom is 45 and the list starts at 46.
    EXPECT_EQ(list->pos(), Viewport()->mapToGlobal(QPoint(mm.left, rect.bottom() + 1))) << "below the param";
    EXPECT_EQ(view->currentIndex(), Index(1));
    // Opening the list must not touch the model; the single write counted below belongs to the
    // choice.
    EXPECT_EQ(written.count(), 0);

    Choose(*list, 1);
    EXPECT_FALSE(list->isVisible());
    // Exactly one dataChanged: a choice that wrote on the click and again on closing would give
    // two.
    ASSERT_EQ(written.count(), 1);
    EXPECT_EQ(written[0][0].toModelIndex(), Index(1));
    EXPECT_EQ(model.item(1)->text().toStdString(),
              R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">Dell</A>)");
    EXPECT_EQ(changes, (std::vector<std::string>{"1 mm IBM->Dell"}));
}

TEST_P(DelegateTest, EscapeWritesNothing) {
    RecordChanges();
    model.item(2)->setText(R"(Name : <A href="name" class="EDIT">Bob</A> on <A href="mm" class="LIST" props="a,b">a</A>)");
    QSignalSpy written(&model, &QAbstractItemModel::dataChanged);
    struct Case {
        const char* href;
        // A function rather than a pointer, so that the lookup runs after the click that opens the
        // editor.
        std::function<QWidget*()> editor;
    } cases[] = {
        {"mm", [&]() -> QWidget* { return List(); }},
        {"name", [&]() -> QWidget* { return view->findChild<TPopupEdit*>(); }},
    };
    for (const Case& c : cases) {
        ClickParam(2, c.href);
        QWidget* editor = c.editor();
        ASSERT_TRUE(editor && editor->isVisible()) << c.href;
        // Moves the selection or types a letter first, so that Escape has a pending change to
        // throw away.
        QTest::keyClick(editor, Qt::Key_Down);
        QTest::keyClicks(editor, "x");
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_FALSE(editor->isVisible()) << c.href;
    }
    EXPECT_EQ(written.count(), 0);
    EXPECT_TRUE(changes.empty());
}

TEST_P(DelegateTest, EnterAndF2OpenTheFirstParamOfTheCurrentItem) {
    RecordChanges();
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_Return}) {
        view->setCurrentIndex(Index(1));
        view->setFocus();
        QTest::keyClick(view.get(), key);
        TPopupListBox* list = List();
        ASSERT_TRUE(list && list->isVisible()) << key;
        EXPECT_EQ(list->pos().x(), Viewport()->mapToGlobal(QPoint(Find(1, "mm").left, 0)).x()) << key;
        // Closes the list so that the next key has to open it again; otherwise the second round
        // could pass on the first one's list.
        QTest::keyClick(list, Qt::Key_Escape);
    }
    // The first of two params: a menu, run here; its choice is written like a list's.
    view->setCurrentIndex(Index(2));
    std::vector<std::string> items;
    // Queued before the key press because the menu runs its own event loop inside keyClick, which
    // returns only once the menu is closed. The timer fires in that loop, reads the items and
    // triggers the second one. trigger() does not close a menu, so close() is what ends the loop.
    QTimer::singleShot(0, view.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            items.push_back(a->text().toStdString());
        menu->actions().at(1)->trigger();
        menu->close();
    });
    QTest::keyClick(view.get(), Qt::Key_F2);
    EXPECT_EQ(items, (std::vector<std::string>{"Desktop", "Tower"}));
    EXPECT_EQ(changes, (std::vector<std::string>{"2 case Desktop->Tower"}));
}

// A cell with three params, with keys alone: Tab frames each param in turn (the cell
// repaints), the opening keys open the framed one, a change of each lands in the caption, and
// Ctrl+Z takes all three back, Ctrl+Shift+Z does them again.
TEST_P(DelegateTest, KeysAloneReachAndChangeEveryParamOfACellAndUndoTakesThemBack) {
    const QString three =
        R"(A <A href="a" class="LIST" props="x,y">x</A> B <A href="b" class="SPIN">3</A> C <A href="c" class="LIST" props="p,q">p</A>)";
    model.item(2)->setText(three);
    QUndoStack undo;
    delegate->setUndoStack(&undo);
    RecordChanges();
    view->setCurrentIndex(Index(2));
    view->setFocus();
    const QRect cell = view->visualRect(Index(2));
    // One step per param, each with another opening key: Return then Down takes x to y, Space then
    // Up takes 3 to 4, Alt+Down then Down takes p to q.
    struct Step {
        Qt::Key open;
        Qt::KeyboardModifiers modifiers;
        Qt::Key change;
    } steps[] = {{Qt::Key_Return, {}, Qt::Key_Down}, {Qt::Key_Space, {}, Qt::Key_Up}, {Qt::Key_Down, Qt::AltModifier, Qt::Key_Down}};
    for (const Step& step : steps) {
        // Taken anew in each step, after the previous change was painted, so a difference after
        // Tab comes from the frame and not from new text.
        const QImage before = Grab().copy(cell);
        QTest::keyClick(view.get(), Qt::Key_Tab);
        EXPECT_EQ(view->currentIndex(), Index(2)) << "Tab stays in the cell while it has params";
        EXPECT_NE(Grab().copy(cell), before) << "the focus frame moved";
        QTest::keyClick(view.get(), step.open, step.modifiers);
        QWidget* editor = nullptr;
        // Editors from earlier steps may still exist as hidden children, so only the visible one
        // is taken.
        for (QWidget* w : {static_cast<QWidget*>(List()), static_cast<QWidget*>(view->findChild<TPopupSpinEdit*>())})
            if (w && w->isVisible()) editor = w;
        ASSERT_TRUE(editor) << step.open;
        QTest::keyClick(editor, step.change);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(view->currentIndex(), Index(2));
    }
    EXPECT_EQ(changes, (std::vector<std::string>{"2 a x->y", "2 b 3->4", "2 c p->q"}));
    EXPECT_EQ(model.item(2)->text().toStdString(),
              R"(A <A href="a" class="LIST" props="x,y">y</A> B <A href="b" class="SPIN">4</A> C <A href="c" class="LIST" props="p,q">q</A>)");
    // One command for each change, with the newest at index 2, so its text names the last value,
    // q.
    EXPECT_EQ(undo.count(), 3);
    EXPECT_TRUE(undo.text(2).startsWith("Change ") && undo.text(2).endsWith(" to q")) << undo.text(2).toStdString();

    view->setFocus();
    // Undo runs from the newest change back: c, then b, then a. The caption must then equal the
    // original text exactly.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model.item(2)->text(), three);
    // A single redo brings back only the oldest change, so a is y again while b and c keep their
    // first values.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model.item(2)->text().toStdString(),
              R"(A <A href="a" class="LIST" props="x,y">y</A> B <A href="b" class="SPIN">3</A> C <A href="c" class="LIST" props="p,q">p</A>)");

    // Another current item starts with no framed param. Past the last param Tab leaves the cell
    // as it leaves one without params (a table moves on to the next cell); Shift+Tab comes back
    // to the last param first.
    view->setCurrentIndex(Index(1));
    // Going by way of row 1 is what clears the frame: row 2 was already current, and setting it
    // again would change nothing.
    view->setCurrentIndex(Index(2));
    // These frame a, b and c in turn, so the current index has not moved yet.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(view->currentIndex(), Index(2));
    QTest::keyClick(view.get(), Qt::Key_Tab);
    if (GetParam() == ViewKind::Table) {
        EXPECT_NE(view->currentIndex(), Index(2)) << "the fourth Tab left the cell";
    }
    // The fourth Tab may have moved the focus out of the view, so it is taken back before more
    // keys are sent.
    view->setFocus();
    view->setCurrentIndex(Index(1));
    view->setCurrentIndex(Index(2));
    QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_F2);
    TPopupListBox* list = List();
    ASSERT_TRUE(list && list->isVisible());
    // The items tell which param was framed: p and q belong to c, while the first param would have
    // given x and y.
    EXPECT_EQ(Items(*list), (std::vector<std::string>{"p", "q"}));
    QTest::keyClick(list, Qt::Key_Escape);
}

// Date and number editors show their whole value, however narrow the param.
// Children of the viewport over the param, as the view's own editors stand over a cell.
TEST_P(DelegateTest, DateAndSpinEditorsStandOverTheParamWideEnoughForTheirText) {
    model.item(2)->setText(R"(<A href="d" class="DATE">20/01/2001</A> <A href="n" class="SPIN">7</A>)");
    struct Case {
        const char* href;
        std::function<QWidget*()> editor;
    } cases[] = {
        {"d", [&]() -> QWidget* { return view->findChild<TPopupDatePicker*>(); }},
        {"n", [&]() -> QWidget* { return view->findChild<TPopupSpinEdit*>(); }},
    };
    for (const auto& [href, find] : cases) {
        QRect param;
        delegate->paramAt(view.get(), Find(2, href).Centre(), nullptr, &param);
        ClickParam(2, href);
        QWidget* editor = find();
        ASSERT_TRUE(editor && editor->isVisible()) << href;
        EXPECT_GE(editor->width(), editor->sizeHint().width()) << href;
        EXPECT_EQ(editor->parentWidget(), Viewport()) << href;
        EXPECT_EQ(editor->pos(), param.topLeft() + QPoint(2, -2)) << href;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
}

TEST_P(DelegateTest, AProxyBetweenViewAndModelWritesTheSourceRowItShows) {
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterRegularExpression("A href"); // the heading goes: source rows 1 and 2 show as 0 and 1
    view->setModel(&proxy);
    QApplication::processEvents();
    RecordChanges();
    const QModelIndex shown = proxy.mapFromSource(model.index(1, 0));
    ASSERT_EQ(shown.row(), 0);

    ClickParam(shown.row(), "mm");
    ASSERT_TRUE(List() && List()->isVisible());
    Choose(*List(), 0);
    EXPECT_EQ(model.item(1)->text().toStdString(),
              R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">Compaq</A>)");
    EXPECT_EQ(model.item(0)->text().toStdString(), kCaptions[0]);
    EXPECT_EQ(model.item(2)->text().toStdString(), kCaptions[2]);
    EXPECT_EQ(changes, (std::vector<std::string>{"1 mm IBM->Compaq"})) << "the source row";
}

// The new value makes the filter drop the row: the signal still names it (in the source
// model, as taken when the list opened), and undo writes it back, so the row shows again.
TEST_P(DelegateTest, AnEditThatMakesAFilterDropTheRowNamesItsSourceRowAndUndoes) {
    MarkupFilterModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterFixedString("IBM");
    view->setModel(&proxy);
    QApplication::processEvents();
    QUndoStack undo;
    delegate->setUndoStack(&undo);
    QSignalSpy changed(delegate, &MarkupDelegate::paramChanged);
    ASSERT_EQ(proxy.rowCount(), 1);

    ClickParam(0, "mm");
    ASSERT_TRUE(List() && List()->isVisible());
    Choose(*List(), 1);
    EXPECT_EQ(proxy.rowCount(), 0) << "Dell is not shown";
    ASSERT_EQ(changed.count(), 1);
    const auto index = changed[0][0].value<QPersistentModelIndex>();
    EXPECT_TRUE(index.isValid());
    EXPECT_EQ(index.model(), &model);
    EXPECT_EQ(index.row(), 1);
    EXPECT_EQ(changed[0][3].toString(), "Dell");

    ASSERT_EQ(undo.count(), 1);
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model.item(1)->text().toStdString(), kCaptions[1]);
    EXPECT_EQ(proxy.rowCount(), 1);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].value<QPersistentModelIndex>(), index);
}

// Undo after the host acted on the model. Rows 1 and 2 each get one user's change (in both
// orders, so that row 2's command is once the next to undo and once under row 1's). A host
// change of a row's caption, the row going, or a model reset drops the commands there; what
// leaves the caption alone keeps them working, by persistent index. Every Ctrl+Z either
// changes a caption or finds nothing left to undo.
TEST_P(DelegateTest, UndoNeverWritesOverTheHostsChangeAndNeverMovesTheStackForNothing) {
    const std::string row1 = R"(Row 1 <A href="p" class="LIST" props="v1,USER">v1</A>)";
    const std::string row2 = R"(Row 2 <A href="p" class="LIST" props="v2,USER">v2</A>)";
    const std::string host = R"(Row 2 host <A href="p">host</A>)";
    const auto caption = [](const std::string& row, const char* value) {
        std::string c = row;
        c.replace(c.find(">v") + 1, 2, value);
        return c;
    };
    struct Case {
        const char* name;
        std::function<void(DelegateTest&)> act;
        std::vector<std::string> after; // the captions once everything is undone
    };
    const Case cases[] = {
        {"host rewrites row 2", [&](DelegateTest& t) { t.model.item(2)->setText(QString::fromStdString(host)); },
         {kCaptions[0], row1, host}},
        {"host rewrites row 2 unannounced (the model's signals blocked)",
         [&](DelegateTest& t) {
             const QSignalBlocker quiet(t.model);
             t.model.item(2)->setText(QString::fromStdString(host));
         },
         {kCaptions[0], row1, host}},
        {"host sets a param of row 2", [](DelegateTest& t) { t.delegate->setParam(t.model.index(2, 0), "p", "H"); },
         {kCaptions[0], row1, caption(row2, "H")}},
        {"another column of row 2 changes", [](DelegateTest& t) { t.model.item(2, 1)->setText("x"); },
         {kCaptions[0], row1, row2}},
        {"rows sorted (layout changed)",
         [](DelegateTest& t) { t.model.sort(0, Qt::DescendingOrder); },
         {row2, row1, kCaptions[0]}},
        {"row 2 removed", [](DelegateTest& t) { t.model.removeRow(2); }, {kCaptions[0], row1}},
        {"model reset", [](DelegateTest& t) { t.model.Reset(); },
         {kCaptions[0], caption(row1, "USER"), caption(row2, "USER")}},
    };
    QUndoStack undo;
    delegate->setUndoStack(&undo);
    for (const Case& c : cases) {
        for (const bool row2Last : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (row2Last ? ", row 2 last" : ", row 2 first"));
            undo.clear();
            model.setRowCount(0);
            model.appendRow(new QStandardItem(kCaptions[0]));
            model.appendRow({new QStandardItem(QString::fromStdString(row1)), new QStandardItem("a")});
            model.appendRow({new QStandardItem(QString::fromStdString(row2)), new QStandardItem("b")});
            for (const int row : row2Last ? std::vector<int>{1, 2} : std::vector<int>{2, 1}) {
                ASSERT_TRUE(delegate->activateParam(view.get(), Index(row), "p"));
                ASSERT_TRUE(List() && List()->isVisible());
                List()->SetItemIndex(1);
                QTest::keyClick(List(), Qt::Key_Return);
            }
            ASSERT_EQ(model.item(2)->text().toStdString(), caption(row2, "USER"));
            c.act(*this);
            const auto captions = [this] {
                std::vector<std::string> out;
                for (int r = 0; r < model.rowCount(); ++r)
                    out.push_back(model.item(r)->text().toStdString());
                return out;
            };
            view->setFocus();
            for (int press = 0; press < 3; ++press) {
                const std::vector<std::string> before = captions();
                const int index = undo.index();
                QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
                EXPECT_TRUE(captions() != before || (undo.index() == index && !undo.canUndo()))
                    << "press " << press << " moved the stack and changed nothing";
            }
            EXPECT_EQ(captions(), c.after);
            EXPECT_FALSE(undo.canUndo());
        }
    }
}

TEST_P(DelegateTest, NothingOpensOnAnItemThatCannotBeEditedNorOverPlainText) {
    QSignalSpy written(&model, &QAbstractItemModel::dataChanged);
    struct Case {
        const char* name;
        bool editable;
        std::function<void(DelegateTest&)> act;
    } cases[] = {
        {"click on a param of a read-only item", false, [](DelegateTest& t) { t.ClickParam(1, "mm"); }},
        {"F2 on a read-only item", false,
         [](DelegateTest& t) {
             t.view->setCurrentIndex(t.Index(1));
             QTest::keyClick(t.view.get(), Qt::Key_F2);
         }},
        {"double click on plain text", true,
         [](DelegateTest& t) {
             const QRect cell = t.view->visualRect(t.Index(1));
             // Four pixels in is the text before the param. The item is editable, and a double
             // click there would by default open the view's own inline editor, which would show
             // the raw markup.
             QTest::mouseDClick(t.Viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 4, cell.center().y()));
         }},
    };
    for (const Case& c : cases) {
        model.item(1)->setEditable(c.editable);
        // Changing the editable flag emits dataChanged itself, so the spy is emptied before the
        // action under test.
        written.clear();
        c.act(*this);
        EXPECT_FALSE(AnythingOpen()) << c.name;
        // An inline editor would be a child of the viewport or of the view, not a window, so
        // AnythingOpen() does not see it and these two checks look for it.
        EXPECT_EQ(view->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly), nullptr) << c.name;
        for (QWidget* w : Viewport()->findChildren<QWidget*>())
            EXPECT_FALSE(w->isVisible()) << c.name << ": an editor over the markup";
        EXPECT_EQ(written.count(), 0) << c.name;
    }
    // No hand over a param that does nothing.
    model.item(1)->setEditable(false);
    // The hit test still finds the param of a read-only item; only the hand cursor and the opening
    // are withheld.
    MoveTo(Find(1, "mm").Centre());
    EXPECT_NE(Viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_P(DelegateTest, HostHooksGiveValuesAndMayRefuseAChange) {
    RecordChanges();
    model.item(1)->setText(R"(Brand : <A href="mm">IBM</A>)");
    std::vector<std::string> asked;
    // The caption has neither a class nor props, so the list and its items can come only from this
    // hook.
    delegate->onParamList = [&](const QModelIndex& i, const std::string& href, TStringList& values, bool& show) {
        asked.push_back(std::to_string(i.row()) + " " + href);
        values.Add("HP");
        values.Add("IBM");
        show = true;
    };
    // Captured by reference, so the same hook refuses the first choice and lets the second
    // through.
    bool allow = false;
    delegate->onParamChanging = [&](const QModelIndex&, const std::string&, const std::string&, const std::string&,
                                    bool& ok) { ok = allow; };
    ClickParam(1, "mm");
    EXPECT_EQ(asked, (std::vector<std::string>{"1 mm"}));
    ASSERT_TRUE(List() && List()->isVisible());
    EXPECT_EQ(Items(*List()), (std::vector<std::string>{"HP", "IBM"}));
    // Refusing must leave both the caption and the record of changes as they were, though the list
    // was opened and an item chosen.
    Choose(*List(), 0);
    EXPECT_EQ(model.item(1)->text().toStdString(), R"(Brand : <A href="mm">IBM</A>)") << "refused";
    EXPECT_TRUE(changes.empty());

    allow = true;
    ClickParam(1, "mm");
    Choose(*List(), 0);
    EXPECT_EQ(model.item(1)->text().toStdString(), R"(Brand : <A href="mm">HP</A>)");
    EXPECT_EQ(changes, (std::vector<std::string>{"1 mm IBM->HP"}));
}

// What onParamChanging writes into the row stays; the user's value lands in its own param.
TEST_P(DelegateTest, AHostsWriteFromOnParamChangingStays) {
    const QString start = R"(<A href="p" class="LIST" props="old,USER">old</A> <A href="q">q0</A>)";
    struct Case {
        const char* name;
        std::function<void(DelegateTest&, const QModelIndex&)> write;
        const char* after; // nullptr: the row is gone
    };
    const Case cases[] = {
        {"another param", [](DelegateTest& t, const QModelIndex& i) { t.delegate->setParam(i, "q", "HOST"); },
         R"(<A href="p" class="LIST" props="old,USER">USER</A> <A href="q">HOST</A>)"},
        {"the same param", [](DelegateTest& t, const QModelIndex& i) { t.delegate->setParam(i, "p", "HOST"); },
         R"(<A href="p" class="LIST" props="old,USER">USER</A> <A href="q">q0</A>)"},
        {"the param removed", [](DelegateTest& t, const QModelIndex& i) { t.model.setData(i, "gone"); }, "gone"},
        {"the row removed", [](DelegateTest& t, const QModelIndex& i) { t.model.removeRow(i.row()); }, nullptr},
    };
    RecordChanges();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        model.setRowCount(2);
        model.setItem(1, new QStandardItem(start));
        bool done = false;
        delegate->onParamChanging = [&](const QModelIndex& i, const std::string&, const std::string&,
                                        const std::string&, bool&) {
            if (!std::exchange(done, true)) c.write(*this, i);
        };
        ASSERT_TRUE(delegate->activateParam(view.get(), Index(1), "p"));
        ASSERT_TRUE(List() && List()->isVisible());
        Choose(*List(), 1);
        EXPECT_TRUE(done);
        if (c.after) {
            EXPECT_EQ(model.item(1)->text().toStdString(), c.after);
        } else {
            EXPECT_EQ(model.rowCount(), 1);
        }
        EXPECT_EQ(changes.size(), c.after && std::string(c.after) != "gone" ? 1u : 0u);
    }
    delegate->onParamChanging = nullptr;
}

// A model may refuse a caption: nothing changed, so nothing is reported as changed.
TEST_P(DelegateTest, AModelThatRefusesTheCaptionReportsNoChange) {
    // Refuses only writes made through the model's setData. Adding an item with its text does not
    // go through it, so the caption can still be loaded.
    struct Refusing : QStandardItemModel {
        bool setData(const QModelIndex&, const QVariant&, int) override { return false; }
    } refusing;
    refusing.appendRow(new QStandardItem(QString::fromUtf8(kCaptions[1])));
    view->setModel(&refusing);
    QApplication::processEvents();
    RecordChanges();
    const Span mm = Find(0, "mm");
    ASSERT_GE(mm.left, 0);
    Click(mm.Centre());
    ASSERT_TRUE(List() && List()->isVisible());
    Choose(*List(), 0);
    // The choice was made and the write tried, but the delegate has to heed the false that setData
    // returned before it reports anything.
    EXPECT_EQ(refusing.item(0)->text().toStdString(), kCaptions[1]);
    EXPECT_TRUE(changes.empty());
}

// A param that goes on over a line break is reported with the rectangle of its last line,
// whose left edge is then the line's own: that rectangle lies in the param's cell, also in a
// column that does not start at the view's left edge.
TEST_P(DelegateTest, AParamOverTwoLinesIsPlacedInItsCell) {
    const QModelIndex index = AddTwoLineParam(1);
    const QRect cell = view->visualRect(index);
    ASSERT_GT(cell.left(), 100);
    int hits = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            QModelIndex at;
            QRect rect;
            if (delegate->paramAt(view.get(), QPoint(x, y), &at, &rect) != "w") continue;
            ++hits;
            EXPECT_EQ(at, index);
            ASSERT_TRUE(rect.isValid() && cell.contains(rect) && rect.left() <= x) << "hit at " << x << "," << y << ": rect " << rect.left() << ","
                                             << rect.top() << " " << rect.right() << "," << rect.bottom();
        }
    EXPECT_GT(hits, 10);
}

// The readable shade is for the palette's background; a background the model gives is the
// host's choice, and the param keeps its colour on it.
TEST_P(DelegateTest, ParamColourIsShadedOnlyOnThePalettesBackground) {
    const QRect row1 = view->visualRect(Index(1));
    const Span mm = Find(1, "mm");
    ASSERT_GE(mm.left, 0);
    delegate->setParamColor(Qt::yellow);
    view->viewport()->update();
    QApplication::processEvents();
    EXPECT_EQ(CountColour(Grab(), row1, mm.left, mm.right, Qt::yellow), 0) << "yellow on the palette's white";
    model.item(1)->setBackground(QColor(Qt::darkBlue));
    QApplication::processEvents();
    EXPECT_GT(CountColour(Grab(), row1, mm.left, mm.right, Qt::yellow), 10) << "yellow on the host's blue";
    model.item(1)->setBackground(QColor(Qt::white));
    QApplication::processEvents();
    EXPECT_GT(CountColour(Grab(), row1, mm.left, mm.right, Qt::yellow), 10) << "yellow on the host's white";
}

// paramRect: where the param is painted, both edges in place, in viewport coordinates; a
// param over two lines gives the rectangle of both.
TEST_P(DelegateTest, ParamRectHoldsThePaintedParamAndNothingElseOfItsColour) {
    const QModelIndex twoLines = AddTwoLineParam(2);
    const QImage image = Grab();
    struct Case {
        QModelIndex index;
        const char* href;
        int lines;
    };
    for (const Case& c : {Case{Index(1), "mm", 1}, Case{Index(2), "os", 1}, Case{twoLines, "w", 2}}) {
        SCOPED_TRACE(c.href);
        const QRect cell = view->visualRect(c.index);
        const QRect r = delegate->paramRect(view.get(), c.index, c.href);
        ASSERT_TRUE(cell.contains(r)) << r.left() << "," << r.top() << " " << r.right() << "," << r.bottom();
        // All of the param's colour in the cell is inside, on each of its lines.
        const int inside = CountColour(image, QRect(cell.left(), r.top(), cell.width(), r.height()), r.left(),
                                       r.right(), kParam);
        EXPECT_GT(inside, 10 * c.lines);
        if (c.index != Index(2)) { // its only param
            EXPECT_EQ(CountColour(image, cell, cell.left(), cell.right(), kParam), inside);
        }
        if (c.lines == 2) {
            const QRect upper(r.left(), r.top(), r.width(), r.height() / 2),
                lower = upper.translated(0, r.height() / 2);
            EXPECT_GT(CountColour(image, upper, upper.left(), upper.right(), kParam), 10);
            EXPECT_GT(CountColour(image, lower, lower.left(), lower.right(), kParam), 10);
        } else {
            EXPECT_EQ(delegate->paramAt(view.get(), r.center()), c.href);
        }
    }
    const Span mm = Find(1, "mm");
    EXPECT_EQ(delegate->paramRect(view.get(), Index(1), "MM").left(), mm.left);
    EXPECT_TRUE(delegate->paramRect(view.get(), Index(1), "nope").isNull());
    EXPECT_TRUE(delegate->paramRect(view.get(), Index(1), "").isNull());
    EXPECT_TRUE(delegate->paramRect(nullptr, Index(1), "mm").isNull());
}

// The signals hand plain text, the hooks the stored form; paramChanging vetoes like the hook
// and has the last word over it.
TEST_P(DelegateTest, SignalsCarryDecodedValuesAndParamChangingVetoes) {
    RecordChanges();
    model.item(1)->setText(R"(Brand : <A href="mm">A&amp;B</A>)");
    delegate->onParamList = [](const QModelIndex&, const std::string&, TStringList& values, bool& show) {
        values.Add("X<Y");
        show = true;
    };
    std::vector<std::string> hooked;
    bool hookAllows = true;
    delegate->onParamChanging = [&](const QModelIndex&, const std::string&, const std::string& from,
                                    const std::string& to, bool& allow) {
        hooked.push_back(from + "->" + to);
        allow = hookAllows;
    };
    std::vector<std::string> asked;
    bool refuse = true;
    QObject::connect(
        delegate, &MarkupDelegate::paramChanging,
        [&](const QModelIndex& i, const QString& href, const QString& from, TParamRequest* request) {
            asked.push_back(std::to_string(i.row()) + " " + href.toStdString() + " " + from.toStdString() +
                            "->" + request->value.toStdString() +
                            (request->isAccepted() ? "" : " (refused)"));
            if (refuse)
                request->refuse();
            else
                request->accept();
        });
    QString entered;
    QObject::connect(delegate, &MarkupDelegate::paramEntered,
                     [&](const QModelIndex&, const QString&, const QString& v) { entered = v; });
    MoveTo(Find(1, "mm").Centre());
    EXPECT_EQ(entered, "A&B");

    ClickParam(1, "mm");
    ASSERT_TRUE(List() && List()->isVisible());
    Choose(*List(), 0);
    EXPECT_EQ(model.item(1)->text().toStdString(), R"(Brand : <A href="mm">A&amp;B</A>)") << "refused";
    EXPECT_TRUE(changes.empty());

    // The hook refuses, the signal lets it through.
    hookAllows = false;
    refuse = false;
    ClickParam(1, "mm");
    Choose(*List(), 0);
    EXPECT_EQ(model.item(1)->text().toStdString(), R"(Brand : <A href="mm">X&lt;Y</A>)");
    EXPECT_EQ(hooked, (std::vector<std::string>{"A&amp;B->X&lt;Y", "A&amp;B->X&lt;Y"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"1 mm A&B->X<Y", "1 mm A&B->X<Y (refused)"}));
    EXPECT_EQ(changes, (std::vector<std::string>{"1 mm A&B->X<Y"}));
}

// A host closes its window from a hook or a slot: the view (and with it the delegate, its
// child) or the delegate alone is deleted, on each road that reaches the hook. Whatever
// called it stops there (the ASan build sees any use of what is gone).
TEST(DelegateDeleted, AHookOrSlotThatDeletesTheViewOrTheDelegateEndsEverythingCleanly) {
    using testing::OnCallback;
    const auto callback = [](auto field) { return OnCallback(field); };
    const auto signal = [](auto member) { return testing::OnSignal<MarkupDelegate>(member); };
    struct Hook {
        const char* name;
        std::function<void(MarkupDelegate&, QObject&, testing::HostCall)> set;
        std::string road; // the kind of road that reaches it: click, commit or hover
        bool asks;        // not by undo
    };
    const Hook hooks[] = {
        {"onParamClick", callback(&MarkupDelegate::onParamClick), "click", false},
        {"onParamPopup", callback(&MarkupDelegate::onParamPopup), "click", false},
        {"onParamList", callback(&MarkupDelegate::onParamList), "click", false},
        {"onParamPrepare", callback(&MarkupDelegate::onParamPrepare), "click", false},
        {"onParamChanging", callback(&MarkupDelegate::onParamChanging), "commit", true},
        {"paramChanged", signal(&MarkupDelegate::paramChanged), "commit", false},
        {"paramEntered", signal(&MarkupDelegate::paramEntered), "hover", false},
    };
    struct Road {
        const char* name;
        std::string kind;
        const char* anchor;
        std::function<void(QAbstractItemView&, MarkupDelegate&, const std::function<void()>& arm)> run;
        bool undo = false;
    };
    const Road roads[] = {
        {"click", "click", R"(<A href="p" class="EDIT">a</A>)",
         [](QAbstractItemView& v, MarkupDelegate& d, auto arm) {
             arm();
             d.activateParam(&v, v.model()->index(0, 0), "p");
         }},
        {"edit, Enter", "commit", R"(<A href="p" class="EDIT">a</A>)",
         [](QAbstractItemView& v, MarkupDelegate& d, auto arm) {
             d.activateParam(&v, v.model()->index(0, 0), "p");
             QPointer<TPopupEdit> edit = v.findChild<TPopupEdit*>();
             ASSERT_TRUE(edit && edit->isVisible());
             QTest::keyClicks(edit, "x");
             arm();
             QTest::keyClick(edit, Qt::Key_Return);
         }},
        {"list, click", "commit", R"(<A href="p" class="LIST" props="a,b">a</A>)",
         [](QAbstractItemView& v, MarkupDelegate& d, auto arm) {
             d.activateParam(&v, v.model()->index(0, 0), "p");
             TPopupListBox* list = v.findChild<TPopupListBox*>();
             ASSERT_TRUE(list && list->isVisible());
             arm();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
         }},
        {"undo key", "commit", R"(<A href="p" class="LIST" props="a,b">a</A>)",
         [](QAbstractItemView& v, MarkupDelegate& d, auto arm) {
             d.activateParam(&v, v.model()->index(0, 0), "p");
             TPopupListBox* list = v.findChild<TPopupListBox*>();
             ASSERT_TRUE(list && list->isVisible());
             list->SetItemIndex(1);
             QTest::keyClick(list, Qt::Key_Return);
             arm();
             v.setFocus();
             QTest::keyClick(&v, Qt::Key_Z, Qt::ControlModifier);
         },
         true},
        {"pointer over the param", "hover", R"(<A href="p" class="EDIT">a</A>)",
         [](QAbstractItemView& v, MarkupDelegate& d, auto arm) {
             const QRect cell = v.visualRect(v.model()->index(0, 0));
             QPoint at;
             for (int x = cell.left(); x <= cell.right() && at.isNull(); ++x)
                 if (d.paramAt(&v, QPoint(x, cell.center().y())) == "p") at = QPoint(x, cell.center().y());
             ASSERT_FALSE(at.isNull());
             QMouseEvent move(QEvent::MouseMove, at, v.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
             arm();
             QApplication::sendEvent(v.viewport(), &move);
         }},
    };
    for (const bool deleteView : {true, false}) {
        for (const Hook& h : hooks) {
            for (const Road& r : roads) {
                if (h.road != r.kind || (r.undo && h.asks)) continue; // not reached on this road
                SCOPED_TRACE(std::string(deleteView ? "view, " : "delegate, ") + h.name + ", " + r.name);
                QStandardItemModel model;
                model.appendRow(new QStandardItem(QString::fromUtf8(r.anchor)));
                QUndoStack undo;
                auto* view = new QTableView;
                QPointer<QTableView> viewAlive(view);
                view->setModel(&model);
                auto* delegate = new MarkupDelegate(view);
                QPointer<MarkupDelegate> delegateAlive(delegate);
                delegate->setUndoStack(&undo);
                view->setItemDelegate(delegate);
                view->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
                view->activateWindow();
                bool armed = false;
                h.set(*delegate, *delegate, [&] {
                    if (!armed) return;
                    armed = false;
                    if (deleteView)
                        delete viewAlive.data();
                    else
                        delete delegateAlive.data();
                });
                r.run(*view, *delegate, [&] { armed = true; });
                QApplication::processEvents();
                EXPECT_TRUE(delegateAlive.isNull()) << "the hook was not reached";
                EXPECT_EQ(viewAlive.isNull(), deleteView);
                if (viewAlive) {
                    // The view goes on without the delegate's editors or commands.
                    view->setFocus();
                    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
                    EXPECT_FALSE(undo.canUndo() && undo.canRedo());
                }
                delete viewAlive.data();
            }
        }
    }
}

// Runs each test once per view, with names such as Views/DelegateTest.EscapeWritesNothing/Table. A
// further ViewKind would need its own branch in SetUp and its own name here, since whatever is not
// Table now counts as a tree.
INSTANTIATE_TEST_SUITE_P(Views, DelegateTest, ::testing::Values(ViewKind::Table, ViewKind::Tree),
                         [](const auto& info) { return info.param == ViewKind::Table ? "Table" : "Tree"; });

// ---------------------------------------------------------------------------------------
// Desktop styles
// ---------------------------------------------------------------------------------------

// Pixels of r that are not the background colour bg.
int Ink(const QImage& image, const QRect& r, QRgb bg) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) != bg;
    return n;
}

// Every view paints its captions in every style, light and dark: the text before a param
// and the param itself, where the hit test finds it. (Adwaita fits a list item's text
// rectangle to the item's text, which the delegate does not show it.)
class DelegateStyleTest : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(DelegateStyleTest, CaptionsArePaintedWhereTheirParamsAreFound) {
    const auto [styleName, viewName] = GetParam();
    std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(styleName)));
    if (!style) GTEST_SKIP() << "no style " << styleName << " here";
    QStandardItemModel model;
    for (const char* c : kCaptions)
        model.appendRow(new QStandardItem(QString::fromUtf8(c)));
    std::unique_ptr<QAbstractItemView> view;
    if (std::string_view(viewName) == "List")
        view = std::make_unique<QListView>();
    else if (std::string_view(viewName) == "Tree")
        view = std::make_unique<QTreeView>();
    else {
        auto table = std::make_unique<QTableView>();
        table->horizontalHeader()->setStretchLastSection(true);
        view = std::move(table);
    }
    view->setStyle(style.get());
    view->setPalette(style->standardPalette());
    view->setModel(&model);
    MarkupDelegate delegate;
    view->setItemDelegate(&delegate);
    view->resize(360, 200);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const QImage image = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(model.index(1, 0));
    const QRgb bg = image.pixel(cell.right() - 2, cell.top() + 2);
    QRect param;
    for (int x = cell.left(); x <= cell.right() && !param.isValid(); ++x)
        delegate.paramAt(view.get(), QPoint(x, cell.center().y()), nullptr, &param);
    ASSERT_TRUE(param.isValid()) << "the param is not found";
    EXPECT_GT(Ink(image, param, bg), 10) << "the param is not painted";
    EXPECT_GT(Ink(image, QRect(cell.left(), param.top(), param.left() - cell.left() - 2, param.height()), bg),
              20)
        << "the text before it is not painted";
    view->setItemDelegate(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Styles, DelegateStyleTest,
                         ::testing::Combine(::testing::Values("Fusion", "Windows", "Adwaita", "Adwaita-Dark"),
                                            ::testing::Values("List", "Table", "Tree")),
                         [](const auto& info) {
                             std::string name =
                                 std::get<0>(info.param) + std::string(std::get<1>(info.param));
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
} // namespace corvela
