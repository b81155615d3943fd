// Item views under callgrind: a QTableView of rows x 3 cells whose captions are painted by
// MarkupDelegate, against the same view with a delegate that keeps each cell's caption as a
// QPixmap (the pixel cache a Qt program would write) and with Qt's default delegate over
// the plain text.
//
//   corvela_delegate_driver <markup|pixmap|plain> <page|hover|cold> <rows>
//
//   page    the page on screen painted again (repaint of the viewport), 10 times
//   hover   the pointer moved from a param of one row to a param of the next and back, 20
//           moves, each with the paint it asks for (the peers track the mouse: the view
//           repaints the cell left and the cell entered)
//   cold    one repaint of a page never painted before
//
// The device pixel ratio is the screen's: run with QT_SCALE_FACTOR=2 for 2. Rows have one
// fixed height on every side, so no size hint is asked while painting. Each run dumps
// "delegate.<scenario>.dpr<ratio>/<side>/<operations>" (bench/callgrind.sh divides by the
// last field).
#include "bench/bench_support.h"
#include "corvela/delegate/markup_delegate.h"
#include "corvela/markup/markup_text.h"
#include "platform/graphics/qtcanvas.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace corvela;

namespace {

constexpr int kColumns = 3;
constexpr int kRowHeight = 18;
constexpr int kPageRows = 45;

// Sentences like a program's settings: text, a bold word now and then, one or two params.
const char* const kCaptions[] = {
    R"(Case : <A href="case" class="MENU" props="Desktop,Midi tower">Desktop</A>)",
    R"(CPU : <A href="cpu" class="LIST" props="Pentium 750,Athlon">Pentium 750</A> at <A href="mhz" class="SPIN">750</A> MHz)",
    R"(<B>Keyboard</B> : <A href="keyb">Cherry</A>)",
    R"(Brand : <A href="mm" class="LIST" props="Compaq,Dell,IBM">IBM</A>)",
    R"(OS installed : <A href="os">Yes</A>, licence <A href="lic" class="EDIT">none</A>)",
    R"(Order date : <A href="date" class="DATE">17/07/2001</A>)",
    R"(Number of users : <A href="users" class="SPIN">1</A>)",
    R"(Ship by <A href="carrier" class="LIST" props="post,courier">courier</A> to <I>reception</I>)",
};
constexpr int kCaptionCount = sizeof kCaptions / sizeof kCaptions[0];

// Each cell's caption drawn once into a transparent pixmap at the screen's pixel ratio (by a
// laid-out QTextDocument, in the look of the cell: selected or not), then only drawn; the
// style paints the item's background as for any item.
class PixmapDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        const bool selected = opt.state & QStyle::State_Selected;
        const qreal ratio = p->device()->devicePixelRatio();
        const quint64 key = (quint64(index.row()) << 8) | (quint64(index.column()) << 1) | (selected ? 1 : 0);
        auto it = pixmaps_.find(key);
        if (it == pixmaps_.end() || it->size() != text.size() * ratio) {
            QPixmap pixmap(text.size() * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter pp(&pixmap);
            QTextDocument doc;
            doc.setDocumentMargin(0);
            doc.setDefaultFont(opt.font);
            doc.setDefaultStyleSheet(selected ? "body { color: white }" : "");
            doc.setHtml(index.data(Qt::UserRole).toString());
            doc.drawContents(&pp);
            pp.end();
            it = pixmaps_.insert(key, pixmap);
        }
        p->drawPixmap(text.topLeft(), *it);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }

private:
    mutable QHash<quint64, QPixmap> pixmaps_;
};

// Where the pointer rests on a param of the second and of the third row's first cell: found
// with the delegate's own hit test, the same places for every side.
QPoint ParamPoint(QTableView& view, MarkupDelegate& delegate, int row) {
    const QRect cell = view.visualRect(view.model()->index(row, 0));
    const int y = cell.center().y();
    int left = -1, right = -1;
    for (int x = cell.left(); x <= cell.right(); ++x)
        if (!delegate.paramAt(&view, QPoint(x, y)).isEmpty()) {
            if (left < 0) left = x;
            right = x;
        }
    return left < 0 ? QPoint(cell.left() + 5, y) : QPoint((left + right) / 2, y);
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string side = argc == 4 ? argv[1] : "";
    const std::string scenario = argc == 4 ? argv[2] : "";
    const int rows = argc == 4 ? std::atoi(argv[3]) : 0;
    if ((side != "markup" && side != "pixmap" && side != "plain") ||
        (scenario != "page" && scenario != "hover" && scenario != "cold") || rows < 3) {
        std::fprintf(stderr, "usage: %s <markup|pixmap|plain> <page|hover|cold> <rows>\n", argv[0]);
        return 2;
    }

    QStandardItemModel model(rows, kColumns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const std::string caption = kCaptions[(r * kColumns + c) % kCaptionCount];
            auto* item = new QStandardItem(side == "markup" ? QtCanvas::DecodeText(caption)
                                                            : QtCanvas::DecodeText(StripMarkup(caption)));
            if (side == "pixmap") item->setData(QString::fromUtf8(bench::MarkupToHtml(caption)), Qt::UserRole);
            model.setItem(r, c, item);
        }
    QTableView view;
    view.setModel(&model);
    if (side == "markup")
        view.setItemDelegate(new MarkupDelegate(&view));
    else if (side == "pixmap")
        view.setItemDelegate(new PixmapDelegate(&view));
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(kRowHeight);
    for (int c = 0; c < kColumns; ++c)
        view.setColumnWidth(c, 300);
    view.resize(kColumns * 300 + 4, kPageRows * kRowHeight + 4);
    view.setMouseTracking(true); // the peers follow the pointer as the delegate does
    view.show();
    QApplication::processEvents();

    // The points come from a markup view of the same rows, for every side alike.
    QPoint points[2];
    {
        QStandardItemModel probeModel(3, 1);
        for (int r = 0; r < 3; ++r)
            probeModel.setItem(r, 0, new QStandardItem(QtCanvas::DecodeText(kCaptions[(r * kColumns) % kCaptionCount])));
        QTableView probe;
        MarkupDelegate probeDelegate;
        probe.setModel(&probeModel);
        probe.setItemDelegate(&probeDelegate);
        probe.horizontalHeader()->hide();
        probe.verticalHeader()->hide();
        probe.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        probe.verticalHeader()->setDefaultSectionSize(kRowHeight);
        probe.setColumnWidth(0, 300);
        probe.resize(view.size());
        probe.show();
        QApplication::processEvents();
        points[0] = ParamPoint(probe, probeDelegate, 1);
        points[1] = ParamPoint(probe, probeDelegate, 2);
    }

    QWidget* viewport = view.viewport();
    auto move = [&](int i) {
        const QPoint at = points[i % 2];
        QMouseEvent e(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(viewport, &e);
        QApplication::processEvents();
    };
    int operations = 1;
    if (scenario == "cold") {
        CALLGRIND_START_INSTRUMENTATION;
        viewport->repaint();
        CALLGRIND_STOP_INSTRUMENTATION;
    } else {
        // The pictures are made when a cell is painted the third time in one look.
        for (int i = 0; i < 3; ++i)
            viewport->repaint();
        if (scenario == "page") {
            operations = 10;
            CALLGRIND_START_INSTRUMENTATION;
            for (int i = 0; i < operations; ++i)
                viewport->repaint();
            CALLGRIND_STOP_INSTRUMENTATION;
        } else {
            for (int i = 0; i < 8; ++i) // each look of the two rows painted until it has its picture
                move(i);
            operations = 20;
            CALLGRIND_START_INSTRUMENTATION;
            for (int i = 0; i < operations; ++i)
                move(i);
            CALLGRIND_STOP_INSTRUMENTATION;
        }
    }
    const std::string dump = "delegate." + scenario + ".dpr" + std::to_string(qRound(viewport->devicePixelRatioF())) +
                             "/" + side + "/" + std::to_string(operations);
    CALLGRIND_DUMP_STATS_AT(dump.c_str());
    std::printf("%s rows %d, device pixel ratio %.2f, points %d,%d and %d,%d\n", dump.c_str(), rows,
                viewport->devicePixelRatioF(), points[0].x(), points[0].y(), points[1].x(), points[1].y());
    return 0;
}
