// Sentences with params in Qt's own item views: one QStandardItemModel shown by a
// QTableView and a QListView, both painting through MarkupDelegate. A click on a green
// value opens its list, menu, date, spin or edit box; the choice is written into the model
// (both views show it) and printed.
//
//   param_views                   show the window
//   param_views --grab OUT        write a picture of the window to OUT (PNG) and quit
//   param_views --grab-open OUT   the same with the list of the first row's param open
#include "corvela/delegate/markup_delegate.h"
#include "order_rows.h"

#include <QApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QStandardItemModel model;
    FillOrderModel(model);

    QWidget window;
    window.setWindowTitle("Params in item views");
    auto* table = new QTableView;
    ShowOrderIn(*table, model);

    auto* list = new QListView;
    list->setModel(&model);
    list->setModelColumn(1);
    auto* listDelegate = new corvela::MarkupDelegate(list);
    listDelegate->setParamColor(QColor(0x1f, 0x5f, 0xbf));
    list->setItemDelegate(listDelegate);

    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(table, 3);
    layout->addWidget(list, 2);
    window.resize(760, 190);

    for (auto* delegate : {table->itemDelegate(), list->itemDelegate()})
        QObject::connect(static_cast<corvela::MarkupDelegate*>(delegate), &corvela::MarkupDelegate::paramChanged,
                         [](const QModelIndex& index, const QString& href, const QString& from, const QString& to) {
                             std::printf("row %d %s: %s -> %s\n", index.row(), qPrintable(href), qPrintable(from),
                                         qPrintable(to));
                             std::fflush(stdout);
                         });

    window.show();
    if (argc > 2 && std::strncmp(argv[1], "--grab", 6) == 0) {
        QApplication::processEvents();
        if (std::strcmp(argv[1], "--grab-open") != 0) return window.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
        // The list is a window of its own: take the screen where the window stands.
        auto* delegate = static_cast<corvela::MarkupDelegate*>(table->itemDelegate());
        delegate->activateParam(table, model.index(0, 1));
        QApplication::processEvents();
        const QRect area = window.frameGeometry();
        const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        return shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    return app.exec();
}
