// A delegate table for the tests that drive a window with real input (test_wayland.sh): the
// order of examples/param_views in a QTableView painted by MarkupDelegate, reporting what it
// shows into the file named by CORVELA_DEMO_STATE on a 200 ms timer (and the open editor's
// own painting into CORVELA_DEMO_PICTURE). One record a line, screen coordinates:
//
//   window <x> <y> <w> <h>                      the window's client area, once it is on the screen
//   cell <row> <caption markup>                 each caption of the "Order" column
//   param <row> <href> <x> <y> <w> <h>          each param, found with the delegate's hit test
//   list, item, menu, action, date, spin, edit  the open menu or editor (demo/editor_state.h)
#include "corvela/delegate/markup_delegate.h"
#include "corvela/editors/popup_editors.h"
#include "demo/editor_state.h"
#include "examples/order_rows.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QWindow>

using namespace corvela;

namespace {

QString ParamPlaces(const MarkupDelegate& delegate, QTableView& table, const QAbstractItemModel& model) {
    QString out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QRect cell = table.visualRect(model.index(row, 1));
        const int y = cell.center().y();
        QString run;
        int start = 0;
        for (int x = cell.left(); x <= cell.right() + 1; ++x) {
            QModelIndex at;
            QRect r;
            const QString href =
                x <= cell.right() ? delegate.paramAt(&table, QPoint(x, y), &at, &r) : QString();
            if (href == run) continue;
            if (!run.isEmpty()) {
                QRect found;
                delegate.paramAt(&table, QPoint(start, y), nullptr, &found);
                out += QStringLiteral("param %1 %2 %3\n")
                           .arg(row)
                           .arg(run, StateRect(table.viewport(),
                                               QRect(start, found.top(), x - start, found.height())));
            }
            run = href;
            start = x;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardItemModel model;
    FillOrderModel(model);
    QTableView table;
    table.setWindowTitle("Params in a table");
    MarkupDelegate* delegate = ShowOrderIn(table, model);
    table.resize(480, 220);

    const QString path = qEnvironmentVariable("CORVELA_DEMO_STATE");
    const QString picture = qEnvironmentVariable("CORVELA_DEMO_PICTURE");
    QByteArray written;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QString text;
        if (table.windowHandle() && table.windowHandle()->isExposed())
            text += QStringLiteral("window %1\n").arg(StateRect(&table, table.rect()));
        for (int row = 0; row < model.rowCount(); ++row)
            text += QStringLiteral("cell %1 %2\n").arg(row).arg(model.index(row, 1).data().toString());
        text += ParamPlaces(*delegate, table, model);
        std::vector<QWidget*> editors{qobject_cast<QMenu*>(QApplication::activePopupWidget())};
        for (QWidget* w : table.findChildren<QWidget*>())
            if (dynamic_cast<TPopupEditorState*>(w)) editors.push_back(w);
        text += EditorRecords(editors, picture);
        const QByteArray bytes = text.toUtf8();
        if (bytes == written) return;
        QSaveFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) written = bytes;
    });
    if (!path.isEmpty()) timer.start(200);
    table.show();
    return app.exec();
}
