// An anchor that a line break splits, in every place that shows captions: the control, the
// delegate in a QTableView and in a QTreeView, and corvela-render --hit. In each, the hit
// test, the keyboard's focus frame, the list a click or a key opens and what assistive
// technology reads (QAccessibleInterface::rect, the extents AT-SPI hands out) stand on the
// same rectangles, one per line; and the hosts agree on those rectangles.
#include "corvela/control/corvela.h"
#include "corvela/delegate/markup_delegate.h"
#include "corvela/delegate/markup_delegate_accessible.h"
#include "corvela/editors/popup_editors.h"
#include "corvela/markup/caption_layout.h"
#include "platform/graphics/qtcanvas.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace corvela {
namespace {

// What one host shows of the anchor, in its viewport's coordinates (rect: global).
struct Seen {
    std::vector<TRect> lines;    // the one rule, as the host reads it
    TRect origin;                // where the caption is laid out (the control's)
    int height = 0;              // the caption's height
    QRect accessible;            // the param's QAccessibleInterface::rect
    std::vector<QRect> chars;    // each character's (the text interface's characterRect)
    bool hitOnFirstLine = false; // its own hit test at the middle of the first line
    int hitBottom = 0;           // the bottom of the rectangle that hit reports
    QImage unfocused, focused;   // the viewport before and after the keys reach the anchor
    QPoint listByClick, listByKey;
};

// The list of a LIST param, opened by f, where it stood; closed again.
QPoint ListOpenedBy(const std::function<void()>& f, const std::function<TPopupListBox*()>& list) {
    f();
    TPopupListBox* l = list();
    if (!l || !l->isVisible()) return {-1, -1};
    const QPoint at = l->pos();
    QTest::keyClick(l, Qt::Key_Escape);
    QApplication::processEvents();
    return at;
}

QPoint Middle(const TRect& r) {
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

std::vector<TRect> Moved(std::vector<TRect> lines, int dx, int dy) {
    for (TRect& r : lines)
        OffsetRect(r, dx, dy);
    return lines;
}

std::string Text(const std::vector<TRect>& lines) {
    std::string s;
    for (const TRect& r : lines)
        s += "[" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
             "," + std::to_string(r.Bottom) + "]";
    return s;
}

// What assistive technology reads of the param; and its parent finds it at a point on each
// of its lines, and not beside them within the rectangle that holds them.
void ReadAccessible(QAccessibleInterface* param, QWidget* viewport, Seen& s) {
    ASSERT_TRUE(param && param->textInterface() && param->parent());
    s.accessible = param->rect();
    TRect all = s.lines.front();
    for (const TRect& r : s.lines) {
        all = UnionRects(all, r);
        const QPoint at = viewport->mapToGlobal(Middle(r));
        EXPECT_EQ(param->parent()->childAt(at.x(), at.y()), param) << "on its line " << Text({r});
    }
    for (int y = all.Top; y < all.Bottom; ++y) {
        const bool onLine = std::any_of(s.lines.begin(), s.lines.end(), [&](const TRect& r) {
            return r.Top <= y && y < r.Bottom && r.Left <= all.Left && all.Left < r.Right;
        });
        const QPoint at = viewport->mapToGlobal(QPoint(all.Left, y));
        if (!onLine) {
            EXPECT_NE(param->parent()->childAt(at.x(), at.y()), param) << "beside its lines at y " << y;
        }
    }
    QAccessibleTextInterface* text = param->textInterface();
    for (int k = 0; k < text->characterCount(); ++k)
        s.chars.push_back(text->characterRect(k));
}

// What one host shows agrees with its own rectangles: viewport is where lines are.
void ExpectAgrees(const Seen& s, QWidget* viewport, const std::string& host) {
    SCOPED_TRACE(host);
    ASSERT_FALSE(s.lines.empty());
    TRect all = s.lines.front();
    for (const TRect& r : s.lines)
        all = UnionRects(all, r);
    const auto global = [&](int x, int y) { return viewport->mapToGlobal(QPoint(x, y)); };
    const auto onScreen = [&](const TRect& r) {
        return QRect(global(r.Left, r.Top), QSize(r.Width(), r.Height()));
    };
    // Accessibility: all of it, and each character on one of its lines, the first at the
    // start of the first.
    EXPECT_EQ(s.accessible, onScreen(all));
    const TRect& first = s.lines.front();
    const TRect& last = s.lines.back();
    ASSERT_FALSE(s.chars.empty());
    EXPECT_EQ(s.chars.front().topLeft(), global(first.Left, first.Top));
    for (const QRect& ch : s.chars)
        EXPECT_TRUE(std::any_of(s.lines.begin(), s.lines.end(),
                                [&](const TRect& r) { return onScreen(r).contains(ch); }))
            << ch.x() << "," << ch.y() << " " << ch.width() << "x" << ch.height();
    // The hit test finds it on its first line.
    EXPECT_TRUE(s.hitOnFirstLine);
    // The keys' frame: two pixels out from each line, on its left and right, in one colour.
    for (const TRect& r : s.lines) {
        const int y = (r.Top + r.Bottom) / 2;
        const QColor left = s.focused.pixelColor(r.Left - 2, y), right = s.focused.pixelColor(r.Right + 1, y);
        EXPECT_EQ(left, right) << "line " << Text({r});
        EXPECT_NE(left, s.unfocused.pixelColor(r.Left - 2, y)) << "line " << Text({r});
        EXPECT_NE(right, s.unfocused.pixelColor(r.Right + 1, y)) << "line " << Text({r});
    }
    // The list opens below where a click reports the anchor, at its last line's left edge,
    // whether a click or a key opened it.
    EXPECT_EQ(s.listByClick, global(last.Left, s.hitBottom));
    EXPECT_EQ(s.listByKey, s.listByClick);
}

Seen InControl(const QFont& font, const char* caption) {
    Seen s;
    TCorvela ctl;
    ctl.resize(320, 200);
    ctl.SetItemHeight(60); // room for three lines
    ctl.Items().Add(nullptr, "Plain first row");
    TTreeNode* node = ctl.Items().Add(nullptr, caption);
    ctl.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&ctl));
    ctl.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&ctl));
    EXPECT_EQ(QtCanvas::ToQFont(ctl.ShownFont()), font) << "the hosts share a font";
    const auto layout = ctl.CaptionLayout(node);
    const TAnchorRects rects = AnchorRects(*layout, 0);
    s.lines = rects.Lines;
    s.origin = layout->Origin();
    s.height = layout->Height();
    if (s.lines.empty()) return s;

    std::string href;
    TRect hit;
    const QPoint first = Middle(s.lines.front());
    s.hitOnFirstLine = ctl.GetParamAt(first.x(), first.y(), href, &hit) == node && href == "w";
    // The stored hit rectangle is the one rule's Hit.
    EXPECT_EQ(hit, rects.Hit);
    EXPECT_EQ(rects.Place.Bottom, rects.Hit.Bottom);
    s.hitBottom = hit.Bottom;

    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&ctl);
    QAccessibleInterface* item = tree ? tree->child(1) : nullptr;
    EXPECT_TRUE(item && item->childCount() == 1);
    if (item && item->childCount() == 1) ReadAccessible(item->child(0), ctl.viewport(), s);

    const auto list = [&] { return ctl.ParamListBox(); };
    s.listByClick = ListOpenedBy([&] { QTest::mouseClick(ctl.viewport(), Qt::LeftButton, {}, first); }, list);
    // The click selected the node and put the keys on its param; elsewhere, no frame.
    ctl.SetSelected(ctl.Items().Item(0));
    QApplication::processEvents();
    s.unfocused = ctl.viewport()->grab().toImage();
    EXPECT_TRUE(ctl.FocusParam(node, 0));
    QApplication::processEvents();
    s.focused = ctl.viewport()->grab().toImage();
    s.listByKey = ListOpenedBy([&] { QTest::keyClick(&ctl, Qt::Key_Return); }, list);
    ExpectAgrees(s, ctl.viewport(), "control");
    return s;
}

template <class View> Seen InDelegate(const QFont& font, const char* caption) {
    Seen s;
    QStandardItemModel model;
    model.appendRow(new QStandardItem("Plain first row"));
    model.appendRow(new QStandardItem(QString::fromUtf8(caption)));
    View view;
    view.setWordWrap(true);
    view.setFont(font);
    view.setModel(&model);
    auto* delegate = new MarkupDelegate(&view);
    view.setItemDelegate(delegate);
    view.resize(360, 240);
    if constexpr (std::is_same_v<View, QTableView>) {
        view.setColumnWidth(0, 300);
        view.resizeRowsToContents();
    } else {
        view.setColumnWidth(0, 300);
    }
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    QApplication::processEvents();
    const QModelIndex index = model.index(1, 0);
    const auto places = MarkupDelegateAccess::Params(*delegate, &view, index);
    EXPECT_EQ(places.size(), 1u);
    if (places.size() != 1) return s;
    for (const QRect& q : places[0].lines)
        s.lines.push_back(TRect{q.left(), q.top(), q.right() + 1, q.bottom() + 1});
    if (s.lines.empty()) return s;

    const QPoint first = Middle(s.lines.front());
    QModelIndex at;
    QRect hit;
    s.hitOnFirstLine = delegate->paramAt(&view, first, &at, &hit) == "w" && at == index;
    s.hitBottom = hit.bottom() + 1;

    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    QAccessibleInterface* cell =
        table && table->tableInterface() ? table->tableInterface()->cellAt(1, 0) : nullptr;
    EXPECT_TRUE(cell && cell->childCount() == 1);
    if (cell && cell->childCount() == 1) ReadAccessible(cell->child(0), view.viewport(), s);

    const auto list = [&] { return view.template findChild<TPopupListBox*>(); };
    s.listByClick =
        ListOpenedBy([&] { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, first); }, list);
    view.setCurrentIndex(index);
    view.setFocus();
    QApplication::processEvents();
    s.unfocused = view.viewport()->grab().toImage();
    QTest::keyClick(&view, Qt::Key_Tab); // the keys go to the cell's param
    QApplication::processEvents();
    s.focused = view.viewport()->grab().toImage();
    s.listByKey = ListOpenedBy([&] { QTest::keyClick(&view, Qt::Key_Return); }, list);
    ExpectAgrees(s, view.viewport(), std::is_same_v<View, QTableView> ? "table" : "tree");
    return s;
}

// corvela-render --hit at the middle of the first line, laid out width wide and exactly as
// high as the caption (so not centred): the anchor's lines from its JSON.
std::vector<TRect> InTool(const TFont& font, const char* caption, int width, int height, QPoint first) {
    QProcess tool;
    tool.start(QStringLiteral(CORVELA_RENDER_TOOL),
               {"--font", QString::fromStdString(font.Name()), "--size", QString::number(font.Size()),
                "--width", QString::number(width), "--height", QString::number(height), "--hit",
                QString("%1,%2").arg(first.x()).arg(first.y()), QString::fromUtf8(caption)});
    EXPECT_TRUE(tool.waitForFinished(60000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(R"("anchorRects":\[(.*?)\],"anchorBounds")").match(out);
    EXPECT_TRUE(m.hasMatch()) << out.toStdString() << tool.readAllStandardError().toStdString()
                              << tool.errorString().toStdString();
    std::vector<TRect> lines;
    auto it = QRegularExpression(R"(\[(-?\d+),(-?\d+),(-?\d+),(-?\d+)\])").globalMatch(m.captured(1));
    while (it.hasNext()) {
        const auto r = it.next();
        lines.push_back(TRect{r.captured(1).toInt(), r.captured(2).toInt(), r.captured(3).toInt(),
                              r.captured(4).toInt()});
    }
    return lines;
}

TEST(AnchorRects, AnAnchorOverALineBreakHasTheSameRectanglesInEveryHost) {
    QAccessible::setActive(true);
    struct Case {
        const char* name;
        const char* caption;
        std::size_t lines;
    };
    const Case cases[] = {
        {"begins inside its first line",
         R"(Size <A href="w" class="LIST" props="a,b">first<BR>second line</A> tail)", 2},
        {"three lines from the left edge",
         R"(<A href="w" class="LIST" props="a,b">one<BR>two more<BR>three</A>)", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The control's font, given to the views and the tool alike.
        TFont shown;
        {
            TCorvela probe;
            shown.Assign(probe.ShownFont());
        }
        const QFont font = QtCanvas::ToQFont(shown);
        const Seen control = InControl(font, c.caption);
        const Seen table = InDelegate<QTableView>(font, c.caption);
        const Seen tree = InDelegate<QTreeView>(font, c.caption);
        ASSERT_EQ(control.lines.size(), c.lines) << Text(control.lines);
        // The hosts agree: the same rectangles, the caption moved. The tool lays the caption
        // out at (0, 0).
        const TRect& first = control.lines.front();
        for (const auto& [host, seen] : {std::pair{"table", &table}, std::pair{"tree", &tree}}) {
            ASSERT_EQ(seen->lines.size(), c.lines) << host;
            EXPECT_EQ(Text(Moved(seen->lines, first.Left - seen->lines.front().Left,
                                 first.Top - seen->lines.front().Top)),
                      Text(control.lines))
                << host;
        }
#ifdef CORVELA_RENDER_TOOL
        const QPoint hit = Middle(first) - QPoint(control.origin.Left, control.origin.Top);
        EXPECT_EQ(Text(InTool(shown, c.caption, control.origin.Width(), control.height, hit)),
                  Text(Moved(control.lines, -control.origin.Left, -control.origin.Top)))
            << "corvela-render";
#endif
    }
}

} // namespace
} // namespace corvela
